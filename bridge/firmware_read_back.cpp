/*
 * Loads a firmware file into a zeroed buffer, pairs it with an equally large buffer for device
 * bytes, and compares the two around skipped ranges. The constructor checks the size rule before
 * it allocates, and any failure leaves the object invalid. The caller checks valid(), fills
 * device() and then calls EqualOutside.
 */
#include "bridge/firmware_read_back.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "bridge/firmware_verification.h"
#include "bridge/spi_status_waits.h"

namespace bridge {
namespace {

std::uint32_t RoundUp(std::uint32_t bytes, std::uint32_t unit) {
    // With a unit of 8192, 50000 becomes 57344 and 49152 stays as it is.
    return (bytes + unit - 1) / unit * unit;
}

std::unique_ptr<base::PaddedBuffer> ZeroedBuffer(std::uint32_t bytes) {
    auto buffer = std::make_unique<base::PaddedBuffer>(RoundUp(bytes, kSpiChunkBytes));
    return buffer->valid() ? std::move(buffer) : nullptr;
}

// How many bytes the rule takes from a file of size bytes; 0 when it
// refuses the file.
std::uint32_t BytesTaken(std::int64_t size, const FileRule& rule) {
    // Checked in 64 bits before the narrowing below, so a huge file cannot wrap to a small size.
    if (size < 0 || size > static_cast<std::int64_t>(rule.maximum)) {
        return 0;
    }
    // The minimum applies to what is left after the read limit: a 40000-byte file under a limit of
    // 32768 counts as 32768.
    const auto taken = std::min(static_cast<std::uint32_t>(size), rule.readLimit);
    return taken < rule.minimum || taken == 0 ? 0 : taken;
}

}  // namespace

std::int64_t GetOpenFileSize(std::ifstream& file) {
    const auto position = file.tellg();
    if (position < 0 || !file.seekg(0, std::ios::end)) {
        file.clear();
        return -1;
    }
    const auto size = static_cast<std::int64_t>(file.tellg());
    // The constructor reads from the current position next, so it must be back at the start.
    file.seekg(position);
    return size;
}

FirmwareReadBack::FirmwareReadBack(const char* fileName, const FileRule& rule) {
    std::ifstream stream;
    if (fileName != nullptr) {
        stream.open(fileName, std::ios::binary);
    }
    const std::uint32_t taken = stream.is_open() ? BytesTaken(GetOpenFileSize(stream), rule) : 0;
    if (taken == 0) {
        return;
    }
    const std::uint32_t length = std::max(taken, rule.bufferFloor);
    auto file = ZeroedBuffer(length);
    if (file == nullptr ||
        !stream.read(reinterpret_cast<char*>(file->data()), static_cast<std::streamsize>(taken))) {
        return;
    }
    // valid() looks at this pointer alone, so it is set only once the file has been read in full.
    device_ = ZeroedBuffer(length);
    file_ = std::move(file);
    fileBytes_ = taken;
    length_ = length;
}

int FirmwareReadBack::EqualOutside(std::uint32_t end, SkippedRanges skipped) const {
    const auto equal = [&](std::uint32_t from, std::uint32_t to) {
        return from >= to ||
               std::memcmp(file_->data() + from, device_->data() + from, to - from) == 0;
    };
    std::uint32_t at = 0;
    for (const ByteRange& range : skipped) {
        // Skipping 0x100 to 0x110 with end 0x200 compares 0 to 0xFF and 0x110 to 0x1FF. A range
        // beyond end is clipped, and the last compare is then empty and counts as equal.
        const std::uint32_t stop = std::min(range.begin, end);
        if (!equal(at, stop)) {
            return 0;
        }
        at = std::max(at, range.end);
    }
    return equal(at, end) ? 1 : 0;
}

}  // namespace bridge
