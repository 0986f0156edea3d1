// The launcher's one application object; the class layer's entry point runs it.
#include "launcher/OrbwusbApp.h"

COrbwusbApp theApp;
