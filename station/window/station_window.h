#pragma once
// The station with its windows, on the platform installed: the main
// window, the device-information and the result window, until the operator
// closes the main window. Returns the program's exit status: 0, or 1 when
// the station could not start (its message has been shown).
namespace station::window {

int RunStationWindow(int argc, char** argv);

// True when this session can show windows (a display, or a platform
// plugin chosen explicitly).
bool DisplayAvailable();

}  // namespace station::window
