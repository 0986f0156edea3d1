#include "launcher/DriveFiles.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "classlib/Scoped.h"
#include "launcher/OrbwusbNames.h"

namespace drivefiles {

namespace {

// A scanner or backup tool lets go of a file within a second or two.
constexpr DWORD kSharedRetryMs = 2500;
constexpr DWORD kSharedRetryStepMs = 100;
constexpr size_t kChunk = 64 * 1024;

const char* const kWritingName = orbnames::kSnapshotWritingName;
const char* const kCommittedToOld = orbnames::kSnapshotCommittedName;
const char* const kCommittedToBad = orbnames::kSnapshotCommittedDamagedName;

const char* const* const kSessionNames = orbnames::kKeptSessionNames;
const char* const* const kLeftoverNames = orbnames::kKeptLeftoverNames;
const char* const* const kDamagedNames = orbnames::kKeptDamagedNames;

bool Shared(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

CScopedFile OpenForReading(const std::string& path)
{
    CScopedFile file;
    // The handle itself says whether it opened.
    static_cast<void>(RetryWhileShared([&] {
        file.Reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        return static_cast<bool>(file);
    }));
    return file;
}

std::string In(const std::string& dataPath, const std::string& name)
{
    return dataPath + "\\" + name;
}

}  // namespace

bool RetryWhileShared(const std::function<bool()>& op)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (op())
            return true;
        const DWORD error = GetLastError();
        if (!Shared(error) || GetTickCount() - start >= kSharedRetryMs) {
            SetLastError(error);
            return false;
        }
        Sleep(kSharedRetryStepMs);
    }
}

std::string Fingerprint(const std::string& path)
{
    if (!Exists(path)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return "none";
        return std::string();
    }
    const CScopedFile file = OpenForReading(path);
    if (!file)
        return std::string();
    unsigned long long hash = 1469598103934665603ULL;   // FNV-1a
    unsigned long long size = 0;
    std::vector<unsigned char> buffer(kChunk);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            return std::string();
        if (read == 0)
            break;
        for (DWORD i = 0; i < read; ++i) {
            hash ^= buffer[i];
            hash *= 1099511628211ULL;
        }
        size += read;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%llx:%016llx", size, hash);
    return text;
}

bool SameBytes(const std::string& first, const std::string& second)
{
    const CScopedFile a = OpenForReading(first);
    const CScopedFile b = OpenForReading(second);
    if (!a || !b)
        return false;
    LARGE_INTEGER sizeA, sizeB;
    if (!GetFileSizeEx(a.Get(), &sizeA) || !GetFileSizeEx(b.Get(), &sizeB) || sizeA.QuadPart != sizeB.QuadPart)
        return false;
    std::vector<char> bufferA(kChunk), bufferB(kChunk);
    for (;;) {
        DWORD readA = 0, readB = 0;
        if (!ReadFile(a.Get(), bufferA.data(), static_cast<DWORD>(bufferA.size()), &readA, nullptr) ||
            !ReadFile(b.Get(), bufferB.data(), static_cast<DWORD>(bufferB.size()), &readB, nullptr) ||
            readA != readB)
            return false;
        if (readA == 0)
            return true;
        if (std::memcmp(bufferA.data(), bufferB.data(), readA) != 0)
            return false;
    }
}

