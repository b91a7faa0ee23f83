#pragma once
// What a simulated world is made of, as plain values: the world file is read
// into these records (world_loader.h), tests may build or edit them directly,
// and sim::World turns them into live hubs, bridges and volumes.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_tree.h"
#include "platform/sim/flash_channel_spec.h"
#include "platform/sim/formatter_spec.h"
#include "platform/sim/sim_faults.h"
#include "platform/system.h"

namespace sim {

inline constexpr std::size_t kEepromBytes = 128;
inline constexpr std::size_t kFirmwareInfoBytes = 16;
inline constexpr std::size_t kChipInfoBytes = 32;
inline constexpr std::uint32_t kDefaultMaxTransferLength = 1024 * 1024;
// A USB device's manufacturer, product and serial strings: a string
// descriptor's length is one byte, so after its two header bytes it holds
// at most 126 UTF-16 units.
inline constexpr std::size_t kUsbStringUnits = 126;

// The chip info block (FF 04 A0): stepping code at byte 8, sub-stepping at
// 18, firmware-present byte at 19.
using ChipInfoBlock = std::array<std::uint8_t, kChipInfoBytes>;

enum class DriveKind { Ata, Atapi };

struct DriveSpec {
    DriveKind kind = DriveKind::Ata;
    std::string model = "QZ Disk";
    std::string serial = "QZ00000001";
    std::string firmware = "1.00";
    std::uint64_t sectors = 2097152;  // logical sectors (1 GiB of 512-byte sectors)
    std::uint32_t sectorSize = 512;   // logical sector size in bytes
    bool smartGood = true;            // SMART RETURN STATUS: no threshold exceeded
    std::string volumes;              // drive letters of its volumes, "EG"
    // The geometry the system reports: whole cylinders of heads x sectors
    // per track, so it is usually a little smaller than the drive. A test
    // sets 1 x 1 to give the geometry exactly the drive's sector count.
    std::uint32_t geometryHeads = 255;
    std::uint32_t geometrySectorsPerTrack = 63;
    // The tail the bridge keeps for itself: READ CAPACITY reports this many
    // sectors fewer than IDENTIFY, while the drive's own ATA commands reach them.
    std::uint64_t reservedSectors = 0;
    // Sectors past the IDENTIFY count that the drive's ATA commands still
    // reach (the bridge maps them, its pointer sector first); LBAs beyond them
    // are refused, or answered when pastEndAnswered (reads give zeros,
    // writes are dropped).
    std::uint64_t mappedPastEnd = 0;
    bool pastEndAnswered = false;
    // IDENTIFY word 106 as given, instead of the one the sector size implies.
    std::optional<std::uint16_t> word106;

