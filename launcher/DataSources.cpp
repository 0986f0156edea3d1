// The application's ODBC data sources, registered at host configuration and
// removed at host clean-up.
#include "launcher/OrbwusbApp.h"

bool COrbwusbApp::SetupDataSources(const CAppEnvironment& /*environment*/)
{
    // Registers nothing yet and reports failure: filled in by the data-source work.
    return false;
}

bool COrbwusbApp::RemoveDataSources()
{
    // Removes nothing yet and reports failure: filled in by the data-source work.
    return false;
}

bool COrbwusbApp::RemoveDataSource(const std::string& /*name*/)
{
    // Removes nothing yet and reports failure: filled in by the data-source work.
    return false;
}
