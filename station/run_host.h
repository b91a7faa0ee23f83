#pragma once
// What a production run needs of the main window. The window layer
// implements it; tests implement it too and record every call. Message
// boxes do not come through here but through platform::current().dialogs().
#include <string>

#include "station/live_values.h"

namespace station {

class RunHost {
  public:
    virtual ~RunHost() = default;

    // The controls copied into the settings record (CollectSettings) and the
    // control states, as they are at this moment. UI thread only.
    virtual LiveValues CollectLiveValues() = 0;

    // WM_PORT_STATUS: any thread may post; the host redraws the port list
    // from the port records and counts the yield on its own thread.
    virtual void PostPortStatus() = 0;
    // Handles pending window events; the run calls it while it waits.
    virtual void ProcessMessages() = 0;

    virtual void SetPanelsEnabled(bool enabled) = 0;
    virtual void HideStatusLabel() = 0;
    virtual void ShowRunProgress(int percent) = 0;
    virtual void StartWaitAnimation() = 0;
    virtual void StopWaitAnimation() = 0;
    // Image index of a port's node in the port tree: 1 in use, 0 not a bridge.
    virtual void SetPortNodeImage(int portIndex, int image) = 0;
    // The serial numbers after the run's increments, back into their edits.
    virtual void ShowSerials(const std::string& stringA, const std::string& stringB,
                             const std::string& string3) = 0;
    // The batch result: the result window or the label, as MPPassLabel says.
    virtual void ShowResultWindow(bool allPassed) = 0;
    virtual void ShowResultLabel(bool allPassed) = 0;
    virtual bool ResultWindowVisible() = 0;
    virtual void FocusStart() = 0;

    virtual void SafeRemoveAll() = 0;   // SafeRmBtnClick
    virtual void RefreshDevices() = 0;  // RefreshBtnClick
};

}  // namespace station
