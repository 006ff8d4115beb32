// The program's entry point: reads the command line, loads the user-interface
// library (the executable's path + "UI.so", or the option "-uiDll"), runs the
// update mediator and answers the process exit code (0, 183 for a second
// instance, the loader's error when the library or an export is missing, 574
// for an escaped exception).
#pragma once

#include "platform/WinTypes.h"

// commandLine: the arguments without the program name.
int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showMode);

namespace ZRTessfold {

// Takes SIGINT (unless it came ignored) and SIGTERM for the rest of the
// process's life, so that a stop signal at any moment has the stop's ending
// (or none, once the run's result is known). main's second step, right
// after the fault guard and before anything else; later calls do nothing.
void TakeStopSignals();

}  // namespace ZRTessfold
