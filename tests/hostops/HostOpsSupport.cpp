#include "HostOpsSupport.h"

#include <algorithm>
#include <cstdio>

#include "MsgBoxAnswerer.h"
#include "common/ProcessRun.h"
#include "common/ProgramsUnderTest.h"

namespace hostops {

const char kSettingsKey[] = "Software\\Orbana_MV";
const char kCopyFailedText[] = "Beim Kopieren einer Datei ist ein Fehler aufgetreten";
const char kUpdateFailedText[] =
    "Orbana Software kann die Dateien auf dem Host-PC nicht aktualisieren.\n"
    "Bitte entfernen Sie zunächst das mobile Laufwerk ordnungsgemäß.\n"
    "Beim nächsten Starten der Software wird die Aktualisierung erneut versucht.";
const char kBoxCaption[] = "Achtung!";

std::string CopyFailedText(const std::string& name)
{
    return std::string(kCopyFailedText) + "\n" + name;
}

namespace {

const char* const kDataSources[] = {"ORBWMV_APPDB", "ORBWMV_BLZDB", "ORBWMV_SYSDB"};

class CKey {
public:
    ~CKey() { if (m_key) RegCloseKey(m_key); }
    LONG Open(HKEY parent, const std::string& sub) { return RegOpenKeyExA(parent, sub.c_str(), 0, KEY_READ, &m_key); }
    HKEY Get() const { return m_key; }
private:
    HKEY m_key = nullptr;
};

void ReadTreeInto(HKEY key, const std::string& prefix, RegTree& tree)
{
    tree[prefix] = RegData();
    for (DWORD index = 0;; ++index) {
        char name[16384];
        DWORD nameLength = sizeof(name);
        DWORD type = 0, size = 0;
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        std::string data(size, '\0');
        nameLength = sizeof(name);
        DWORD got = size;
        RegEnumValueA(key, index, name, &nameLength, nullptr, &type,
                      reinterpret_cast<BYTE*>(data.empty() ? nullptr : &data[0]), &got);
        data.resize(got);
        // REG_SZ data read back with their terminating zero compare with Sz().
        if ((type == REG_SZ || type == REG_EXPAND_SZ) && !data.empty() && data.back() == '\0')
            data.pop_back();
        tree[prefix + "|" + std::string(name, nameLength)] = RegData{type, data};
    }
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameLength = sizeof(name);
        if (RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        CKey sub;
        if (sub.Open(key, name) == ERROR_SUCCESS)
            ReadTreeInto(sub.Get(), prefix + name + "\\", tree);
    }
}

}  // namespace

LauncherRun RunAndAnswer(const std::string& exe, const std::string& args, const std::string& workDir,
                         const std::vector<EnvChange>& env, const std::string& traceFile, DWORD timeoutMs)
{
    LauncherRun run;
    DeleteFileA(traceFile.c_str());
    std::vector<EnvChange> changes = env;
    changes.push_back({"ORBWUSB_TRACE", traceFile});
    testsupport::ProcessHooks hooks;
    hooks.pollMs = 10;
    hooks.onPoll = [&run](const PROCESS_INFORMATION& process) {
        for (const testsupport::MessageBoxInfo& box : testsupport::FindMessageBoxes(process.dwProcessId)) {
            HWND owner = GetWindow(box.window, GW_OWNER);
            DWORD ownerProcess = 0;
            if (owner)
                GetWindowThreadProcessId(owner, &ownerProcess);
            run.boxes.push_back({box.caption, box.text,
                                 owner && IsWindowVisible(owner) && ownerProcess == process.dwProcessId});
            testsupport::AnswerMessageBox(box, IDOK, 10000);
        }
        return false;
    };
    const testsupport::ProcessOutcome outcome = testsupport::RunProcess({exe, args, workDir, changes}, timeoutMs, hooks);
    run.started = outcome.started;
    run.startError = outcome.startError;
    run.finished = outcome.finished;
    run.exitCode = outcome.exitCode;
    if (!run.started)
        return run;
    run.trace = testsupport::ReadLines(traceFile);
    return run;
}

bool ReadRegTree(const std::string& subKey, RegTree& tree)
{
    tree.clear();
    CKey key;
    if (key.Open(HKEY_CURRENT_USER, subKey) != ERROR_SUCCESS)
        return false;
    ReadTreeInto(key.Get(), "", tree);
    return true;
}

RegData Sz(const std::string& text)
{
    return RegData{REG_SZ, text};
}

std::map<std::string, std::string> ReadStringValues(const std::string& subKey)
{
    std::map<std::string, std::string> values;
    RegTree tree;
    if (!ReadRegTree(subKey, tree))
        return values;
    for (const auto& entry : tree) {
        if (entry.first.compare(0, 1, "|") != 0)
            continue;
        const std::string& bytes = entry.second.bytes;
        values[entry.first.substr(1)] = bytes.substr(0, bytes.find('\0'));
    }
    return values;
}

std::map<std::string, std::string> ReadSessionRecord(const std::string& subKey)
{
    std::map<std::string, std::string> fields;
    const std::string text = ReadStringValues(subKey)["Session"];
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 1;
    }
    return fields;
}

