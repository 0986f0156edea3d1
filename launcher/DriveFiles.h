#pragma once
// File steps on the portable drive that the session keeper builds on: reading a
// file another program holds for a moment, a fingerprint of a file, writing a
// file so that it is whole before anything relies on it, replacing reg.xml
// through a staged image, and keeping sessions under rotating names.
// Names are the keeper's (SessionKeeper.h lists them).
#include <functional>
#include <string>

namespace drivefiles {

// Tries op until it succeeds, while it fails with a sharing or lock violation
// (a virus scanner or backup tool holding the file), for at most a few seconds.
bool RetryWhileShared(const std::function<bool()>& op);

// Size and 64-bit hash of a file's bytes, "size:hash" in hex; "" when it cannot be
// read; "none" when it does not exist.
std::string Fingerprint(const std::string& path);

// True when both files exist and hold the same bytes.
bool SameBytes(const std::string& first, const std::string& second);

// Copies source to target (created or replaced) and flushes it to the device.
// False (target removed) when any byte did not arrive.
bool CopyFlushed(const std::string& source, const std::string& target);

// Renames, replacing an existing target, retrying while either is held.
bool Rename(const std::string& from, const std::string& to);

// Deletes a file, retrying while it is held; true when it is gone.
bool Delete(const std::string& path);

// The file staged (complete) replaces reg.xml in the data folder: the staged
// image is first copied to reg.xm- and renamed to reg.xm~ (committed); then
// reg.xml goes to setAsideName (reg.old, or reg.bad for a damaged one, rotated)
// and reg.xm~ becomes reg.xml. A crash after the commit is finished by
// RecoverSnapshot. False when nothing was changed (the image did not reach the
// drive, or reg.xml could not be moved while it was held open).
bool ReplaceSnapshot(const std::string& dataPath, const std::string& staged, const char* setAsideName);

// Keeps staged under the first name of a kept kind ("reg.new", "reg.lft",
// "reg.bad"), the older ones moving down one place and the oldest of three going.
// Returns the name it was kept under ("" on failure: nothing kept, nothing lost).
std::string KeepSession(const std::string& dataPath, const std::string& staged, const char* kind);

// Moves the data folder's reg.xml to a kept kind (the damaged one).
bool SetSnapshotAside(const std::string& dataPath, const char* kind);

// The names of each kept kind, newest first.
constexpr int kKeptPerKind = 3;
const char* const* KeptNames(const char* kind);
extern const char* const kKeptKinds[3];

// Finishes or undoes a replacement of reg.xml that an earlier run left.
void RecoverSnapshot(const std::string& dataPath);

// A file name in the host's temporary folder for a staged image; "" when none.
std::string HostScratchFile();

}  // namespace drivefiles
