#pragma once
// Device-change events: a device interface (a disk, an optical drive) arrived
// or left. The window re-scans the devices when they come.
//
// Callbacks are serialised (never two at once, across all subscribers) and
// may come from any thread, also from a station thread inside a platform
// call; whoever needs them on a thread of its own moves them there. A
// callback may subscribe and unsubscribe, and call the other services.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/device_tree.h"

namespace platform {

enum class DeviceChange { Arrival, Removal };

struct DeviceEvent {
    DeviceChange change = DeviceChange::Arrival;
    // Set when the event concerns a device interface: its class. Other
    // device changes (a volume, a port) leave it empty.
    std::optional<InterfaceClass> interfaceClass;
    // The interface's device path, as DeviceTree::listInterfaces gives it;
    // empty where the backend does not know it.
    std::string path;

    bool deviceInterface() const { return interfaceClass.has_value(); }
};

using DeviceEventCallback = std::function<void(const DeviceEvent&)>;

class DeviceEventSubscription;

class DeviceEvents {
  public:
    virtual ~DeviceEvents() = default;

    // Calls back for every event from now until the subscription ends.
    [[nodiscard]] DeviceEventSubscription subscribe(DeviceEventCallback callback);

    // The token-level calls behind DeviceEventSubscription. After
    // unsubscribe returns, the callback is not running and never runs again
    // (called from inside a callback, it returns at once).
    virtual std::uint64_t addSubscriber(DeviceEventCallback callback) = 0;
    virtual void unsubscribe(std::uint64_t token) = 0;

    // Looks for changes now and delivers what is due; the window's tick
    // calls it. Backends that hear of changes by themselves need nothing.
    virtual void poll() {}
};

// Unsubscribes when it ends; movable, not copyable.
class DeviceEventSubscription {
  public:
    DeviceEventSubscription() = default;
    DeviceEventSubscription(DeviceEvents& events, std::uint64_t token)
        : events_(&events), token_(token) {}
    DeviceEventSubscription(DeviceEventSubscription&& other) noexcept
        : events_(std::exchange(other.events_, nullptr)), token_(other.token_) {}
    DeviceEventSubscription& operator=(DeviceEventSubscription&& other) noexcept {
        if (this != &other) {
            reset();
            events_ = std::exchange(other.events_, nullptr);
            token_ = other.token_;
        }
        return *this;
    }
    DeviceEventSubscription(const DeviceEventSubscription&) = delete;
    DeviceEventSubscription& operator=(const DeviceEventSubscription&) = delete;
    ~DeviceEventSubscription() { reset(); }

    bool active() const { return events_ != nullptr; }
    void reset() {
        if (auto* events = std::exchange(events_, nullptr)) {
            events->unsubscribe(token_);
        }
    }

  private:
    DeviceEvents* events_ = nullptr;
    std::uint64_t token_ = 0;
};

inline DeviceEventSubscription DeviceEvents::subscribe(DeviceEventCallback callback) {
    return {*this, addSubscriber(std::move(callback))};
}

}  // namespace platform
