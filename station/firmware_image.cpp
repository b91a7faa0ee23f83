/*
 * Loads a firmware file into a fixed 256 KB buffer and tells clone images from ordinary ones by
 * comparing two words in it. Load drops the old image first and stores the new one only after
 * every check has passed, so callers see a complete image or none. The spans returned by bytes and
 * buffer point into that storage and end with the next Load or Free.
 */
#include "station/firmware_image.h"

#include <fstream>
#include <system_error>

#include "base/byte_order.h"
#include "disk/volume_paths.h"

namespace station {
namespace {

constexpr int kCrcWordBytes = 4;

// One byte past the buffer tells a file that does not fit.
std::int32_t ReadUpToOneMore(std::ifstream& file, std::uint8_t* buffer, char& extra) {
    file.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(kFirmwareImageBytes));
    const auto count = static_cast<std::int32_t>(file.gcount());
    // A file of exactly 262144 bytes has nothing left to get and is accepted; one more byte makes
    // the count 262145, which Load refuses.
    if (count == static_cast<std::int32_t>(kFirmwareImageBytes) && file.get(extra)) {
        return count + 1;
    }
    return count;
}

}  // namespace

FirmwareLoad FirmwareImage::Load(std::string_view path) {
    Free();
    const auto hostFile = disk::ResolveHostPath(path);
    std::error_code error;
    // On some platforms a folder opens as a stream without error, so it is ruled out beforehand.
    // The error_code form keeps the test from throwing.
    if (!hostFile || std::filesystem::is_directory(*hostFile, error)) {
        return FirmwareLoad::CannotOpen;
    }
    std::ifstream file(*hostFile, std::ios::binary);
    if (!file) {
        return FirmwareLoad::CannotOpen;
    }
    auto data = std::make_unique<std::uint8_t[]>(kFirmwareImageBytes);  // zeroed
    char extra = 0;
    const std::int32_t count = ReadUpToOneMore(file, data.get(), extra);
    if (count > static_cast<std::int32_t>(kFirmwareImageBytes)) {
        return FirmwareLoad::TooLarge;
    }
    data_ = std::move(data);
    length_ = count;
    return FirmwareLoad::Loaded;
}

void FirmwareImage::Free() {
    data_.reset();
    length_ = 0;
}

std::span<const std::uint8_t> FirmwareImage::bytes() const {
    if (!data_) {
        return {};
    }
    return {data_.get(), static_cast<std::size_t>(length_)};
}

std::span<const std::uint8_t> FirmwareImage::buffer() const {
    if (!data_) {
        return {};
    }
    return {data_.get(), kFirmwareImageBytes};
}

std::uint32_t FirmwareImage::WordAt(std::size_t offset) const {
    // The last offset accepted is 0x3FFFC, where the word ends exactly at 0x40000, the buffer
    // size.
    if (!data_ || offset + kCrcWordBytes > kFirmwareImageBytes) {
        return 0;
    }
    return base::GetBe32(data_.get() + offset);
}

bool FirmwareImage::IsCloneImage() const {
    return WordAt(kFirstBankCrcOffset) != WordAt(kSecondBankCrcOffset);
}

std::optional<std::string_view> CloneMarkMismatch(const FirmwareImage& image, bool cloneTicked) {
    // An empty image compares 0 with 0 and counts as ordinary, so with the box ticked it gets the
    // not-clone message.
    const bool clone = image.IsCloneImage();
    if (cloneTicked && !clone) {
        return kNotCloneFirmwareText;
    }
    if (!cloneTicked && clone) {
        return kCloneFirmwareText;
    }
    return std::nullopt;
}

std::string FirmwareOpenErrorText(std::string_view path) {
    std::string text = "Cannot open the firmware file ";
    return text.append(path).append("!");
}

std::string FirmwareTooLargeText(std::string_view path) {
    std::string text = "The firmware file ";
    return text.append(path).append(" is larger than 256 KB!");
}

}  // namespace station
