/*
 * Fills a BridgeSpec, the description of one simulated USB bridge, from the keys of one settings
 * section. ReadBridgeSection hands the same reader and spec to one helper per topic, and each
 * helper stores what passes its checks and reports the rest through reader.fail. The order of the
 * helpers matters, since later ones build on earlier results: the chip type decides the default
 * blocks and flash limits, the chip info decides whether a read-only EEPROM is allowed, and the
 * two drives decide the default interfaces. ApplyChipDefaults fills in the blocks that single-byte
 * keys then change.
 */
#include "platform/sim/bridge_loader.h"

#include <algorithm>
#include <sstream>

#include "platform/sim/chip_table.h"
#include "platform/sim/firmware_run_state.h"
#include "platform/sim/flash_channel_keys.h"
#include "platform/sim/removal_plan.h"
#include "platform/sim/usb_world_keys.h"
#include "platform/sim/world_loader_paths.h"

namespace sim {
namespace {

// FirmwareInfo bytes that "FirmwareVersion=a.b.c.d.e.f" fills, in order.
constexpr std::size_t kVersionBytes[] = {6, 7, 12, 13, 14, 15};

// The fields a bridge's texts end up in, and what each holds.
constexpr TextRule kUsbString{kUsbStringUnits, "a USB string descriptor", TextUnit::Utf16};
// The numbers are the fixed widths of the fields in the INQUIRY data, and further down in the
// IDENTIFY data.
constexpr TextRule kInquiryVendor{8, "the INQUIRY vendor field", TextUnit::Ascii};
constexpr TextRule kInquiryProduct{16, "the INQUIRY product field", TextUnit::Ascii};
constexpr TextRule kInquiryRevision{4, "the INQUIRY revision field", TextUnit::Ascii};
constexpr TextRule kChipCode{4, "INQUIRY bytes 36-39", TextUnit::Ascii};
constexpr TextRule kRevisionText{40, "the revision text reply", TextUnit::Ascii};
constexpr TextRule kVpdText{20, "VPD page C3 bytes 64-83", TextUnit::Ascii};
constexpr TextRule kDriveModel{40, "the IDENTIFY model field", TextUnit::Ascii};
constexpr TextRule kDriveSerial{20, "the IDENTIFY serial number field", TextUnit::Ascii};
constexpr TextRule kDriveFirmware{8, "the IDENTIFY firmware field", TextUnit::Ascii};
// Longer than any rule of the fault terms needs.
constexpr TextRule kFaultRule{120, "a fault rule"};

// The USB serial is part of instance IDs and interface paths, where a blank
// or one of these would split or end a part.
constexpr std::string_view kSerialSeparators = "\\/#&,";

// The third JEDEC byte is taken as a power of two: C2 20 13 gives 1 << 0x13, or 512 KiB. Values
// outside 0x10 to 0x18 (64 KiB to 16 MiB) fall back to 512 KiB, which also keeps the shift in
// range.
std::uint32_t FlashSizeOfJedec(const std::array<std::uint8_t, 3>& jedec) {
    const std::uint8_t capacity = jedec[2];
    return capacity >= 0x10 && capacity <= 0x18 ? 1u << capacity : 512 * 1024;
}

// When checkedText yields nothing, value stays as it was, so an unset optional still tells later
// code that no text was given.
void ReadOptionalString(SectionReader& reader, const std::string& key, const TextRule& rule,
                        std::optional<std::string>& value) {
    if (auto found = reader.checkedText(key, rule)) {
        value = *found;
    }
}

// What the newest chips' ROM code tells the station's loader choice:
// firmware info byte 7 in the ROM state and the model letter of byte 5.
void ReadRomIdentity(SectionReader& reader, BridgeSpec& spec) {
    reader.number("RomVersion", spec.romVersion);
    // Exactly one character from 0x21 to 0x7E passes; a blank or an empty text is refused and
    // leaves modelLetter alone.
    if (const auto letter = reader.text("ModelLetter")) {
        if (letter->size() != 1 || static_cast<unsigned char>((*letter)[0]) <= ' ' ||
            static_cast<unsigned char>((*letter)[0]) >= 0x7F) {
            reader.fail("ModelLetter", Echo(*letter) + " is not one printable character, e.g. b");
            return;
        }
        spec.modelLetter = (*letter)[0];
    }
}

void ReadChip(SectionReader& reader, BridgeSpec& spec) {
    reader.number("ChipType", spec.chipType, 0, kChipTypeCount - 1);
    reader.number("Revision", spec.revision, 0, 9);
    reader.flag("Firmware", spec.firmwarePresent);
    ReadOptionalString(reader, "ChipCode", kChipCode, spec.chipCode);
    ReadOptionalString(reader, "RevisionText", kRevisionText, spec.revisionText);
    // The key's presence is tested first, so that the optional can tell a given value of 0 from no
    // key at all. ConfigInFlash below works the same way, with an explicit false differing from
    // unset.
    if (reader.text("StatusWord")) {
        std::uint16_t word = 0;
        reader.hex16("StatusWord", word);
        spec.statusWord = word;
    }
    if (reader.text("ConfigInFlash")) {
        bool inFlash = false;
        reader.flag("ConfigInFlash", inFlash);
        spec.configInFlash = inFlash;
    }
    // Only a default made from the chip type read above; ReadUsb runs later and lets
    // InquiryProduct replace it.
    spec.inquiryProduct = "QZ" + std::string(ChipInfoOf(spec.chipType).chipNumber) + " Bridge";
    ReadRomIdentity(reader, spec);
}

// Defaults first, so that FirmwareVersion changes only the bytes it names.
void ReadFirmwareInfo(SectionReader& reader, BridgeSpec& spec) {
    // The word none makes the bridge give no firmware info, while hex bytes fill the block from
    // its start. emplace zeroes the block first, so a shorter list leaves zeros behind it.
    if (const auto text = reader.text("FirmwareInfo"); text && *text == "none") {
        spec.firmwareInfoAnswered = false;
    } else if (const auto bytes =
                   text ? reader.hexBytes("FirmwareInfo", kFirmwareInfoBytes) : std::nullopt) {
        spec.firmwareInfo.emplace();
        std::copy(bytes->begin(), bytes->end(), spec.firmwareInfo->begin());
    }
    ApplyChipDefaults(spec);
    // From here the block is changed through *spec.firmwareInfo without a test, which relies on
    // ApplyChipDefaults having filled it.
    const auto version = reader.text("FirmwareVersion");
    if (!version) {
        return;
    }
    std::istringstream numbers(*version);
    std::string part;
    std::size_t i = 0;
    // Each number goes to the next index in kVersionBytes: 7.7.0.16.0 sets bytes 6, 7, 12, 13 and
    // 14 to 7, 7, 0, 16 and 0, and byte 15 keeps its value. A seventh number fails the index check
    // before anything is written, but the numbers stored before a bad part stay.
    while (std::getline(numbers, part, '.')) {
        const auto value = ParseNumber(part);
        if (i >= std::size(kVersionBytes) || !value || *value > 255) {
            reader.fail("FirmwareVersion",
                        Echo(*version) + " is not up to six numbers 0-255 such as 7.7.0.16.0");
            return;
        }
        (*spec.firmwareInfo)[kVersionBytes[i++]] = static_cast<std::uint8_t>(*value);
    }
}

// Over the default block: "ChipInfo" its leading bytes, then "Stepping" byte 8
// and "SubStepping" byte 18, one hex byte each.
void ReadChipInfo(SectionReader& reader, BridgeSpec& spec) {
    // chipInfo is used without a test, so ReadFirmwareInfo, which applies the chip defaults, must
    // have run before.
    if (const auto bytes = reader.hexBytes("ChipInfo", kChipInfoBytes)) {
        std::copy(bytes->begin(), bytes->end(), spec.chipInfo->begin());
    }
    // These two run after ChipInfo and so win over the same bytes given there.
    for (const auto& [key, index] : {std::pair<std::string, std::size_t>{"Stepping", 8},
                                     std::pair<std::string, std::size_t>{"SubStepping", 18}}) {
        if (const auto byte = reader.hexBytes(key, 1); byte && byte->size() == 1) {
            (*spec.chipInfo)[index] = (*byte)[0];
        } else if (byte) {
            // Reached when the key parsed to something other than one byte, such as an empty list;
            // an absent key gives no value and passes silently.
            reader.fail(key, "needs one hex byte, e.g. AB");
        }
    }
}

// A regular file inside the world file's folder, never a device read without end.
void ReadFlashImage(SectionReader& reader, const std::filesystem::path& baseFolder,
                    BridgeSpec& spec) {
    const auto image = reader.text("FlashImage");
    if (!image) {
        return;
    }
    // The error has to be looked at before the path, which is checked and moved into the spec only
    // when it resolved inside the folder.
    auto inside = ResolveInside(baseFolder, *image, "the world file's folder");
    if (!inside.error.empty()) {
        reader.fail("FlashImage", inside.error);
    } else if (const auto problem = RegularFileProblem(inside.path); !problem.empty()) {
        reader.fail("FlashImage", Echo(*image) + " " + problem);
    } else {
        spec.flash.image = std::move(inside.path);
    }
}

// The size is settled in steps: the JEDEC ID suggests one, FlashSize may replace it, and the
// checks at the end look at the result. A JEDEC ID of the wrong length ends the function, so none
// of the later flash keys are read then.
void ReadFlash(SectionReader& reader, const std::filesystem::path& baseFolder, BridgeSpec& spec) {
    reader.string("FlashMaker", spec.flash.maker);
    if (const auto jedec = reader.hexBytes("FlashJedec", 3)) {
        if (jedec->size() != 3) {
            reader.fail("FlashJedec", "needs three bytes, e.g. C2 20 13");
            return;
        }
        std::copy(jedec->begin(), jedec->end(), spec.flash.jedecId.begin());
        spec.flash.size = FlashSizeOfJedec(spec.flash.jedecId);
    }
    reader.number("FlashSize", spec.flash.size, 4096, 1u << 26);
    // A power of two has a single bit set, so clearing its lowest bit leaves 0: 0x80000 & 0x7FFFF
    // is 0, while 0x60000 & 0x5FFFF is 0x40000 and fails.
    if ((spec.flash.size & (spec.flash.size - 1)) != 0) {
        reader.fail("FlashSize", std::to_string(spec.flash.size) + " is not a power of two");
    }
    ReadFlashImage(reader, baseFolder, spec);
    // Needs the chip type from ReadChip and the final flash size. A null family means that the
    // chip type sets no minimum here.
    const DownloadFamily* family = DownloadFamilyOf(spec.chipType);
    if (family != nullptr && spec.flash.size < family->flashBytes) {
        reader.fail("FlashSize", std::to_string(spec.flash.size) + " cannot hold the " +
                                     std::to_string(family->flashBytes) +
                                     " bytes of image and configuration chip type " +
                                     std::to_string(spec.chipType) + " keeps in its flash");
    }
}

// Only the chips whose configuration memory may be missing or protected
// can have one that is read-only.
void ReadEepromReadOnly(SectionReader& reader, BridgeSpec& spec) {
    reader.flag("EepromReadOnly", spec.eepromReadOnly);
    // Byte 8 of the chip info is the stepping, so ReadChipInfo must come first. For chip type 8, a
    // stepping of 0x30 passes and 0x2F does not.
    const bool mayBe =
        spec.chipType == 7 || (spec.chipType == 8 && spec.chipInfo && (*spec.chipInfo)[8] >= 0x30);
    if (spec.eepromReadOnly && !mayBe) {
        reader.fail("EepromReadOnly",
                    "only chip type 7, or 8 at a stepping of 30 hex or above, has a read-only "
                    "EEPROM");
    }
}

void ReadMemory(SectionReader& reader, BridgeSpec& spec) {
    // A list shorter than the EEPROM replaces only its leading bytes.
    if (const auto eeprom = reader.hexBytes("Eeprom", kEepromBytes)) {
        std::copy(eeprom->begin(), eeprom->end(), spec.eeprom.begin());
    }
    ReadEepromReadOnly(reader, spec);
    // A blank-separated list of patches, kept in the order given. "720F:44 7300:0102" becomes two
    // entries, one byte at 0x720F and two at 0x7300. An absent key reads as an empty list, and the
    // first bad item ends the reading with the earlier patches kept.
    const auto patches = reader.text("Memory");
    std::istringstream items(patches.value_or(""));
    std::string item;
    while (items >> item) {
        const auto colon = item.find(':');
        // The address is written without a prefix, so 0x is put in front to have ParseNumber take
        // it as hex. Without a colon both parts stay empty and the item fails below.
        const auto address =
            colon == std::string::npos ? std::nullopt : ParseNumber("0x" + item.substr(0, colon));
        const auto bytes =
            colon == std::string::npos ? std::nullopt : ParseHexBytes(item.substr(colon + 1));
        if (!address || *address > 0xFFFF || !bytes || bytes->empty()) {
            reader.fail("Memory", Echo(item) + " is not ADDRESS:BYTES in hex, e.g. 720F:44");
            return;
        }
        spec.memory.push_back({static_cast<std::uint16_t>(*address), *bytes});
    }
}

void ReadSerial(SectionReader& reader, BridgeSpec& spec) {
    const auto serial = reader.checkedText("Serial", kUsbString);
    // An empty serial counts as none given and leaves spec.serial as it is.
    if (!serial || serial->empty()) {
        return;
    }
    const bool plain = std::all_of(serial->begin(), serial->end(), [](unsigned char c) {
        return c > ' ' && c < 0x7F &&
               kSerialSeparators.find(static_cast<char>(c)) == std::string_view::npos;
    });
    if (!plain) {
        reader.fail("Serial", Echo(*serial) +
                                  " is not printable ASCII without blanks or any of \\ / # & , "
                                  "(it is part of the device's paths)");
        return;
    }
    spec.serial = *serial;
}

void ReadUsb(SectionReader& reader, BridgeSpec& spec) {
    reader.hex16("Vid", spec.vid);
    reader.hex16("Pid", spec.pid);
    reader.string("Manufacturer", spec.manufacturer, kUsbString);
    reader.string("Product", spec.product, kUsbString);
    ReadSerial(reader, spec);
    ReadOptionalString(reader, "VpdText", kVpdText, spec.vpdText);
    reader.string("InquiryVendor", spec.inquiryVendor, kInquiryVendor);
    reader.string("InquiryProduct", spec.inquiryProduct, kInquiryProduct);
    reader.string("InquiryRevision", spec.inquiryRevision, kInquiryRevision);
    // A missing key means usbstor. An unknown name is reported, and the spec then still gets
    // UsbStorage, so the field has a defined value in each case.
    const auto transport = reader.text("Transport").value_or("usbstor");
    if (transport != "usbstor" && transport != "uas") {
        reader.fail("Transport", Echo(transport) + " is neither usbstor nor uas");
    }
    spec.transport = transport == "uas" ? BridgeTransport::Uas : BridgeTransport::UsbStorage;
}

// The bridge's own sectors at the disk's end and the sector-size word.
void ReadReservedArea(SectionReader& reader, const std::string& prefix, DriveSpec& drive) {
    // The limit keeps at least one sector outside the reserved area. It is taken from
    // drive.sectors, so the caller must have read Sectors before.
    reader.number(prefix + "ReservedSectors", drive.reservedSectors, 0, drive.sectors - 1);
    // These sectors extend what RunDmaExt can reach. With 1000 sectors and 8 mapped past the end,
    // LBA 1007 is the last one on the medium; a read of 16 sectors from LBA 1000 is refused, or,
    // with PastEnd=answer, gives 8 sectors of data and 8 of zeros.
    reader.number(prefix + "MappedPastEnd", drive.mappedPastEnd, 0, std::uint64_t{1} << 20);
    if (const auto pastEnd = reader.text(prefix + "PastEnd")) {
        if (*pastEnd != "refuse" && *pastEnd != "answer") {
            reader.fail(prefix + "PastEnd", Echo(*pastEnd) + " is neither refuse nor answer");
        }
        drive.pastEndAnswered = *pastEnd == "answer";
    }
    if (reader.text(prefix + "Word106")) {
        std::uint16_t word = 0;
        reader.hex16(prefix + "Word106", word);
        drive.word106 = word;
    }
}

// prefix is Master or Slave and is put before each key name. No Type means no drive, which is fine
// only when no other key with the prefix is there; otherwise the missing Type is reported, so that
// a forgotten line does not quietly drop the drive.
std::optional<DriveSpec> ReadDrive(SectionReader& reader, const std::string& prefix) {
    const auto type = reader.text(prefix + "Type");
    DriveSpec drive;
    if (!type || (*type != "ATA" && *type != "ATAPI")) {
        if (type) {
            reader.fail(prefix + "Type", Echo(*type) + " is neither ATA nor ATAPI");
        } else if (!reader.keysStartingWith(prefix).empty()) {
            reader.fail(prefix + "Type",
                        "missing (ATA or ATAPI), but other " + prefix + " keys are given");
        }
        return std::nullopt;
    }
    drive.kind = *type == "ATAPI" ? DriveKind::Atapi : DriveKind::Ata;
    reader.string(prefix + "Model", drive.model, kDriveModel);
    reader.string(prefix + "Serial", drive.serial, kDriveSerial);
    reader.string(prefix + "Firmware", drive.firmware, kDriveFirmware);
    reader.number(prefix + "Sectors", drive.sectors, 1, std::uint64_t{1} << 48);
    reader.number(prefix + "SectorSize", drive.sectorSize, 512, 4096);
    // The range check above lets values such as 600 through, so the four sizes are compared one by
    // one.
    if (drive.sectorSize != 512 && drive.sectorSize != 1024 && drive.sectorSize != 2048 &&
        drive.sectorSize != 4096) {
        reader.fail(prefix + "SectorSize", "must be 512, 1024, 2048 or 4096");
    }
    ReadReservedArea(reader, prefix, drive);
    reader.flag(prefix + "Smart", drive.smartGood);
    reader.letters(prefix + "Volumes", drive.volumes);
    return drive;
}

// Works from spec.master and spec.slave, so both drives must have been read. An ATAPI drive brings
// a CD-ROM interface and an ATA drive a disk interface; a bridge with no drive gets the disk
// interface alone.
void ReadInterfaces(SectionReader& reader, BridgeSpec& spec) {
    const auto isAtapi = [](const std::optional<DriveSpec>& d) {
        return d && d->kind == DriveKind::Atapi;
    };
    const auto isAta = [](const std::optional<DriveSpec>& d) {
        return d && d->kind == DriveKind::Ata;
    };
    spec.cdromInterface = isAtapi(spec.master) || isAtapi(spec.slave);
    spec.diskInterface = isAta(spec.master) || isAta(spec.slave) || !spec.cdromInterface;
    // A given list replaces both defaults, even against the drives present. The names are searched
    // as substrings, so any separator between disk and cdrom will do, and none switches both off
    // without a complaint.
    if (const auto list = reader.text("Interfaces")) {
        spec.diskInterface = list->find("disk") != std::string::npos;
        spec.cdromInterface = list->find("cdrom") != std::string::npos;
        if (!spec.diskInterface && !spec.cdromInterface && *list != "none") {
            reader.fail("Interfaces", Echo(*list) + " names neither disk nor cdrom (or none)");
        }
    }
}

// Collects the rules of all keys that start with Fault, in the order the reader lists them. The
// first one that fails ends the function, so VanishAfter is not read then.
void ReadFaults(SectionReader& reader, BridgeSpec& spec) {
    for (const auto& key : reader.keysStartingWith("Fault")) {
        std::string error;
        const auto text = reader.checkedText(key, kFaultRule);
        if (!text) {
            return;
        }
        auto rule = ParseFaultRule(*text, &error);
        if (!rule) {
            reader.fail(key, error);
            return;
        }
        spec.faults.push_back(std::move(*rule));
    }
    // 0 stands for not given here, which is why the smallest value allowed is 1;
    // vanishAfterCommands stays unset without the key.
    std::uint32_t vanishAfter = 0;
    reader.number("VanishAfter", vanishAfter, 1);
    if (vanishAfter != 0) {
        spec.vanishAfterCommands = vanishAfter;
    }
}

// The clock times of a world's timed unplug and plug.
void ReadPlugTimes(SectionReader& reader, BridgeSpec& spec) {
    // Each key is paired with a pointer to its field, so one loop serves both. The field is set
    // only when the key is there, which makes a time of 0 a real time.
    for (const auto& [key, at] :
         {std::pair{"UnplugAtMs", &spec.unplugAtMs}, std::pair{"PlugAtMs", &spec.plugAtMs}}) {
        if (reader.text(key)) {
            std::uint64_t ms = 0;
            reader.number(key, ms);
            *at = ms;
        }
    }
    // Compared only when both times are given. Equal times fail as well, since the plug has to
    // come after the unplug.
    if (spec.unplugAtMs && spec.plugAtMs && *spec.plugAtMs <= *spec.unplugAtMs) {
        reader.fail("PlugAtMs", std::to_string(*spec.plugAtMs) + " is not later than UnplugAtMs " +
                                    std::to_string(*spec.unplugAtMs));
    }
}

// How the bridge meets safe removal: a number of vetoes or "always".
void ReadRemovalPlan(SectionReader& reader, BridgeSpec& spec) {
    // An absent key compares unequal to the word and goes on to the number. kEveryTime is the mark
    // for always, so the number must stay below it.
    if (reader.text("RemoveVetoes") == "always") {
        spec.removeVetoes = RemovalPlan::kEveryTime;
    } else {
        reader.number("RemoveVetoes", spec.removeVetoes, 0, RemovalPlan::kEveryTime - 1);
    }
    reader.flag("RemovedByEjectOnly", spec.removedByEjectOnly);
}

}  // namespace

// The helpers must keep this order: ReadChip before whatever asks for the chip type,
// ReadFirmwareInfo before ReadChipInfo, ReadChipInfo before ReadMemory, and both drives before
// ReadInterfaces.
void ReadBridgeSection(SectionReader& reader, const std::filesystem::path& baseFolder,
                       BridgeSpec& spec) {
    reader.place("Attach", spec.place);
    ReadChip(reader, spec);
    ReadUsb(reader, spec);
    ReadBridgeUsbKeys(reader, spec);
    ReadFirmwareInfo(reader, spec);
    ReadChipInfo(reader, spec);
    ReadFlash(reader, baseFolder, spec);
    ReadFlashChannelKeys(reader, spec);
    ReadMemory(reader, spec);
    spec.master = ReadDrive(reader, "Master");
    spec.slave = ReadDrive(reader, "Slave");
    ReadInterfaces(reader, spec);
    ReadFaults(reader, spec);
    ReadPlugTimes(reader, spec);
    ReadRemovalPlan(reader, spec);
    // The second call, after the one in ReadFirmwareInfo, sees the complete spec. It must leave
    // values that are already set alone, or the bytes from FirmwareVersion, ChipInfo and Stepping
    // would be lost.
    ApplyChipDefaults(spec);
    // Stays last, after the helpers above have asked for their keys; a new key has to be read
    // before this line.
    reader.rejectUnknownKeys();
}

}  // namespace sim
