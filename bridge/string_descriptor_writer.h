#pragma once
// The worker's writer of one USB string descriptor into a configuration
// image or block: length byte 2n + 2 (0 for no characters), type 0x03, then
// the characters one byte each or UTF-16LE.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace bridge {

// Writes text, cut to maxChars, at offset of buffer after clearing
// clearLength bytes from offset + 2. Offset 0 writes nothing (the layout has
// no such descriptor). One byte per character when oneByte is set or the
// table type is 3. Nothing is written past the buffer's end: the characters
// are cut to what fits, the clearing stops there.
void PutStringDescriptor(std::string_view text, std::size_t maxChars,
                         std::span<std::uint8_t> buffer, std::size_t offset,
                         std::size_t clearLength, bool oneByte, std::int32_t tableType);

}  // namespace bridge
