/*
 * Moves firmware to and from a bridge with ten-byte buffer commands, cut into pieces at rising
 * offsets. Both download routines first read the descriptor of buffer 0: its boundary tells which
 * state the bridge is in, and a running bridge's capacity sets the byte count. From the ROM state
 * a loader and a wait come first, then tries of erase, descriptor check and pieces; a running
 * bridge gets the pieces after at most one erase. Progress is held by the bridge itself, so the
 * order of the steps matters.
 */
#include "bridge/device_buffer_commands.h"

#include <algorithm>
#include <array>

#include "base/byte_order.h"
#include "base/padded_buffer.h"
#include "bridge/chip_info_commands.h"
#include "bridge/firmware_image_blocks.h"
#include "bridge/scsi_transport.h"
#include "bridge/taskfile_commands.h"
#include "platform/clock.h"

namespace bridge {
namespace {

constexpr std::uint8_t kReadBuffer10 = 0x3C;
constexpr std::uint8_t kWriteBuffer10 = 0x3B;
constexpr int kRomTries = 3;

using BufferCdb = std::array<std::uint8_t, kBufferCdbLength>;

// op mode id O2 O1 O0 L2 L1 L0 00
BufferCdb BufferCommandCdb(std::uint8_t opcode, std::uint8_t mode, std::uint8_t bufferId,
                           std::uint32_t offset, std::uint32_t length) {
    // Byte 9 stays zero. Reading 0x1000 bytes of data at offset 0x012000 of buffer 0 gives 3C 01
    // 00 01 20 00 00 10 00 00.
    BufferCdb cdb{opcode, mode, bufferId};
    base::PutBe24(cdb.data() + 3, offset);
    base::PutBe24(cdb.data() + 6, length);
    return cdb;
}

// Larger values do not fit the three-byte CDB fields, so callers refuse them before building a
// CDB. Offset and length are checked separately, not their sum.
bool FitsBufferFields(std::uint32_t offset, std::uint32_t length) {
    return offset <= kBufferFieldLimit && length <= kBufferFieldLimit;
}

// The piece at position of a loop over total bytes.
std::uint32_t PieceAt(std::uint32_t position, std::size_t total, std::uint32_t pieceBytes) {
    // position must not exceed total, or the unsigned subtraction wraps; the loops stop in time.
    // For 10000 bytes in pieces of 4096 the sizes are 4096, 4096 and 1808.
    return static_cast<std::uint32_t>(std::min<std::size_t>(pieceBytes, total - position));
}

constexpr std::size_t kBankHeaderStart = kBankMarkerOffset;
constexpr std::size_t kBankHeaderEnd = kIdentityAreaOffset;

// The remainder makes the test repeat for each bank: offset 0x20210 is 0x210 into the second bank
// and counts as header, while 0x20400 does not.
bool InBankHeader(std::size_t offset) {
    const std::size_t inBank = offset % kBankBytes;
    return inBank >= kBankHeaderStart && inBank < kBankHeaderEnd;
}

// One try after the loader: erase, running descriptor, pieces.
enum class TryOutcome { Sent, PieceFailed, Refused };

// Only PieceFailed is worth another try to the caller. Each try begins with the erase again,
// because a broken piece loop may have left earlier pieces in the bridge.
TryOutcome DownloadTry(const char* path, std::uint32_t start, const RomDownloadPlan& plan,
                       std::span<const std::uint8_t> image) {
    if (EraseWholeFlash(path) != 1) {
        return TryOutcome::Refused;
    }
    if (plan.eraseSettleMs != 0) {
        platform::SleepMs(plan.eraseSettleMs);
    }
    BufferDescriptor descriptor;
    // The descriptor is read anew since the loader should have changed the boundary from the ROM
    // value. The 0 accepts whatever capacity is reported, and the minimum is checked separately.
    if (ExpectBufferDescriptor(path, kDownloadBuffer, plan.boundary, 0, descriptor) != 1 ||
        descriptor.capacity < plan.minCapacity) {
        return TryOutcome::Refused;
    }
    // The image size is the limit, so first(count) below stays within the image.
    const std::uint32_t count =
        DownloadCount(descriptor.capacity, static_cast<std::uint32_t>(image.size()));
    return SendDeferredPieces(path, start, image.first(count), plan.pieceBytes) == 1
               ? TryOutcome::Sent
               : TryOutcome::PieceFailed;
}

}  // namespace

int ReadDeviceBuffer(const char* path, std::uint8_t mode, std::uint8_t bufferId,
                     std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length,
                     std::uint32_t* transferred) {
    if (!FitsBufferFields(offset, length)) {
        return 0;
    }
    const BufferCdb cdb = BufferCommandCdb(kReadBuffer10, mode, bufferId, offset, length);
    return SendScsiCommandIn(path, cdb.data(), kBufferCdbLength, buffer, length, transferred);
}

int WriteDeviceBuffer(const char* path, std::uint8_t bufferId, std::uint8_t mode,
                      const std::uint8_t* data, std::uint32_t offset, std::uint32_t length) {
    // Handled before the range check, so an offset or length that is ignored anyway cannot refuse
    // the command.
    if (mode == kWriteBufferActivate) {
        // 3B 0F 00 00 00 00 00 00 00 00
        const BufferCdb cdb = BufferCommandCdb(kWriteBuffer10, mode, 0, 0, 0);
        return SendScsiCommandOut(path, cdb.data(), kBufferCdbLength, nullptr, 0);
    }
    if (!FitsBufferFields(offset, length)) {
        return 0;
    }
    const BufferCdb cdb = BufferCommandCdb(kWriteBuffer10, mode, bufferId, offset, length);
    return SendScsiCommandOut(path, cdb.data(), kBufferCdbLength, data, length);
}

int ReadBufferDescriptor(const char* path, std::uint8_t bufferId, BufferDescriptor& descriptor) {
    base::PaddedBuffer reply(kBufferDescriptorBytes);
    // Cleared before the first possible return, so no failure leaves values from an earlier read.
    descriptor = {};
    if (!reply.valid()) {
        return 0;
    }
    const int result = ReadDeviceBuffer(path, kReadBufferDescriptor, bufferId, 0, reply.data(),
                                        kBufferDescriptorBytes, nullptr);
    if (result == 1) {
        // A reply of 0C 02 00 00 means boundary 0x0C and a capacity of 0x020000, or 131072 bytes.
        descriptor.offsetBoundary = reply.data()[0];
        descriptor.capacity = base::GetBe24(reply.data() + 1);
    }
    return result;
}

int ExpectBufferDescriptor(const char* path, std::uint8_t bufferId, std::uint8_t boundary,
                           std::uint32_t capacity, BufferDescriptor& descriptor) {
    if (ReadBufferDescriptor(path, bufferId, descriptor) != 1) {
        return 0;
    }
    // On a mismatch the descriptor still holds what the bridge reported, so callers must go by the
    // return value.
    return descriptor.offsetBoundary == boundary &&
                   (capacity == 0 || descriptor.capacity == capacity)
               ? 1
               : 0;
}

std::uint32_t DownloadCount(std::uint32_t capacity, std::uint32_t limit) {
    // The sum is 64-bit so that a capacity near the 32-bit limit cannot wrap. A capacity of 1000
    // rounds up to 1024, and a limit of 900 then cuts it to 900; capacity 0 stays 0.
    const std::uint64_t rounded =
        (std::uint64_t{capacity} + kDownloadGranule - 1) / kDownloadGranule * kDownloadGranule;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(rounded, limit));
}

