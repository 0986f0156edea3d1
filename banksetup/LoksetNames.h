#pragma once
// Fixed names of lokset: its switch, the registry values it writes and the
// texts it shows.

#include "shared/SharedNames.h"

namespace lokset {

// Command line: "-tmpdir:" followed by the setup's bank-data folder.
const char kTmpDirSwitch[] = "-tmpdir:";
// The hand-over to the launcher: its next host configuration takes the folder over.
inline constexpr auto& kMovedSuffix = shared::kMovedSuffix;
inline constexpr auto& kBankDataSubFolder = shared::kBankDataFolder;
inline constexpr auto& kSettingsKey = shared::kSettingsKey;
inline constexpr auto& kBankDataValue = shared::kBankDataTmpValue;

// The banking application's key: the bank code, or "none" after a cancel.
const char kBankKey[] = "Software\\Orbana";
const char kBankCodeValue[] = "VurozUvezBlz";
const char kCancelledBlz[] = "none";

const char kInvalidBlzText[] = "Bitte geben Sie eine gültige 8-stellige Bankleitzahl ein.";
const char kInvalidBlzCaption[] = "Bankleitzahl";

// What people put between the digits of a bank code ("100 500 00", "100-500-00",
// "100.500.00", "100/500/00", a tab or a no-break space from a document): dropped
// from a typed or pasted code before it is checked. Nothing else is.
const char kBlzSeparators[] = " \t\r\n-./\xA0";

}  // namespace lokset
