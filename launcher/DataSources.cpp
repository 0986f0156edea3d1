// The application's ODBC data sources: registered at host configuration,
// removed at host clean-up.
#include "launcher/OrbwusbApp.h"

#include "launcher/OrbwusbNames.h"
#include "odbc/DataSourceTable.h"
#include "odbc/OdbcReg.h"

namespace {

std::string DatabasePath(const CAppEnvironment& environment, const odbcnames::DataSourceEntry& entry)
{
    const std::string folder = entry.folder == odbcnames::FolderAppData ? environment.GetAppDataPath()
                                                                        : environment.GetDeviceExecPath();
    // An empty folder gives "\database\..."; the source is registered all the same.
    return folder + orbnames::kDirDatabaseSlash + entry.databaseFile;
}

}  // namespace

bool COrbwusbApp::SetupDataSources(const CAppEnvironment& environment)
{
    // One description for all; every source is attempted whatever the others did.
    COdbcReg source;
    source.SetDescription(odbcnames::kMobileDescription);
    bool allAdded = true;
    for (const auto& entry : odbcnames::kDataSources) {
        source.SetDSN(entry.name);
        source.SetDatabasePath(DatabasePath(environment, entry));
        source.SetReadOnly(entry.readOnly);
        if (!source.AddDSN())
            allAdded = false;
    }
    return allAdded;
}

bool COrbwusbApp::RemoveDataSources()
{
    // Every source is attempted: one removed by hand earlier must not leave the
    // others on the host for good.
    bool removedAll = true;
    for (const auto& entry : odbcnames::kDataSources) {
        if (!RemoveDataSource(entry.name))
            removedAll = false;
    }
    return removedAll;
}

bool COrbwusbApp::RemoveDataSource(const std::string& name)
{
    COdbcReg source(name);
    return source.RemoveDSN();
}
