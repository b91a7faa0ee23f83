#include "bridge/usb_string_descriptors.h"

#include <array>
#include <cstdio>
#include <optional>

#include "platform/platform.h"
#include "records/fixed_text.h"

namespace bridge {
namespace {

constexpr char kUnmapped = '?';

// Windows-1252 bytes 0x80-0x9F; the five the code page leaves undefined map
// to the C1 controls of the same value, as the system's table does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::optional<char> Cp1252Byte(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        return static_cast<char>(unit);
    }
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == unit) {
            return static_cast<char>(0x80 + i);
        }
    }
    return std::nullopt;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::uint8_t ByteOf(std::string_view bytes, std::size_t at) {
    return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0;
}

// What a device can have sent for a request of wLength bytes.
std::string_view Received(const std::string& reply, std::uint16_t wLength) {
    return std::string_view(reply).substr(0, wLength);
}

// The first language of the device; 0 when its table cannot be read.
std::uint16_t ReadFirstLanguage(platform::HubHandle hub, std::uint32_t portIndex) {
    std::string reply;
    const auto outcome = platform::current().usbHubs().stringDescriptor(
        hub, portIndex, 0, 0, kLanguageTableRequestLength, reply);
    if (!outcome.ok) {
        std::printf(" *** ERROR *** String Descriptor 0 not returned, ErrorCode = %d\n",
                    static_cast<int>(outcome.error));
        return 0;
    }
    return FirstLanguageOf(Received(reply, kLanguageTableRequestLength));
}

// Reading one string: the language table first when no language is known,
// then the string; a failed request gives an empty text.
std::u16string ReadString(platform::HubHandle hub, std::uint32_t portIndex,
                          std::uint16_t& languageId, std::uint8_t index) {
    if (languageId == 0) {
        languageId = ReadFirstLanguage(hub, portIndex);
    }
    std::string reply;
    const auto outcome = platform::current().usbHubs().stringDescriptor(
        hub, portIndex, index, languageId, kStringRequestLength, reply);
    if (!outcome.ok) {
        std::printf(" *** ERROR *** String Descriptor %d not returned. ErrorCode = %d\n", index,
                    static_cast<int>(outcome.error));
        return {};
    }
    return StringDescriptorText(Received(reply, kStringRequestLength));
}

}  // namespace

std::uint16_t FirstLanguageOf(std::string_view reply) {
    return static_cast<std::uint16_t>(ByteOf(reply, 2) | ByteOf(reply, 3) << 8);
}

std::u16string StringDescriptorText(std::string_view reply) {
    std::u16string text;
    for (std::size_t at = 2; at < reply.size(); at += 2) {
        const auto unit = static_cast<char16_t>(ByteOf(reply, at) | ByteOf(reply, at + 1) << 8);
        if (unit == 0) {
            break;
        }
        text += unit;
    }
    return text;
}

std::string WideToAnsiAlloc(std::u16string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character, and never in the code page.
        const bool pair =
            IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
        result += pair ? kUnmapped : Cp1252Byte(text[i]).value_or(kUnmapped);
        i += pair ? 1 : 0;
    }
    return result;
}

std::uint16_t DisplayStringDescriptor(platform::HubHandle hub, std::uint32_t portIndex,
                                      std::uint16_t languageId, std::uint8_t index) {
    const std::u16string text = ReadString(hub, portIndex, languageId, index);
    std::printf("   String Descriptor %d (language 0x%04X): \"%s\"\n", index, languageId,
                WideToAnsiAlloc(text).c_str());
    return languageId;
}

void ReadStringDescriptorAnsi(platform::HubHandle hub, std::uint32_t portIndex,
                              std::uint16_t languageId, std::uint8_t index, std::span<char> text) {
    records::CopyText(text, WideToAnsiAlloc(ReadString(hub, portIndex, languageId, index)));
}

}  // namespace bridge
