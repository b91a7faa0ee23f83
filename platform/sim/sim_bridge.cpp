/*
 * Runs SCSI pass-through requests against one emulated bridge and tracks whether that bridge is on
 * the bus. A request passes a presence check and a shape check; then, under the command lock, it
 * is recorded, matched against the fault plan, timed on the clock and handed to its command-table
 * handler. Presence has a lock of its own and is brought up to date from the clock when someone
 * looks. The command lock may be held when the presence lock is taken, not the other way round.
 * Presence changes post their events under the locks, and delivery follows once these are
 * released.
 */
#include "platform/sim/sim_bridge.h"

#include "platform/sim/chip_firmware.h"
#include "platform/sim/device_names.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sim {
namespace {

using platform::CallOutcome;
using platform::DataDirection;
using platform::ScsiPassThroughRequest;

// Says only that the call itself went through; the command's own result travels in scsiStatus, so
// a check condition is returned with this too.
constexpr CallOutcome kGood{true, platform::kErrorNone};

// The later copies rely on this: a non-zero transfer length comes with a buffer, and the CDB
// length stays within 1 to kMaxCdbLength.
bool WellFormed(const ScsiPassThroughRequest& request) {
    return request.cdbLength > 0 && request.cdbLength <= ScsiPassThroughRequest::kMaxCdbLength &&
           (request.dataTransferLength == 0 || request.dataBuffer != nullptr);
}

// Offsets past the end are skipped, so a rule still works on a transfer shorter than it expects.
// With corruptXor 0xFF a byte 0x5A becomes 0xA5; an offset listed twice gets its old value back.
void Corrupt(std::span<std::uint8_t> bytes, const FaultRule& rule) {
    for (const auto offset : rule.corruptOffsets) {
        if (offset < bytes.size()) {
            bytes[offset] ^= rule.corruptXor;
        }
    }
}

BridgeSpec WithChipDefaults(BridgeSpec spec) {
    ApplyChipDefaults(spec);
    return spec;
}

// How long the host waits for an answer. A request that names no time-out
// gets the system's default, as SG_IO gives it.
constexpr std::uint32_t kDefaultTimeOutSeconds = 60;

// The product is taken in 64 bits and capped: 0 seconds gives 60000 ms, while 5000000 seconds
// would be 5000000000 ms and becomes UINT32_MAX.
std::uint32_t TimeOutMs(const ScsiPassThroughRequest& request) {
    const std::uint64_t seconds =
        request.timeOutSeconds != 0 ? request.timeOutSeconds : kDefaultTimeOutSeconds;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds * 1000, UINT32_MAX));
}

}  // namespace

// Members are initialised in the order the header declares them, and spec_ and environment_ come
// first there. The others must read these members, not the parameters, which have been moved from
// by then.
SimBridge::SimBridge(BridgeSpec spec, BridgeEnvironment environment)
    : spec_(WithChipDefaults(std::move(spec))),
      environment_(std::move(environment)),
      removal_(spec_.removeVetoes, spec_.removedByEjectOnly),
      state_(spec_, environment_.diskFolder),
      vanishCountdown_(spec_.vanishAfterCommands),
      comeback_(spec_.restartComeback),
      place_(spec_.place) {
    for (const auto& rule : spec_.faults) {
        faults_.add(rule);
    }
    unplugAtMs_ = spec_.unplugAtMs;
    unplugDue_ = unplugAtMs_.has_value();
    plugAtMs_ = spec_.plugAtMs;
    // Plugged in later, and never unplugged before: off the bus from the start.
    unplugged_ = plugAtMs_ && !unplugAtMs_;
    gone_ = unplugged_;
}

// Takes no lock although raise() walks the same list, so the interfaces have to be added before
// other threads use the bridge.
void SimBridge::addInterface(platform::InterfaceClass cls, std::string firstPath) {
    interfaces_.emplace_back(cls, std::move(firstPath));
}

CallOutcome SimBridge::execute(ScsiPassThroughRequest& request, InterfaceKind via,
                               const std::string& path, std::optional<bool> volumeOnSlave) {
    // A request turned away here or by the shape check leaves no log record, uses up no fault and
    // does not move the vanish countdown.
    if (!present()) {
        return {false, platform::kErrorDeviceNotConnected};
    }
    if (!WellFormed(request)) {
        return {false, platform::kErrorInvalidParameter};
    }
    std::unique_lock lock(mutex_);
    // Recorded before run(), which overwrites dataTransferLength: the record needs the length
    // asked for as well as the length moved, filled in afterwards.
    CommandRecord record = recordOf(request, path);
    const auto fault = faults_.strike({request.cdb.data(), request.cdbLength});
    const CallOutcome outcome = run(request, via, volumeOnSlave, fault);
    record.callOk = outcome.ok;
    record.scsiStatus = request.scsiStatus;
    record.transferred = request.dataTransferLength;
    ++commandCount_;
    if (logLimit_ != 0) {
        // One removal is enough, because setCommandLogLimit() trims the log at once and it never
        // holds more than the limit here.
        if (log_.size() >= logLimit_) {
            log_.pop_front();
        }
        log_.push_back(std::move(record));
    }
    // Comes after run(), so the command that brings the countdown to zero still gets its answer.
    countCommand();
    // Events are delivered on this thread; a listener that asked for commandLog() with the lock
    // still held would block on it.
    lock.unlock();
    deliverEvents();
    return outcome;
}

