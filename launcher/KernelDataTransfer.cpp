#include "launcher/KernelDataTransfer.h"

#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "classlib/Scoped.h"
#include "ZelUtilities/FileAndPathUtilities.h"
#include "ZelUtilities/FindEntries.h"
#include "launcher/DriveFiles.h"
#include "shared/SharedNames.h"

namespace kerneldata {

namespace {

// Every path in this file is UTF-8 and every file call the wide one, so that a
// kernel file named outside this PC's code page (bpd\Gdańsk.bpd) is carried like
// any other. The public functions take the launcher's ANSI paths and convert
// them once (Utf8Path); a path is never given back.
std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<size_t>(length) : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

std::string Utf8(const wchar_t* text, int length = -1)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &utf8[0], size, nullptr, nullptr);
    if (length < 0)
        utf8.pop_back();   // the terminating zero
    return utf8;
}

std::string Utf8Path(const std::string& ansi)
{
    if (ansi.empty())
        return ansi;
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (length <= 0)
        return std::string();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], length);
    return Utf8(wide.data(), length);
}

// CFindEntries over the wide listing: the same entries and the same Failed(), each
// name in UTF-8 (a name whose UTF-8 form does not fit stops the listing as failed).
class CFindUtf8 {
public:
    explicit CFindUtf8(const std::string& pattern) : m_pattern(Wide(pattern)) {}
    CFindUtf8(const CFindUtf8&) = delete;
    CFindUtf8& operator=(const CFindUtf8&) = delete;
    const WIN32_FIND_DATAA* Next()
    {
        for (;;) {
            if (!m_started) {
                m_started = true;
                m_find.Reset(FindFirstFileExW(m_pattern.c_str(), FindExInfoBasic, &m_wide, FindExSearchNameMatch,
                                              nullptr, 0));
                if (!m_find)
                    return Stop(GetLastError());
            } else if (!m_find) {
                return nullptr;
            } else if (!FindNextFileW(m_find.Get(), &m_wide)) {
                return Stop(GetLastError());
            }
            if (std::wcscmp(m_wide.cFileName, L".") == 0 || std::wcscmp(m_wide.cFileName, L"..") == 0)
                continue;
            const std::string name = Utf8(m_wide.cFileName);
            if (name.empty() || name.size() >= sizeof(m_data.cFileName))
                return Stop(ERROR_FILENAME_EXCED_RANGE);
            m_data = WIN32_FIND_DATAA();
            m_data.dwFileAttributes = m_wide.dwFileAttributes;
            m_data.ftCreationTime = m_wide.ftCreationTime;
            m_data.ftLastAccessTime = m_wide.ftLastAccessTime;
            m_data.ftLastWriteTime = m_wide.ftLastWriteTime;
            m_data.nFileSizeHigh = m_wide.nFileSizeHigh;
            m_data.nFileSizeLow = m_wide.nFileSizeLow;
            std::memcpy(m_data.cFileName, name.c_str(), name.size() + 1);
            return &m_data;
        }
    }
    bool Failed() const { return m_error != ERROR_SUCCESS; }

private:
    const WIN32_FIND_DATAA* Stop(DWORD error)
    {
        if (error != ERROR_NO_MORE_FILES && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            m_error = error;
        m_find.Reset();
        return nullptr;
    }
    std::wstring m_pattern;
    CScopedFind m_find;
    bool m_started = false;
    DWORD m_error = ERROR_SUCCESS;
    WIN32_FIND_DATAW m_wide = {};
    WIN32_FIND_DATAA m_data = {};
};

DWORD AttributesOf(const std::string& path)
{
    return GetFileAttributesW(Wide(path).c_str());
}

// CFindEntries::IsLinkPath for a UTF-8 path.
bool IsLinkPath(const std::string& path)
{
    std::string name = path;
    while (name.size() > 3 && (name.back() == '\\' || name.back() == '/'))
        name.pop_back();
    const DWORD attributes = AttributesOf(name);
    const DWORD link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & link) == link;
}

