#pragma once
// The firmware file of a run: read once on the window thread before any
// worker starts, read by the workers and the update routines while they
// run, freed once they have ended.
//
// The buffer always holds 256 KB. The two-bank image of the newest chips
// ends each 128 KB bank with the bank's CRC-32 word (big-endian), so a file
// for an ordinary product holds the same word at 0x1FFFC and at 0x3FFFC, a
// file for a clone product two different ones. Bytes past the file's end
// read as zero, so a file of one bank shows the words 0 and 0.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace station {

inline constexpr std::size_t kFirmwareImageBytes = 262144;
inline constexpr std::size_t kFirstBankCrcOffset = 0x1FFFC;
inline constexpr std::size_t kSecondBankCrcOffset = 0x3FFFC;

inline constexpr std::string_view kFirmwareErrorCaption = "Firmware Error";
inline constexpr std::string_view kNotCloneFirmwareText =
    "Error: The selected firmware file doesn't appear to be CLONE product firmware. Please check "
    "the firmware file.";
inline constexpr std::string_view kCloneFirmwareText =
    "Error: The selected firmware file appears to be CLONE product firmware. Please check the "
    "firmware file.";

enum class FirmwareLoad {
    Loaded,
    CannotOpen,  // missing, unreadable, or a folder
    TooLarge,    // more than 256 KB: refused rather than programmed cut short
};

class FirmwareImage {
  public:
    // Reads the file (a host path or a station path) into a fresh zeroed
    // buffer. Anything but Loaded leaves the image empty.
    FirmwareLoad Load(std::string_view path);
    void Free();

    bool loaded() const { return data_ != nullptr; }
    // The bytes read from the file; empty when none is loaded.
    std::span<const std::uint8_t> bytes() const;
    // The whole 256 KB buffer, zero past the file; empty when none is loaded.
    std::span<const std::uint8_t> buffer() const;
    std::int32_t length() const { return length_; }

    // The big-endian word at offset of the buffer; 0 when none is loaded.
    std::uint32_t WordAt(std::size_t offset) const;
    // The two bank CRC words differ.
    bool IsCloneImage() const;

  private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::int32_t length_ = 0;
};

// The message the clone check raises for this image, or none when the image
// fits the "Clone Product" box.
std::optional<std::string_view> CloneMarkMismatch(const FirmwareImage& image, bool cloneTicked);

// Message texts of the two refusals the station adds.
std::string FirmwareOpenErrorText(std::string_view path);
std::string FirmwareTooLargeText(std::string_view path);

}  // namespace station