    std::uint64_t reportedSectors() const { return sectors - reservedSectors; }
};

// Where a hub or a bridge is plugged in: the hub's name and its 1-based port.
struct UsbPlace {
    std::string hub;
    std::uint32_t port = 0;
};

// How a bridge comes back from a restart: as a new device on its port (a
// new storage instance, so a new interface path), not at all, on another
// hub port, or as a bridge whose chip answers name no chip type.
enum class ComebackKind { NewPath, Never, OtherPort, Unrecognised };

struct RestartComeback {
    ComebackKind kind = ComebackKind::NewPath;
    UsbPlace otherPort;  // OtherPort: a port of the world that nothing else takes
};

// The connection status an empty port reports instead of "no device":
// 2 failed enumeration, 3 general failure, 4 overcurrent, 5 not enough power.
struct PortStatusSpec {
    std::uint32_t port = 0;
    std::uint32_t status = 0;
};

struct HubSpec {
    std::string name;
    bool isRoot = false;
    // Root hubs: the name part of the interface path ("root_hub30", "root_hub20",
    // "asmediausbd_hub", ...) and the host controller's description.
    std::string rootKind = "root_hub30";
    std::string controller = "USB eXtensible Host Controller";
    UsbPlace place;  // external hubs only
    std::uint8_t ports = 4;
    std::uint16_t vid = 0x05E3;
    std::uint16_t pid = 0x0610;
    bool openFails = false;      // its handle cannot be opened
    bool nodeInfoFails = false;  // it opens, but its port count cannot be read
    std::vector<PortStatusSpec> portStatus;
};

// How the system reaches the disk: the mass-storage driver ("usbstor" paths)
// or the SCSI-class USB attached SCSI driver ("scsi" paths).
enum class BridgeTransport { UsbStorage, Uas };

// The driver key the hub reports for a bridge's USB device: its node's own,
// none at all, or one that no device node carries.
enum class UsbDriverKey { Normal, Missing, Dangling };

struct MemoryPatch {
    std::uint16_t address = 0;
    std::vector<std::uint8_t> bytes;
};

struct FlashSpec {
    std::string maker = "MXIC";
    std::array<std::uint8_t, 3> jedecId = {0xC2, 0x20, 0x13};
    std::uint32_t size = 512 * 1024;
    // Initial contents (of the parallel flash, for a bridge that has one in
    // place of the SPI flash). Empty: erased, but for the signature block of
    // the firmware the bridge runs (chip_firmware.h).
    std::filesystem::path image;
};

// The leading bytes of the flash's image file, at most the flash's size (or
// maxBytes, for the parallel flash that takes the image in its place);
// nothing when it names none or no regular file (a world file naming such
// an image does not load).
std::vector<std::uint8_t> ReadFlashImage(const FlashSpec& flash);
std::vector<std::uint8_t> ReadFlashImage(const FlashSpec& flash, std::uint32_t maxBytes);

// Erased EEPROM cells read as 0xFF.
constexpr std::array<std::uint8_t, kEepromBytes> ErasedEeprom() {
    std::array<std::uint8_t, kEepromBytes> bytes{};
    for (auto& byte : bytes) {
        byte = 0xFF;
    }
    return bytes;
}

struct BridgeSpec {
    std::string name;
    UsbPlace place;

    std::uint8_t chipType = 0;  // 0-31
    std::uint8_t revision = 0;  // 0-9, the digit in the firmware info's chip number
    bool firmwarePresent = true;

    // Left empty, these come from the chip table for chipType (ApplyChipDefaults).
    std::optional<std::string> chipCode;      // INQUIRY bytes 36-39 ("q416"); "" for none
    std::optional<std::string> revisionText;  // chip revision text ("q416C3"); "" for none
    std::optional<std::uint16_t> statusWord;
    std::optional<std::array<std::uint8_t, kFirmwareInfoBytes>> firmwareInfo;
    std::optional<bool> firmwareInfoAnswered;  // false: the firmware info command is refused
    std::optional<ChipInfoBlock> chipInfo;     // default: stepping 0xA0 + revision
    // Chip types 21-24: the ROM variant firmware info byte 7 shows in the ROM
    // state, and the model letter of byte 5 ('a', 'b', 'c' or 'e'; absent: by chip).
    std::uint8_t romVersion = 1;
    std::optional<char> modelLetter;
    // True: the task-file EEPROM commands reach the SPI flash at a 24-bit
    // address (the chips that keep configuration in flash).
    std::optional<bool> configInFlash;

    FlashSpec flash;
    FlashChannelSpec flashChannel;
    RegisterSpec registers;
    std::array<std::uint8_t, kEepromBytes> eeprom = ErasedEeprom();
    // True: the configuration EEPROM is read-only; writes answer GOOD and
    // change nothing (chip type 7, and 8 at stepping 0x30 or above, may be so).
    bool eepromReadOnly = false;
    std::vector<MemoryPatch> memory;  // applied over the derived registers

    std::uint16_t vid = 0x1F3C;
    std::uint16_t pid = 0x6A21;
    std::string manufacturer = "QZ Technology";
    std::string product = "QZ USB Bridge";
    std::optional<std::string> serial;   // absent: the device has no serial string
    std::optional<std::string> vpdText;  // VPD page C3 bytes 64-83; default: the serial
    // String descriptor 0; strings are answered only in these languages.
    std::vector<std::uint16_t> languages = {0x0409};
    std::vector<std::uint8_t> failingStrings;  // string indices whose requests fail
    UsbDriverKey usbDriverKey = UsbDriverKey::Normal;

