#pragma once
// Carrying the HBCI kernel data back onto the portable drive without ever
// leaving it with a half-copied set: a drive that fills up, is read-only or is
// pulled out in the middle keeps the data it had.
#include <string>

namespace kerneldata {

// True when both files can be read and hold the same bytes.
bool SameContent(const std::string& first, const std::string& second);

// True when the source folder exists, could be listed to its end, and every
// file below it is below target with the same bytes. Links below the source
// are left out, as the copies leave them out.
bool TreeArrived(const std::string& source, const std::string& target);

// The same, except that a source that does not exist counts as arrived (there
// was nothing to carry).
bool TreeArrivedOrNoSource(const std::string& source, const std::string& target);

// What CopyHbciKernelData(source, target) does (bpd and upd replaced, bpk
// copied over the target's, ptsec left alone), but the new set is first put
// together beside the target (the target's name with its last character
// replaced by "~": "hbkerne~") and only then swapped in, folder by folder, with
// the replaced folders kept in "hbkerne_" until the swap is done. Both names
// are as long as the target's, so nothing that fits below it is too long there.
// A swap cut short by an earlier run is undone first; while a folder cannot go
// back, nothing is swapped. False when the target kept its data (no source,
// the new set did not fit, a swap cut short could not be undone, or a folder
// of the target is a link).
bool ReplaceKernelData(const std::string& source, const std::string& target);

// Puts back what a swap cut short left set aside beside target, so that the
// target holds a whole set before anything reads it. True when it does
// (nothing was set aside, or everything went back).
bool RecoverInterruptedSwap(const std::string& target);

}  // namespace kerneldata
