// Tarvick.exe's one application object; the framework's entry point runs it.
#include "FirmWareUpdateCoreApp.h"

CFirmWareUpdateCoreApp theApp;
