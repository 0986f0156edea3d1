#pragma once
// Facts both programs share, each spelled once: the settings key below
// HKEY_CURRENT_USER, the hand-over from the bank-code setup to the launcher, and
// the folders of the HBCI kernel data. Longer forms (a key path, a folder with
// its separators) are joined from these at compile time where they are needed.
//
// The hand-over: lokset sets a folder of bank data aside (the given folder with
// "_mv" appended) and names it in a value of the settings key; the launcher's
// next host configuration moves that folder's "VurozUvez" sub-folder onto the
// drive and deletes the value.
#include <cstddef>

namespace shared {

// A name joined from parts at compile time. `text` is a char array with its
// closing zero, so a reference to it serves wherever a string literal does.
template <std::size_t N>
struct CJoinedName {
    char text[N];
};

template <std::size_t A, std::size_t B>
constexpr CJoinedName<A + B - 1> JoinNames(const char (&first)[A], const char (&second)[B])
{
    CJoinedName<A + B - 1> joined{};
    for (std::size_t i = 0; i + 1 < A; ++i)
        joined.text[i] = first[i];
    for (std::size_t i = 0; i < B; ++i)
        joined.text[A - 1 + i] = second[i];
    return joined;
}

template <std::size_t A, std::size_t B, std::size_t C>
constexpr CJoinedName<A + B + C - 2> JoinNames(const char (&first)[A], const char (&second)[B],
                                               const char (&third)[C])
{
    return JoinNames(JoinNames(first, second).text, third);
}

// The settings key: kSettingsKeyParent\kSettingsKeyName below HKEY_CURRENT_USER.
constexpr char kSettingsKeyParent[] = "Software";
constexpr char kSettingsKeyName[] = "Orbana_MV";
inline constexpr auto kSettingsKeyPath = JoinNames(kSettingsKeyParent, "\\", kSettingsKeyName);
inline constexpr auto& kSettingsKey = kSettingsKeyPath.text;

// The hand-over: the value naming the folder set aside, the suffix the folder
// gets, and the bank data within it (and within the drive's program folder).
constexpr char kBankDataTmpValue[] = "VurozUvezTmp";
constexpr char kMovedSuffix[] = "_mv";
constexpr char kBankDataFolder[] = "\\VurozUvez\\";

// The HBCI kernel data: the folder below the data folders, and its sub-folders.
constexpr char kHbciKernelFolder[] = "hbkernel";
constexpr char kBpdFolder[] = "bpd";
constexpr char kUpdFolder[] = "upd";
constexpr char kBpkFolder[] = "bpk";
constexpr char kPtsecFolder[] = "ptsec";

}  // namespace shared
