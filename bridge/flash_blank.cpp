/*
 * Scans a buffer for the erased value, stopping at the first byte that differs from it.
 */
#include "bridge/flash_blank.h"

#include <algorithm>

namespace bridge {

int IsErased(const std::uint8_t* buffer, std::uint32_t length) {
    return std::all_of(buffer, buffer + length,
                       [](std::uint8_t byte) { return byte == kErasedByte; })
               ? 1
               : 0;
}

}  // namespace bridge
