// Drives the decoders of the replies a bridge gives when it is identified:
// INQUIRY, firmware info, chip info, the revision text and the status word.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "bridge/chip_identification.h"
#include "bridge/chip_info_commands.h"
#include "bridge/firmware_version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> reply(data, size);
    (void)bridge::ChipTypeOfInquiry(reply);
    (void)bridge::SteppingOfChipInfo(reply);

    const std::string text = bridge::RevisionTextOf(reply);
    bridge::ChipAndRevision decoded;
    (void)bridge::DecodeRevisionText(text, decoded);
    for (const auto chipType : {records::kQzt412, records::kQzt416, records::ChipType{14}}) {
        (void)bridge::RefineByRevisionText(chipType, text);
    }

    records::FirmwareInfo info;
    std::memcpy(info.bytes.data(), data, size < info.bytes.size() ? size : info.bytes.size());
    (void)bridge::ChipTypeOfFirmwareInfo(info);
    if (size >= 2) {
        (void)bridge::ChipTypeOfStatusWord(static_cast<std::uint16_t>(data[0] | data[1] << 8));
    }
    for (std::uint8_t chipType = 0; chipType < records::kChipTypeCount; ++chipType) {
        char version[records::kFirmwareVersionChars];
        bridge::FormatFirmwareVersion(chipType, info, static_cast<std::uint32_t>(size),
                                      size % 2 == 1, version);
        if (std::memchr(version, '\0', sizeof version) == nullptr) {
            __builtin_trap();  // the version text must stay a terminated string
        }
    }
    return 0;
}