CommandRecord SimBridge::recordOf(const ScsiPassThroughRequest& request,
                                  const std::string& path) const {
    CommandRecord record;
    record.path = path;
    record.cdb = request.cdb;
    record.cdbLength = request.cdbLength;
    record.direction = request.direction;
    record.transferLength = request.dataTransferLength;
    record.timeOutSeconds = request.timeOutSeconds;
    record.hasDataBuffer = request.dataBuffer != nullptr;
    if (request.direction == DataDirection::Out && request.dataBuffer != nullptr) {
        record.dataOut.assign(request.dataBuffer, request.dataBuffer + request.dataTransferLength);
    }
    record.atMs = environment_.clock.nowMs();
    return record;
}

// Runs the command through the table, shaped by the fault that struck it.
CallOutcome SimBridge::run(ScsiPassThroughRequest& request, InterfaceKind via,
                           std::optional<bool> volumeOnSlave,
                           const std::optional<FaultRule>& fault) {
    // Without a fault the kind is a mere filler, and each test below checks the fault first. Slow
    // has no branch here: its delay acts in answersInTime(), as does that of any other fault that
    // gets that far.
    const FaultKind kind = fault ? fault->kind : FaultKind::Slow;
    request.scsiStatus = kStatusGood;
    const std::uint32_t asked = request.dataTransferLength;
    // Zero until data has moved, so every early return below reports nothing transferred.
    request.dataTransferLength = 0;
    if (fault && kind == FaultKind::Vanish) {
        vanishQuietly();
        return {false, platform::kErrorDeviceNotConnected};
    }
    if (fault && kind == FaultKind::CallFails) {
        return {false, fault->error};
    }
    if (fault && kind == FaultKind::CheckCondition) {
        request.scsiStatus = kStatusCheckCondition;
        return kGood;
    }
    if (!answersInTime(request, fault)) {
        return {false, platform::kErrorSemTimeout};
    }

    const bool in = request.direction == DataDirection::In;
    // A short transfer lets the handler work but moves fewer bytes: asked 512 with shortLength 100
    // gives 100. Outgoing data is cut before the handler sees it, incoming data after it has
    // answered.
    const std::uint32_t limit =
        fault && kind == FaultKind::ShortTransfer ? std::min(asked, fault->shortLength) : asked;
    // The handler fills this zeroed buffer instead of the caller's, so the caller's memory changes
    // only by the bytes reported as transferred.
    std::vector<std::uint8_t> scratch(in ? asked : 0, 0);
    std::vector<std::uint8_t> received;
    if (!in && request.dataBuffer != nullptr) {
        received.assign(request.dataBuffer, request.dataBuffer + limit);
        if (fault && kind == FaultKind::CorruptData) {
            Corrupt(received, *fault);
        }
    }
    const std::span<const std::uint8_t> cdb(request.cdb.data(), request.cdbLength);
    CommandContext context{
        state_,  environment_.clock, environment_.timing, via, cdb, request.direction,
        scratch, received,           volumeOnSlave};
    // The comeback sets the flag under the presence lock; the copy brings it into the state that
    // the command lock guards.
    state_.unrecognised = unrecognised_.load();
    const CommandRow* row = FindCommand(cdb);
    const CommandReply reply =
        row != nullptr ? row->handler(context) : CommandReply::CheckCondition();
    // The exchange clears the wish to restart, or the next command would restart the bridge again.
    // The command that asked for it still returns its reply.
    if (const auto away = std::exchange(state_.vanishForMs, std::nullopt)) {
        // Nothing reaches it while it is away: it comes back as it boots now.
        BootFirmware(state_);
        vanishForQuietly(*away);
    }

    request.scsiStatus = reply.scsiStatus;
    // Capped, so a handler's count cannot reach past the buffer: a reply of 512 against a limit of
    // 100 reports 100.
    request.dataTransferLength = std::min(reply.transferred, limit);
    // A non-zero count implies a non-zero length asked for, and for that WellFormed() has already
    // required a buffer.
    if (in && request.dataTransferLength != 0) {
        const std::span<std::uint8_t> moved(scratch.data(), request.dataTransferLength);
        if (fault && kind == FaultKind::CorruptData) {
            Corrupt(moved, *fault);
        }
        std::memcpy(request.dataBuffer, moved.data(), moved.size());
    }
    if (fault && kind == FaultKind::ErrorLeft) {
        return {true, fault->error};
    }
    return kGood;
}

