// The clean-up request to the running banking application.
#include "launcher/OrbwusbApp.h"

#include <windows.h>

#include "launcher/OrbwusbNames.h"

bool COrbwusbApp::BroadcastCleanUp()
{
    // Posted, not sent: the launcher waits for no reaction.
    const UINT message = RegisterWindowMessageA(orbnames::kCleanUpMessage);
    const bool failed = message == 0 || PostMessageA(HWND_BROADCAST, message, 0, 0) == FALSE;
    return failed;
}
