/*
 * Queues posted events until one thread claims delivery and drains them, calling subscribers in
 * token order. pending_ lets deliver() return without a lock when nothing waits; delivering_ marks
 * the claim. Neither the queue lock nor the subscriber lock is held during a callback, so it may
 * post, subscribe or unsubscribe. Where both are taken, callbackMutex_ comes before
 * subscribersMutex_.
 */
#include "platform/device_event_dispatcher.h"

#include <vector>

namespace platform {

std::uint64_t DeviceEventDispatcher::addSubscriber(DeviceEventCallback callback) {
    std::lock_guard lock(subscribersMutex_);
    const std::uint64_t token = nextToken_++;
    subscribers_.emplace(token, std::make_shared<DeviceEventCallback>(std::move(callback)));
    return token;
}

// From another thread, waits for a callback that is running; from inside a
// callback, the deliverer looks the subscriber up before each call anyway.
void DeviceEventDispatcher::unsubscribe(std::uint64_t token) {
    std::unique_lock<std::mutex> running;
    // The delivering thread already holds callbackMutex_ during a callback, so locking it again
    // here would deadlock.
    if (deliveringThread_.load() != std::this_thread::get_id()) {
        running = std::unique_lock(callbackMutex_);
    }
    std::lock_guard lock(subscribersMutex_);
    subscribers_.erase(token);
}

void DeviceEventDispatcher::poll() {
    if (lookForChanges_) {
        lookForChanges_();
    } else {
        deliver();
    }
}

void DeviceEventDispatcher::post(DeviceEvent event) {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(event));
    pending_.store(true, std::memory_order_release);
}

void DeviceEventDispatcher::deliver() {
    if (!pending_.load(std::memory_order_acquire) || !takeDelivery()) {
        return;
    }
    for (;;) {
        DeviceEvent event;
        {
            std::lock_guard lock(queueMutex_);
            // Emptiness is tested and the claim dropped under one lock: an event posted before is
            // taken by this loop, one posted after finds delivery free.
            if (queue_.empty()) {
                pending_.store(false, std::memory_order_release);
                delivering_ = false;
                return;
            }
            event = std::move(queue_.front());
            queue_.pop_front();
        }
        deliverOne(event);
    }
}

bool DeviceEventDispatcher::takeDelivery() {
    std::lock_guard lock(queueMutex_);
    return !std::exchange(delivering_, true);
}

// Subscribers looked up one by one: one unsubscribed by an earlier callback
// is not called.
void DeviceEventDispatcher::deliverOne(const DeviceEvent& event) {
    // A subscriber added by a callback is missing from this list and first hears the next event.
    std::vector<std::uint64_t> tokens;
    {
        std::lock_guard lock(subscribersMutex_);
        for (const auto& entry : subscribers_) {
            tokens.push_back(entry.first);
        }
    }
    std::lock_guard running(callbackMutex_);
    deliveringThread_.store(std::this_thread::get_id());
    for (const auto token : tokens) {
        std::shared_ptr<DeviceEventCallback> callback;
        {
            std::lock_guard lock(subscribersMutex_);
            const auto found = subscribers_.find(token);
            if (found == subscribers_.end()) {
                continue;
            }
            // The shared copy keeps the function alive while it runs, even if it unsubscribes
            // itself.
            callback = found->second;
        }
        (*callback)(event);
    }
    deliveringThread_.store(std::thread::id{});
}

}  // namespace platform
