#pragma once
// What the clean-up stand-in and the test ODBC driver agree on.
#include <windows.h>

namespace standin {

// Class of the stand-in's top-level window.
constexpr char kWindowClass[] = "OrbanaCleanUpStandin";
// The registered message the banking application listens for.
constexpr char kCleanUpMessage[] = "Orbana_App_CleanUp";
// Sent (not posted) to the stand-in: it records every clean-up message already
// waiting in its queue and answers with the number recorded so far. The test
// driver sends it before each call does anything, so a recorded ODBC state is
// the state before that call.
constexpr UINT kProbeMessage = WM_APP + 0x31;
// The data source whose presence the stand-in records with each message.
constexpr char kWatchedDataSourceKey[] = "Software\\ODBC\\ODBC.INI\\ORBWMV_APPDB";

}  // namespace standin
