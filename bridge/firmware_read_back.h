#pragma once
// What every firmware check shares: the firmware file read into one zeroed
// transfer buffer under its family's size rule, a second buffer of the same
// size for the device's bytes, and the compare that leaves out the ranges
// the station writes per device.
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "base/padded_buffer.h"

namespace bridge {

// The bytes from begin up to (not including) end.
struct ByteRange {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};
// In ascending order, not overlapping.
using SkippedRanges = std::span<const ByteRange>;

// No flash behind a bridge is larger: a longer file is refused before
// memory is taken for it.
inline constexpr std::uint32_t kLargestFirmwareFile = 16 * 1024 * 1024;

// What a family takes from its file.
struct FileRule {
    std::uint32_t minimum = 1;                     // fewer bytes fail
    std::uint32_t maximum = kLargestFirmwareFile;  // a longer file fails
    // Only the file's first readLimit bytes are read (and counted).
    std::uint32_t readLimit = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t bufferFloor = 0;  // the buffers hold at least this many bytes
};

class FirmwareReadBack {
  public:
    // Reads the file under the rule; valid() tells whether it could.
    FirmwareReadBack(const char* fileName, const FileRule& rule);

    // The file was read and fits the rule, and both buffers were had.
    bool valid() const { return device_ != nullptr; }
    std::uint32_t fileBytes() const { return fileBytes_; }
    // Both buffers hold this many bytes (and are zero behind them up to
    // the next multiple of 8192, so a piecewise read never runs past them).
    std::uint32_t length() const { return length_; }
    const std::uint8_t* file() const { return file_->data(); }
    std::uint8_t* device() { return device_->data(); }

    // 1 when file and device agree on every byte below end outside the
    // skipped ranges.
    int EqualOutside(std::uint32_t end, SkippedRanges skipped) const;

  private:
    std::unique_ptr<base::PaddedBuffer> file_;
    std::unique_ptr<base::PaddedBuffer> device_;
    std::uint32_t fileBytes_ = 0;
    std::uint32_t length_ = 0;
};

}  // namespace bridge
