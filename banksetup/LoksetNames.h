#pragma once
// Fixed names of lokset: its switch, the registry values it writes and the
// texts it shows.

namespace lokset {

// Command line: "-tmpdir:" followed by the setup's bank-data folder.
const char kTmpDirSwitch[] = "-tmpdir:";
// The folder set aside is the given one with this appended directly.
const char kMovedSuffix[] = "_mv";
const char kBankDataSubFolder[] = "\\VurozUvez\\";

// The launcher's settings key: its next host configuration takes the folder over.
const char kSettingsKey[] = "Software\\Orbana_MV";
const char kBankDataValue[] = "VurozUvezTmp";

// The banking application's key: the bank code, or "none" after a cancel.
const char kBankKey[] = "Software\\Orbana";
const char kBankCodeValue[] = "VurozUvezBlz";
const char kCancelledBlz[] = "none";

const char kInvalidBlzText[] = "Bitte geben Sie eine gültige 8-stellige Bankleitzahl ein.";
const char kInvalidBlzCaption[] = "Bankleitzahl";

}  // namespace lokset
