/*
 * Sends single SCSI commands through the platform's pass-through call, either to a path that is
 * opened and closed for each command or to a handle the caller keeps. Both roads check the
 * arguments, widen a 1-byte transfer to 2, compare the size with the device's limit, build the
 * request and reduce the outcome to 1 or 0. They differ in the data area: the path road copies
 * through an aligned buffer of its own, while the handle road passes the caller's buffer directly
 * except for a single byte. The public functions only fix the direction and the name used in debug
 * lines.
 */
#include "bridge/scsi_transport.h"

#include <cstring>
#include <string>

#include "base/padded_buffer.h"
#include "platform/platform.h"

namespace bridge {
namespace {

using platform::DataDirection;
using platform::DeviceHandle;
using platform::ScsiPassThroughRequest;

// Byte positions the time-out rule looks at.
constexpr int kCdbEraseModeByte = 1;
constexpr int kCdbFlashChannelOpByte = 2;
constexpr int kCdbTaskFileOpByte = 11;
constexpr std::uint8_t kFlashChannelChipErase = 0x13;  // FF 04 13
constexpr std::uint8_t kTaskFileWriteEeprom = 0xFB;    // DF .. FB
constexpr std::uint8_t kEraseModeMask = 0x07;
constexpr std::uint8_t kEraseModeChip = 0x03;

void Debug(const std::string& line) {
    platform::current().system().debugOutput(line);
}

bool ValidArguments(const char* who, const std::uint8_t* cdb, int cdbLength, const void* buffer,
                    std::uint32_t length) {
    // The upper bound protects the fixed-size CDB arrays that MakeRequest and DataOutTimeOut copy
    // into without a check of their own.
    if (cdb == nullptr || cdbLength <= 0 ||
        cdbLength > static_cast<int>(ScsiPassThroughRequest::kMaxCdbLength)) {
        Debug(std::string(who) + ": CDB length " + std::to_string(cdbLength) + " refused");
        return false;
    }
    // A null buffer is accepted only with length 0, so the later copies can rely on a buffer
    // whenever there is a length.
    if (buffer == nullptr && length != 0) {
        Debug(std::string(who) + ": no buffer for " + std::to_string(length) + " bytes");
        return false;
    }
    return true;
}

// Lengths 0 and 2 upward pass unchanged. Buffers, the limit check and the request use this value;
// copies to and from the caller use the original length.
std::uint32_t EffectiveLength(std::uint32_t length) {
    return length == 1 ? 2 : length;
}

ScsiPassThroughRequest MakeRequest(const std::uint8_t* cdb, int cdbLength, DataDirection direction,
                                   std::uint32_t effectiveLength, std::uint32_t timeOut,
                                   std::uint8_t* data) {
    ScsiPassThroughRequest request;
    request.cdbLength = static_cast<std::uint8_t>(cdbLength);
    request.direction = direction;
    request.dataTransferLength = effectiveLength;
    request.timeOutSeconds = timeOut;
    // A command without data carries no pointer, whatever the caller passed.
    request.dataBuffer = effectiveLength != 0 ? data : nullptr;
    std::memcpy(request.cdb.data(), cdb, static_cast<std::size_t>(cdbLength));
    return request;
}

bool FitsBackend(DeviceHandle handle, std::uint32_t effectiveLength, const char* who) {
    const auto limit = platform::current().deviceIo().maxTransferLength(handle);
    if (effectiveLength <= limit) {
        return true;
    }
    Debug(std::string(who) + ": " + std::to_string(effectiveLength) +
          " bytes exceed the device's limit of " + std::to_string(limit));
    return false;
}

int SendByPath(const char* who, const char* path, const std::uint8_t* cdb, int cdbLength,
               DataDirection direction, void* inBuffer, const void* outBuffer, std::uint32_t length,
               std::uint32_t* transferred) {
    // Only the buffer that matches the direction is checked; the public functions pass null for
    // the other one.
    const void* anyBuffer = direction == DataDirection::In ? inBuffer : outBuffer;
    if (path == nullptr || !ValidArguments(who, cdb, cdbLength, anyBuffer, length)) {
        return 0;
    }
    auto& io = platform::current().deviceIo();
    platform::ErrorCode openError = platform::kErrorNone;
    const DeviceHandle handle = io.open(path, platform::DeviceAccess::ReadWrite, &openError);
    if (handle == platform::kInvalidDevice) {
        return 0;  // nothing sent, caller's buffer untouched
    }
    const std::uint32_t effective = EffectiveLength(length);
    base::PaddedBuffer area(effective, base::kTransferAlignment);
    int result = 0;
    // A transfer over the limit or a failed allocation skips the command but not the code below,
    // so the data-in refill and the close still happen. An empty area is acceptable when there is
    // nothing to transfer.
    if (FitsBackend(handle, effective, who) && (effective == 0 || area.valid())) {
        if (direction == DataDirection::Out && outBuffer != nullptr && length != 0) {
            std::memcpy(area.data(), outBuffer, length);
        }
        // Only data-out commands are checked for a chip erase; each data-in command gets the same
        // 10 s.
        const std::uint32_t timeOut =
            direction == DataDirection::In ? kDataInTimeOutSeconds : DataOutTimeOut(cdb, cdbLength);
        auto request = MakeRequest(cdb, cdbLength, direction, effective, timeOut, area.data());
        const auto call = io.passThrough(handle, request);
        // The count comes from the request after the call. It starts as the effective length, so a
        // 1-byte command starts at 2. When no command was sent, the caller's variable is left as
        // it was.
        if (transferred != nullptr) {
            *transferred = request.dataTransferLength;
        }
        // All three must hold: the call went through, the platform reported no error, and the
        // device answered with status 0, which is GOOD.
        result = call.ok && call.error == platform::kErrorNone && request.scsiStatus == 0 ? 1 : 0;
    }
    // The refill happens whatever the outcome: callers read a failure as zeros.
    if (direction == DataDirection::In && length != 0) {
        if (area.valid()) {
            // Copies the caller's length, not the effective one, so the extra byte of a 1-byte
            // read cannot run past the caller's buffer.
            std::memcpy(inBuffer, area.data(), length);
        } else {
            // Without an area there is nothing to copy from, yet the caller still gets zeros
            // instead of old contents.
            std::memset(inBuffer, 0, length);
        }
    }
    io.close(handle);
    return result;
}

// The handle belongs to the caller and stays open on every return. Both directions use the same 10
// s time-out, so the longer one for chip erases applies only to commands sent by path.
int SendByHandle(const char* who, DeviceHandle handle, const std::uint8_t* cdb, int cdbLength,
                 DataDirection direction, void* inBuffer, const void* outBuffer,
                 std::uint32_t length, std::uint32_t* transferred) {
    const void* anyBuffer = direction == DataDirection::In ? inBuffer : outBuffer;
    if (!ValidArguments(who, cdb, cdbLength, anyBuffer, length)) {
        return 0;
    }
    // Zeroed first, so that a failed data-in command leaves no stale bytes.
    if (direction == DataDirection::In && length != 0) {
        std::memset(inBuffer, 0, length);
    }
    const std::uint32_t effective = EffectiveLength(length);
    // This return comes after the zeroing, so a data-in command refused for its size also leaves a
    // cleared buffer.
    if (!FitsBackend(handle, effective, who)) {
        return 0;
    }
    // A single byte travels in a 2-byte word; otherwise the caller's buffer is the data area.
    std::uint8_t word[2] = {0, 0};
    std::uint8_t* data = nullptr;
    // The caller owns just one byte here, so the 2-byte transfer needs storage of its own;
    // data-out sends the byte followed by 0.
    if (length == 1) {
        if (direction == DataDirection::Out) {
            word[0] = *static_cast<const std::uint8_t*>(outBuffer);
        }
        data = word;
    } else if (direction == DataDirection::In) {
        data = static_cast<std::uint8_t*>(inBuffer);
    } else {
        // The request has one non-const data pointer for both directions, hence the cast; this
        // branch is taken only for data-out.
        data = static_cast<std::uint8_t*>(const_cast<void*>(outBuffer));
    }
    auto request = MakeRequest(cdb, cdbLength, direction, effective, kByHandleTimeOutSeconds, data);
    const auto call = platform::current().deviceIo().passThrough(handle, request);
    if (length == 1 && direction == DataDirection::In) {
        *static_cast<std::uint8_t*>(inBuffer) = word[0];
    }
    if (transferred != nullptr) {
        *transferred = request.dataTransferLength;
    }
    return call.ok && request.scsiStatus == 0 ? 1 : 0;
}

}  // namespace

std::uint32_t DataOutTimeOut(const std::uint8_t* cdb, int cdbLength) {
    // Zero padding lets the rule look at fixed positions in a CDB of any valid length: a 6-byte
    // CDB has 0 at byte 11 and so never matches the task-file erase. The length must be between 0
    // and the array's size, which SendByPath has checked before it calls.
    std::uint8_t bytes[ScsiPassThroughRequest::kMaxCdbLength] = {};
    std::memcpy(bytes, cdb, static_cast<std::size_t>(cdbLength));
    const bool flashChannelChipErase = bytes[kCdbFlashChannelOpByte] == kFlashChannelChipErase;
    // Both parts are needed because the same operation byte also occurs with other modes. A mode
    // byte of 0x0B gives 0x0B & 0x07 = 3 and thus 100 s; 0x02 gives 2 and stays at 50 s.
    const bool taskFileChipErase = bytes[kCdbTaskFileOpByte] == kTaskFileWriteEeprom &&
                                   (bytes[kCdbEraseModeByte] & kEraseModeMask) == kEraseModeChip;
    return flashChannelChipErase || taskFileChipErase ? kEraseTimeOutSeconds
                                                      : kDataOutTimeOutSeconds;
}

int SendScsiCommandIn(const char* path, const std::uint8_t* cdb, int cdbLength, void* buffer,
                      std::uint32_t length, std::uint32_t* transferred) {
    return SendByPath("SendScsiCommandIn", path, cdb, cdbLength, DataDirection::In, buffer, nullptr,
                      length, transferred);
}

int SendScsiCommandOut(const char* path, const std::uint8_t* cdb, int cdbLength, const void* buffer,
                       std::uint32_t length, std::uint32_t* transferred) {
    // An absent buffer with a length of 0 is a command without data.
    return SendByPath("SendScsiCommandOut", path, cdb, cdbLength, DataDirection::Out, nullptr,
                      buffer, length, transferred);
}

int SendScsiCommandInByHandle(DeviceHandle handle, const std::uint8_t* cdb, int cdbLength,
                              void* buffer, std::uint32_t length, std::uint32_t* transferred) {
    return SendByHandle("SendScsiCommandInByHandle", handle, cdb, cdbLength, DataDirection::In,
                        buffer, nullptr, length, transferred);
}

int SendScsiCommandOutByHandle(DeviceHandle handle, const std::uint8_t* cdb, int cdbLength,
                               const void* buffer, std::uint32_t length,
                               std::uint32_t* transferred) {
    return SendByHandle("SendScsiCommandOutByHandle", handle, cdb, cdbLength, DataDirection::Out,
                        nullptr, buffer, length, transferred);
}

int GetStorageDeviceNumber(const char* path, platform::StorageDeviceNumber* number) {
    if (path == nullptr || number == nullptr) {
        return 0;
    }
    auto& io = platform::current().deviceIo();
    platform::ErrorCode openError = platform::kErrorNone;
    // Query access is enough here, as no command is sent to the device, while the path senders
    // open it for reading and writing.
    const DeviceHandle handle = io.open(path, platform::DeviceAccess::QueryOnly, &openError);
    if (handle == platform::kInvalidDevice) {
        return 0;
    }
    const auto call = io.storageDeviceNumber(handle, *number);
    // Closed before the outcome is judged, so a failed query does not leave the handle open.
    io.close(handle);
    return call.ok && call.error == platform::kErrorNone ? 1 : 0;
}

}  // namespace bridge
