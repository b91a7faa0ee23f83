#pragma once
// The one seam between the station and the machine it runs on. Everything the
// station takes from an operating system or a window toolkit comes through the
// services below; a backend (the simulated world, Linux) provides them.
//
// main() or a test fixture installs one Platform before any station code runs,
// and keeps it alive until the station's threads have ended.
#include "platform/clock.h"
#include "platform/device_events.h"
#include "platform/device_io.h"
#include "platform/device_tree.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "platform/system_formatter.h"
#include "platform/usb_hubs.h"
#include "platform/volumes.h"

namespace platform {

class Platform {
  public:
    virtual ~Platform() = default;
    virtual DeviceIo& deviceIo() = 0;
    virtual DeviceTree& deviceTree() = 0;
    virtual UsbHubs& usbHubs() = 0;
    virtual Volumes& volumes() = 0;
    virtual SystemFormatter& systemFormatter() = 0;
    virtual System& system() = 0;
    virtual Clock& clock() = 0;
    virtual DeviceEvents& deviceEvents() = 0;
    // Dialogs come from the window layer (or a test script), not the backend;
    // see installDialogs().
    Dialogs& dialogs();
};

// Installs the process-wide platform (nullptr uninstalls). Not thread-safe:
// call before any other thread uses the station.
void install(Platform* platform);
// The installed platform; calling it with none installed is a programming
// error and aborts with a message.
Platform& current();

// Installs the dialog provider; with none installed every box answers as if
// its first button were pressed and every input is cancelled, and the text
// goes to the debug output.
void installDialogs(Dialogs* dialogs);

}  // namespace platform
