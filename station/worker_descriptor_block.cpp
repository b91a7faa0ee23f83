// The descriptor block: the manufacturer, product and serial-number strings
// of the job's settings written as USB string descriptors into the worker's
// configuration image, before either update path programs it.
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "bridge/eeprom_image.h"
#include "bridge/string_descriptor_writer.h"
#include "records/fixed_text.h"
#include "station/port_worker_steps.h"

namespace station::worker {
namespace {

using Entry = records::EepromLayoutEntry;
using records::FieldText;

// What the bridges that carry it report when no product string is set.
constexpr std::string_view kDefaultProductText = "USB to ATA/ATAPI Bridge";
constexpr std::uint8_t kDefaultProductIndex = 0x0B;
// Table type 3 marks a manufacturer string taken from the disk in byte 12.
constexpr std::int32_t kOneBytePerCharTable = 3;
constexpr std::size_t kDiskStringMarkByte = 12;
constexpr std::uint8_t kDiskStringMark = 0x32;  // "2"

std::size_t NonNegative(std::int32_t value) {
    return static_cast<std::size_t>(std::max(value, 0));
}

// One string's place: offset from the live layout, its maximum from the
// copy's, and the bytes cleared behind its two header bytes.
struct StringPlace {
    std::size_t offset = 0;
    std::size_t maxChars = 0;
    std::size_t clearLength = 0;
};

StringPlace PlaceOf(const records::EepromLayoutValues& live,
                    const records::EepromLayoutValues& copy, std::size_t offsetEntry,
                    std::size_t maxEntry, bool oneByte) {
    const std::size_t maxChars = NonNegative(copy[maxEntry]);
    return {NonNegative(live[offsetEntry]), maxChars, oneByte ? maxChars : 2 * maxChars};
}

// The characters that fit between a descriptor at offset and the next one
// (the serial descriptor when it follows, else the image's end), so that a
// text longer than its layout's slot never runs into the string after it.
std::size_t RoomBefore(std::size_t offset, std::size_t next, bool oneByte) {
    constexpr std::size_t kHeaderBytes = 2;
    const std::size_t end = next > offset ? next : records::kEepromImageBytes;
    if (end < offset + kHeaderBytes) {
        return 0;
    }
    return (end - offset - kHeaderBytes) / (oneByte ? 1 : 2);
}

}  // namespace

void PortWorker::WriteDescriptorBlock(records::ChipType chipType) {
    Change([this](PortRecord& r) {
        records::CopyText(r.programmedSerial, FieldText(copy().String3));
    });
    const auto& traits = records::ChipTraitsOf(chipType);
    const std::int32_t tableType = live().TableType;
    const bool oneByte = traits.oneBytePerChar;
    const bool narrow = oneByte || tableType == kOneBytePerCharTable;
    const auto& liveLayout = live().EepromLayout;
    const auto& copyLayout = copy().EepromLayout;
    const StringPlace manufacturer = PlaceOf(liveLayout, copyLayout, Entry::manufacturerOffset,
                                             Entry::manufacturerMaxChars, narrow);
    StringPlace product =
        PlaceOf(liveLayout, copyLayout, Entry::productOffset, Entry::productMaxChars, narrow);
    const StringPlace serial =
        PlaceOf(liveLayout, copyLayout, Entry::serialOffset, Entry::serialMaxChars, narrow);

    if (traits.defaultProductText &&
        bridge::IsStringUnset(FieldText(copy().StringB), copyLayout[Entry::productOffset],
                              localImage_) != 0) {
        bridge::SetImageByte(localImage_, copyLayout[Entry::productIndexOffset],
                             kDefaultProductIndex);
        records::CopyText(ownCopy().StringB, kDefaultProductText);
        // The whole text, past the layout's slot where the image has room.
        product.maxChars =
            std::min(kDefaultProductText.size(), RoomBefore(product.offset, serial.offset, narrow));
    }
    const auto put = [&](std::string_view text, const StringPlace& place) {
        bridge::PutStringDescriptor(text, place.maxChars, localImage_, place.offset,
                                    place.clearLength, oneByte, tableType);
    };
    put(FieldText(copy().StringA), manufacturer);
    put(FieldText(copy().StringB), product);
    put(FieldText(copy().String3), serial);

    if (tableType == kOneBytePerCharTable && controls().strA2DiskStrTicked &&
        controls().strA2DiskStrShown) {
        localImage_[kDiskStringMarkByte] = kDiskStringMark;
    }
}

}  // namespace station::worker
