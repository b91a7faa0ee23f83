/*
 * Writes one string descriptor into a buffer at a given offset, first limiting both the clearing
 * and the text to the space there.
 */
#include "bridge/string_descriptor_writer.h"

#include <algorithm>

#include "bridge/eeprom_image.h"

namespace bridge {
namespace {

constexpr std::int32_t kOneByteTableType = 3;
constexpr std::size_t kHeaderBytes = 2;
constexpr std::size_t kMaxChars = 126;  // 2n + 2 fits the length byte

}  // namespace

void PutStringDescriptor(std::string_view text, std::size_t maxChars,
                         std::span<std::uint8_t> buffer, std::size_t offset,
                         std::size_t clearLength, bool oneByte, std::int32_t tableType) {
    // The header must fit before room is computed, or the unsigned subtraction below would wrap.
    if (offset == 0 || offset + kHeaderBytes > buffer.size()) {
        return;
    }
    const std::size_t width = oneByte || tableType == kOneByteTableType ? 1 : 2;
    const std::size_t start = offset + kHeaderBytes;
    const std::size_t room = buffer.size() - start;
    // 126 characters give 2 * 126 + 2 = 254; one more would give 256, which a byte cannot hold.
    const std::size_t chars = std::min({text.size(), maxChars, room / width, kMaxChars});
    // Clearing comes before the text so that no rest of a longer old string remains within
    // clearLength.
    std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(start), std::min(clearLength, room),
                std::uint8_t{0});
    // The length counts two bytes per character even in the one-byte form: "AB" gives 6 either
    // way.
    buffer[offset] = chars == 0 ? 0 : static_cast<std::uint8_t>(2 * chars + 2);
    buffer[offset + 1] = kStringDescriptorType;
    for (std::size_t i = 0; i < chars; ++i) {
        buffer[start + i * width] = static_cast<std::uint8_t>(text[i]);
        if (width == 2) {
            buffer[start + i * width + 1] = 0x00;
        }
    }
}

}  // namespace bridge