    std::string inquiryVendor = "QZ";
    std::string inquiryProduct = "USB Bridge";
    std::string inquiryRevision = "0100";

    BridgeTransport transport = BridgeTransport::UsbStorage;
    bool diskInterface = true;
    bool cdromInterface = false;
    // True: the system reports the interface paths in the instance ID's own
    // letter case ("\\?\SCSI#DISK&VEN_QZ..."), as the SCSI-class driver does
    // on some systems; false: lower case.
    bool interfacePathInCapitals = false;

    std::optional<DriveSpec> master;
    std::optional<DriveSpec> slave;

    std::vector<FaultRule> faults;
    std::optional<std::uint32_t> vanishAfterCommands;
    RestartComeback restartComeback;
    // Clock times at which the bridge is unplugged and plugged (back) in; a
    // plug time alone: the bridge starts unplugged.
    std::optional<std::uint64_t> unplugAtMs;
    std::optional<std::uint64_t> plugAtMs;
    // Safe removal (removal_plan.h): requests vetoed before one succeeds
    // (RemovalPlan::kEveryTime: all), and whether only an eject removes it.
    std::uint32_t removeVetoes = 0;
    bool removedByEjectOnly = false;

    // Register 0x720F as the bridge derives it from its drives.
    std::uint8_t presenceRegister() const;
};

// What a bridge reports of itself over USB and in VPD page C3: from its spec
// at first, and from the identity block it took once it restarts.
struct UsbIdentity {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::optional<std::string> serial;
    std::string vpdText;
};
UsbIdentity IdentityOf(const BridgeSpec& spec);

// Fills every chip-derived field still empty from the chip table. The world
// does this for each bridge, so a spec built in code needs only a chip type.
void ApplyChipDefaults(BridgeSpec& spec);

// The firmware info reply of a bridge of this chip type: signature F4 E7,
// the chip number and revision digit in bytes 8-11, version bytes 6-7 and
// 12-14; for chip types 21-25 byte 6 is the firmware state.
std::array<std::uint8_t, kFirmwareInfoBytes> DefaultFirmwareInfo(const BridgeSpec& spec);

enum class ClockKind { Virtual, Scaled, Real };

struct ClockChoice {
    ClockKind kind = ClockKind::Virtual;
    double scale = 1.0;  // Scaled: real time runs this many times faster
};

struct FlashTiming {
    std::uint32_t sectorEraseMs = 40;
    std::uint32_t blockEraseMs = 400;
    std::uint32_t chipEraseMs = 4000;
};

// A drive letter that is there only from the fromRead-th read of the drive
// mask (0-based) up to, not including, the untilRead-th: a volume or network
// drive that comes or goes while the station works. A letter with windows is
// absent outside all of them; other letters are always there.
struct DriveLetterWindow {
    char letter = 0;
    std::uint32_t fromRead = 0;
    std::uint32_t untilRead = UINT32_MAX;
};

struct WorldSpec {
    std::string name;
    std::filesystem::path file;  // the world file it came from, if any

    platform::OsVersion osVersion;
    std::string osName = "7";
    char systemDrive = 'C';
    std::string remoteDrives;  // letters of network drives
    std::vector<DriveLetterWindow> driveLetterWindows;
    // Lists the system refuses to make.
    std::vector<platform::InterfaceClass> failingInterfaceLists;
    std::vector<platform::SetupClass> failingDeviceLists;
    std::uint32_t maxTransferLength = kDefaultMaxTransferLength;
    std::filesystem::path mutexFolder;  // empty: a folder of this process alone
    std::filesystem::path diskFolder;   // empty: a fresh temporary folder, removed with the world
    FlashTiming flashTiming;
    std::uint32_t commandMs = 0;  // time every command takes
    // Time from a partition table with a volume entry to the volume's letter.
    std::uint32_t volumeArrivalMs = 2000;
    FormatterSpec formatter;
    ClockChoice clock;
    bool echoDebug = false;

    std::vector<HubSpec> hubs;
    std::vector<BridgeSpec> bridges;
};

}  // namespace sim
