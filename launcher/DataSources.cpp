// The application's ODBC data sources: registered at host configuration,
// removed at host clean-up.
#include "launcher/OrbwusbApp.h"

#include <string>
#include <vector>

#include "launcher/CustomerBoxes.h"
#include "launcher/IncidentLog.h"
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
    std::vector<std::string> failed;
    for (const auto& entry : odbcnames::kDataSources) {
        source.SetDSN(entry.name);
        source.SetDatabasePath(DatabasePath(environment, entry));
        source.SetReadOnly(entry.readOnly);
        if (!source.AddDSN())
            failed.push_back(entry.name);
    }
    // Told once for all of them: without its data sources the application
    // cannot open its databases, and the usual cause is the missing driver.
    if (!failed.empty()) {
        std::string names;
        for (const std::string& name : failed)
            names += (names.empty() ? "" : ", ") + name;
        incidentlog::Note(orbnames::kLogDataSourcesFailed + names);
        ShowErrorBox(customerboxes::DataSourcesText(failed).c_str());
    }
    return failed.empty();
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
