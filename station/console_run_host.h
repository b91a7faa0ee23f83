#pragma once
// The main window's stand-in for a run without windows: the demo program
// runs one production run on the console with the settings it loaded,
// prints the message boxes the run raises (answering each with its first
// button), counts the yield as the port list would, and prints each port's
// step states at the end.
#include <atomic>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "platform/dialogs.h"
#include "records/production_settings.h"
#include "station/live_values.h"
#include "station/run_host.h"

namespace station {

class ConsoleRunHost final : public RunHost {
  public:
    ConsoleRunHost(std::ostream& out, LiveValues live);

    LiveValues CollectLiveValues() override { return live_; }
    void PostPortStatus() override { posted_ = true; }
    void ProcessMessages() override;
    void SetPanelsEnabled(bool) override {}
    void HideStatusLabel() override {}
    void ShowRunProgress(int) override {}
    void StartWaitAnimation() override;
    void StopWaitAnimation() override;
    void SetPortNodeImage(int, int) override {}
    void ShowSerials(const std::string& stringA, const std::string& stringB,
                     const std::string& string3) override;
    void ShowResultWindow(bool allPassed) override;
    void ShowResultLabel(bool allPassed) override;
    bool ResultWindowVisible() override { return false; }
    void FocusStart() override {}
    void SafeRemoveAll() override;
    void RefreshDevices() override;

    // The window's record: the yield counters and the serials after the run.
    const records::ProductionSettings& settings() const { return live_.settings; }

  private:
    std::ostream& out_;
    LiveValues live_;
    std::atomic<bool> posted_{false};
};

// Message boxes on the console, from any thread, each answered with its
// first button; inputs and file choosers are cancelled.
class ConsoleDialogs final : public platform::Dialogs {
  public:
    explicit ConsoleDialogs(std::ostream& out) : out_(out) {}

    platform::MessageAnswer messageBox(const platform::MessageRequest& request) override;
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&,
                                        bool) override {
        return std::nullopt;
    }
    std::optional<std::string> openFileName(const platform::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFileName(const platform::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(const std::string&) override { return std::nullopt; }

  private:
    std::ostream& out_;
    std::mutex lock_;
};

// One line per recognised port: its station number, chip number, USB
// serial, the state of each step, the speeds and the result.
void PrintPortStates(std::ostream& out);

}  // namespace station
