#include "bridge/drive_letters.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <span>
#include <string>

#include "bridge/scsi_transport.h"
#include "bridge/taskfile_commands.h"
#include "platform/platform.h"
#include "records/fixed_text.h"

namespace bridge {
namespace {

using records::BridgeDeviceRecord;
using IdentifyData = std::array<std::uint8_t, records::kIdentifyDataBytes>;

constexpr int kDriveLetters = 26;  // bit 0 of the drive mask is A:

enum class Drive { Master, Slave };

// Appends a letter while the list has room for it and its NUL: at most 7.
template <std::size_t N>
void AppendLetter(char (&letters)[N], char letter) {
    const std::size_t used = records::FieldText(letters).size();
    if (used + 1 < N) {
        letters[used] = letter;
        letters[used + 1] = '\0';
    }
}

char UpperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The drive of the system directory; 0 when the system names none.
char SystemDriveLetter(platform::Volumes& volumes) {
    const std::string directory = volumes.systemDirectory();
    return directory.empty() ? '\0' : UpperCase(directory.front());
}

std::string VolumePath(char letter) {
    return std::string("\\\\.\\") + letter + ':';
}

// Only DeviceType and DeviceNumber: the partition number tells the volumes
// of one disk apart, not the disks.
bool SameDisk(const platform::StorageDeviceNumber& a, const platform::StorageDeviceNumber& b) {
    return a.deviceType == b.deviceType && a.deviceNumber == b.deviceNumber;
}

// A record whose storage device number could not be read has none to match.
bool HasStorageNumber(const BridgeDeviceRecord& record) {
    return record.storageDeviceNumber.deviceType != 0;
}

// The volume answers IDENTIFY and SMART with the drive it lives on.
bool VolumeShowsDrive(const char* volumePath, std::uint8_t device, const IdentifyData& expected) {
    IdentifyData data{};
    return SendTaskFileIdentify(volumePath, device, records::kAtaIdentifyDevice, data.data()) ==
               1 &&
           CheckSmartStatus(volumePath) == 1 && data == expected;
}

Drive DriveOfVolume(const BridgeDeviceRecord& record, const char* volumePath) {
    if (record.masterPresent != 0 && record.slavePresent != 0) {
        if (VolumeShowsDrive(volumePath, records::kAtaDeviceMaster, record.masterIdentify)) {
            return Drive::Master;
        }
        return VolumeShowsDrive(volumePath, records::kAtaDeviceSlave, record.slaveIdentify)
                   ? Drive::Slave
                   : Drive::Master;
    }
    return record.slavePresent != 0 && record.masterPresent == 0 ? Drive::Slave : Drive::Master;
}

void AssignLetter(std::span<BridgeDeviceRecord> table, char letter) {
    const std::string path = VolumePath(letter);
    platform::StorageDeviceNumber number;
    if (GetStorageDeviceNumber(path.c_str(), &number) == 0) {
        return;
    }
    for (auto& record : table) {
        if (!HasStorageNumber(record) || !SameDisk(record.storageDeviceNumber, number)) {
            continue;
        }
        auto& letters = DriveOfVolume(record, path.c_str()) == Drive::Slave ? record.slaveLetters
                                                                            : record.masterLetters;
        AppendLetter(letters, letter);  // an eighth letter of one drive is dropped
    }
}

void RunLetterPass(std::span<BridgeDeviceRecord> table, platform::Volumes& volumes,
                   std::uint32_t mask, char systemLetter) {
    for (int bit = 0; bit < kDriveLetters; ++bit) {
        const char letter = static_cast<char>('A' + bit);
        if ((mask & (1u << bit)) == 0 || letter == systemLetter ||
            volumes.driveType(letter) == platform::DriveType::Remote) {
            continue;
        }
        AssignLetter(table, letter);
    }
}

void ClearLetters(std::span<BridgeDeviceRecord> table) {
    for (auto& record : table) {
        std::fill(std::begin(record.masterLetters), std::end(record.masterLetters), '\0');
        std::fill(std::begin(record.slaveLetters), std::end(record.slaveLetters), '\0');
    }
}

}  // namespace

void AssignDriveLetters(records::BridgeDeviceTable& table, int count) {
    if (count <= 0) {
        return;
    }
    const auto served = std::span(table).first(
        static_cast<std::size_t>(std::min(count, static_cast<int>(table.size()))));
    auto& volumes = platform::current().volumes();
    const char systemLetter = SystemDriveLetter(volumes);
    std::uint32_t snapshot = volumes.driveMask();
    for (int pass = 1;; ++pass) {
        RunLetterPass(served, volumes, snapshot, systemLetter);
        const std::uint32_t now = volumes.driveMask();
        if (now == snapshot) {
            return;
        }
        if (pass == kMaxDriveLetterPasses) {
            platform::current().system().debugOutput(
                "AssignDriveLetters: the drive mask kept changing; letters of the last pass kept");
            return;
        }
        ClearLetters(served);  // a letter came or went: the whole pass again
        snapshot = now;
    }
}

}  // namespace bridge