// CreateDirectoryTree: every missing level; true when the folder is there.
bool MakeFolderTree(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    const DWORD attributes = AttributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const size_t slash = path.rfind('\\');
    if (slash != std::string::npos && slash > 2)
        MakeFolderTree(path.substr(0, slash));
    return CreateDirectoryW(Wide(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// RemoveDir's walk (folder ends with a separator): files deleted (read-only ones
// too), links never walked into but removed where the platform lets a program,
// then the folders; with removeSelf the folder itself. What stays, the caller sees.
void RemoveFolderTree(const std::string& named, bool removeSelf)
{
    const std::string folder = !named.empty() && named.back() == '\\' ? named : named + "\\";
    if (folder.size() <= 4)
        return;   // never a root
    CFindUtf8 entries(folder + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        const std::string path = folder + e->cFileName;
        const std::wstring wide = Wide(path);
        if (CFindEntries::IsLink(*e)) {
            RemoveDirectoryW(wide.c_str());
        } else if (CFindEntries::IsDirectory(*e)) {
            RemoveFolderTree(path + "\\", true);
        } else {
            SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(wide.c_str());
        }
    }
    if (removeSelf)
        RemoveDirectoryW(Wide(folder.substr(0, folder.size() - 1)).c_str());
}

// CopyDirRekursiv's walk (both end with a separator), links left out.
void CopyFolderTree(const std::string& from, const std::string& to)
{
    MakeFolderTree(to);
    CFindUtf8 entries(from + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (CFindEntries::IsLink(*e))
            continue;
        if (CFindEntries::IsDirectory(*e))
            CopyFolderTree(from + e->cFileName + "\\", to + e->cFileName + "\\");
        else
            CopyFileW(Wide(from + e->cFileName).c_str(), Wide(to + e->cFileName).c_str(), FALSE);
    }
}

CScopedFile OpenToRead(const std::string& path)
{
    CScopedFile file;
    // The handle itself says whether it opened.
    static_cast<void>(drivefiles::RetryWhileShared([&] {
        file.Reset(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        return static_cast<bool>(file);
    }));
    return file;
}

// drivefiles::SameBytes for UTF-8 paths.
bool SameBytesAt(const std::string& first, const std::string& second)
{
    const CScopedFile a = OpenToRead(first);
    const CScopedFile b = OpenToRead(second);
    if (!a || !b)
        return false;
    LARGE_INTEGER sizeA = {}, sizeB = {};
    if (!GetFileSizeEx(a.Get(), &sizeA) || !GetFileSizeEx(b.Get(), &sizeB) || sizeA.QuadPart != sizeB.QuadPart)
        return false;
    std::vector<char> bufferA(64 * 1024), bufferB(64 * 1024);
    for (;;) {
        DWORD readA = 0, readB = 0;
        if (!ReadFile(a.Get(), bufferA.data(), static_cast<DWORD>(bufferA.size()), &readA, nullptr) ||
            !ReadFile(b.Get(), bufferB.data(), static_cast<DWORD>(bufferB.size()), &readB, nullptr) || readA != readB)
            return false;
        if (readA == 0)
            return true;
        if (std::memcmp(bufferA.data(), bufferB.data(), readA) != 0)
            return false;
    }
}

// GetFileContentAsString: 0 when the whole file was read.
int ReadWhole(const std::string& path, std::string& text)
{
    const CScopedFile file = OpenToRead(path);
    if (!file)
        return -1;
    text.clear();
    char buffer[64 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr))
            return -1;
        if (read == 0)
            return 0;
        text.append(buffer, read);
    }
}

// drivefiles::Delete and Rename for UTF-8 paths: retried while the file is held.
bool DeleteAt(const std::string& path)
{
    const std::wstring wide = Wide(path);
    const bool deleted = drivefiles::RetryWhileShared([&] { return DeleteFileW(wide.c_str()) != 0; });
    return deleted || GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool RenameAt(const std::string& from, const std::string& to)
{
    const std::wstring source = Wide(from), target = Wide(to);
    return drivefiles::RetryWhileShared(
        [&] { return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0; });
}

}  // namespace

// The public functions' work, on UTF-8 paths.
bool SameContentAt(const std::string& first, const std::string& second);
bool TreeArrivedAt(const std::string& source, const std::string& target, CTreeCheck check);
bool TreeArrivedOrNoSourceAt(const std::string& source, const std::string& target, CTreeCheck check);
bool RecoverAt(const std::string& target);
void RemoveHostCopyStageAt(const std::string& stage);

namespace {



// The sub-folders a stop carries back (ptsec stays the drive's); bpk is laid over
// the target's, the others replace it.
constexpr auto kBpd = shared::JoinNames("\\", shared::kBpdFolder);
constexpr auto kUpd = shared::JoinNames("\\", shared::kUpdFolder);
constexpr auto kBpk = shared::JoinNames("\\", shared::kBpkFolder);
const char* const kReplacedFolders[] = {kBpd.text, kUpd.text, kBpk.text};
const char kStagingMark = '~';
const char kRetiredMark = '_';

// A name beside the folder of the same length (its last character replaced),
// so that whatever fits below the folder also fits below it.
std::string Sibling(const std::string& folder, char mark)
{
    std::string name = folder;
    name.back() = name.back() == mark ? '-' : mark;
    return name;
}

bool PathExists(const std::string& path)
{
    return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

// The generation's mark, unless the folder's own name ends in one of the marks.
const char kGenerationMark = '-';
const char kGenerationMarkElse = '=';

std::string Upper(const std::string& text)
{
    std::wstring wide = Wide(text);
    if (wide.empty())
        return text;
    CharUpperBuffW(&wide[0], static_cast<DWORD>(wide.size()));
    return Utf8(wide.data(), static_cast<int>(wide.size()));
}

std::string WithSeparator(const std::string& folder)
{
    return (!folder.empty() && folder.back() == '\\') ? folder : folder + '\\';
}

// The files directly in a folder by upper-cased name, with their sizes and times.
// False when the listing stopped part way.
bool ListFiles(const std::string& folder, std::map<std::string, WIN32_FIND_DATAA>& files)
{
    CFindUtf8 entries(folder + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (!CFindEntries::IsDirectory(*e))
            files[Upper(e->cFileName)] = *e;
    }
    return !entries.Failed();
}

// Both folders end with a backslash. Links below the source are left out, as
// every copy leaves them out; a listing that stops part way (a path beyond the
// limit, a read error) has not arrived.
bool CompareTree(const std::string& from, const std::string& to, CTreeCheck check)
{
    const bool copyTimes = check == CTreeCheck::CopyTimes;
    std::map<std::string, WIN32_FIND_DATAA> copied;
    if (copyTimes && !ListFiles(to, copied))
        return false;
    CFindUtf8 entries(from + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (CFindEntries::IsLink(*e))
            continue;
        if (CFindEntries::IsDirectory(*e)) {
            if (!CompareTree(from + e->cFileName + '\\', to + e->cFileName + '\\', check))
                return false;
            continue;
        }
        if (copyTimes) {
            const auto target = copied.find(Upper(e->cFileName));
            if (target == copied.end() || target->second.nFileSizeHigh != e->nFileSizeHigh ||
                target->second.nFileSizeLow != e->nFileSizeLow)
                return false;
            if (CompareFileTime(&target->second.ftLastWriteTime, &e->ftLastWriteTime) == 0)
                continue;
        }
        if (!SameContentAt(from + e->cFileName, to + e->cFileName))
            return false;
    }
    return !entries.Failed();
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True when the folder (or one below it) holds a file; links are not looked into.
bool HoldsAFile(const std::string& folder)
{
    CFindUtf8 entries(folder + "\\*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (CFindEntries::IsLink(*e))
            continue;
        if (!CFindEntries::IsDirectory(*e) || HoldsAFile(folder + "\\" + e->cFileName))
            return true;
    }
    return entries.Failed();   // cannot tell: as if it did
}

// A swap cut short: a folder that is only in the retired set goes back, so the
// target holds a whole set again (old or new, folder by folder). The retired
// set is removed only once every folder is back; a folder that could not go
// back keeps it, whole, for the next try. True when every folder is back.
bool UndoInterruptedSwap(const std::string& target, const std::string& retired)
{
    if (!PathExists(retired))
        return true;
    if (!PathExists(target))
        MakeFolderTree(target);
    bool allBack = true;
    for (const char* folder : kReplacedFolders) {
        if (!PathExists(target + folder) && PathExists(retired + folder) &&
            !MoveFileW(Wide(retired + folder).c_str(), Wide(target + folder).c_str()))
            allBack = false;
    }
    // Every folder is back: what stays of the retired set is an older copy, and
    // the next run's recovery removes it.
    if (allBack)
        RemoveFolderTree(retired, true);
    return allBack;
}

}  // namespace

bool SameContentAt(const std::string& first, const std::string& second)
{
    return SameBytesAt(first, second);
}

bool TreeArrivedAt(const std::string& source, const std::string& target, CTreeCheck check)
{
    return IsFolder(source) && CompareTree(WithSeparator(source), WithSeparator(target), check);
}

bool TreeArrivedOrNoSourceAt(const std::string& source, const std::string& target, CTreeCheck check)
{
    return !PathExists(source) || TreeArrivedAt(source, target, check);
}

namespace {

const char kRedoName[] = "\\redo";
const char kRedoHeader[] = "orbwusb kernel redo 2 utf-8";
// An older launcher's list, its names in the code page of the PC that wrote it.
const char kRedoHeaderAnsi[] = "orbwusb kernel redo 1";

// One entry of a listed tree: its name as the file system spells it, and whether
// it is a folder. Keys are upper-cased relative paths (names compare without
// regard to case, as the file system does).
struct CEntry {
    std::string path;
    bool folder = false;
};
using CTree = std::map<std::string, CEntry>;

// Lists below folder (relative paths start with prefix); links are left out, as
// every copy leaves them out. False when the listing stopped part way.
bool ListTree(const std::string& folder, const std::string& prefix, CTree& tree)
{
    CFindUtf8 entries(folder + "\\*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (CFindEntries::IsLink(*e))
            continue;
        const std::string path = prefix + e->cFileName;
        const bool isFolder = CFindEntries::IsDirectory(*e);
        tree[Upper(path)] = CEntry{path, isFolder};
        if (isFolder && !ListTree(folder + "\\" + e->cFileName, path + "\\", tree))
            return false;
    }
    return !entries.Failed();
}

bool Under(const std::string& key, const std::string& folderKey)
{
    return key.size() > folderKey.size() && key.compare(0, folderKey.size(), folderKey) == 0 &&
           key[folderKey.size()] == '\\';
}

// The redo list: its lines, each an operation letter, a blank and a path
// relative to the kernel folder, then "end <count>". Put (P) moves a staged file
// into place, Delete (D) removes a file, Remove (R) a folder tree, Make (M) a folder.
struct CStep {
    char op;
    std::string path;
};

// Names travel between PCs with other code pages: the list holds them in UTF-8.
bool ConvertName(const std::string& name, UINT from, UINT to, std::string& converted)
{
    if (name.empty()) {
        converted.clear();
        return true;
    }
    const int wide = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                                         nullptr, 0);
    if (wide <= 0)
        return false;
    std::wstring text(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), &text[0], wide);
    BOOL lossy = FALSE;
    BOOL* lossyOut = to == CP_UTF8 ? nullptr : &lossy;
    const DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = WideCharToMultiByte(to, flags, text.data(), wide, nullptr, 0, nullptr, lossyOut);
    if (size <= 0 || lossy)
        return false;
    converted.assign(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(to, flags, text.data(), wide, &converted[0], size, nullptr, lossyOut);
    return !lossy;
}

std::string RedoText(const std::vector<CStep>& steps)
{
    std::string text = std::string(kRedoHeader) + "\r\n";
    for (const CStep& step : steps) {
        // The paths here are UTF-8 already.
        text += std::string(1, step.op) + ' ' + step.path + "\r\n";
    }
    char end[32];
    std::snprintf(end, sizeof(end), "end %u\r\n", static_cast<unsigned>(steps.size()));
    return text + end;
}

enum class CRedoList {
    NotWhole,   // missing or cut: nothing of it was begun, the staging goes
    Whole,      // the steps to carry out
    NotHere,    // whole, but an older list whose names this PC's code page cannot read: left for another run
};

CRedoList ReadRedo(const std::string& file, std::vector<CStep>& steps)
{
    std::string text;
    if (ReadWhole(file, text) != 0)
        return CRedoList::NotWhole;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            return CRedoList::NotWhole;   // every line of a whole list ends with CR LF
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (lines.size() < 2 || (lines.front() != kRedoHeader && lines.front() != kRedoHeaderAnsi))
        return CRedoList::NotWhole;
    const bool utf8 = lines.front() == kRedoHeader;
    char expected[32];
    std::snprintf(expected, sizeof(expected), "end %u", static_cast<unsigned>(lines.size() - 2));
    if (lines.back() != expected)
        return CRedoList::NotWhole;
    steps.clear();
    bool here = true;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.size() < 3 || line[1] != ' ' || std::strchr("PDRM", line[0]) == nullptr)
            return CRedoList::NotWhole;
        // A UTF-8 list is taken as it stands (every name has a wide form); an older
        // list's names are in the code page of the PC that wrote it, taken as this one's.
        std::string name = line.substr(2);
        if (!utf8 && !ConvertName(line.substr(2), CP_ACP, CP_UTF8, name))
            here = false;
        steps.push_back(CStep{line[0], name});
    }
    return here ? CRedoList::Whole : CRedoList::NotHere;
}

bool WriteFlushed(const std::string& file, const std::string& text)
{
    CScopedFile out(CreateFileW(Wide(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return out && WriteFile(out.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size() && FlushFileBuffers(out.Get());
}

// A staged copy keeps the host file's time stamps, as a plain copy does, and is
// on the device before the redo list names it.
bool StageFile(const std::string& from, const std::string& to)
{
    const size_t slash = to.rfind('\\');
    MakeFolderTree(to.substr(0, slash));
    if (!drivefiles::RetryWhileShared([&] { return ::CopyFileW(Wide(from).c_str(), Wide(to).c_str(), FALSE) != 0; }))
        return false;
    CScopedFile file(CreateFileW(Wide(to).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && FlushFileBuffers(file.Get());
}

// Makes the generation's folders down to the place of relative's previous
// bytes. An older generation in the way gives way (a file where a folder must
// go, a folder where the file must go); nothing is written through a link.
// False when the place cannot be made.
bool MakeGenerationPlace(const std::string& generation, const std::string& relative)
{
    std::string place = generation;
    for (size_t slash = 0;; ++slash) {
        if (IsLinkPath(place))
            return false;
        if (PathExists(place) && !IsFolder(place) && !DeleteAt(place))
            return false;
        if (!IsFolder(place) && !CreateDirectoryW(Wide(place).c_str(), nullptr) && !IsFolder(place))
            return false;
        slash = relative.find('\\', slash);
        if (slash == std::string::npos)
            break;
        place = generation + "\\" + relative.substr(0, slash);
    }
    const std::string kept = generation + "\\" + relative;
    if (IsLinkPath(kept))
        return false;
    if (IsFolder(kept))
        RemoveFolderTree(kept, true);   // looked at below
    // The older bytes of a read-only file took its attribute along; a rename
    // over them would be refused.
    const DWORD attributes = AttributesOf(kept);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW(Wide(kept).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return !IsFolder(kept);
}

// The target's file goes to the generation, in place of its older bytes there
// (one rename, no copy).
bool KeepPrevious(const std::string& target, const std::string& relative)
{
    const std::string generation = GenerationFolder(target);
    return MakeGenerationPlace(generation, relative) &&
           RenameAt(target + "\\" + relative, generation + "\\" + relative);
}

// Carries out the steps; each can be repeated (a put whose staged file is gone
// was done). True when every step is done.
bool CarryOut(const std::string& target, const std::string& staging, const std::vector<CStep>& steps)
{
    bool done = true;
    for (const CStep& step : steps) {
        const std::string path = target + "\\" + step.path;
        switch (step.op) {
        case 'M':
            if (!CreateDirectoryW(Wide(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                done = false;
            break;
        // A list is carried out again after a cut: a folder where a file was to be
        // deleted (or a file where a folder was to go) is the list's own later step.
        case 'D':
            if (PathExists(path) && !IsFolder(path) && !KeepPrevious(target, step.path))
                done = false;
            break;
        case 'R':
            if (IsFolder(path)) {
                RemoveFolderTree(path, true);   // looked at below
                if (PathExists(path) && !IsLinkPath(path))
                    done = false;
            }
            break;
        case 'P': {
            // The file it replaces goes first; cut in between, the repeat finds
            // the staged file and no file in its place, and puts it there.
            const std::string staged = staging + "\\" + step.path;
            if (!PathExists(staged))
                break;
            if (PathExists(path) && !IsFolder(path) && !KeepPrevious(target, step.path))
                done = false;
            else if (!RenameAt(staged, path))
                done = false;
            break;
        }
        }
    }
    return done;
}

void RemoveStaging(const std::string& staging)
{
    DeleteFileW(Wide(staging + kRedoName).c_str());   // first: without it, what is left is only staging
    RemoveFolderTree(staging, true);   // the next run removes the rest
}

// Plans one sub-folder: deletions first (a file may give way to a folder of its
// name), then new folders, parents first, then the changed files.
bool PlanFolder(const std::string& source, const std::string& target, const std::string& folder, bool emptied,
                std::vector<CStep>& removals, std::vector<CStep>& folders, std::vector<std::string>& puts)
{
    const std::string name = folder.substr(1);   // without its separator
    CTree from, to;
    if (!ListTree(source + folder, name + "\\", from))
        return false;
    const bool targetExists = PathExists(target + folder);
    if (targetExists && !ListTree(target + folder, name + "\\", to))
        return false;
    if (!targetExists)
        folders.push_back(CStep{'M', name});

    std::vector<std::string> removed;   // keys of folders removed whole
    std::vector<CStep> trees;
    const auto inRemoved = [&](const std::string& key) {
        return std::any_of(removed.begin(), removed.end(), [&](const std::string& r) { return Under(key, r); });
    };
    for (const auto& entry : to) {
        const auto there = from.find(entry.first);
        if (there != from.end() && there->second.folder == entry.second.folder)
            continue;   // compared below
        if (!emptied && there == from.end())
            continue;   // an overlay keeps what the source does not have
        if (inRemoved(entry.first))
            continue;
        if (entry.second.folder) {
            trees.push_back(CStep{'R', entry.second.path});
            removed.push_back(entry.first);
        } else {
            removals.push_back(CStep{'D', entry.second.path});
        }
    }
    // The files of a folder removed whole keep their previous bytes as well:
    // each goes to the generation before its folder goes.
    for (const auto& entry : to) {
        if (!entry.second.folder && inRemoved(entry.first))
            removals.push_back(CStep{'D', entry.second.path});
    }
    removals.insert(removals.end(), trees.begin(), trees.end());
    for (const auto& entry : from) {
        const auto there = to.find(entry.first);
        const bool gone = there == to.end() || there->second.folder != entry.second.folder;
        if (entry.second.folder) {
            if (gone)
                folders.push_back(CStep{'M', entry.second.path});
        } else if (gone || !SameContentAt(source + "\\" + entry.second.path, target + "\\" + entry.second.path)) {
            puts.push_back(entry.second.path);
        }
    }
    return true;
}

}  // namespace

CKernelSave ReplaceKernelDataAt(const std::string& source, const std::string& target)
{
    if (source.empty() || target.empty() || !IsFolder(source))
        return CKernelSave::NothingToCarry;
    const std::string staging = Sibling(target, kStagingMark);
    if (!RecoverAt(target))
        return CKernelSave::Failed;   // an earlier replacement must be finished first
    if (!PathExists(target) && !MakeFolderTree(target))
        return CKernelSave::Failed;

    std::vector<CStep> removals, folders;
    std::vector<std::string> puts;
    bool carried = false;
    for (const char* folder : kReplacedFolders) {
        // A folder the host lacks is no reason to empty the drive's; one that is a
        // link on either side is not written through.
        if (!IsFolder(source + folder) || IsLinkPath(source + folder) ||
            IsLinkPath(target + folder))
            continue;
        carried = true;
        const bool emptied = folder != kBpk.text;
        if (!PlanFolder(source, target, folder, emptied, removals, folders, puts))
            return CKernelSave::Failed;
    }
    if (!carried)
        return CKernelSave::NothingToCarry;
    if (removals.empty() && folders.empty() && puts.empty())
        return CKernelSave::Unchanged;

    for (const std::string& path : puts) {
        if (!StageFile(source + "\\" + path, staging + "\\" + path)) {
            RemoveStaging(staging);
            return CKernelSave::Failed;
        }
    }
    // The generation's places are made before the list is committed: a drive
    // without room for a folder fails here, its set untouched.
    const std::string generation = GenerationFolder(target);
    bool placed = true;
    for (const CStep& removal : removals) {
        if (removal.op == 'D')
            placed = placed && MakeGenerationPlace(generation, removal.path);
    }
    for (const std::string& path : puts) {
        if (PathExists(target + "\\" + path) && !IsFolder(target + "\\" + path))
            placed = placed && MakeGenerationPlace(generation, path);
    }
    if (!placed) {
        RemoveStaging(staging);
        return CKernelSave::Failed;
    }
    std::vector<CStep> steps = removals;
    steps.insert(steps.end(), folders.begin(), folders.end());
    for (const std::string& path : puts)
        steps.push_back(CStep{'P', path});
    CreateDirectoryW(Wide(staging).c_str(), nullptr);
    if (!WriteFlushed(staging + kRedoName, RedoText(steps))) {
        RemoveStaging(staging);
        return CKernelSave::Failed;
    }
    // Committed: from here on the new set is what the drive holds, now or after
    // the next run has finished the list.
    if (CarryOut(target, staging, steps))
        RemoveStaging(staging);
    return CKernelSave::Replaced;
}

bool RecoverAt(const std::string& target)
{
    if (target.empty())
        return true;
    if (!UndoInterruptedSwap(target, Sibling(target, kRetiredMark)))
        return false;
    const std::string staging = Sibling(target, kStagingMark);
    if (!PathExists(staging))
        return true;
    std::vector<CStep> steps;
    switch (ReadRedo(staging + kRedoName, steps)) {
    case CRedoList::NotHere:
        return false;   // a PC whose code page names the files finishes it
    case CRedoList::Whole:
        if (!CarryOut(target, staging, steps))
            return false;   // the list stays for the next run
        break;
    case CRedoList::NotWhole:
        break;
    }
    RemoveStaging(staging);
    return true;
}

std::string GenerationFolder(const std::string& target)
{
    if (target.empty())
        return std::string();
    std::string name = target;
    const char last = name.back();
    name.back() = (last == kStagingMark || last == kRetiredMark || last == kGenerationMark) ? kGenerationMarkElse
                                                                                          : kGenerationMark;
    return name;
}

namespace {

// A folder the path lies in is a file in target now.
bool UnderAFile(const std::string& target, const std::string& path)
{
    for (size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
        const std::string folder = target + "\\" + path.substr(0, slash);
        if (PathExists(folder) && !IsFolder(folder))
            return true;
    }
    return false;
}

// A UTF-8 relative name as the launcher spells it in this PC's code page; a
// character the code page lacks reads "?" (never a near look-alike).
std::string AnsiName(const std::string& utf8)
{
    const std::wstring wide = Wide(utf8);
    if (wide.empty())
        return std::string();
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::string ansi(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), &ansi[0], size,
                        nullptr, nullptr);
    return ansi;
}

// The differing files with their names in UTF-8.
std::vector<CGenerationFile> DifferingGenerationFilesAt(const std::string& target)
{
    std::vector<CGenerationFile> files;
    const std::string generation = GenerationFolder(target);
    CTree kept;
    if (generation.empty() || !IsFolder(generation) || IsLinkPath(generation) ||
        !ListTree(generation, std::string(), kept))
        return files;
    for (const auto& entry : kept) {
        if (entry.second.folder)
            continue;
        const std::string previous = generation + "\\" + entry.second.path;
        const std::string current = target + "\\" + entry.second.path;
        WIN32_FILE_ATTRIBUTE_DATA was = {}, now = {};
        if (UnderAFile(target, entry.second.path) ||
            !GetFileAttributesExW(Wide(previous).c_str(), GetFileExInfoStandard, &was))
            continue;
        CGenerationFile file;
        file.path = entry.second.path;
        file.previousWritten = was.ftLastWriteTime;
        file.previousSize = (static_cast<unsigned long long>(was.nFileSizeHigh) << 32) | was.nFileSizeLow;
        if (GetFileAttributesExW(Wide(current).c_str(), GetFileExInfoStandard, &now)) {
            if ((now.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || SameContentAt(previous, current))
                continue;
            file.written = now.ftLastWriteTime;
            file.size = (static_cast<unsigned long long>(now.nFileSizeHigh) << 32) | now.nFileSizeLow;
        } else {
            file.deleted = true;
        }
        files.push_back(file);
    }
    return files;
}

CKernelSave RestoreGenerationAt(const std::string& target, const std::vector<std::string>& paths)
{
    if (target.empty() || paths.empty())
        return CKernelSave::Failed;
    if (!RecoverAt(target))
        return CKernelSave::Failed;   // an earlier replacement must be finished first
    const std::string staging = Sibling(target, kStagingMark);
    const std::string generation = GenerationFolder(target);
    if (!PathExists(target) && !MakeFolderTree(target))
        return CKernelSave::Failed;
    std::vector<CStep> folders;
    std::vector<std::string> made;   // upper-cased, as the file system compares
    for (const std::string& path : paths) {
        const std::string previous = generation + "\\" + path;
        if (path.empty() || !PathExists(previous) || IsFolder(previous) || IsFolder(target + "\\" + path))
            return CKernelSave::Failed;
        // The folders it lay in, where the target lost them (a folder removed whole).
        for (size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
            const std::string folder = path.substr(0, slash);
            if (IsLinkPath(target + "\\" + folder))
                return CKernelSave::Failed;
            if (IsFolder(target + "\\" + folder) ||
                std::find(made.begin(), made.end(), Upper(folder)) != made.end())
                continue;
            if (PathExists(target + "\\" + folder))
                return CKernelSave::Failed;   // a file where its folder was
            made.push_back(Upper(folder));
            folders.push_back(CStep{'M', folder});
        }
    }
    // Copies, not renames: until the list is committed the generation stays as it is.
    for (const std::string& path : paths) {
        if (!StageFile(generation + "\\" + path, staging + "\\" + path)) {
            RemoveStaging(staging);
            return CKernelSave::Failed;
        }
    }
    std::vector<CStep> steps = folders;
    for (const std::string& path : paths)
        steps.push_back(CStep{'P', path});
    CreateDirectoryW(Wide(staging).c_str(), nullptr);
    if (!WriteFlushed(staging + kRedoName, RedoText(steps))) {
        RemoveStaging(staging);
        return CKernelSave::Failed;
    }
    if (CarryOut(target, staging, steps))
        RemoveStaging(staging);
    return CKernelSave::Replaced;
}

}  // namespace

namespace {

// One file onto the host through the stage file: copied whole (a file in use
// is retried), then renamed over its name. A copy cut or cut short never
// leaves a short file under a kernel file's name, where it would later read as
// data the drive lacks; it leaves the target as it was.
void CopyFileStaged(const std::string& from, const WIN32_FIND_DATAA& source, const std::string& to,
                    const std::string& stage)
{
    // A read-only target is not replaced, as the platform's copy leaves it (a
    // rename over it would succeed on some platforms).
    const DWORD existing = AttributesOf(to);
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) != 0)
        return;
    WIN32_FILE_ATTRIBUTE_DATA staged = {};
    if (!drivefiles::RetryWhileShared([&] { return ::CopyFileW(Wide(from).c_str(), Wide(stage).c_str(), FALSE) != 0; }))
        return;
    // A read that fails part way may still count as a copy: the sizes tell.
    if (GetFileAttributesExW(Wide(stage).c_str(), GetFileExInfoStandard, &staged) &&
        source.nFileSizeHigh == staged.nFileSizeHigh && source.nFileSizeLow == staged.nFileSizeLow &&
        MoveFileExW(Wide(stage).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return;
    RemoveHostCopyStageAt(stage);   // a target held open stays as it was
}

// CopyDirRekursiv's walk, each file through the stage: links are skipped, and
// nothing is written through a folder in the target that is a link.
void CopyTreeStaged(const std::string& from, const std::string& to, const std::string& stage)
{
    if (IsLinkPath(to))
        return;
    MakeFolderTree(to);
    CFindUtf8 entries(WithSeparator(from) + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (CFindEntries::IsLink(*e))
            continue;
        const std::string source = WithSeparator(from) + e->cFileName;
        const std::string target = WithSeparator(to) + e->cFileName;
        if (CFindEntries::IsDirectory(*e))
            CopyTreeStaged(source, target, stage);
        else
            CopyFileStaged(source, *e, target, stage);
    }
}

}  // namespace

std::string HostCopyStage(const std::string& hostKernel)
{
    return hostKernel + kStagingMark;
}

void RemoveHostCopyStageAt(const std::string& stage)
{
    // The copy takes a read-only source's attribute along; such a stage would
    // refuse both its removal and the next file.
    SetFileAttributesW(Wide(stage).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(Wide(stage).c_str());
}

bool CopyToHostAt(const std::string& driveKernel, const std::string& hostKernel)
{
    // CopyHbciKernelData's steps (bpd and upd emptied, then bpd, upd and bpk
    // copied), each file staged.
    const std::string stage = HostCopyStage(hostKernel);
    RemoveHostCopyStageAt(stage);   // what a cut copy left
    if (!PathExists(hostKernel))
        MakeFolderTree(hostKernel);
    // A file the emptying left (held open) is no file of the drive's set: the
    // copy is then not the drive's set, and is not recorded whole.
    bool whole = true;
    if (PathExists(driveKernel)) {
        for (const auto* folder : {kBpd.text, kUpd.text}) {
            RemoveFolderTree(hostKernel + folder + "\\", false);
            whole = whole && !HoldsAFile(hostKernel + folder);
        }
    }
    for (const char* folder : kReplacedFolders)
        CopyTreeStaged(driveKernel + folder, hostKernel + folder, stage);
    for (const char* folder : kReplacedFolders)
        whole = whole && TreeArrivedOrNoSourceAt(driveKernel + folder, hostKernel + folder, CTreeCheck::CopyTimes);
    return whole;
}

namespace {

bool HashListing(const std::string& folder, const std::string& prefix, unsigned long long& hash)
{
    // Sorted, so that the order a file system lists in does not matter.
    std::map<std::string, WIN32_FIND_DATAA> entries;
    CFindUtf8 find(folder + "\\*");
    while (const WIN32_FIND_DATAA* e = find.Next()) {
        if (!CFindEntries::IsLink(*e))
            entries[Upper(e->cFileName)] = *e;
    }
    if (find.Failed())
        return false;
    for (const auto& entry : entries) {
        const WIN32_FIND_DATAA& e = entry.second;
        char line[128];
        const bool isFolder = CFindEntries::IsDirectory(e);
        std::snprintf(line, sizeof(line), "|%d|%lu|%lu|%lu|%lu", isFolder ? 1 : 0,
                      static_cast<unsigned long>(e.nFileSizeHigh), static_cast<unsigned long>(e.nFileSizeLow),
                      isFolder ? 0UL : static_cast<unsigned long>(e.ftLastWriteTime.dwHighDateTime),
                      isFolder ? 0UL : static_cast<unsigned long>(e.ftLastWriteTime.dwLowDateTime));
        for (unsigned char c : prefix + entry.first + line) {
            hash ^= c;
            hash *= 1099511628211ULL;
        }
        if (isFolder && !HashListing(folder + "\\" + e.cFileName, prefix + entry.first + "\\", hash))
            return false;
    }
    return true;
}

}  // namespace

std::string SetFingerprintAt(const std::string& folder)
{
    if (!PathExists(folder))
        return "none";
    unsigned long long hash = 1469598103934665603ULL;
    if (!HashListing(folder, std::string(), hash))
        return std::string();
    char text[32];
    std::snprintf(text, sizeof(text), "%016llx", hash);
    return text;
}

namespace {

bool HeldByAny(const std::string& source, const std::string& relative, const std::vector<std::string>& folders)
{
    CFindUtf8 entries(source + relative + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (CFindEntries::IsLink(*e))
            continue;
        const std::string name = relative + e->cFileName;
        if (CFindEntries::IsDirectory(*e)) {
            if (!HeldByAny(source, name + "\\", folders))
                return false;
            continue;
        }
        bool held = false;
        for (const std::string& folder : folders)
            held = held || SameContentAt(source + name, folder + "\\" + name);
        if (!held)
            return false;
    }
    return !entries.Failed();
}

}  // namespace

bool TreeHeldByAnyAt(const std::string& source, const std::vector<std::string>& folders)
{
    return PathExists(source) && HeldByAny(source + "\\", std::string(), folders);
}

bool CopyKeptSetAt(const std::string& source, const std::string& target)
{
    // Copied under a stage name and renamed once whole: a copy that is cut, or
    // that cannot be removed again, never reads as a kept set.
    const std::string stage = KeptSetStage(target);
    if (PathExists(stage))
        RemoveFolderTree(stage + "\\", true);   // checked below
    if (PathExists(stage) || PathExists(target) ||
        (!MakeFolderTree(stage) && !IsFolder(stage)))
        return false;
    CopyFolderTree(source + "\\", stage + "\\");
    if (TreeArrivedAt(source, stage, CTreeCheck::Bytes) && MoveFileW(Wide(stage).c_str(), Wide(target).c_str()))
        return true;
    // What stays is only a stage: the next copy under this name removes it first.
    RemoveFolderTree(stage + "\\", true);
    return false;
}

std::string KeptSetStage(const std::string& target)
{
    return target + kStagingMark;
}

// ---- the launcher's ANSI paths, converted once

bool SameContent(const std::string& first, const std::string& second)
{
    return SameContentAt(Utf8Path(first), Utf8Path(second));
}

bool TreeArrived(const std::string& source, const std::string& target, CTreeCheck check)
{
    return TreeArrivedAt(Utf8Path(source), Utf8Path(target), check);
}

bool TreeArrivedOrNoSource(const std::string& source, const std::string& target, CTreeCheck check)
{
    return TreeArrivedOrNoSourceAt(Utf8Path(source), Utf8Path(target), check);
}

CKernelSave ReplaceKernelData(const std::string& source, const std::string& target)
{
    return ReplaceKernelDataAt(Utf8Path(source), Utf8Path(target));
}

bool Recover(const std::string& target)
{
    return RecoverAt(Utf8Path(target));
}

void RemoveHostCopyStage(const std::string& stage)
{
    RemoveHostCopyStageAt(Utf8Path(stage));
}

bool CopyToHost(const std::string& driveKernel, const std::string& hostKernel)
{
    return CopyToHostAt(Utf8Path(driveKernel), Utf8Path(hostKernel));
}

std::string SetFingerprint(const std::string& folder)
{
    return SetFingerprintAt(Utf8Path(folder));
}

bool TreeHeldByAny(const std::string& source, const std::vector<std::string>& folders)
{
    std::vector<std::string> converted;
    for (const std::string& folder : folders)
        converted.push_back(Utf8Path(folder));
    return TreeHeldByAnyAt(Utf8Path(source), converted);
}

bool CopyKeptSet(const std::string& source, const std::string& target)
{
    return CopyKeptSetAt(Utf8Path(source), Utf8Path(target));
}

void RemoveFolder(const std::string& folder)
{
    RemoveFolderTree(Utf8Path(folder), true);
}

std::vector<CGenerationFile> DifferingGenerationFiles(const std::string& target)
{
    std::vector<CGenerationFile> files = DifferingGenerationFilesAt(Utf8Path(target));
    for (CGenerationFile& file : files)
        file.path = AnsiName(file.path);
    return files;
}

CKernelSave RestoreGeneration(const std::string& target, const std::vector<std::string>& paths)
{
    // Each name is taken as the listing spells it, and its file by the name the
    // file system gives it (which this PC's code page may not spell).
    const std::string utf8Target = Utf8Path(target);
    const std::vector<CGenerationFile> listed = DifferingGenerationFilesAt(utf8Target);
    std::vector<std::string> named;
    for (const std::string& path : paths) {
        const auto found = std::find_if(listed.begin(), listed.end(),
                                        [&](const CGenerationFile& file) { return AnsiName(file.path) == path; });
        if (found == listed.end())
            return CKernelSave::Failed;
        named.push_back(found->path);
    }
    return RestoreGenerationAt(utf8Target, named);
}

}  // namespace kerneldata
