#pragma once
// A window that does nothing with what a run shows it: the fakes of the
// worker tests derive from it and record only the postings they look at.
#include <string>

#include "station/run_host.h"

namespace station_test {

class QuietRunHost : public station::RunHost {
  public:
    station::LiveValues CollectLiveValues() override { return {}; }
    void ProcessMessages() override {}
    void SetPanelsEnabled(bool) override {}
    void HideStatusLabel() override {}
    void ShowRunProgress(int) override {}
    void StartWaitAnimation() override {}
    void StopWaitAnimation() override {}
    void SetPortNodeImage(int, int) override {}
    void ShowSerials(const std::string&, const std::string&, const std::string&) override {}
    void ShowResultWindow(bool) override {}
    void ShowResultLabel(bool) override {}
    bool ResultWindowVisible() override { return false; }
    void FocusStart() override {}
    void SafeRemoveAll() override {}
    void RefreshDevices() override {}
};

}  // namespace station_test