int SendDeferredPieces(const char* path, std::uint32_t start, std::span<const std::uint8_t> data,
                       std::uint32_t pieceBytes) {
    // With pieceBytes 0 the loop would never advance. Empty data is a failure too, so 1 means that
    // something was sent.
    if (data.empty() || pieceBytes == 0) {
        return 0;
    }
    for (std::uint32_t position = 0; position < data.size();) {
        const std::uint32_t piece = PieceAt(position, data.size(), pieceBytes);
        // Device offset and data pointer advance together, so pieceBytes has to keep start +
        // position on the reported boundary. The first failure stops the loop, and pieces already
        // sent are not undone.
        if (WriteDeviceBuffer(path, kDownloadBuffer, kWriteBufferDeferred, data.data() + position,
                              start + position, piece) != 1) {
            return 0;
        }
        position += piece;
    }
    return 1;
}

int ReadDataPieces(const char* path, std::uint8_t bufferId, std::uint32_t start,
                   std::span<std::uint8_t> data, std::uint32_t pieceBytes) {
    if (data.empty() || pieceBytes == 0) {
        return 0;
    }
    for (std::uint32_t position = 0; position < data.size();) {
        const std::uint32_t piece = PieceAt(position, data.size(), pieceBytes);
        // Pieces read before a failure stay in data; ReadBackBuffer passes them on.
        if (ReadDeviceBuffer(path, kReadBufferData, bufferId, start + position,
                             data.data() + position, piece, nullptr) != 1) {
            return 0;
        }
        position += piece;
    }
    return 1;
}

