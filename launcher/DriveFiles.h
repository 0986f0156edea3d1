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
[[nodiscard]] bool RetryWhileShared(const std::function<bool()>& op);

// Size and 64-bit hash of a file's bytes, "size:hash" in hex; "" when it cannot be
// read; "none" when it does not exist.
[[nodiscard]] std::string Fingerprint(const std::string& path);

// True when both files exist and hold the same bytes.
[[nodiscard]] bool SameBytes(const std::string& first, const std::string& second);

// Copies source to target (created or replaced) and flushes it to the device.
// False (target removed) when any byte did not arrive.
[[nodiscard]] bool CopyFlushed(const std::string& source, const std::string& target);

// Renames, replacing an existing target, retrying while either is held.
[[nodiscard]] bool Rename(const std::string& from, const std::string& to);

// Deletes a file, retrying while it is held; true when it is gone.
[[nodiscard]] bool Delete(const std::string& path);

// The kinds of file a session is kept in beside reg.xml (SessionKeeper.h).
enum class KeptKind { Session, Leftover, Damaged };
// Where reg.xml goes when a staged image replaces it.
enum class SetAside { Previous, Damaged };

// The staged file (complete) replaces reg.xml in the data folder: the staged
// image is first copied to reg.xm- and renamed to the committed name (reg.xm~,
// or reg.xb~ when reg.xml goes aside as damaged); then reg.xml goes to reg.old
// (or reg.bad, rotated) and the committed image becomes reg.xml. A crash after
// the commit is finished by RecoverSnapshot. False when nothing was changed (the
// image did not reach the drive, or reg.xml could not be moved while it was held
// open).
[[nodiscard]] bool ReplaceSnapshot(const std::string& dataPath, const std::string& staged, SetAside aside);

// Keeps staged under the first name of a kept kind, the older ones moving down
// one place. No kept file is ever dropped to make room: with every place of the
// kind taken, nothing is kept (the session then stays where it is). Returns the
// name it was kept under ("" on failure: nothing kept, nothing lost).
[[nodiscard]] std::string KeepSession(const std::string& dataPath, const std::string& staged, KeptKind kind);

// Moves the data folder's reg.xml to a kept kind (the damaged one).
[[nodiscard]] bool SetSnapshotAside(const std::string& dataPath, KeptKind kind);

// The names of each kept kind, newest first.
constexpr int kKeptPerKind = 9;
[[nodiscard]] const char* const* KeptNames(KeptKind kind);
constexpr KeptKind kKeptKinds[] = {KeptKind::Session, KeptKind::Leftover, KeptKind::Damaged};

// reg.xml and the kept file keptName (reg.old or a kept kind's name) change
// places: the kept file's bytes are committed beside reg.xml as keptName + "~";
// then reg.xml takes keptName (replacing bytes the image holds) and the image
// becomes reg.xml. A crash after the commit is finished by RecoverSnapshot, so
// no generation is lost at any point. Without a reg.xml the kept file is renamed.
// False when nothing was changed.
[[nodiscard]] bool SwapSnapshot(const std::string& dataPath, const std::string& keptName);

// Finishes or undoes a replacement or swap of reg.xml that an earlier run left:
// Nothing when there was none; Unfinished when one is still committed (a file
// held open past the retries), for the next run to finish.
enum class CRecovery { Nothing, Finished, Unfinished };
[[nodiscard]] CRecovery RecoverSnapshot(const std::string& dataPath);

// A new empty file in the host's temporary folder for a staged image, named after
// the drive's tag ("orb<tag>-<n>.tmp"); "" when none can be made.
[[nodiscard]] std::string HostScratchFile(const std::string& tag);
// Removes what a cut run of the same drive left there (it holds the customer's
// settings). Only under the drive's run lock: no other run uses these names.
void RemoveHostScratchFiles(const std::string& tag);

}  // namespace drivefiles
