#pragma once
// Everything the station decides by chip type, one row per type 0-31: how a
// bridge comes to be classed as it, how its revision, firmware version,
// flash type and firmware presence are read, how its flash is prepared for
// an update, its USB 3.0 link, and the configuration rules of its family.
// Code that would branch on a chip number reads its row instead; the routes
// are enums, and the code that carries a route out switches on them.
#include <array>
#include <cstdint>
#include <string_view>

#include "records/chip_type.h"

namespace records {

// How a bridge comes to be classed as this type.
enum class Identification : std::uint8_t {
    Never,              // no bridge is ever classed so
    ChipNumber,         // its INQUIRY chip code or firmware info names its chip number
    ChipNumberRefined,  // named so, then its whole revision text may class it as another type
    RevisionText,       // only reached from another type by a whole revision text
    StatusWord,         // names no chip: bits 5-6 of its status word tell it apart
};

// Where the revision of the reference chip comes from.
enum class RevisionRule : std::uint8_t {
    FromSource,       // the source that named the type: 0 for the INQUIRY code, else the
                      // firmware's revision digit
    FromText,         // the sixth character of the revision text, when it reads
    FromTextElseOne,  // the same; 1 when there is no revision text
    FromStepping,     // the stepping code of the chip info block
};

// How the firmware version text is printed.
enum class VersionForm : std::uint8_t {
    ByLength,         // bytes 12 to 14 when more than 12 bytes came back, else bytes 6 and 7
    Fixed,            // no version in the reply: a fixed mark
    OldAndNew,        // bytes 6, 7, 12, 13, 14
    OldAndNewProbed,  // the same, byte 14 with bit 0 inverted when the 0x506A probe says so
    NewFour,          // bytes 12 to 15, every number with two digits at least
};

// How it tells whether it runs flash firmware.
enum class FirmwareCheck : std::uint8_t {
    Running,  // always counts as running flash firmware
    Never,    // never does
    // A flag bit, the version text and a signature block with the chip number,
    // by the family whose rule it follows.
    Signed416,
    Signed706,
    Signed628,
    Signed632,
    Signed857,
    Signed845,
    ChipInfo939,  // its chip info block, else a version other than its internal code's
    RomCodeOff,   // the state byte of the firmware info: not running the ROM code
    StateSet,     // the state byte of the firmware info is not 0
};

// How its flash type is read.
enum class FlashTypeRoute : std::uint8_t {
    None,       // no SPI flash type to ask for
    FlashInfo,  // the firmware's flash info, probing the flash itself where that names none
    Probe,      // the flash is probed directly
};

// What is done to its flash right before an update, and whether firmware and
// configuration may then be programmed into it together.
enum class FlashPreparation : std::uint8_t {
    None,                        // nothing; they may not
    NothingToSet,                // nothing; they may
    ByFlashInfo,                 // they may on ST/MXIC and ESMT parts; MXIC/KH ones are unprotected
    ByJedec,                     // they may; protected MXIC parts are unprotected
    ProbedOpcodes,               // the firmware is told the probed flash's opcodes; they may then
    ProbedOpcodesAndMxicOption,  // the same, and MXIC parts get the flash option
    UnprotectOnly,               // they may; ST/MXIC parts are unprotected
    MxicOpcodesAndOption,        // they may; MXIC parts get opcodes and option in one command
};

// Whether and where its USB 3.0 link is read. A query made for a type that
// is not asked (the combined update path of other types) reads 0x505E.
enum class Usb3Link : std::uint8_t {
    NotAsked,
    Register505E,
    Register5080,
};

// Where the task-file configuration-memory commands land.
enum class ConfigStore : std::uint8_t {
    Eeprom,    // a separate serial EEPROM
    SpiFlash,  // the SPI flash, beside the firmware
};

// The configuration-memory template of its own that the chip's defaults come from.
enum class DefaultTemplate : std::uint8_t {
    None,
    Chip13,
    Chip19,
    Chip20,
    Chip25,
};

// How a firmware file names the chip it was built for, in its signature block.
enum class FileChipNumber : std::uint8_t {
    FourAt4,   // bytes 4 to 7 as characters
    ThreeAt3,  // bytes 3 to 5 as characters
    HexAt4,    // bytes 4 and 5 printed as hexadecimal ("%x%x")
};

// Which chip-number texts of a firmware file the chip accepts; the text
// compared is fileChipPrefix, and r the revision character.
enum class FileAccept : std::uint8_t {
    Never,
    Always,
    Prefix,                    // begins with the prefix
    PrefixAndRevision,         // the prefix followed by r
    NotPrefix,                 // does not begin with the prefix
    Revision1NotElseRevision,  // revision 1: not the prefix's first two; else prefix and r
    PrefixThenOdd,             // the prefix followed by 1, 3 or 5
};

// Where its separate firmware update writes the firmware file.
enum class FirmwareUpdateRoute : std::uint8_t {
    None,           // it has no separate firmware update
    SpiFlash,       // the SPI flash from address 0
    ParallelFlash,  // the 64 KB parallel flash
    Disk,           // the reserved area at the end of its disk
};

// Which option bits the worker adds to its configuration image (and block)
// before programming.
enum class EepromOptionRoute : std::uint8_t {
    None,
    ByStepping,           // multi-sector and 2 TB bits by chip stepping and advanced format
    Qzt857,               // option byte 47 and multi-sector bit in byte 46
    Qzt414A3,             // multi-sector bits in bytes 10 and 83, the 2 TB bit in 11
    Qzt705,               // option registers 0x703B and 0x70C8, WD drives, multi-sector
    Qzt706,               // option register 0x703B, multi-sector, optical-drive size
    BlockFull,            // the 256-byte block: strings, standby, multi-sector, 2 TB, optical drive
    BlockMultiSectorOne,  // the 256-byte block: strings, standby, multi-sector only at 1
};

// Where a configuration-only update takes the block it keeps from the flash.
enum class ConfigBlockReadBack : std::uint8_t {
    None,
    FlashC000,  // the 64 KB flash content from address 0, the block at 0xC000
    FlashD000,  // 512 bytes read from flash address 0xD000
};

// How a bridge that keeps its firmware on the disk shows that firmware is there.
enum class DiskFirmwareSignature {
    BridgeMemory55AA,  // bridge memory at 0xC000 begins 55 AA
    ChipInfoByte16,    // the chip info block's byte 16 is 1
};

// Which routine programs configuration and firmware together on the combined
// update path, and what it is given.
enum class CombinedUpdateRoute : std::uint8_t {
    Spi48K,             // the 48 KB SPI image (SST auto-increment on an SST part)
    SpiWithConfig,      // firmware behind the 4 KB configuration area
    NewerFlash,         // the newer chips' flash, by DF or FF 04 by link and firmware level
    NewerFlashFf0425,   // the same, after FF 04 25
    NewerFlashC000,     // the 256-byte block at 0xC000
    NewerFlashC000Ext,  // the same, the block kept from the flash on a configuration update
    Image256K,          // the newest chips' two-bank download with the identity block
    Wb1K,               // the 1 KB-page download, the block kept from flash 0xD000
    ParallelFlash,      // the parallel flash, always along this path
};

// Whether the separate configuration step first tests that the memory takes
// writes (a memory that does not may keep the configuration on the disk).
enum class EepromWriteTest : std::uint8_t {
    None,
    Always,
    SteppingFrom48,  // from chip stepping 48 on
};

// How its firmware is read back and compared with the firmware file; each
// route is one verification routine, which knows its file sizes and the
// ranges the station writes per device.
enum class FirmwareVerifyRoute : std::uint8_t {
    None,           // no read-back: the check fails
    Spi32K,         // the first 32 KB of SPI flash
    SpiSkipHeader,  // SPI flash, chunked, past the per-device header
    DfSkipHeader,   // the same through the DF flash commands
    DfCrc48K,       // 48 KB through the DF commands, sealed with the CRC-16
    Banks256K,      // one or both READ BUFFER banks of the two-bank image
    Bank50K,        // READ BUFFER bank 1 in 1 KB pieces
    Parallel64K,    // the 64 KB parallel flash
};

struct ChipTraits {
    ChipType chipType = kChipNone;
    Identification identification = Identification::Never;
    RevisionRule revision = RevisionRule::FromSource;
    VersionForm versionForm = VersionForm::ByLength;
    FirmwareCheck firmwareCheck = FirmwareCheck::Running;
    FlashTypeRoute flashType = FlashTypeRoute::None;
    // Its firmware answers 3 (ST/MXIC) for several makers: that answer is
    // checked by probing the flash.
    bool probesBehindFlashInfo3 = false;
    bool satIdentify = false;  // its drive answers IDENTIFY through SAT ATA PASS-THROUGH
    bool steppingD2 = false;   // one stepping of it has sub-stepping 0xD2 in the chip info
    Usb3Link usb3Link = Usb3Link::NotAsked;
    // The USB 3.0 check also sets bit 4 of its control registers and reads one back.
    bool usb3CheckSetsRegisterBits = false;
    FlashPreparation flashPreparation = FlashPreparation::None;
    // Firmware and configuration go into its flash together only while the
    // firmware image fits beside the configuration.
    bool combinedImageLimit = false;
    ConfigStore configStore = ConfigStore::Eeprom;
    DefaultTemplate defaultTemplate = DefaultTemplate::None;
    bool standbyPlusOne = false;  // its standby byte holds the minutes plus one
    // Without flash firmware it can only be programmed whole: configuration
    // and firmware together.
    bool wholeUpdateWithoutFirmware = false;
    // Where its firmware files keep the signature block, how they name the
    // chip there, and which names it takes.
    std::uint32_t fileSignatureOffset = 0;
    FileChipNumber fileChipNumber = FileChipNumber::FourAt4;
    bool fileSignature628At1000 = false;  // a 628 block at 0x1000 also fits it
    FileAccept fileAccept = FileAccept::Never;
    std::string_view fileChipPrefix = {};
    FirmwareUpdateRoute firmwareUpdate = FirmwareUpdateRoute::None;
    DiskFirmwareSignature diskFirmwareSignature = DiskFirmwareSignature::BridgeMemory55AA;
    EepromOptionRoute eepromOptions = EepromOptionRoute::None;
    // Where a firmware file keeps its default configuration block, and whether
    // the chip's configuration is the 256-byte block (a second 128-byte half).
    std::uint32_t defaultBlockBase = 0;
    bool configBlock256 = false;
    ConfigBlockReadBack configBlockReadBack = ConfigBlockReadBack::None;
    FirmwareVerifyRoute firmwareVerify = FirmwareVerifyRoute::None;
    CombinedUpdateRoute combinedUpdate = CombinedUpdateRoute::Spi48K;
    // An unset product string is programmed as the bridge's default text.
    bool defaultProductText = false;
    bool oneBytePerChar = false;  // its string descriptors carry one byte per character
    EepromWriteTest eepromWriteTest = EepromWriteTest::None;