int ReadBackBuffer(const char* path, std::uint8_t bufferId, std::uint8_t boundary,
                   std::uint32_t pieceBytes, std::uint32_t start, std::uint8_t* destination,
                   std::uint32_t length) {
    BufferDescriptor descriptor;
    if (ExpectBufferDescriptor(path, bufferId, boundary, 0, descriptor) != 1) {
        return 0;
    }
    base::PaddedBuffer work(length);
    if (!work.valid()) {
        return 0;
    }
    // The read stops at the buffer's capacity even when the caller asks for more.
    const std::uint32_t count = std::min(descriptor.capacity, length);
    const int result = ReadDataPieces(path, bufferId, start, {work.data(), count}, pieceBytes);
    // Runs whatever the result is: after a failed piece the destination still gets the earlier
    // ones, and only the return value tells that the copy is incomplete.
    std::copy_n(work.data(), length, destination);
    return result;
}

int DownloadFromRomState(const char* path, std::uint32_t start, const RomDownloadPlan& plan,
                         std::span<const std::uint8_t> download) {
    BufferDescriptor descriptor;
    if (ExpectBufferDescriptor(path, kDownloadBuffer, kBoundaryRomState, plan.romCapacity,
                               descriptor) != 1) {
        return 0;
    }
    base::PaddedBuffer loader(plan.loaderBytes);
    // The order of the tests matters: the buffer must exist before loadLoader fills it, and a
    // loader of the wrong size is refused before anything is written to the bridge.
    if (!loader.valid() ||
        plan.loadLoader(path, {loader.data(), plan.loaderBytes}) != plan.loaderBytes ||
        WriteDeviceBuffer(path, kDownloadBuffer, kWriteBufferLoader, loader.data(), start,
                          plan.loaderBytes) != 1) {
        return 0;
    }
    // The loader and this wait happen once, outside the tries; a repeated try starts at the erase.
    platform::SleepMs(plan.loaderSettleMs);
    for (int attempt = 0; attempt < kRomTries; ++attempt) {
        const TryOutcome outcome = DownloadTry(path, start, plan, download);
        if (outcome != TryOutcome::PieceFailed) {
            return outcome == TryOutcome::Sent ? 1 : 0;
        }
    }
    return 0;
}

int DownloadToRunningState(const char* path, std::uint32_t start, const RunningDownloadPlan& plan,
                           std::span<const std::uint8_t> image) {
    BufferDescriptor descriptor;
    if (ExpectBufferDescriptor(path, kDownloadBuffer, plan.boundary, 0, descriptor) != 1) {
        return 0;
    }
    // The level is queried only when the plan asks for it, and the erase runs only at that level.
    // Coming after the descriptor check, it cannot erase a bridge that shows another boundary; a
    // failed erase ends the download before any piece goes out.
    if (plan.eraseAtLevel2 && IsFirmwareInfoVersion2(path) == 1 && EraseWholeFlash(path) != 1) {
        return 0;
    }
    // The minimum is taken in size_t, so a large image size is not truncated before the
    // comparison.
    const auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(plan.limit, image.size()));
    const std::uint32_t count = DownloadCount(descriptor.capacity, limit);
    base::PaddedBuffer download(count);
    // count is 0 when the capacity, the plan's limit or the image is empty.
    if (count == 0 || !download.valid()) {
        return 0;
    }
    std::copy_n(image.begin(), count, download.data());
    return SendDeferredPieces(path, start, {download.data(), count}, plan.pieceBytes);
}

bool MatchesOutsideBankHeaders(std::span<const std::uint8_t> image,
                               std::span<const std::uint8_t> readBack, std::size_t n) {
    // Checked first because the loop indexes both spans up to n; with n = 0 the answer is true.
    if (image.size() < n || readBack.size() < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (image[i] != readBack[i] && !InBankHeader(i)) {
            return false;
        }
    }
    return true;
}

int EraseWholeFlash(const char* path) {
    // Goes out through the task-file commands, not WRITE BUFFER, with no data and the mode
    // selecting a chip erase.
    return WriteFlashBlockDf(path, 0, nullptr, 0, kEraseChip);
}

}  // namespace bridge
