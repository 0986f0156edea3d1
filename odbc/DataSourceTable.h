#pragma once
// The application's ODBC data sources in mobile mode and the driver that
// serves them. Registered in table order; removed in the same order.

namespace odbcnames {

constexpr char kAccessDriver[] = "Microsoft Access Driver (*.mdb)";
constexpr char kMobileDescription[] = "Orbana Software Mobile Version";

// Which folder of the environment holds a source's database (in its
// "database" sub-folder).
enum DataSourceFolder { FolderAppData, FolderDeviceExec };

struct DataSourceEntry {
    const char* name;
    const char* databaseFile;
    DataSourceFolder folder;
    bool readOnly;
};

constexpr char kAppDataSource[] = "ORBWMV_APPDB";
constexpr char kBankCodeDataSource[] = "ORBWMV_BLZDB";
constexpr char kSystemDataSource[] = "ORBWMV_SYSDB";

constexpr DataSourceEntry kDataSources[] = {
    {kAppDataSource, "kalde1.mdb", FolderAppData, false},
    {kBankCodeDataSource, "kaldeblz.mdb", FolderDeviceExec, true},
    {kSystemDataSource, "kaldesys.mdb", FolderDeviceExec, true},
};

}  // namespace odbcnames
