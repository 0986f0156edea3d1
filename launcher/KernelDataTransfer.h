#pragma once
// Carrying the HBCI kernel data back onto the portable drive without ever
// leaving it with a half-copied set: a drive that fills up, is read-only or is
// pulled out in the middle keeps the data it had.
#include <string>

namespace kerneldata {

// True when both files can be read and hold the same bytes.
bool SameContent(const std::string& first, const std::string& second);

// True when every file below source is below target with the same bytes.
// A source folder that does not exist counts as arrived (there was nothing).
bool TreeArrived(const std::string& source, const std::string& target);

// What CopyHbciKernelData(source, target) does (bpd and upd replaced, bpk
// copied over the target's, ptsec left alone), but the new set is first put
// together beside the target (the target's name with its last character
// replaced by "~": "hbkerne~") and only then swapped in, folder by folder, with
// the replaced folders kept in "hbkerne_" until the swap is done. Both names
// are as long as the target's, so nothing that fits below it is too long there. A swap cut short by an earlier run is finished or undone first.
// False when the target kept its data (no source, or the new set did not fit).
bool ReplaceKernelData(const std::string& source, const std::string& target);

}  // namespace kerneldata
