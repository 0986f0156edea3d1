#pragma once
// The hand-over from the bank-code setup to the launcher, one home for both programs:
// lokset sets a folder of bank data aside (the given folder with "_mv" appended) and names
// it in a value of the launcher's settings key; the launcher's next host configuration
// moves that folder's "VurozUvez" sub-folder onto the drive and deletes the value.

namespace handover {

constexpr char kSettingsKey[] = "Software\\Orbana_MV";   // below HKEY_CURRENT_USER
constexpr char kFolderValue[] = "VurozUvezTmp";
// The folder set aside is the given one with this appended directly.
constexpr char kMovedSuffix[] = "_mv";
// The bank data within it (and within the drive's program folder).
constexpr char kBankDataFolder[] = "\\VurozUvez\\";

}  // namespace handover
