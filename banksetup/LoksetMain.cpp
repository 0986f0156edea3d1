// The one application object of lokset; the class layer's entry point runs it.
#include "banksetup/LoksetApp.h"

CLoksetApp theApp;
