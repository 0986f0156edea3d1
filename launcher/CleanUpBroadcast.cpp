// The clean-up request to the running banking application.
#include "launcher/OrbwusbApp.h"

#include <windows.h>

#include "launcher/OrbwusbNames.h"

bool COrbwusbApp::BroadcastCleanUp()
{
    // Posted, not sent: the launcher waits for no reaction. The result is true
    // when the message could not be registered or posted.
    const UINT message = RegisterWindowMessageA(orbnames::kCleanUpMessage);
    if (message == 0)
        return true;
    return PostMessageA(HWND_BROADCAST, message, 0, 0) == FALSE;
}