bool SetSz(const std::string& subKey, const std::string& name, const std::string& text)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG status = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

std::string LocalDate()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[16];
    std::snprintf(text, sizeof(text), "%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
    return text;
}

bool FileHolds(const std::string& path, const std::string& content)
{
    std::string bytes;
    return testsupport::ReadFileBytes(path, bytes) && bytes == content;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// ---- the world of one test

namespace {

void RemoveLauncherState()
{
    testsupport::DeleteHkcuTree(kSettingsKey);
    // What the launcher remembers of sessions (records, parked keys) is the host's too.
    testsupport::DeleteHkcuTree("Software\\Orbana_MV_Launcher");
    for (const char* name : kDataSources)
        testsupport::DeleteHkcuTree(std::string("Software\\ODBC\\ODBC.INI\\") + name);
    HKEY sources = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\ODBC\\ODBC.INI\\ODBC Data Sources", 0, KEY_SET_VALUE,
                      &sources) == ERROR_SUCCESS) {
        for (const char* name : kDataSources)
            RegDeleteValueA(sources, name);
        RegCloseKey(sources);
    }
}

}  // namespace

CCleanupStandin::CCleanupStandin(const std::string& folder)
    : m_record(folder + "\\standin.record"), m_ready(folder + "\\standin.ready"), m_stop(folder + "\\standin.stop")
{
}

CCleanupStandin::~CCleanupStandin()
{
    Stop();
}

bool CCleanupStandin::Start()
{
    return StartFrom(std::string(), std::string());
}

bool CCleanupStandin::StartFrom(const std::string& programFolder, const std::string& arguments)
{
    for (const std::string& file : {m_record, m_ready, m_stop})
        DeleteFileA(file.c_str());
    std::string exe = testsupport::UnixToWinePath(CLEANUP_STANDIN_EXE);
    if (!programFolder.empty()) {
        const std::string copy = programFolder + "\\Orbana.exe";
        if (!CopyFileA(exe.c_str(), copy.c_str(), FALSE))
            return false;
        exe = copy;
    }
    const std::string args = "--record \"" + m_record + "\" --ready \"" + m_ready + "\" --stop \"" + m_stop +
                             "\" --timeout 120000" + (arguments.empty() ? std::string() : " " + arguments);
    if (!m_process.Start({exe, args, std::string(), {}}))
        return false;
    for (int i = 0; i < 1000 && !Exists(m_ready); ++i) {
        if (m_process.Wait(10))
            return false;
    }
    return Exists(m_ready);
}

std::vector<std::string> CCleanupStandin::Stop()
{
    if (!m_process.Started())
        return {};
    testsupport::WriteFileBytes(m_stop, "stop");
    if (!m_process.Wait(10000))
        m_process.Terminate(1, 0);
    m_process = testsupport::CChildProcess();
    return testsupport::ReadLines(m_record);
}

