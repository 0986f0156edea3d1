#pragma once
// The four folders of one launcher run. An environment finds them once, when it
// is constructed, and every host operation reads them from it. None of the paths
// ends with a separator; an empty path means that folder is not available.
#include <string>
#include <utility>

class CAppEnvironment {
public:
    virtual ~CAppEnvironment() = default;

    // Fills the four paths; each kind of drive finds them its own way. Called
    // by the constructors of the derived classes only.
    virtual void InitPaths() = 0;

    std::string GetAppDataPath() const { return m_appDataPath; }
    std::string GetHostExecPath() const { return m_hostExecPath; }
    std::string GetDeviceExecPath() const { return m_deviceExecPath; }
    std::string GetDeviceDocumentPath() const { return m_deviceDocumentPath; }

    void SetAppDataPath(std::string path) { m_appDataPath = std::move(path); }
    void SetHostExecPath(std::string path) { m_hostExecPath = std::move(path); }
    void SetDeviceExecPath(std::string path) { m_deviceExecPath = std::move(path); }
    void SetDeviceDocumentPath(std::string path) { m_deviceDocumentPath = std::move(path); }

    // False when the drive's software says the drive is no longer there.
    bool IsDeviceAvailable() const { return m_deviceAvailable; }
    void SetDeviceAvailable(bool available) { m_deviceAvailable = available; }

    // A folder the run was given but cannot name in the ANSI code page (not even
    // by its short name), as far as it can be shown; its path stays empty.
    std::string GetRefusedFolder() const { return m_refusedFolder; }
    // A working folder that does not lie on a portable drive (the host's system
    // drive, a fixed disk, a network share), as far as it can be shown; the
    // paths then stay empty and the run touches nothing.
    std::string GetForeignFolder() const { return m_foreignFolder; }

protected:
    CAppEnvironment() = default;
    CAppEnvironment(const CAppEnvironment&) = default;
    CAppEnvironment& operator=(const CAppEnvironment&) = default;

    // The path in the ANSI code page: as it is, or by its short name when a
    // character has no ANSI form. Empty (and noted as refused) when neither names it.
    std::string NameInAnsi(const std::wstring& path);
    void SetForeignFolder(std::string folder) { m_foreignFolder = std::move(folder); }

private:
    std::string m_appDataPath;         // data on the drive: reg.xml, database, hbkernel
    std::string m_hostExecPath;        // where the programs run on the host
    std::string m_deviceExecPath;      // the program folder on the drive
    std::string m_deviceDocumentPath;  // the documents folder on the drive
    std::string m_refusedFolder;
    bool m_deviceAvailable = true;
    std::string m_foreignFolder;
};

// A U3 smart drive: the four paths come from the U3_* variables of the process
// environment, copied unchanged; an unset variable leaves its path empty. A data
// folder that a directory link leads off its drive is not taken: its path stays
// empty and the foreign folder names it with where it leads.
class CU3Environment : public CAppEnvironment {
public:
    CU3Environment();
    void InitPaths() override;
};

// A plain USB stick or mIDentity device: the working directory is the drive's
// program folder and stands for all four paths. If it cannot be determined, or
// does not lie on a portable drive (a removable drive, or a fixed one attached
// through USB, never the drive Windows runs from), the paths stay empty: the
// customer's settings are only ever written to the drive.
class CUsbEnvironment : public CAppEnvironment {
public:
    CUsbEnvironment();
    void InitPaths() override;
};

// True when the path lies on a portable drive as a USB or mIDentity run needs
// it (a removable drive, or a fixed one attached through USB, never the drive
// Windows runs from, nor a network share).
bool OnPortableDrive(const std::string& path);