// Lets the command's time pass, up to the request's time-out. A bridge slower
// than that never gets to act: the host aborts the command, and the call
// fails the way the system reports a time-out.
bool SimBridge::answersInTime(const ScsiPassThroughRequest& request,
                              const std::optional<FaultRule>& fault) {
    // With commandMs 10, a delay of 70000 and no time-out named, the clock moves on by 60000 ms
    // and the command fails. An answer that takes exactly the time-out still counts as in time.
    const std::uint64_t answerMs =
        std::uint64_t{environment_.commandMs} + (fault ? fault->delayMs : 0);
    const std::uint32_t limitMs = TimeOutMs(request);
    environment_.clock.elapse(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(answerMs, limitMs)));
    return answerMs <= limitMs;
}

void SimBridge::countCommand() {
    if (vanishCountdown_ && --*vanishCountdown_ == 0) {
        vanishCountdown_.reset();
        vanishQuietly();
    }
}

// The lock-free way needs no look at the return time, which is set only while the bridge is gone.
bool SimBridge::present() const {
    if (!gone_.load(std::memory_order_acquire) && !unplugDue_.load(std::memory_order_acquire)) {
        return true;
    }
    bool present = false;
    settled([&] { present = !gone_; });
    return present;
}

// The lock is not recursive, so look() must not call present(), place() or anything else that
// takes it.
void SimBridge::settled(const std::function<void()>& look) const {
    {
        std::lock_guard lock(presenceMutex_);
        settle();
        look();
    }
    deliverEvents();
}

// What the clock brought since the bridge was last looked at, in time order:
// a timed unplug, a timed plug, a restart's end. A restarted bridge whose
// time is up re-enumerates: the system makes it a new device.
void SimBridge::settle() const {
    const std::uint64_t now = environment_.clock.nowMs();
    // With an unplug at 1000 ms, a plug at 5000 ms and a first look at 6000 ms, both happen in
    // this one call: a removal is posted, then an arrival with the generation one higher.
    if (unplugAtMs_ && now >= *unplugAtMs_) {
        unplugAtMs_.reset();
        unplugNow();
        unplugDue_ = false;
    }
    if (unplugged_ && plugAtMs_ && now >= *plugAtMs_) {
        plugAtMs_.reset();
        plugNow();
    }
    // An unplugged bridge stops here: goAway() dropped its return time and vanishForQuietly() sets
    // no new one.
    if (!gone_ || !returnAtMs_ || now < *returnAtMs_) {
        return;
    }
    returnAtMs_.reset();
    // Raised before the arrival is posted, because the paths in the events are built from it.
    ++generation_;
    // Read at the return, so a setRestartComeback() made during the absence still decides the
    // port. Whether there is a return at all was settled when the bridge left.
    if (comeback_.kind == ComebackKind::OtherPort) {
        place_ = comeback_.otherPort;
    } else if (comeback_.kind == ComebackKind::Unrecognised) {
        unrecognised_ = true;
    }
    raise(platform::DeviceChange::Arrival);
    // Last: whoever sees the bridge present sees it as it came back.
    gone_.store(false, std::memory_order_release);
}

// A bridge already gone posts no second removal, but loses its pending return.
void SimBridge::goAway() const {
    if (!gone_) {
        raise(platform::DeviceChange::Removal);
    }
    gone_ = true;
    returnAtMs_.reset();
}

void SimBridge::unplugNow() const {
    goAway();
    unplugged_ = true;
}

// A bridge that is away for a restart comes back at once, without the changes its comeback would
// have made.
void SimBridge::plugNow() const {
    unplugged_ = false;
    if (!gone_) {
        return;
    }
    returnAtMs_.reset();
    ++generation_;
    raise(platform::DeviceChange::Arrival);
    gone_.store(false, std::memory_order_release);
}

// One event per interface, with the path it has in this generation.
void SimBridge::raise(platform::DeviceChange change) const {
    if (environment_.events == nullptr) {
        return;
    }
    for (const auto& [cls, firstPath] : interfaces_) {
        environment_.events->post({change, cls, Reenumerated(firstPath, generation_)});
    }
}

void SimBridge::deliverEvents() const {
    if (environment_.events != nullptr) {
        environment_.events->deliver();
    }
}