    friend bool operator==(const ChipTraits&, const ChipTraits&) = default;
};

// Row i is chip type i; row 0 is what the station does with a bridge it does
// not know. Columns left out keep the defaults above.
inline constexpr std::array<ChipTraits, kChipTypeCount> ChipTraitsTable = {{
    {.chipType = kChipNone},
    {.chipType = kQzt412,
     .identification = Identification::ChipNumber,
     .revision = RevisionRule::FromTextElseOne,
     .flashType = FlashTypeRoute::FlashInfo,
     .flashPreparation = FlashPreparation::ByFlashInfo,
     .combinedImageLimit = true,
     .fileAccept = FileAccept::Revision1NotElseRevision,
     .fileChipPrefix = "412",
     .firmwareUpdate = FirmwareUpdateRoute::SpiFlash,
     .firmwareVerify = FirmwareVerifyRoute::Spi32K},
    // Never classed so; otherwise it is a 412.
    {.chipType = kQzt412Reserved,
     .flashType = FlashTypeRoute::FlashInfo,
     .flashPreparation = FlashPreparation::ByFlashInfo,
     .combinedImageLimit = true,
     .firmwareUpdate = FirmwareUpdateRoute::SpiFlash,
     .firmwareVerify = FirmwareVerifyRoute::Spi32K},
    {.chipType = kQzt412C1,
     .identification = Identification::RevisionText,
     .flashType = FlashTypeRoute::FlashInfo,
     .flashPreparation = FlashPreparation::ByFlashInfo,
     .combinedImageLimit = true,
     .firmwareUpdate = FirmwareUpdateRoute::SpiFlash,
     .firmwareVerify = FirmwareVerifyRoute::Spi32K},
    {.chipType = kQzt416,
     .identification = Identification::ChipNumberRefined,
     .revision = RevisionRule::FromText,
     .firmwareCheck = FirmwareCheck::Signed416,
     .flashType = FlashTypeRoute::FlashInfo,
     .flashPreparation = FlashPreparation::ByJedec,
     .combinedImageLimit = true,
     .fileAccept = FileAccept::PrefixAndRevision,
     .fileChipPrefix = "416",
     .firmwareUpdate = FirmwareUpdateRoute::SpiFlash,
     .firmwareVerify = FirmwareVerifyRoute::Spi32K},
    {.chipType = kQzt416C0,
     .identification = Identification::RevisionText,
     .flashType = FlashTypeRoute::FlashInfo,
     .flashPreparation = FlashPreparation::ByJedec,
     .combinedImageLimit = true,
     .firmwareUpdate = FirmwareUpdateRoute::SpiFlash,
     .firmwareVerify = FirmwareVerifyRoute::Spi32K},
    {.chipType = kQzt416C3,
     .identification = Identification::RevisionText,
     .firmwareCheck = FirmwareCheck::Signed416,
     .flashType = FlashTypeRoute::FlashInfo,
     .flashPreparation = FlashPreparation::ByJedec,
     .combinedImageLimit = true,
     .firmwareUpdate = FirmwareUpdateRoute::SpiFlash,
     .firmwareVerify = FirmwareVerifyRoute::Spi32K},
    {.chipType = kQzt416E,
     .identification = Identification::RevisionText,
     .firmwareCheck = FirmwareCheck::Signed706,
     .flashType = FlashTypeRoute::Probe,
     .flashPreparation = FlashPreparation::ProbedOpcodesAndMxicOption,
     .combinedImageLimit = true,
     .fileSignatureOffset = 0x4000,
     .fileAccept = FileAccept::Prefix,
     .fileChipPrefix = "416E",
     .firmwareUpdate = FirmwareUpdateRoute::Disk,
     .diskFirmwareSignature = DiskFirmwareSignature::ChipInfoByte16,
     .firmwareVerify = FirmwareVerifyRoute::Spi32K,
     .eepromWriteTest = EepromWriteTest::Always},
    {.chipType = kQzt287,
     .identification = Identification::ChipNumber,
     .revision = RevisionRule::FromStepping,
     .versionForm = VersionForm::Fixed,
     .firmwareCheck = FirmwareCheck::Never,
     .flashType = FlashTypeRoute::FlashInfo,
     .steppingD2 = true,
     .standbyPlusOne = true,
     .eepromOptions = EepromOptionRoute::ByStepping,
     .eepromWriteTest = EepromWriteTest::SteppingFrom48},
    {.chipType = kQzt628,
     .identification = Identification::ChipNumber,
     .firmwareCheck = FirmwareCheck::Signed628,
     .flashType = FlashTypeRoute::FlashInfo,
     .flashPreparation = FlashPreparation::UnprotectOnly,
     .fileSignature628At1000 = true,
     .fileAccept = FileAccept::Prefix,
     .fileChipPrefix = "628",
     .firmwareVerify = FirmwareVerifyRoute::SpiSkipHeader,
     .combinedUpdate = CombinedUpdateRoute::SpiWithConfig},
    // Never classed so: 629 is no chip number a bridge reports.
    {.chipType = kQzt629,
     .flashType = FlashTypeRoute::FlashInfo,
     .fileAccept = FileAccept::PrefixAndRevision,
     .fileChipPrefix = "629"},
    {.chipType = kQzt631,
     .identification = Identification::ChipNumber,
     .versionForm = VersionForm::OldAndNew,
     .firmwareCheck = FirmwareCheck::Signed632,
     .flashType = FlashTypeRoute::FlashInfo,
     .flashPreparation = FlashPreparation::NothingToSet,
     .configStore = ConfigStore::SpiFlash,
     .fileSignature628At1000 = true,
     .fileAccept = FileAccept::Prefix,
     .fileChipPrefix = "632",
     .firmwareVerify = FirmwareVerifyRoute::DfSkipHeader,
     .combinedUpdate = CombinedUpdateRoute::NewerFlash},
    {.chipType = kQzt632,
     .identification = Identification::ChipNumber,
     .versionForm = VersionForm::OldAndNew,
     .firmwareCheck = FirmwareCheck::Signed632,
     .flashType = FlashTypeRoute::FlashInfo,
     .flashPreparation = FlashPreparation::NothingToSet,
     .configStore = ConfigStore::SpiFlash,
     .fileSignature628At1000 = true,
     .fileAccept = FileAccept::Prefix,
     .fileChipPrefix = "632",
     .firmwareVerify = FirmwareVerifyRoute::DfSkipHeader,
     .combinedUpdate = CombinedUpdateRoute::NewerFlash},
    {.chipType = kQzt857,
     .identification = Identification::ChipNumber,
     .versionForm = VersionForm::OldAndNewProbed,
     .firmwareCheck = FirmwareCheck::Signed857,
     .flashType = FlashTypeRoute::FlashInfo,
     .probesBehindFlashInfo3 = true,
     .usb3Link = Usb3Link::Register505E,
     .usb3CheckSetsRegisterBits = true,
     .flashPreparation = FlashPreparation::UnprotectOnly,
     .configStore = ConfigStore::SpiFlash,
     .defaultTemplate = DefaultTemplate::Chip13,
     .fileSignature628At1000 = true,
     .fileAccept = FileAccept::Prefix,
     .fileChipPrefix = "857",
     .eepromOptions = EepromOptionRoute::Qzt857,
     .firmwareVerify = FirmwareVerifyRoute::DfSkipHeader,
     .combinedUpdate = CombinedUpdateRoute::NewerFlashFf0425},
    {.chipType = kQzt414,
     .identification = Identification::ChipNumberRefined,
     .revision = RevisionRule::FromText,
     .flashType = FlashTypeRoute::FlashInfo,
     .defaultProductText = true},
    {.chipType = kQzt414A1,
     .identification = Identification::RevisionText,
     .flashType = FlashTypeRoute::FlashInfo,
     .flashPreparation = FlashPreparation::ByFlashInfo,
     .combinedImageLimit = true,
     .standbyPlusOne = true,
     .fileAccept = FileAccept::PrefixAndRevision,
     .fileChipPrefix = "414",
     .firmwareUpdate = FirmwareUpdateRoute::SpiFlash,
     .firmwareVerify = FirmwareVerifyRoute::Spi32K,
     .defaultProductText = true},
    {.chipType = kQzt414A3,
     .identification = Identification::RevisionText,
     .flashType = FlashTypeRoute::FlashInfo,
     .flashPreparation = FlashPreparation::ProbedOpcodesAndMxicOption,
     .combinedImageLimit = true,
     .standbyPlusOne = true,
     .fileAccept = FileAccept::PrefixAndRevision,
     .fileChipPrefix = "414",
     .firmwareUpdate = FirmwareUpdateRoute::SpiFlash,
     .eepromOptions = EepromOptionRoute::Qzt414A3,
     .firmwareVerify = FirmwareVerifyRoute::Spi32K,
     .defaultProductText = true},
    {.chipType = kQzt705,
     .identification = Identification::ChipNumber,
     .revision = RevisionRule::FromStepping,
     .versionForm = VersionForm::Fixed,
     .flashType = FlashTypeRoute::FlashInfo,
     .eepromOptions = EepromOptionRoute::Qzt705,
     .defaultProductText = true},
    {.chipType = kQzt706,
     .identification = Identification::ChipNumber,
     .firmwareCheck = FirmwareCheck::Signed706,
     .flashType = FlashTypeRoute::Probe,
     .flashPreparation = FlashPreparation::ProbedOpcodes,
     .combinedImageLimit = true,
     .fileSignatureOffset = 0x4000,
     .fileAccept = FileAccept::Prefix,
     .fileChipPrefix = "706",
     .firmwareUpdate = FirmwareUpdateRoute::SpiFlash,
     .eepromOptions = EepromOptionRoute::Qzt706,
     .firmwareVerify = FirmwareVerifyRoute::Spi32K,
     .defaultProductText = true},
    {.chipType = kQzt845,
     .identification = Identification::ChipNumber,
     .versionForm = VersionForm::NewFour,
     .firmwareCheck = FirmwareCheck::Signed845,
     .flashType = FlashTypeRoute::FlashInfo,
     .probesBehindFlashInfo3 = true,
     .satIdentify = true,
     .usb3Link = Usb3Link::Register5080,
     .flashPreparation = FlashPreparation::MxicOpcodesAndOption,
     .configStore = ConfigStore::SpiFlash,
     .defaultTemplate = DefaultTemplate::Chip19,
     .fileSignatureOffset = 0xBFF0,
     .fileSignature628At1000 = true,
     .fileAccept = FileAccept::Prefix,
     .fileChipPrefix = "845",
     .eepromOptions = EepromOptionRoute::BlockFull,
     .defaultBlockBase = 0xC000,
     .configBlock256 = true,
     .firmwareVerify = FirmwareVerifyRoute::DfCrc48K,
     .combinedUpdate = CombinedUpdateRoute::NewerFlashC000},
    {.chipType = kQzt939,
     .identification = Identification::ChipNumber,
     .versionForm = VersionForm::NewFour,
     .firmwareCheck = FirmwareCheck::ChipInfo939,
     .flashType = FlashTypeRoute::FlashInfo,
     .probesBehindFlashInfo3 = true,
     .satIdentify = true,
     .usb3Link = Usb3Link::Register5080,
     .flashPreparation = FlashPreparation::MxicOpcodesAndOption,
     .configStore = ConfigStore::SpiFlash,
     .defaultTemplate = DefaultTemplate::Chip20,
     .fileSignatureOffset = 0xBFF0,
     .fileSignature628At1000 = true,
     .fileAccept = FileAccept::Prefix,
     .fileChipPrefix = "939",
     .eepromOptions = EepromOptionRoute::BlockMultiSectorOne,
     .defaultBlockBase = 0xC000,
     .configBlock256 = true,
     .configBlockReadBack = ConfigBlockReadBack::FlashC000,
     .firmwareVerify = FirmwareVerifyRoute::DfCrc48K,
     .combinedUpdate = CombinedUpdateRoute::NewerFlashC000Ext},
    {.chipType = kQzt921,
     .identification = Identification::ChipNumber,
     .versionForm = VersionForm::NewFour,
     .firmwareCheck = FirmwareCheck::RomCodeOff,
     .flashType = FlashTypeRoute::FlashInfo,
     .probesBehindFlashInfo3 = true,
     .satIdentify = true,
     .usb3Link = Usb3Link::Register5080,
     .flashPreparation = FlashPreparation::MxicOpcodesAndOption,
     .configStore = ConfigStore::SpiFlash,
     .fileChipNumber = FileChipNumber::ThreeAt3,
     .fileAccept = FileAccept::PrefixThenOdd,
     .fileChipPrefix = "92",
     .firmwareVerify = FirmwareVerifyRoute::Banks256K,
     .combinedUpdate = CombinedUpdateRoute::Image256K},
    {.chipType = kQzt922,
     .identification = Identification::ChipNumber,
     .versionForm = VersionForm::NewFour,
     .firmwareCheck = FirmwareCheck::RomCodeOff,
     .flashType = FlashTypeRoute::FlashInfo,
     .probesBehindFlashInfo3 = true,
     .satIdentify = true,
     .usb3Link = Usb3Link::Register5080,
     .flashPreparation = FlashPreparation::MxicOpcodesAndOption,
     .configStore = ConfigStore::SpiFlash,
     .fileChipNumber = FileChipNumber::ThreeAt3,
     .fileAccept = FileAccept::Prefix,
     .fileChipPrefix = "922",
     .firmwareVerify = FirmwareVerifyRoute::Banks256K,
     .combinedUpdate = CombinedUpdateRoute::Image256K},
    {.chipType = kQzt923,
     .identification = Identification::ChipNumber,
     .versionForm = VersionForm::NewFour,
     .firmwareCheck = FirmwareCheck::RomCodeOff,
     .flashType = FlashTypeRoute::FlashInfo,
     .probesBehindFlashInfo3 = true,
     .usb3Link = Usb3Link::Register5080,
     .flashPreparation = FlashPreparation::MxicOpcodesAndOption,
     .configStore = ConfigStore::SpiFlash,
     .fileChipNumber = FileChipNumber::ThreeAt3,
     .fileAccept = FileAccept::Prefix,
     .fileChipPrefix = "923",
     .firmwareVerify = FirmwareVerifyRoute::Banks256K,
     .combinedUpdate = CombinedUpdateRoute::Image256K},
    {.chipType = kQzt925,
     .identification = Identification::ChipNumber,
     .versionForm = VersionForm::NewFour,
     .firmwareCheck = FirmwareCheck::RomCodeOff,
     .flashType = FlashTypeRoute::FlashInfo,
     .probesBehindFlashInfo3 = true,
     .usb3Link = Usb3Link::Register5080,
     .flashPreparation = FlashPreparation::MxicOpcodesAndOption,
     .configStore = ConfigStore::SpiFlash,
     .fileChipNumber = FileChipNumber::ThreeAt3,
     .fileAccept = FileAccept::Prefix,
     .fileChipPrefix = "925",
     .firmwareVerify = FirmwareVerifyRoute::Banks256K,
     .combinedUpdate = CombinedUpdateRoute::Image256K},
    {.chipType = kQzt949,
     .identification = Identification::ChipNumber,
     .versionForm = VersionForm::NewFour,
     .firmwareCheck = FirmwareCheck::StateSet,
     .flashType = FlashTypeRoute::FlashInfo,
     .satIdentify = true,
     .usb3Link = Usb3Link::Register5080,
     .flashPreparation = FlashPreparation::MxicOpcodesAndOption,
     .configStore = ConfigStore::SpiFlash,
     .defaultTemplate = DefaultTemplate::Chip25,
     .wholeUpdateWithoutFirmware = true,
     .fileChipNumber = FileChipNumber::HexAt4,
     .fileAccept = FileAccept::Prefix,
     .fileChipPrefix = "949",
     .eepromOptions = EepromOptionRoute::BlockMultiSectorOne,
     .defaultBlockBase = 0xC400,
     .configBlock256 = true,
     .configBlockReadBack = ConfigBlockReadBack::FlashD000,
     .firmwareVerify = FirmwareVerifyRoute::Bank50K,
     .combinedUpdate = CombinedUpdateRoute::Wb1K},
    // The parallel-flash family.
    {.chipType = kQzt413,
     .identification = Identification::ChipNumber,
     .fileAccept = FileAccept::NotPrefix,
     .fileChipPrefix = "41",
     .firmwareUpdate = FirmwareUpdateRoute::ParallelFlash,
     .firmwareVerify = FirmwareVerifyRoute::Parallel64K,
     .combinedUpdate = CombinedUpdateRoute::ParallelFlash,
     .oneBytePerChar = true},
    {.chipType = kLegacy414,
     .identification = Identification::StatusWord,
     .fileAccept = FileAccept::Always},
    {.chipType = kLegacy415,
     .identification = Identification::StatusWord,
     .fileAccept = FileAccept::Always},
    {.chipType = kLegacy416,
     .identification = Identification::StatusWord,
     .fileAccept = FileAccept::Always},
    {.chipType = kLegacy412,
     .identification = Identification::StatusWord,
     .fileAccept = FileAccept::Always},
    // Never classed so; otherwise it is a 413.
    {.chipType = kQzt413B,
     .fileAccept = FileAccept::NotPrefix,
     .fileChipPrefix = "41",
     .firmwareUpdate = FirmwareUpdateRoute::ParallelFlash,
     .firmwareVerify = FirmwareVerifyRoute::Parallel64K,
     .combinedUpdate = CombinedUpdateRoute::ParallelFlash,
     .oneBytePerChar = true},
}};

// The row of a chip type; any byte outside the table gets row 0.
constexpr const ChipTraits& ChipTraitsOf(ChipType chipType) {
    return ChipTraitsTable[chipType < kChipTypeCount ? chipType : kChipNone];
}

}  // namespace records
