// The texts of the boxes that say why: the cause of a failed save, row by row,
// and how sizes and names are put into the texts. In-process, no I/O.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/CustomerBoxes.h"

namespace {

using customerboxes::CDriveState;
using customerboxes::SaveCause;

CDriveState Drive() { return CDriveState(); }
CDriveState Gone() { CDriveState d; d.reachable = false; return d; }
CDriveState ReadOnly() { CDriveState d; d.readOnlyVolume = true; return d; }
CDriveState Probe(DWORD error) { CDriveState d; d.probeError = error; return d; }
CDriveState Space(unsigned long long free, unsigned long long needed)
{
    CDriveState d;
    d.freeKnown = true;
    d.freeBytes = free;
    d.neededBytes = needed;
    return d;
}

TEST(CustomerBoxes, SaveFailureCauseByTheCallAndTheDrive)
{
    struct Row { const char* says; DWORD error; CDriveState drive; SaveCause cause; unsigned long long missing; DWORD shown; };
    const Row rows[] = {
        {"the volume does not answer", ERROR_ACCESS_DENIED, Gone(), SaveCause::DriveGone, 0, ERROR_ACCESS_DENIED},
        {"the device is not ready", ERROR_NOT_READY, Drive(), SaveCause::DriveGone, 0, ERROR_NOT_READY},
        {"the probe meets a removed device", ERROR_NO_MORE_FILES, Probe(ERROR_DEV_NOT_EXIST), SaveCause::DriveGone, 0,
         ERROR_NO_MORE_FILES},
        {"write-protect reported", ERROR_WRITE_PROTECT, Drive(), SaveCause::WriteProtected, 0, ERROR_WRITE_PROTECT},
        {"the volume says read-only", ERROR_ACCESS_DENIED, ReadOnly(), SaveCause::WriteProtected, 0, ERROR_ACCESS_DENIED},
        {"a new file refused in the drive's folder", ERROR_NO_MORE_FILES, Probe(ERROR_ACCESS_DENIED),
         SaveCause::WriteProtected, 0, ERROR_NO_MORE_FILES},
        {"disk full, size unknown", ERROR_DISK_FULL, Drive(), SaveCause::DriveFull, 0, ERROR_DISK_FULL},
        {"the image does not fit", ERROR_SUCCESS, Space(1000, 5000), SaveCause::DriveFull, 4000, ERROR_SUCCESS},
        {"the probe does not fit", ERROR_NO_MORE_FILES, Probe(ERROR_DISK_FULL), SaveCause::DriveFull, 0,
         ERROR_NO_MORE_FILES},
        {"room enough, the call's own error", ERROR_SHARING_VIOLATION, Space(9000, 5000), SaveCause::Other, 0,
         ERROR_SHARING_VIOLATION},
        {"the probe's error is the drive's now", ERROR_NO_MORE_FILES, Probe(ERROR_CRC), SaveCause::Other, 0, ERROR_CRC},
        {"gone before write-protected before full", ERROR_DISK_FULL, [] { CDriveState d = Gone(); d.readOnlyVolume = true; return d; }(),
         SaveCause::DriveGone, 0, ERROR_DISK_FULL},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.says);
        const customerboxes::CSaveFailure failure = customerboxes::ClassifySaveFailure(r.error, r.drive);
        EXPECT_TRUE(failure.failed);
        EXPECT_EQ(static_cast<int>(r.cause), static_cast<int>(failure.cause));
        EXPECT_EQ(r.missing, failure.missingBytes);
        EXPECT_EQ(r.shown, failure.error);
    }
}

TEST(CustomerBoxes, SizesReadAsTheyAreRoundedUp)
{
    struct Case { unsigned long long bytes; const char* text; };
    const Case cases[] = {
        {0, "0 Bytes"}, {1023, "1023 Bytes"}, {1024, "1 KB"}, {1025, "2 KB"}, {1024 * 1023, "1023 KB"}, {1024 * 1024 - 1, "1024 KB"},
        {1024 * 1024, "1,0 MB"}, {1024 * 1024 + 1, "1,1 MB"}, {1536 * 1024, "1,5 MB"},
        {5ULL * 1024 * 1024 * 1024, "5,0 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(c.text, customerboxes::SizeText(c.bytes));
    }
}

TEST(CustomerBoxes, SaveFailureTextNamesWhatWhyAndWhatHappensNext)
{
    customerboxes::CSaveFailure full;
    full.failed = true;
    full.cause = SaveCause::DriveFull;
    full.missingBytes = 3 * 1024;
    EXPECT_EQ("Die Einstellungen konnten nicht auf dem mobilen Laufwerk gesichert werden.\n"
              "Auf dem mobilen Laufwerk ist nicht genug Platz frei: Es fehlen 3 KB.\n"
              "Bitte löschen Sie auf dem Laufwerk Dateien, die Sie nicht mehr brauchen (nicht im Ordner von "
              "Orbana Software), oder wenden Sie sich an den Support.\n"
              "Ihre Daten bleiben auf diesem PC erhalten; beim Aufräumen des Host-PCs wird die Sicherung erneut "
              "versucht.",
              customerboxes::SaveFailureText(true, false, full));
    customerboxes::CSaveFailure other;
    other.failed = true;
    other.cause = SaveCause::Other;
    other.error = ERROR_SHARING_VIOLATION;
    const std::string text = customerboxes::SaveFailureText(true, true, other);
    EXPECT_EQ(0u, text.find("Die Einstellungen und die HBCI-Daten konnten nicht auf dem mobilen Laufwerk gesichert "
                            "werden.\nWindows meldet: " + customerboxes::WindowsErrorText(ERROR_SHARING_VIOLATION) +
                            " (Fehler 32).\n"))
        << text;
    EXPECT_FALSE(customerboxes::WindowsErrorText(ERROR_SHARING_VIOLATION).empty());
}

TEST(CustomerBoxes, CopyFailuresAreGroupedAndCounted)
{
    std::vector<customerboxes::CFileFailure> failures;
    for (int i = 0; i < 14; ++i) {
        customerboxes::CFileFailure f;
        f.name = "lib" + std::to_string(i) + ".dll";
        f.missingOnDrive = i != 13;
        f.error = ERROR_SHARING_VIOLATION;
        failures.push_back(f);
    }
    const std::string text = customerboxes::CopyFailuresText(failures, false);
    const std::string words = customerboxes::WindowsErrorText(ERROR_SHARING_VIOLATION);
    EXPECT_EQ("Beim Kopieren einer Datei ist ein Fehler aufgetreten\n"
              "Diese Programmdateien fehlen auf dem mobilen Laufwerk:\n"
              "  lib0.dll\n  lib1.dll\n  lib2.dll\n  lib3.dll\n  lib4.dll\n  lib5.dll\n  lib6.dll\n  lib7.dll\n"
              "  lib8.dll\n  lib9.dll\n  lib10.dll\n  lib11.dll\n  ... und 1 weitere\n"
              "Diese Programmdateien konnten nicht auf diesen PC kopiert werden:\n"
              "  lib13.dll (" + words + ")\n"
              "Orbana Software startet trotzdem, kann aber ohne diese Dateien nicht fehlerfrei arbeiten.\n"
              "Das Programm auf dem mobilen Laufwerk ist unvollständig. Bitte wenden Sie sich an den Support "
              "Ihrer Bank: Er vervollständigt es mit dem Update von Orbana Software.\n"
              "Bitte beenden Sie Orbana Software auf diesem PC, falls es noch läuft, entfernen Sie das mobile "
              "Laufwerk ordnungsgemäß und schließen Sie es erneut an.",
              text);
}

}  // namespace
