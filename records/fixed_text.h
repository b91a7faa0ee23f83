#pragma once
// Texts in the records' fixed char fields. Everything that lands in such a
// field comes from outside (INI values of up to 2047 characters, edits,
// device strings, replies), so every copy goes through these helpers and
// never writes past the field. Two kinds of field:
// - text fields hold a NUL-terminated text, at most size - 1 characters;
// - fixed-width fields (INQUIRY vendor and product, the identity texts) use
//   every byte and have no terminator when full, so they are read only with
//   FieldText, never as terminated strings.
#include <cstddef>
#include <span>
#include <string_view>

namespace records {

// Copies `text` as a terminated text, cut to the field's size - 1; the rest
// of the field is zeroed. True when the whole text fit.
bool CopyText(std::span<char> field, std::string_view text) noexcept;

// Copies `text` with its terminator only when the whole text fits; false,
// with the field untouched, when it does not. For texts that a cut would
// turn into another valid-looking one (device paths, instance IDs).
bool CopyTextIfFits(std::span<char> field, std::string_view text) noexcept;

// Copies `text` into a fixed-width field, cut to the field's size; the rest
// of the field is zeroed, and a text that fills it has no terminator. True
// when the whole text fit.
bool CopyFixedWidth(std::span<char> field, std::string_view text) noexcept;

// The text a field holds: up to its first NUL, or the whole field when it
// has none. Safe for both kinds of field.
std::string_view FieldText(std::span<const char> field) noexcept;

template <std::size_t N>
bool CopyText(char (&field)[N], std::string_view text) noexcept {
    return CopyText(std::span<char>(field), text);
}

template <std::size_t N>
bool CopyTextIfFits(char (&field)[N], std::string_view text) noexcept {
    return CopyTextIfFits(std::span<char>(field), text);
}

template <std::size_t N>
bool CopyFixedWidth(char (&field)[N], std::string_view text) noexcept {
    return CopyFixedWidth(std::span<char>(field), text);
}

template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) noexcept {
    return FieldText(std::span<const char>(field));
}

}  // namespace records
