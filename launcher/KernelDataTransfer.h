#pragma once
// Carrying the HBCI kernel data between host and drive without ever leaving the
// drive with a half-copied set, and writing on the drive only what changed: a
// drive that fills up, is read-only or is pulled out in the middle keeps the data
// it had, or gets the new set when the next run finishes the replacement.
// Paths are given in the ANSI code page, as everywhere in the launcher; below
// them every name is handled through the wide file calls, so a kernel file this
// PC's code page cannot spell (bpd\Gdańsk.bpd) travels like any other.
#include <windows.h>

#include <string>
#include <vector>

namespace kerneldata {

// True when both files can be read and hold the same bytes.
[[nodiscard]] bool SameContent(const std::string& first, const std::string& second);

// How a copied file is checked: its bytes read on both sides, or, for a target
// the copy has just written, its size, and its bytes only where its write time
// differs (a copy keeps the time; a copy that failed leaves the target missing,
// short or as it was, and a file there before has its own time).
enum class CTreeCheck { Bytes, CopyTimes };

// True when the source folder exists, could be listed to its end, and every
// file below it is below target with the same bytes. Links below the source
// are left out, as the copies leave them out.
[[nodiscard]] bool TreeArrived(const std::string& source, const std::string& target, CTreeCheck check = CTreeCheck::Bytes);

// The same, except that a source that does not exist counts as arrived (there
// was nothing to carry).
[[nodiscard]] bool TreeArrivedOrNoSource(const std::string& source, const std::string& target,
                           CTreeCheck check = CTreeCheck::Bytes);

enum class CKernelSave {
    Unchanged,        // the target already held the source's data: nothing written
    Replaced,         // the target holds the new data (or a committed redo list will)
    NothingToCarry,   // no source folder: the target keeps its data
    Failed,           // the target keeps its data (the changes did not fit, a folder is a link)
};

// Leaves target as CopyHbciKernelData(source, target) would (bpd and upd emptied
// and copied, bpk copied over the target's, ptsec left alone), but writes only
// the files whose bytes differ and deletes only what the source no longer has.
// A sub-folder missing in the source leaves the target's as it is.
// The changed files are first staged, whole and flushed, in the folder beside
// target whose name ends in "~" ("hbkerne~"); then a redo list ("redo" in it)
// is written and flushed, and the steps it lists (put a staged file in place,
// delete, make a folder; a file replaced or deleted goes to the generation
// folder, below) are carried out. A run that ends before the list is
// whole leaves the target untouched; one that ends after it is finished by
// Recover.
[[nodiscard]] CKernelSave ReplaceKernelData(const std::string& source, const std::string& target);

// Every kernel file a replacement replaces or deletes keeps its previous bytes
// one generation back, in the folder beside target whose name ends in "-"
// ("hbkerne-", as long as target, so whatever fits below target fits below it):
// the file is renamed there, under its relative name, by the same redo-listed
// step that puts the new file in place, so a cut leaves each generation whole.
// A newer generation takes the place of whatever older one stands in its way.
// The folder is never kernel data: no copy or comparison looks into it.
[[nodiscard]] std::string GenerationFolder(const std::string& target);

// A file whose previous generation differs from what target holds now.
struct CGenerationFile {
    std::string path;               // relative to target ("bpd\\x.bpd"), in this PC's code page ("?" for
                                    // a character it lacks)
    bool deleted = false;           // target no longer has it
    FILETIME written = {};          // target's file (zero when deleted)
    FILETIME previousWritten = {};  // the generation's
    unsigned long long size = 0, previousSize = 0;
};

// Every file of the generation that differs from target's (or that target no
// longer has), sorted by name. A file whose name is now a folder in target is
// left out: putting it back would need that folder gone.
[[nodiscard]] std::vector<CGenerationFile> DifferingGenerationFiles(const std::string& target);

// Puts the previous generation of each named file (relative paths as
// DifferingGenerationFiles gives them; any other name fails) back in place,
// through the same staging and redo list as a replacement, so that what it replaces becomes the
// generation (a second restore undoes it). Replaced when done (or committed for
// the next run to finish), Failed when the drive's set is unchanged.
[[nodiscard]] CKernelSave RestoreGeneration(const std::string& target, const std::vector<std::string>& paths);

// Finishes a replacement an earlier run left with a whole redo list, removes
// staging without one, and puts back a set an older launcher's swap left aside
// ("hbkerne_"). True when target holds a whole set afterwards.
[[nodiscard]] bool Recover(const std::string& target);

// CopyHbciKernelData from the drive onto the host, then checked: true when every
// sub-folder the drive has arrived whole (each file there with its size and, read
// only where its write time differs, its bytes). Each file is copied whole into
// the stage file beside the host folder and only then renamed into place, so a
// copy that is cut leaves every kernel file whole or as it was.
[[nodiscard]] bool CopyToHost(const std::string& driveKernel, const std::string& hostKernel);
// The stage file of CopyToHost beside the host's kernel folder (a cut copy may
// leave it; it is never data).
[[nodiscard]] std::string HostCopyStage(const std::string& hostKernel);
// Removes that stage file (read-only or not); nothing when there is none.
void RemoveHostCopyStage(const std::string& stage);

// The set as a listing: every file's relative name, size and write time, hashed
// ("none" for a folder that does not exist, "" when it cannot be listed). Equal
// listings mean a set nobody wrote since.
[[nodiscard]] std::string SetFingerprint(const std::string& folder);

// True when every file below source (links left out) is, byte for byte, at the
// same place below one of the folders; a listing that stops part way is false.
[[nodiscard]] bool TreeHeldByAny(const std::string& source, const std::vector<std::string>& folders);

// Copies a kept set whole into a new folder and checks it byte for byte: the
// copy is made under KeptSetStage(target) and renamed to target only once whole;
// false (target not made, the stage removed as far as it goes) otherwise.
[[nodiscard]] bool CopyKeptSet(const std::string& source, const std::string& target);
// Removes a folder tree (no trailing separator) as RemoveDir does, with the wide
// file calls, so that files named outside this PC's code page go too; links are
// never walked into, a root is refused. What stays, the caller sees.
void RemoveFolder(const std::string& folder);
// The stage name of a kept set being copied ("hbkept1~"); never a kept set.
[[nodiscard]] std::string KeptSetStage(const std::string& target);

}  // namespace kerneldata
