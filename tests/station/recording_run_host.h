#pragma once
// The main window as a production run sees it, for tests: it hands out the
// live values the test set, records every call in order, counts the yield
// from the port records on each pass over its events, as the port list
// does, and lets a test act on every WM_PORT_STATUS on the posting thread.
//
//   RecordingRunHost host;
//   host.live.settings.EnPartition = 1;
//   host.onPost([&] { ... });            // runs on the worker that posted
//   station::ProductionRun run(host, log);
//   run.ExecuteBtnClick();
//   EXPECT_EQ(host.yieldTotal(), 20);
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "records/port_record.h"
#include "station/live_values.h"
#include "station/run_host.h"

namespace run_test {

class RecordingRunHost final : public station::RunHost {
  public:
    RecordingRunHost() { nodeImages_.fill(-1); }

    // The window's state. Its settings are the window's record: the yield
    // counters grow in it, and the serials shown after a run go back into it
    // as the edits would.
    station::LiveValues live;

    // Runs on every posting thread, before the post is counted. Set before
    // the run starts.
    void onPost(std::function<void()> hook) { hook_ = std::move(hook); }

    station::LiveValues CollectLiveValues() override {
        Note("collect");
        return live;
    }
    void PostPortStatus() override {
        if (hook_) {
            hook_();
        }
        posts_.fetch_add(1);
    }
    // The port list's handler: every result the workers left is counted once.
    void ProcessMessages() override {
        ++pumps_;
        if (std::this_thread::get_id() != windowThread_) {
            offThreadCalls_.fetch_add(1);
        }
        for (std::int32_t i = 0; i < records::kStationPortCount; ++i) {
            const std::int32_t result = records::PortRecords.TakeYieldResult(i);
            if (result == 1 || result == -1) {
                ++live.settings.TotalTestCount;
                live.settings.NumberOfPass += result == 1 ? 1 : 0;
            }
        }
    }
    void SetPanelsEnabled(bool enabled) override { Note(enabled ? "panels on" : "panels off"); }
    void HideStatusLabel() override { Note("hide label"); }
    void ShowRunProgress(int percent) override {
        Note(std::string("progress ").append(std::to_string(percent)));
    }
    void StartWaitAnimation() override { Note("wait on"); }
    void StopWaitAnimation() override { Note("wait off"); }
    void SetPortNodeImage(int portIndex, int image) override {
        nodeImages_[static_cast<std::size_t>(portIndex)] = image;
    }
    void ShowSerials(const std::string& stringA, const std::string& stringB,
                     const std::string& string3) override {
        Note(std::string("serials ")
                 .append(stringA)
                 .append(" / ")
                 .append(stringB)
                 .append(" / ")
                 .append(string3));
        shownSerials_ = {stringA, stringB, string3};
    }
    void ShowResultWindow(bool allPassed) override {
        Note(allPassed ? "result window PASS" : "result window FAIL");
        resultWindowVisible_ = true;
    }
    void ShowResultLabel(bool allPassed) override { Note(allPassed ? "label Pass" : "label Fail"); }
    bool ResultWindowVisible() override { return resultWindowVisible_; }
    void FocusStart() override { Note("focus start"); }
    void SafeRemoveAll() override { Note("safe removal"); }
    void RefreshDevices() override { Note("refresh"); }

    // Calls other than the posts and the event passes, in order.
    const std::vector<std::string>& events() const { return events_; }
    bool saw(const std::string& event) const {
        for (const auto& e : events_) {
            if (e == event) {
                return true;
            }
        }
        return false;
    }
    int posts() const { return posts_.load(); }
    int pumps() const { return pumps_; }
    // Window calls made from a thread other than the one that made the host.
    int offThreadCalls() const { return offThreadCalls_.load(); }
    std::int32_t yieldTotal() const { return live.settings.TotalTestCount; }
    std::int32_t yieldPassed() const { return live.settings.NumberOfPass; }
    // -1 for a node the run never set.
    int nodeImage(std::int32_t portIndex) const {
        return nodeImages_[static_cast<std::size_t>(portIndex)];
    }
    const std::array<std::string, 3>& shownSerials() const { return shownSerials_; }

  private:
    void Note(std::string event) {
        if (std::this_thread::get_id() != windowThread_) {
            offThreadCalls_.fetch_add(1);
        }
        events_.push_back(std::move(event));
    }

    const std::thread::id windowThread_ = std::this_thread::get_id();
    std::function<void()> hook_;
    std::atomic<int> posts_{0};
    std::atomic<int> offThreadCalls_{0};
    int pumps_ = 0;
    std::vector<std::string> events_;
    std::array<int, records::kStationPortCount> nodeImages_{};
    std::array<std::string, 3> shownSerials_;
    bool resultWindowVisible_ = false;
};

}  // namespace run_test
