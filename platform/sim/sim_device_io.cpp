/*
 * Turns device paths into handles and routes each later call from its handle to the bridge behind
 * it. An open resolves the path, reserves a number, asks the volume sharing rules and only then
 * records the handle; a close takes the record out first and releases the volume afterwards. Calls
 * work on a shared, constant record of the open, so a handle closed on another thread does not
 * pull the record away from a command still running.
 */
#include "platform/sim/sim_device_io.h"

#include <cctype>

namespace sim {
namespace {

using platform::CallOutcome;
using platform::DeviceHandle;

// "\\.\E:" -> 'E'; 0 for any other path.
char VolumeLetter(const std::string& path) {
    // The length is exact: four characters of prefix, the letter and the colon. With a trailing
    // backslash the path has seven and gives 0. The casts matter because isalpha and toupper are
    // undefined for negative char values.
    if (path.size() == 6 && path.compare(0, 4, "\\\\.\\") == 0 && path[5] == ':' &&
        std::isalpha(static_cast<unsigned char>(path[4]))) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(path[4])));
    }
    return 0;
}

}  // namespace

SimDeviceIo::SimDeviceIo(World& world)
    : world_(world), maxTransferLength_(world.spec().maxTransferLength) {}

std::optional<OpenDevice> SimDeviceIo::resolve(const std::string& path) const {
    // A well-formed volume path is settled here: an unknown letter fails at once and is not tried
    // as a drive or an interface.
    if (const char letter = VolumeLetter(path); letter != 0) {
        const VolumeEntry* volume = world_.findVolume(letter);
        if (volume == nullptr) {
            return std::nullopt;
        }
        return OpenDevice{path,           volume->bridge,  volume->kind,
                          volume->number, volume->onSlave, letter};
    }
    if (auto drive = physicalDrive(path)) {
        return drive;
    }
    // Hubs are known to the world as interfaces but cannot be opened, so they answer like a path
    // that does not exist.
    const InterfaceEntry* entry = world_.findInterface(path);
    if (entry == nullptr || entry->cls == platform::InterfaceClass::UsbHub) {
        return std::nullopt;
    }
    return OpenDevice{path, entry->bridge, entry->kind, entry->number, std::nullopt, 0};
}

DeviceHandle SimDeviceIo::open(const char* path, platform::DeviceAccess access,
                               platform::ErrorCode* error) {
    const auto device = path != nullptr ? resolve(path) : std::nullopt;
    if (!device) {
        if (error != nullptr) {
            *error = platform::kErrorFileNotFound;
        }
        return platform::kInvalidDevice;
    }
    // The number is needed before admission because the sharing rules are keyed by handle. A
    // refused open leaves its number unused.
    const DeviceHandle handle = OpenHandles::Reserve();
    // Volumes keep the sharing rules of their handles (volume_locks.h).
    if (const auto refused = world_.volumeLocks().admit(handle, device->volumeLetter, access)) {
        if (error != nullptr) {
            *error = *refused;
        }
        return platform::kInvalidDevice;
    }
    // Added only after admission, so a refused open is neither found by lookup nor counted in
    // opensSoFar.
    handles_.add(handle, *device);
    if (error != nullptr) {
        *error = platform::kErrorNone;
    }
    return handle;
}

void SimDeviceIo::close(DeviceHandle handle) {
    // Only one caller gets the record out of the table, so two closes of the same handle release
    // the volume once.
    const auto device = handles_.remove(handle);
    // Only volume handles take part in the sharing rules.
    if (device != nullptr && device->volumeLetter != 0) {
        world_.volumeLocks().release(handle);
    }
}

std::shared_ptr<const OpenDevice> SimDeviceIo::lookup(DeviceHandle handle) const {
    return handles_.find(handle);
}

// The limit belongs to the backend, so the handle is not checked and an unknown one gets the same
// answer.
std::uint32_t SimDeviceIo::maxTransferLength(DeviceHandle) {
    return maxTransferLength_.load();
}

CallOutcome SimDeviceIo::passThrough(DeviceHandle handle,
                                     platform::ScsiPassThroughRequest& request) {
    const auto device = lookup(handle);
    if (!device) {
        return {false, platform::kErrorInvalidHandle};
    }
    if (device->bridge == nullptr) {
        // The system disk takes no vendor commands.
        request.scsiStatus = kStatusCheckCondition;
        request.dataTransferLength = 0;
        // The call itself succeeds; the refusal shows only in the SCSI status, which the caller
        // has to look at as well.
        return {true, platform::kErrorNone};
    }
    return device->bridge->execute(request, device->kind, device->path, device->volumeOnSlave);
}

CallOutcome SimDeviceIo::storageDeviceNumber(DeviceHandle handle,
                                             platform::StorageDeviceNumber& number) {
    const auto device = lookup(handle);
    if (!device) {
        return {false, platform::kErrorInvalidHandle};
    }
    // The system disk has no bridge and skips the presence test. On failure the caller's number is
    // left untouched.
    if (device->bridge != nullptr && !device->bridge->present()) {
        return {false, platform::kErrorDeviceNotConnected};
    }
    number = device->number;
    return {true, platform::kErrorNone};
}

void SimDeviceIo::setMaxTransferLength(std::uint32_t bytes) {
    maxTransferLength_.store(bytes);
}

std::size_t SimDeviceIo::openHandleCount() const {
    return handles_.size();
}

std::uint64_t SimDeviceIo::opensSoFar() const {
    return handles_.addedSoFar();
}

}  // namespace sim
