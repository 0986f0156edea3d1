#include "common/PlantedLinks.h"

#include <windows.h>

#include "common/ProcessRun.h"

namespace testsupport {

namespace {

using UnixNameFunction = char*(CDECL*)(const WCHAR*);

std::string QuoteArgument(const std::string& text)
{
    return "\"" + text + "\"";
}

}  // namespace

std::string UnixNameOf(const std::string& windowsPath)
{
    // Wine's own export; the parent is resolved, so the last part need not exist.
    static const UnixNameFunction toUnix = reinterpret_cast<UnixNameFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr || windowsPath.empty())
        return std::string();
    const size_t slash = windowsPath.find_last_of('\\');
    const std::string parent = slash == std::string::npos ? windowsPath : windowsPath.substr(0, slash);
    const std::string last = slash == std::string::npos ? std::string() : windowsPath.substr(slash + 1);
    std::wstring wide(parent.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, parent.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    if (length == 0)
        return std::string();
    char* unixName = toUnix(wide.c_str());
    if (unixName == nullptr)
        return std::string();
    std::string result = unixName;
    HeapFree(GetProcessHeap(), 0, unixName);
    return last.empty() ? result : result + "/" + last;
}

bool RunUnix(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    // Wine starts a Unix program without a process handle that tells its end,
    // so a shell runs it and leaves its exit status in a marker file.
    char folder[MAX_PATH] = {0}, marker[MAX_PATH] = {0};
    if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "unx", 0, marker) == 0)
        return false;
    DeleteFileA(marker);
    const std::string unixMarker = UnixNameOf(marker);
    if (unixMarker.empty())
        return false;
    std::string args = "-c " + QuoteArgument("m=$1; shift; \\\"$@\\\"; echo $? > \\\"$m.tmp\\\"; mv \\\"$m.tmp\\\" \\\"$m\\\"") +
                       " sh " + QuoteArgument(unixMarker);
    for (const std::string& argument : argv)
        args += " " + QuoteArgument(argument);
    CChildProcess shell;
    if (!shell.Start({"Z:\\bin\\sh", args, std::string(), {}}))
        return false;
    std::string status;
    for (int i = 0; i < 3000 && GetFileAttributesA(marker) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(10);
    HANDLE file = CreateFileA(marker, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char text[16] = {0};
        DWORD read = 0;
        ReadFile(file, text, sizeof(text) - 1, &read, nullptr);
        CloseHandle(file);
        status.assign(text, read);
    }
    DeleteFileA(marker);
    return status == "0\n";
}

bool IsLinkPath(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

CPlantedLink::CPlantedLink(const std::string& link, const std::string& target)
{
    const std::string unixTarget = UnixNameOf(target);
    m_unixLink = UnixNameOf(link);
    if (unixTarget.empty() || m_unixLink.empty())
        return;
    m_planted = RunUnix({"/bin/ln", "-s", unixTarget, m_unixLink}) && IsLinkPath(link);
}

CPlantedLink::~CPlantedLink()
{
    // "rm" without -r removes the link, never the folder it points to.
    if (!m_unixLink.empty())
        RunUnix({"/bin/rm", "-f", m_unixLink});
}

}  // namespace testsupport
