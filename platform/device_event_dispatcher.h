#pragma once
// The subscribers of device-change events and their serialised delivery, for
// every backend: a backend posts what it notices (under its own locks, if it
// likes) and calls deliver() once it holds none of them.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/device_events.h"

namespace platform {

class DeviceEventDispatcher final : public DeviceEvents {
  public:
    DeviceEventDispatcher() = default;
    // A backend that must look for its changes gives the look here: poll()
    // runs it (it posts and delivers what it finds) in place of deliver().
    explicit DeviceEventDispatcher(std::function<void()> lookForChanges)
        : lookForChanges_(std::move(lookForChanges)) {}

    std::uint64_t addSubscriber(DeviceEventCallback callback) override;
    void unsubscribe(std::uint64_t token) override;
    void poll() override;

    // Queues an event; any thread, under any lock.
    void post(DeviceEvent event);
    // Runs the subscribers over every queued event, in the order posted, on
    // this thread; returns at once while another thread (or a callback
    // further up this one) delivers, which then delivers these too. Call it
    // holding no lock a callback might take.
    void deliver();

  private:
    bool takeDelivery();
    void deliverOne(const DeviceEvent& event);

    const std::function<void()> lookForChanges_;

    std::mutex subscribersMutex_;
    std::map<std::uint64_t, std::shared_ptr<DeviceEventCallback>> subscribers_;
    std::uint64_t nextToken_ = 1;

    std::mutex queueMutex_;
    std::deque<DeviceEvent> queue_;
    bool delivering_ = false;           // guarded by queueMutex_
    std::atomic<bool> pending_{false};  // the queue is not empty: deliver() has work

    // Held while a callback runs, so that unsubscribe can wait for it.
    std::mutex callbackMutex_;
    std::atomic<std::thread::id> deliveringThread_{};
};

}  // namespace platform
