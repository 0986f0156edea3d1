// Stands in for the banking application at host clean-up, for tests only.
//
//   cleanup_standin --record FILE --ready FILE [--stop FILE] [--timeout MS]
//                   [--exit-on-cleanup MS --write-value NAME]
//
// Registers "Orbana_App_CleanUp", makes a hidden top-level window and, once it
// can receive, writes the ready file. Each clean-up message is appended to the
// record file as one line "sequence<TAB>wParam<TAB>lParam<TAB>appdb", where
// appdb is 1 when the user data source ORBWMV_APPDB still existed as the
// message was taken. Ends when the stop file appears or after the timeout
// (60 s by default), after recording what is still queued. Exit code 0, or 2
// when it could not start. With --exit-on-cleanup it behaves as the banking
// application does on the message: it works on for MS milliseconds, then writes
// the value NAME ("beim Beenden") into the settings key and ends.
//
// As the application a starter runs (no arguments: they come from the
// environment variable ORB_STANDIN_ARGS, split at blanks): --set-value NAME
// writes NAME ("in der Sitzung") into the settings key at the start, as a
// session's change; --crash ends it with an access violation where it would
// otherwise end (an end of its own writes "ended" into the ready file).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cleanup_standin/StandinProtocol.h"

namespace {

UINT g_cleanUpMessage = 0;
HWND g_window = nullptr;
std::string g_recordFile;
std::string g_stopFile;
DWORD g_deadline = 0;
long g_recorded = 0;
DWORD g_exitAfterMs = 0;
bool g_exitOnCleanUp = false;
std::string g_valueOnExit;
bool g_crash = false;
std::string g_readyFile;

void AppendLine(const std::string& file, const std::string& line);

// An end of its own says so in the ready file ("ended"); a crash says nothing.
void End()
{
    if (g_crash)
        *static_cast<volatile int*>(nullptr) = 1;   // as the application would crash
    if (!g_readyFile.empty())
        AppendLine(g_readyFile, "ended\n");
    PostQuitMessage(0);
}

void SetSettingsValue(const std::string& name, const char* text)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Orbana_MV", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(key);
}

void WriteValueAndEnd()
{
    Sleep(g_exitAfterMs);
    HKEY key = nullptr;
    if (!g_valueOnExit.empty() &&
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Orbana_MV", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        static const char kText[] = "beim Beenden";
        RegSetValueExA(key, g_valueOnExit.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kText), sizeof(kText));
        RegCloseKey(key);
    }
    PostQuitMessage(0);
}

bool WatchedDataSourceExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, standin::kWatchedDataSourceKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void AppendLine(const std::string& file, const std::string& line)
{
    HANDLE handle = CreateFileA(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(handle);
}

void Record(WPARAM wParam, LPARAM lParam)
{
    char line[128];
    std::snprintf(line, sizeof(line), "%ld\t%llu\t%lld\t%d\n", ++g_recorded,
                  static_cast<unsigned long long>(wParam), static_cast<long long>(lParam),
                  WatchedDataSourceExists() ? 1 : 0);
    AppendLine(g_recordFile, line);
}

// Records the clean-up messages that wait in the queue.
void RecordQueued()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, g_cleanUpMessage, g_cleanUpMessage, PM_REMOVE))
        Record(message.wParam, message.lParam);
}

bool FileExists(const std::string& file)
{
    return !file.empty() && GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == g_cleanUpMessage && g_cleanUpMessage != 0) {
        Record(wParam, lParam);
        if (g_exitOnCleanUp)
            WriteValueAndEnd();
        return 0;
    }
    switch (message) {
    case standin::kProbeMessage:
        RecordQueued();
        return g_recorded;
    case WM_TIMER:
        if (FileExists(g_stopFile) || static_cast<LONG>(GetTickCount() - g_deadline) >= 0) {
            RecordQueued();
            End();
        }
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string readyFile;
    std::string setValue;
    DWORD timeout = 60000;
    std::vector<std::string> fromEnvironment;
    std::vector<char*> pointers;
    if (argc == 1) {
        char buffer[4096] = {0};
        const DWORD length = GetEnvironmentVariableA("ORB_STANDIN_ARGS", buffer, sizeof(buffer));
        std::string text = length < sizeof(buffer) ? std::string(buffer, length) : std::string();
        fromEnvironment.push_back(argv[0]);
        for (std::string::size_type start = 0; start < text.size();) {
            const std::string::size_type end = text.find(' ', start);
            const std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!word.empty())
                fromEnvironment.push_back(word);
            start = end == std::string::npos ? text.size() : end + 1;
        }
        for (std::string& word : fromEnvironment)
            pointers.push_back(&word[0]);
        argc = static_cast<int>(pointers.size());
        argv = pointers.data();
    }
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--crash"))
            g_crash = true;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--crash")) {
            --i;   // a flag without a value
            continue;
        }
        if (!std::strcmp(argv[i], "--record"))
            g_recordFile = argv[i + 1];
        else if (!std::strcmp(argv[i], "--ready"))
            readyFile = argv[i + 1];
        else if (!std::strcmp(argv[i], "--stop"))
            g_stopFile = argv[i + 1];
        else if (!std::strcmp(argv[i], "--timeout"))
            timeout = static_cast<DWORD>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (!std::strcmp(argv[i], "--exit-on-cleanup")) {
            g_exitOnCleanUp = true;
            g_exitAfterMs = static_cast<DWORD>(std::strtoul(argv[i + 1], nullptr, 10));
        } else if (!std::strcmp(argv[i], "--write-value"))
            g_valueOnExit = argv[i + 1];
        else if (!std::strcmp(argv[i], "--set-value"))
            setValue = argv[i + 1];
    }
    if (!setValue.empty())
        SetSettingsValue(setValue, "in der Sitzung");
    if (g_recordFile.empty())
        return 2;
    g_deadline = GetTickCount() + timeout;

    g_cleanUpMessage = RegisterWindowMessageA(standin::kCleanUpMessage);
    if (g_cleanUpMessage == 0)
        return 2;

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = standin::kWindowClass;
    if (!RegisterClassA(&windowClass))
        return 2;
    // Top-level and hidden: a broadcast reaches it all the same.
    g_window = CreateWindowExA(0, standin::kWindowClass, "Orbana Software", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                               nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!g_window)
        return 2;
    SetTimer(g_window, 1, 50, nullptr);

    g_readyFile = readyFile;
    if (!readyFile.empty())
        AppendLine(readyFile, "ready\n");

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    KillTimer(g_window, 1);
    DestroyWindow(g_window);
    return 0;
}