bool CopyFlushed(const std::string& source, const std::string& target)
{
    const CScopedFile from = OpenForReading(source);
    if (!from)
        return false;
    bool complete = false;
    {
        CScopedFile to;
        // The handle itself says whether it opened.
        static_cast<void>(RetryWhileShared([&] {
            to.Reset(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
            return static_cast<bool>(to);
        }));
        if (!to)
            return false;
        std::vector<char> buffer(kChunk);
        for (;;) {
            DWORD read = 0, written = 0;
            if (!ReadFile(from.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
                break;
            if (read == 0) {
                complete = FlushFileBuffers(to.Get()) != 0;
                break;
            }
            if (!WriteFile(to.Get(), buffer.data(), read, &written, nullptr) || written != read)
                break;
        }
    }
    if (!complete)
        DeleteFileA(target.c_str());
    return complete;
}

bool Rename(const std::string& from, const std::string& to)
{
    return RetryWhileShared([&] {
        return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
}

bool Delete(const std::string& path)
{
    const bool deleted = RetryWhileShared([&] { return DeleteFileA(path.c_str()) != 0; });
    return deleted || !Exists(path);
}

const char* const* KeptNames(KeptKind kind)
{
    switch (kind) {
    case KeptKind::Leftover: return kLeftoverNames;
    case KeptKind::Damaged: return kDamagedNames;
    case KeptKind::Session: break;
    }
    return kSessionNames;
}

namespace {

// Makes room under the kind's first name, the others moving down; false when
// the last place is taken (a kept file may be a session's only copy).
bool MakeRoom(const std::string& dataPath, KeptKind kind)
{
    const char* const* names = KeptNames(kind);
    if (Exists(In(dataPath, names[kKeptPerKind - 1])))
        return false;
    for (int i = kKeptPerKind - 2; i >= 0; --i) {
        if (Exists(In(dataPath, names[i])) && !Rename(In(dataPath, names[i]), In(dataPath, names[i + 1])))
            return false;
    }
    return true;
}

}  // namespace

std::string KeepSession(const std::string& dataPath, const std::string& staged, KeptKind kind)
{
    const std::string writing = In(dataPath, kWritingName);
    if (!CopyFlushed(staged, writing))
        return std::string();
    const char* name = KeptNames(kind)[0];
    if (!MakeRoom(dataPath, kind) || !Rename(writing, In(dataPath, name))) {
        static_cast<void>(Delete(writing));   // a reg.xm- left is deleted by the next run's recovery
        return std::string();
    }
    return name;
}

bool SetSnapshotAside(const std::string& dataPath, KeptKind kind)
{
    return MakeRoom(dataPath, kind) &&
           Rename(In(dataPath, orbnames::kSnapshotFileName), In(dataPath, KeptNames(kind)[0]));
}

namespace {

// reg.xml goes aside; the committed image takes its place.
bool FinishReplacement(const std::string& dataPath, const char* committedName, bool damaged)
{
    const std::string snapshot = In(dataPath, orbnames::kSnapshotFileName);
    const std::string committed = In(dataPath, committedName);
    if (Exists(snapshot)) {
        const bool aside = damaged ? SetSnapshotAside(dataPath, KeptKind::Damaged)
                                   : Rename(snapshot, In(dataPath, orbnames::kPreviousSnapshotFileName));
        if (!aside)
            return false;
    }
    return Rename(committed, snapshot);
}

}  // namespace

bool ReplaceSnapshot(const std::string& dataPath, const std::string& staged, SetAside aside)
{
    const bool damaged = aside == SetAside::Damaged;
    const char* committedName = damaged ? kCommittedToBad : kCommittedToOld;
    const std::string writing = In(dataPath, kWritingName);
    const std::string committed = In(dataPath, committedName);
    if (!CopyFlushed(staged, writing))
        return false;
    if (!Rename(writing, committed)) {
        static_cast<void>(Delete(writing));   // a reg.xm- left is deleted by the next run's recovery
        return false;
    }
    if (FinishReplacement(dataPath, committedName, damaged))
        return true;
    // reg.xml is still in place (held open past every retry): take the image back,
    // so the drive stays as it was and the caller keeps the session.
    // An image that cannot be taken back stays committed: the next run puts it in place.
    if (Exists(In(dataPath, orbnames::kSnapshotFileName)) && Delete(committed))
        return false;
    return true;   // committed; the next run puts it in place
}

namespace {

// reg.old and every kept name: the files a restore swaps with reg.xml.
const std::vector<std::string>& GenerationNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list{orbnames::kPreviousSnapshotFileName};
        for (KeptKind kind : kKeptKinds)
            list.insert(list.end(), KeptNames(kind), KeptNames(kind) + kKeptPerKind);
        return list;
    }();
    return names;
}

std::string SwapImageName(const std::string& keptName)
{
    return keptName + orbnames::kSnapshotSwapEnding;
}

// reg.xml goes to the kept name (the image holds that file's bytes, so nothing
// is lost if it is still there); the image becomes reg.xml.
bool FinishSwap(const std::string& dataPath, const std::string& keptName)
{
    const std::string snapshot = In(dataPath, orbnames::kSnapshotFileName);
    if (Exists(snapshot) && !Rename(snapshot, In(dataPath, keptName)))
        return false;
    return Rename(In(dataPath, SwapImageName(keptName)), snapshot);
}

}  // namespace

bool SwapSnapshot(const std::string& dataPath, const std::string& keptName)
{
    const std::string snapshot = In(dataPath, orbnames::kSnapshotFileName);
    const std::string kept = In(dataPath, keptName);
    if (!Exists(snapshot))
        return Rename(kept, snapshot);
    const std::string writing = In(dataPath, kWritingName);
    const std::string image = In(dataPath, SwapImageName(keptName));
    if (!CopyFlushed(kept, writing))
        return false;
    if (!Rename(writing, image)) {
        static_cast<void>(Delete(writing));   // a reg.xm- left is deleted by the next run's recovery
        return false;
    }
    if (FinishSwap(dataPath, keptName))
        return true;
    // reg.xml is still in place (held open past every retry): take the image back;
    // one that cannot be taken back stays committed for the next run.
    if (Exists(snapshot) && Delete(image))
        return false;
    return true;   // committed; the next run puts it in place
}

CRecovery RecoverSnapshot(const std::string& dataPath)
{
    if (dataPath.empty())
        return CRecovery::Nothing;
    const std::string writing = In(dataPath, kWritingName);
    if (Exists(writing))
        static_cast<void>(Delete(writing));   // staging only: the next run tries again
    bool found = false, finished = true;
    // The committed name says where reg.xml goes: nothing is read from the image.
    const struct { const char* name; bool damaged; } committed[] = {{kCommittedToOld, false},
                                                                    {kCommittedToBad, true}};
    for (const auto& image : committed) {
        if (Exists(In(dataPath, image.name))) {
            found = true;
            finished = FinishReplacement(dataPath, image.name, image.damaged) && finished;
        }
    }
    for (const std::string& name : GenerationNames()) {
        if (Exists(In(dataPath, SwapImageName(name)))) {
            found = true;
            finished = FinishSwap(dataPath, name) && finished;
        }
    }
    return !found ? CRecovery::Nothing : finished ? CRecovery::Finished : CRecovery::Unfinished;
}

namespace {

std::string HostTempFolder()
{
    char folder[MAX_PATH + 1] = {0};
    const DWORD length = GetTempPathA(sizeof(folder), folder);
    return length == 0 || length > MAX_PATH ? std::string() : std::string(folder, length);
}

}  // namespace

std::string HostScratchFile(const std::string& tag)
{
    const std::string folder = HostTempFolder();
    if (folder.empty())
        return std::string();
    for (unsigned n = GetTickCount() & 0xFFFF, tries = 0; tries < 1000; ++n, ++tries) {
        char name[64];
        std::snprintf(name, sizeof(name), "orb%s-%04x.tmp", tag.c_str(), n & 0xFFFF);
        const std::string path = folder + name;
        CScopedFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file)
            return path;
        if (GetLastError() != ERROR_FILE_EXISTS)
            return std::string();
    }
    return std::string();
}

void RemoveHostScratchFiles(const std::string& tag)
{
    const std::string folder = HostTempFolder();
    if (folder.empty() || tag.empty())
        return;
    WIN32_FIND_DATAA entry;
    // The staged image and the export's own temporary beside it (".tm~").
    CScopedFind find(FindFirstFileA((folder + "orb" + tag + "-*.tm?").c_str(), &entry));
    if (!find)
        return;
    do {
        DeleteFileA((folder + entry.cFileName).c_str());
    } while (FindNextFileA(find.Get(), &entry));
}

}  // namespace drivefiles
