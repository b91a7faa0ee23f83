#pragma once
// What the device-information window shows of one station port: texts
// from its record and a few live reads of the bridge behind it. No
// message is shown; a read that fails keeps the text shown before.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "records/port_record.h"

namespace station {

// The thirteen field texts, one per edit of the window.
struct DeviceInformation {
    std::string vendorId;
    std::string productId;
    std::string chipId;
    std::string manufacturer;     // StringAEdit
    std::string firmwareVersion;  // FwVerEdit
    std::string flashType;        // SFlashTypeEdit
    std::string product;          // StringBEdit
    std::string serial;           // String3Edit
    std::string diskName;         // ModNumEdit
    std::string diskLetter;
    std::string capacity;       // HDCapEdit
    std::string driveFirmware;  // HDDFWRevEdit
    std::string deviceType;
};

// The texts for `record`, with the reads made in the order the window has
// always made them (chip information, INQUIRY, IDENTIFY, flash). The disk
// name and drive firmware revision keep `previous`'s texts when their read
// fails.
DeviceInformation ReadDeviceInformation(const records::PortRecord& record,
                                        const DeviceInformation& previous);

// The chip family text: "QZ60" and the chip number, named by family for
// chip types 13, 19 and 20 (20 read from its chip information block).
std::string ChipIdText(const records::PortRecord& record);

// The flash maker's name; chip types 8 and 17 carry no flash the station
// can name and are "Unknown" without a command.
std::string FlashTypeText(const records::PortRecord& record);

// The drive firmware revision cannot be read on any port when a bridge of
// chip types 21 to 24 is present.
bool DriveFirmwareEnabled(const std::array<records::PortRecord, records::kStationPortCount>& ports);

// The selected port's record refreshed with its drive letter; nullopt when
// no port is selected or the selected one holds no recognised bridge.
std::optional<records::PortRecord> RefreshSelectedDriveLetter();

inline constexpr std::string_view kSelectPortFirstText =
    "Please select one port to display by left port view first!!";

}  // namespace station
