/*
 * Builds the texts that describe one port from two sources: the fields already in its record, and
 * commands sent to the device for the flash type, disk name, drive firmware and, with one chip
 * type, the family name. ReadDeviceInformation joins them and falls back on the previous texts for
 * the disk name and drive firmware. RefreshSelectedDriveLetter queries the selected port's letter
 * again and puts it both into the shared records and into the copy it returns.
 */
#include "station/device_information.h"

#include <cstdio>

#include "bridge/chip_info_commands.h"
#include "bridge/disk_queries.h"
#include "bridge/drive_identity.h"
#include "bridge/spi_flash_identification.h"
#include "records/chip_type.h"
#include "records/fixed_text.h"
#include "records/flash_type.h"

namespace station {
namespace {

constexpr std::string_view kChipIdPrefix = "QZ60";

// The chip types named by family rather than by chip number.
struct ChipFamilyText {
    records::ChipType chipType;
    std::string_view text;
};
// Searched by ChipIdText before it falls back to prefix and chip number, so an entry here
// overrides the number.
constexpr ChipFamilyText kChipFamilies[] = {
    {records::kQzt857, "QZR857/845 Series"},
    {records::kQzt845, "QZR845B Series"},
};

// Chip type 20's family, by byte 8 of its chip information block.
constexpr std::string_view kQzt939Unread = "QZR938/937/936 Series";
constexpr std::string_view kQzt939Byte8One = "QZR937/938 Series";
constexpr std::string_view kQzt939Other = "QZR936 Series";
constexpr std::uint8_t kQzt939FamilyByte = 1;

constexpr std::string_view kInternalCode = "Internal code";
constexpr std::string_view kUnknownFlash = "Unknown";

// The format must take exactly one int. The longest "%d MB" text, for the lowest 32-bit value, has
// 14 characters and fits with its NUL.
std::string Formatted(const char* format, int value) {
    char text[16] = {};
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Qzt939FamilyText(const char* devicePath) {
    std::array<std::uint8_t, bridge::kChipInfoLongBytes> block{};
    // Without the block the family can't be told apart, so the text names all the candidates.
    if (bridge::ReadChipInfoBlock(devicePath, block.data(), bridge::kChipInfoLongBytes) != 1) {
        return std::string(kQzt939Unread);
    }
    return std::string(block[bridge::kChipInfoStepping] == kQzt939FamilyByte ? kQzt939Byte8One
                                                                             : kQzt939Other);
}

// Both ends belong to the range.
bool InRange(records::ChipType chipType, records::ChipType first, records::ChipType last) {
    return chipType >= first && chipType <= last;
}

// The texts the record holds, without a device command.
DeviceInformation RecordTexts(const records::PortRecord& record) {
    DeviceInformation info;
    info.serial = records::FieldText(record.serial);
    info.vendorId = Formatted("0x%04X", record.vid);
    info.productId = Formatted("0x%04X", record.pid);
    info.capacity = Formatted("%d MB", record.capacityMB);
    // A letter of 0 stands for no drive letter and gives an empty text; building a string from it
    // would give one holding a NUL.
    info.diskLetter = record.driveLetter != 0 ? std::string(1, record.driveLetter) : std::string();
    info.firmwareVersion = record.hasFirmware == 1
                               ? std::string(records::FieldText(record.firmwareVersion))
                               : std::string(kInternalCode);
    info.manufacturer = records::FieldText(record.manufacturer);
    info.product = records::FieldText(record.product);
    info.deviceType = record.isUasp == 1 ? "UASP" : "USB";
    return info;
}

}  // namespace

// Sends a device command for chip type kQzt939 only; the other types are named from the record
// alone.
std::string ChipIdText(const records::PortRecord& record) {
    if (record.chipType == records::kQzt939) {
        return Qzt939FamilyText(record.devicePath);
    }
    for (const auto& family : kChipFamilies) {
        if (family.chipType == record.chipType) {
            return std::string(family.text);
        }
    }
    return std::string(kChipIdPrefix) + std::string(records::ChipNumberOf(record.chipType));
}

std::string FlashTypeText(const records::PortRecord& record) {
    // These two types are answered before GetFlashType is called, so no flash query is made for
    // them.
    if (record.chipType == records::kQzt287 || record.chipType == records::kQzt705) {
        return std::string(kUnknownFlash);
    }
    return std::string(
        records::FlashTypeName(bridge::GetFlashType(record.chipType, record.devicePath)));
}

DeviceInformation ReadDeviceInformation(const records::PortRecord& record,
                                        const DeviceInformation& previous) {
    DeviceInformation info = RecordTexts(record);
    info.chipId = ChipIdText(record);
    // When the read gives no value, the text from previous stays, so a failed query doesn't blank
    // the disk name. The drive firmware below is handled the same way.
    info.diskName = bridge::ReadInquiryName(record.devicePath).value_or(previous.diskName);
    const int useSat = bridge::UsesSatIdentify(record.chipType) ? 1 : 0;
    info.driveFirmware = bridge::ReadDriveFirmwareRevision(record.devicePath, useSat)
                             .value_or(previous.driveFirmware);
    info.flashType = FlashTypeText(record);
    return info;
}

// A single bridge in the range kQzt921 to kQzt925 decides for the whole station. Ports without a
// bridge are passed over, whatever chip type they hold, and with no bridge at all the answer is
// true.
bool DriveFirmwareEnabled(
    const std::array<records::PortRecord, records::kStationPortCount>& ports) {
    for (const auto& port : ports) {
        if (port.isBridge != 0 && InRange(port.chipType, records::kQzt921, records::kQzt925)) {
            return false;
        }
    }
    return true;
}

std::optional<records::PortRecord> RefreshSelectedDriveLetter() {
    // SelectedPort counts from 1, the records from 0.
    const std::int32_t index = records::SelectedPort - 1;
    auto record = records::PortRecords.Snapshot(index);
    if (!record || record->isBridge == 0) {
        return std::nullopt;
    }
    // Preset with the stored letter, because the call's result is ignored: if it leaves the
    // variable untouched, the old letter is written back.
    char letter = record->driveLetter;
    (void)bridge::GetDiskLetter(record->devicePath, &letter);
    // Changes the one field in place instead of storing the whole snapshot, which would undo what
    // other threads wrote to the record since it was taken.
    records::PortRecords.Update(index,
                                [letter](records::PortRecord& port) { port.driveLetter = letter; });
    // The snapshot is a separate copy, so it needs the new letter as well before it is returned.
    record->driveLetter = letter;
    return record;
}

}  // namespace station
