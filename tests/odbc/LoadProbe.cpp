// Loads the ODBC installer for a test, in a process of its own:
//   odbc_load_probe byname    loads "odbccp32.dll" by name (exit 0 if loaded)
//   odbc_load_probe odbcreg   adds and removes ORBTEST_ODBC with COdbcReg
//                             (exit 0 when both succeeded, 1 add failed, 2 remove failed)
#include <windows.h>

#include <cstring>

#include "odbc/OdbcReg.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 9;
    if (!std::strcmp(argv[1], "byname"))
        return LoadLibraryA("odbccp32.dll") ? 0 : 1;
    COdbcReg source("ORBTEST_ODBC");
    source.SetDatabasePath("C:\\x.mdb");
    int result = 0;
    if (!source.AddDSN())
        result |= 1;
    if (!source.RemoveDSN())
        result |= 2;
    return result;
}
