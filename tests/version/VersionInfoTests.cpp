// The version resource of both programs: the German string block with the
// fields Explorer shows, the numbers of the project's version, and the
// architecture of the programs under test.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ProgramsUnderTest.h"

namespace {

struct ProgramCase {
    const char* builtPath;
    const char* description;
    const char* internalName;
    const char* originalFilename;
};

const ProgramCase kPrograms[] = {
    {ORBWUSB_EXE, "Orbana Software Mobile Version - Startprogramm", "orbwusb", "orbwusb.exe"},
    {LOKSET_EXE, "Orbana Software Setup - Bankleitzahl", "lokset", "lokset.exe"},
    {ORBSTART_EXE, "Orbana Software Mobile Version - Start vom USB-Stick", "orbstart", "orbstart.exe"},
};

constexpr char kBlock[] = "\\StringFileInfo\\040704E4\\";

bool ReadVersionInfo(const std::string& path, std::vector<char>& data)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0)
        return false;
    data.assign(size, '\0');
    return GetFileVersionInfoA(path.c_str(), 0, size, data.data()) != FALSE;
}

// The string value, or "<missing>" when the block does not hold it.
std::string StringField(std::vector<char>& data, const std::string& name)
{
    const std::string query = kBlock + name;
    char* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<void**>(&text), &length) || !text)
        return "<missing>";
    return std::string(text, length > 0 && text[length - 1] == '\0' ? length - 1 : length);
}

WORD MachineOf(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    IMAGE_DOS_HEADER dos = {};
    DWORD signature = 0;
    IMAGE_FILE_HEADER header = {};
    DWORD got = 0;
    const bool read = ReadFile(file, &dos, sizeof(dos), &got, nullptr) && got == sizeof(dos) &&
                      SetFilePointer(file, dos.e_lfanew, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                      ReadFile(file, &signature, sizeof(signature), &got, nullptr) &&
                      signature == IMAGE_NT_SIGNATURE && ReadFile(file, &header, sizeof(header), &got, nullptr) &&
                      got == sizeof(header);
    CloseHandle(file);
    return read ? header.Machine : 0;
}

TEST(VersionInfo, GermanStringBlockHoldsTheFields)
{
    for (const ProgramCase& program : kPrograms) {
        const std::string path = testsupport::ProgramUnderTest(program.builtPath);
        SCOPED_TRACE(path);
        std::vector<char> data;
        ASSERT_TRUE(ReadVersionInfo(path, data)) << "no version resource, error " << GetLastError();
        EXPECT_EQ("Orbana Software", StringField(data, "CompanyName"));
        EXPECT_EQ(program.description, StringField(data, "FileDescription"));
        EXPECT_EQ(ORB_PROJECT_VERSION, StringField(data, "FileVersion"));
        EXPECT_EQ(program.internalName, StringField(data, "InternalName"));
        EXPECT_EQ("Copyright © 2026 Orbana Software", StringField(data, "LegalCopyright"));
        EXPECT_EQ(program.originalFilename, StringField(data, "OriginalFilename"));
        EXPECT_EQ("Orbana Software Mobile Version", StringField(data, "ProductName"));
        EXPECT_EQ(ORB_PROJECT_VERSION, StringField(data, "ProductVersion"));
    }
}

TEST(VersionInfo, NumbersAndTranslationFollowTheProjectVersion)
{
    const DWORD expectedMs = MAKELONG(ORB_PROJECT_VERSION_MINOR, ORB_PROJECT_VERSION_MAJOR);
    const DWORD expectedLs = MAKELONG(0, ORB_PROJECT_VERSION_PATCH);
    for (const ProgramCase& program : kPrograms) {
        const std::string path = testsupport::ProgramUnderTest(program.builtPath);
        SCOPED_TRACE(path);
        std::vector<char> data;
        ASSERT_TRUE(ReadVersionInfo(path, data));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
        EXPECT_EQ(expectedMs, fixed->dwFileVersionMS);
        EXPECT_EQ(expectedLs, fixed->dwFileVersionLS);
        EXPECT_EQ(expectedMs, fixed->dwProductVersionMS);
        EXPECT_EQ(expectedLs, fixed->dwProductVersionLS);
        EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);

        WORD* translation = nullptr;
        ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                                   &length));
        ASSERT_GE(length, 2 * sizeof(WORD));
        EXPECT_EQ(0x0407, translation[0]);
        EXPECT_EQ(1252, translation[1]);
    }
}

// The programs of another build are the 32-bit shipping build; a run that
// meant to test them must not quietly test this build's 64-bit ones.
TEST(VersionInfo, ProgramsUnderTestHaveTheExpectedArchitecture)
{
    const WORD expected = testsupport::ProgramsFromElsewhere() ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64;
    for (const ProgramCase& program : kPrograms) {
        const std::string path = testsupport::ProgramUnderTest(program.builtPath);
        EXPECT_EQ(expected, MachineOf(path)) << path;
    }
}

}  // namespace
