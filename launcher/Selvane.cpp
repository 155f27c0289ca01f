// Selvane.exe's one application object; the framework's entry point runs it.
#include "RunUpdaterApp.h"

CRunUpdaterApp theApp;
