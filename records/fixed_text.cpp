/*
 * The three copy functions differ only in their checks and the room they hand to CopyBounded,
 * which does all the writing. FieldText reads the result back, relying on the zero fill.
 */
#include "records/fixed_text.h"

#include <algorithm>
#include <cstring>

namespace records {

namespace {

// Copies at most `room` characters and zeroes the rest of the field.
bool CopyBounded(std::span<char> field, std::string_view text, std::size_t room) noexcept {
    const std::size_t count = std::min(text.size(), room);
    std::copy_n(text.data(), count, field.data());
    // Zeroing up to the end leaves nothing of a longer earlier text behind.
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(count), field.end(), '\0');
    return count == text.size();
}

}  // namespace

bool CopyText(std::span<char> field, std::string_view text) noexcept {
    if (field.empty()) {
        // Without this exit, size() - 1 would wrap to a huge room.
        return text.empty();
    }
    return CopyBounded(field, text, field.size() - 1);
}

bool CopyTextIfFits(std::span<char> field, std::string_view text) noexcept {
    // Equal sizes fail too: 10 characters in a 10-byte field leave no byte for the NUL.
    if (text.size() >= field.size()) {
        return false;
    }
    return CopyBounded(field, text, text.size());
}

bool CopyFixedWidth(std::span<char> field, std::string_view text) noexcept {
    return CopyBounded(field, text, field.size());
}

std::string_view FieldText(std::span<const char> field) noexcept {
    if (field.empty()) {
        return {};
    }
    const void* nul = std::memchr(field.data(), '\0', field.size());
    const std::size_t length =
        nul == nullptr ? field.size()
                       : static_cast<std::size_t>(static_cast<const char*>(nul) - field.data());
    return {field.data(), length};
}

}  // namespace records