void CHostOpsTest::SetUp()
{
    static LONG counter = 0;
    const std::string drive = PortableDrive();
    ASSERT_FALSE(drive.empty()) << "run through tests/run-tests.sh: the portable drive is missing";
    m_driveRoot = drive + "\\hostops_" + std::to_string(GetCurrentProcessId()) + "_" +
                  std::to_string(InterlockedIncrement(&counter));
    testsupport::RemoveTree(m_driveRoot);
    RemoveLauncherState();
    // The test driver stands in for the Access driver; orbwusb.exe inherits
    // its log variable.
    m_driver.reset(new odbctest::CTestDriverRegistration(testsupport::ProgramUnderTest(ODBC_TEST_DRIVER_DLL)));
    ASSERT_TRUE(m_driver->Registered());
    for (const std::string& folder : {Exec(), Data(), Docs(), Host(), Tmp()})
        ASSERT_TRUE(testsupport::MakeDirs(folder)) << folder;
}

void CHostOpsTest::TearDown()
{
    RemoveLauncherState();
    m_driver.reset();
    testsupport::RemoveTree(m_driveRoot);
}

const std::vector<std::string>& CHostOpsTest::ProgramFiles()
{
    // Written out here, independently of the launcher's own table.
    static const std::vector<std::string> names = {
        "Orbana.exe", "OrbUpdate.exe", "Orbana.chm",
        "orbcore.dll", "orbgui.dll", "orbkernel.dll", "orbdb.dll", "orbdbsql.dll", "orbhbci.dll",
        "orbhbcisig.dll", "orbcrypt.dll", "orbzip.dll", "orbprint.dll", "orbreport.dll",
        "orbchart.dll", "orbsepa.dll", "orbdta.dll", "orbswift.dll", "orbmt940.dll", "orbcamt.dll",
        "orbkonto.dll", "orbdepot.dll", "orbkurs.dll", "orbwp.dll", "orbbudget.dll",
        "orbkategorie.dll", "orbtermin.dll", "orbadress.dll", "orbimport.dll", "orbexport.dll",
        "orbbackup.dll", "orbsync.dll", "orbonline.dll", "orbtan.dll", "orbchip.dll",
        "orbpinpad.dll", "orbupdate.dll", "orbhelp.dll", "orblang.dll", "orbutil.dll", "orbxml.dll",
        "orbnet.dll", "orblog.dll",
        "BANKEN.INF", "LAENDER.INF", "WAEHRUNG.INF", "BUCHART.INF", "TEXTSCHL.INF", "KATEGOR.INF",
        "FELDER.INF", "FORMULAR.INF", "DRUCK.INF", "MASKEN.INF", "MELDUNG.INF", "HILFE.INF",
        "FEIERTAG.INF", "BORSEN.INF", "ZAHLART.INF", "STANDARD.WVD", "KONTEN.WVD", "DEPOT.WVD",
        "ZAHLUNG.WVD",
        "orbwusb.exe", "msvcr100.dll", "msvcp100.dll", "mfc100deu.dll", "mfc100.dll", "mfc42.dll",
        "msvcirt.dll", "msvcp60.dll", "msvcrt.dll",
    };
    return names;
}

std::vector<std::string> CHostOpsTest::ExpectedRegistrations(const std::string& data, const std::string& exec)
{
    const std::string description = "DESCRIPTION=Orbana Software Mobile Version";
    return {odbctest::AttributeList({"DSN=ORBWMV_APPDB", description, "DBQ=" + data + "\\database\\kalde1.mdb"}),
            odbctest::AttributeList({"DSN=ORBWMV_BLZDB", description, "DBQ=" + exec + "\\database\\kaldeblz.mdb",
                                     "READONLY=1"}),
            odbctest::AttributeList({"DSN=ORBWMV_SYSDB", description, "DBQ=" + exec + "\\database\\kaldesys.mdb",
                                     "READONLY=1"})};
}

std::vector<std::string> CHostOpsTest::DriverCalls(int request) const
{
    std::vector<std::string> lists;
    for (const odbctest::DriverCall& call : m_driver->Calls()) {
        if (call.request == request)
            lists.push_back(call.attributes);
    }
    return lists;
}