void SimBridge::vanish() {
    vanishQuietly();
    deliverEvents();
}

void SimBridge::vanishQuietly() {
    std::lock_guard lock(presenceMutex_);
    // Changes already due are posted first, so the events stay in time order.
    settle();
    goAway();
}

void SimBridge::vanishAfter(std::uint32_t commands) {
    {
        std::lock_guard lock(mutex_);
        // Zero must not be stored, because countCommand() decrements before it compares and would
        // wrap round. With 3, the third command is answered and then the bridge vanishes.
        if (commands != 0) {
            vanishCountdown_ = commands;
            return;
        }
    }
    vanish();
}

void SimBridge::vanishFor(std::uint32_t milliseconds) {
    vanishForQuietly(milliseconds);
    deliverEvents();
}

// An unplugged bridge is not on the bus to restart.
void SimBridge::vanishForQuietly(std::uint32_t milliseconds) {
    std::lock_guard lock(presenceMutex_);
    settle();
    if (unplugged_) {
        return;
    }
    goAway();
    // The newest restart decides: 5000 ms asked for at 1000 and then 2000 ms at 3000 bring the
    // bridge back at 5000, not 6000.
    if (comeback_.kind != ComebackKind::Never) {
        returnAtMs_ = environment_.clock.nowMs() + milliseconds;
    }
}

void SimBridge::setRestartComeback(RestartComeback comeback) {
    std::lock_guard lock(presenceMutex_);
    comeback_ = std::move(comeback);
}

std::uint32_t SimBridge::generation() const {
    if (!gone_.load(std::memory_order_acquire) && !unplugDue_.load(std::memory_order_acquire)) {
        // Relaxed is enough: a comeback stores gone_ with release after raising the generation,
        // and the acquire load above pairs with that.
        return generation_.load(std::memory_order_relaxed);
    }
    std::uint32_t generation = 0;
    settled([&] { generation = generation_; });
    return generation;
}

// Always takes the lock, since place_ is no atomic.
UsbPlace SimBridge::place() const {
    UsbPlace place;
    settled([&] { place = place_; });
    return place;
}

// A restart whose time is up is finished by settled() first and has made a new device by then;
// otherwise the generation, and so the paths, stay as they were.
void SimBridge::reappear() {
    settled([this] {
        if (!unplugged_ && gone_) {
            raise(platform::DeviceChange::Arrival);
            gone_ = false;
        }
        returnAtMs_.reset();
    });
}

void SimBridge::unplug() {
    settled([this] { unplugNow(); });
}

void SimBridge::plug() {
    settled([this] { plugNow(); });
}

std::vector<CommandRecord> SimBridge::commandLog() const {
    std::lock_guard lock(mutex_);
    return {log_.begin(), log_.end()};
}

void SimBridge::clearCommandLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
    commandCount_ = 0;
}

std::size_t SimBridge::commandCount() const {
    std::lock_guard lock(mutex_);
    return commandCount_;
}

void SimBridge::setCommandLogLimit(std::size_t records) {
    std::lock_guard lock(mutex_);
    logLimit_ = records;
    while (log_.size() > logLimit_) {
        log_.pop_front();
    }
}

// The visitor runs under the command lock and must not call execute(), memory() or other locking
// methods of the same bridge.
void SimBridge::inspect(const std::function<void(BridgeState&)>& visit) {
    std::lock_guard lock(mutex_);
    visit(state_);
}

std::array<std::uint8_t, kEepromBytes> SimBridge::eeprom() const {
    std::lock_guard lock(mutex_);
    return state_.eeprom;
}

// Addresses wrap at the end of memory: with 64 KB, four bytes from 0xFFFE come from 0xFFFE,
// 0xFFFF, 0 and 1. setMemory() wraps the same way.
std::vector<std::uint8_t> SimBridge::memory(std::uint16_t address, std::size_t length) const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = state_.memory[(address + i) % kBridgeMemoryBytes];
    }
    return bytes;
}

void SimBridge::setMemory(std::uint16_t address, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        state_.memory[(address + i) % kBridgeMemoryBytes] = bytes[i];
    }
}

std::vector<std::uint8_t> SimBridge::flash(std::uint32_t address, std::size_t length) const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> bytes(length);
    state_.flash.read(address, bytes);
    return bytes;
}

std::uint16_t SimBridge::statusWord() const {
    std::lock_guard lock(mutex_);
    return state_.statusWord;
}

UsbIdentity SimBridge::usbIdentity() const {
    std::lock_guard lock(mutex_);
    return state_.usb;
}

void SimBridge::setStatusWord(std::uint16_t value) {
    std::lock_guard lock(mutex_);
    state_.statusWord = value;
}

}  // namespace sim
