// INQUIRY (0x12): the standard data with the chip code in the vendor bytes
// 36-39, and the vital product data pages 00, 80 and C3.
#include <array>
#include <string>

#include "base/byte_order.h"
#include "platform/sim/command_table.h"

namespace sim {
namespace {

using platform::DataDirection;

constexpr std::uint8_t kOpcode = 0x12;
constexpr std::uint8_t kEvpd = 0x01;
constexpr std::uint8_t kDiskDevice = 0x00;
constexpr std::uint8_t kCdromDevice = 0x05;
constexpr std::uint8_t kRemovable = 0x80;
constexpr std::uint8_t kVersionSpc4 = 0x06;
constexpr std::uint8_t kResponseFormat = 0x02;

// Standard data: 8 vendor, 16 product, 4 revision, then the chip code.
constexpr std::size_t kStandardBytes = 96;
constexpr std::size_t kVendorAt = 8;
constexpr std::size_t kProductAt = 16;
constexpr std::size_t kRevisionAt = 32;
constexpr std::size_t kChipCodeAt = 36;

// Page C3: USB VID and PID big-endian at 8 and 10, a 20-character text at 64.
constexpr std::uint8_t kPageSupported = 0x00;
constexpr std::uint8_t kPageSerial = 0x80;
constexpr std::uint8_t kPageC3 = 0xC3;
// The text field closes the page exactly: 64 + 20 = 84. Moving or widening it means changing this
// size too, since PutText does not check bounds.
constexpr std::size_t kPageC3Bytes = 84;
constexpr std::size_t kVidAt = 8;
constexpr std::size_t kPidAt = 10;
constexpr std::size_t kTextAt = 64;
constexpr std::size_t kTextChars = 20;

// Writes exactly width bytes: longer text is cut, shorter text is filled with pad. With width 4
// and a blank pad, "AB" becomes 'A', 'B', ' ', ' '. The caller must keep at + width within N.
template <std::size_t N>
void PutText(std::array<std::uint8_t, N>& data, std::size_t at, std::size_t width,
             const std::string& text, char pad) {
    for (std::size_t i = 0; i < width; ++i) {
        data[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : pad);
    }
}

// The type follows the interface the command arrived on, so one bridge can answer as a disk on one
// and as an optical drive on another.
std::uint8_t DeviceType(const CommandContext& context) {
    return context.via == InterfaceKind::Cdrom ? kCdromDevice : kDiskDevice;
}

CommandReply Standard(CommandContext& context) {
    const BridgeSpec& spec = context.bridge.spec;
    std::array<std::uint8_t, kStandardBytes> data{};
    data[0] = DeviceType(context);
    data[1] = context.via == InterfaceKind::Cdrom ? kRemovable : 0;
    data[2] = kVersionSpc4;
    data[3] = kResponseFormat;
    // The additional length counts what follows byte 4, so 96 - 5 = 91.
    data[4] = kStandardBytes - 5;
    PutText(data, kVendorAt, 8, spec.inquiryVendor, ' ');
    PutText(data, kProductAt, 16, spec.inquiryProduct, ' ');
    PutText(data, kRevisionAt, 4, spec.inquiryRevision, ' ');
    // An unrecognised bridge, or a spec without a chip code, leaves bytes 36-39 zero; the rest of
    // the reply is unaffected.
    const std::string chipCode = context.bridge.unrecognised ? "" : spec.chipCode.value_or("");
    PutText(data, kChipCodeAt, 4, chipCode, '\0');
    return ReplyWith(context, data);
}

CommandReply SupportedPages(CommandContext& context) {
    // Byte 3 counts the page codes after it, which are listed in ascending order. A page added to
    // the switch in Inquiry needs its code here and a higher count.
    const std::array<std::uint8_t, 7> data = {DeviceType(context), kPageSupported, 0,      3,
                                              kPageSupported,      kPageSerial,    kPageC3};
    return ReplyWith(context, data);
}

CommandReply SerialPage(CommandContext& context) {
    const std::string serial = context.bridge.spec.serial.value_or("");
    std::array<std::uint8_t, 4 + 32> data{};
    data[0] = DeviceType(context);
    data[1] = kPageSerial;
    // Capped at 32, the room after the four-byte header. A 20-character serial gives 20 here and a
    // 24-byte reply; without a serial only the header goes out, with length 0.
    data[3] = static_cast<std::uint8_t>(std::min<std::size_t>(serial.size(), 32));
    PutText(data, 4, data[3], serial, ' ');
    return ReplyWith(context, std::span(data).first(4 + data[3]));
}

CommandReply PageC3(CommandContext& context) {
    const UsbIdentity& usb = context.bridge.usb;
    std::array<std::uint8_t, kPageC3Bytes> data{};
    data[0] = DeviceType(context);
    data[1] = kPageC3;
    // The page length leaves out the four header bytes: 84 - 4 = 80.
    base::PutBe16(data.data() + 2, kPageC3Bytes - 4);
    base::PutBe16(data.data() + kVidAt, usb.vid);
    base::PutBe16(data.data() + kPidAt, usb.pid);
    PutText(data, kTextAt, kTextChars, usb.vpdText, '\0');
    return ReplyWith(context, data);
}

CommandReply Inquiry(CommandContext& context) {
    // Six bytes cover all that is read below, bytes 1 to 4, so this check has to come first.
    if (context.direction != DataDirection::In || context.cdb.size() < 6) {
        return CommandReply::CheckCondition();
    }
    const bool evpd = (context.byte(1) & kEvpd) != 0;
    const std::uint8_t page = context.byte(2);
    // The allocation length (bytes 3-4) bounds the reply.
    context.dataIn =
        context.dataIn.first(std::min<std::size_t>(context.be16(3), context.dataIn.size()));
    if (!evpd) {
        // A page code without the EVPD bit is refused.
        return page == 0 ? Standard(context) : CommandReply::CheckCondition();
    }
    switch (page) {
        case kPageSupported:
            return SupportedPages(context);
        case kPageSerial:
            return SerialPage(context);
        case kPageC3:
            return PageC3(context);
        default:
            return CommandReply::CheckCondition();
    }
}

// No sub-command byte is matched here; Inquiry itself decodes EVPD and the page.
constexpr CommandRow kRows[] = {
    {kOpcode, -1, 0, Inquiry, "INQUIRY"},
};

}  // namespace

std::span<const CommandRow> InquiryCommandRows() {
    return kRows;
}

}  // namespace sim