std::vector<bool> CHostOpsTest::DataSourcesPresent() const
{
    std::vector<bool> present;
    for (const char* name : kDataSources)
        present.push_back(odbctest::UserDataSource(name));
    return present;
}

void CHostOpsTest::FillDrive(const std::vector<std::string>& skip)
{
    for (const std::string& name : ProgramFiles()) {
        if (std::find(skip.begin(), skip.end(), name) != skip.end())
            continue;
        ASSERT_TRUE(testsupport::WriteFileBytes(Exec() + "\\" + name, "program file " + name));
    }
    struct Seed { std::string path; std::string content; };
    const Seed seeds[] = {
        {Exec() + "\\hbkernel\\bpd\\default.bpd", "default bpd"},
        {Exec() + "\\hbkernel\\upd\\default.upd", "default upd"},
        {Exec() + "\\hbkernel\\bpk\\default.bpk", "default bpk"},
        {Exec() + "\\hbkernel\\ptsec\\default.sec", "default ptsec"},
        {Exec() + "\\hbkernel\\kernel.ini", "kernel ini"},
        {Exec() + "\\CatClient\\catclient.ini", "cat client"},
        {Exec() + "\\CatClient\\cache\\entry.dat", "cat cache"},
        {Exec() + "\\Dokumente\\Willkommen.txt", "willkommen"},
        {Exec() + "\\Dokumente\\Vorlagen\\Brief.txt", "brief"},
        {Exec() + "\\database\\kaldeblz.mdb", "blz database"},
        {Exec() + "\\database\\kaldesys.mdb", "sys database"},
        {Data() + "\\database\\kalde1.mdb", "customer database"},
        {Data() + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"},
        {Data() + "\\hbkernel\\upd\\customer.upd", "customer upd"},
        {Data() + "\\hbkernel\\bpk\\customer.bpk", "customer bpk"},
        {Data() + "\\hbkernel\\ptsec\\customer.sec", "customer ptsec"},
    };
    for (const Seed& seed : seeds) {
        ASSERT_TRUE(testsupport::MakeDirs(seed.path.substr(0, seed.path.rfind('\\')))) << seed.path;
        ASSERT_TRUE(testsupport::WriteFileBytes(seed.path, seed.content)) << seed.path;
    }
}

std::vector<EnvChange> CHostOpsTest::BaseEnvironment() const
{
    std::vector<EnvChange> env = {{"TMP", Tmp()}, {"TEMP", Tmp()}};
    for (const char* name : {"U3_APP_DATA_PATH", "U3_HOST_EXEC_PATH", "U3_DEVICE_EXEC_PATH",
                             "U3_DEVICE_DOCUMENT_PATH"})
        env.push_back({name, "", true});
    return env;
}

std::vector<EnvChange> CHostOpsTest::U3Environment() const
{
    return {{"TMP", Tmp()},
            {"TEMP", Tmp()},
            {"U3_APP_DATA_PATH", Data()},
            {"U3_HOST_EXEC_PATH", Host()},
            {"U3_DEVICE_EXEC_PATH", Exec()},
            {"U3_DEVICE_DOCUMENT_PATH", Docs()}};
}

LauncherRun CHostOpsTest::Launch(const std::string& args, const std::vector<EnvChange>& env,
                                 const std::string& workDir)
{
    static const std::string exe = testsupport::ProgramUnderTest(ORBWUSB_EXE);
    const std::string folder = workDir.empty() ? m_local.Path() : workDir;
    LauncherRun run = RunAndAnswer(exe, args, folder, env, Local("trace.txt"));
    EXPECT_TRUE(run.started) << args << " could not be started, error " << run.startError << " (" << exe << " in "
                             << folder << ")";
    std::string seen;
    for (const std::string& line : run.trace)
        seen += line + "\n";
    for (const SeenBox& box : run.boxes)
        seen += "box: " + box.text + "\n";
    EXPECT_TRUE(run.finished) << args << " did not end; it got to:\n" << seen;
    return run;
}

}  // namespace hostops
