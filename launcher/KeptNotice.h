#pragma once
// Which kept files (reg.new, reg.lft, reg.bad and their older places) the user
// has been told of. Remembered in the drive's data folder (reg.tld, one entry a
// line), so that a host keeps nothing of the customer's once it is cleaned up.
// An entry is a kept file's size and write time, without its name: a kept file
// that moves down a place is not news.
#include <windows.h>

#include <string>
#include <vector>

namespace keptnotice {

// The entry for a kept file.
std::string Entry(const WIN32_FILE_ATTRIBUTE_DATA& data);
// " (vom 18.12.2026, 02:10 Uhr)": the write time in local time, as the box shows it.
std::string DateText(const FILETIME& written);

// The entries remembered on the drive; none when the file is missing or unreadable.
std::vector<std::string> Told(const std::string& dataPath);
// Replaces the remembered entries (duplicates dropped, the newest kept). A drive
// that cannot be written to loses nothing but the memory: the box comes again.
void SetTold(const std::string& dataPath, const std::vector<std::string>& entries);

// What an older launcher remembered on the host ("ToldKept" beside the session
// record): the entries of this drive are returned and the host's list removed.
std::vector<std::string> TakeOverHostList(const std::string& driveId);
// Removes that host list, and the launcher's host key with it when nothing else
// is left in it.
void ForgetHostList();

}  // namespace keptnotice
