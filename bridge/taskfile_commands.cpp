/*
 * Talks to the bridge and the drives behind it with 12-byte command blocks. Most calls describe
 * their request as an ATA task file, which TaskFileCdb packs into the vendor layout; bridge memory
 * and flash blocks reuse its register fields to carry their addresses. SAT IDENTIFY and INQUIRY
 * build their blocks directly. All of them end in In or Out, which set the data direction for the
 * SCSI transport. ReadIdentifyData combines several of these calls: without SAT it reads the
 * presence register first and lets that choose which drives to ask.
 */
#include "bridge/taskfile_commands.h"

#include <array>

#include "bridge/scsi_transport.h"

namespace bridge {
namespace {

using Cdb = std::array<std::uint8_t, kVendorCdbLength>;

constexpr std::uint8_t kTaskFileOpcode = 0xDF;
// Goes into byte 1 of the block and must match the transport call: In with 0x10, Out with 0x00 or,
// for flash writes, erase flags.
constexpr std::uint8_t kDirectionIn = 0x10;
constexpr std::uint8_t kDirectionOut = 0x00;
constexpr std::uint8_t kOpReadEeprom = 0xFA;
constexpr std::uint8_t kOpWriteEeprom = 0xFB;
constexpr std::uint8_t kOpReadMemory = 0xFD;
constexpr std::uint8_t kOpWriteMemory = 0xFE;
constexpr std::uint8_t kOpReadStatus = 0xFF;
constexpr std::uint8_t kInquiryOpcode = 0x12;
constexpr std::uint8_t kVpdPageC3 = 0xC3;
constexpr std::uint8_t kSatPassThrough12 = 0xA1;
constexpr std::uint32_t kIdentifyBytes = 512;
// SMART RETURN STATUS: its feature and the signature it carries in LBA Mid and High.
constexpr std::uint8_t kSmartReturnStatus = 0xDA;
// ATA requires 4F and C2 in these registers for a SMART command to be accepted.
constexpr std::uint8_t kSmartSignatureMid = 0x4F;
constexpr std::uint8_t kSmartSignatureHigh = 0xC2;

// DF d  L2 L1 L0 Fe Sc Ll Lm Lh Dv Cm: the task-file layout. Byte 1 is the
// direction, or a flash write's erase flags; the registers travel as their low
// bytes and the length as its low 24 bits.
Cdb TaskFileCdb(std::uint8_t direction, const records::AtaTaskFile& registers) {
    // The 16-bit registers lose their high bytes here, so 48-bit register values cannot travel in
    // this layout. A length of 512 becomes 00 02 00 in bytes 2..4.
    const auto low = [](std::uint16_t value) { return static_cast<std::uint8_t>(value); };
    return {kTaskFileOpcode,
            direction,
            static_cast<std::uint8_t>(registers.length >> 16),
            static_cast<std::uint8_t>(registers.length >> 8),
            static_cast<std::uint8_t>(registers.length),
            low(registers.features),
            low(registers.sectorCount),
            low(registers.lbaLow),
            low(registers.lbaMid),
            low(registers.lbaHigh),
            registers.device,
            registers.command};
}

// DF d 00 Lh Ll 00 Ah Al 00 00 00 op: bridge memory at a 16-bit address.
Cdb BridgeMemoryCdb(std::uint8_t direction, std::uint16_t address, std::uint16_t length,
                    std::uint8_t op) {
    // The address uses the sector count and LBA low positions, high byte first: 0x1234 puts 12 in
    // byte 6 and 34 in byte 7.
    return TaskFileCdb(direction, {.length = length,
                                   .sectorCount = static_cast<std::uint8_t>(address >> 8),
                                   .lbaLow = static_cast<std::uint8_t>(address),
                                   .command = op});
}

// DF f 00 Lh Ll 00 00 00 A2 A1 A0 op: a flash block at a 24-bit address.
Cdb FlashBlockCdb(std::uint8_t flags, std::uint32_t address, std::uint16_t length,
                  std::uint8_t op) {
    // The address runs through LBA mid, LBA high and device, highest byte first, although the
    // register names suggest another order: 0x012345 puts 01, 23 and 45 in bytes 8, 9 and 10. Bits
    // 24 and up are dropped, so addresses must stay below 16 MB.
    return TaskFileCdb(flags, {.length = length,
                               .lbaMid = static_cast<std::uint8_t>(address >> 16),
                               .lbaHigh = static_cast<std::uint8_t>(address >> 8),
                               .device = static_cast<std::uint8_t>(address),
                               .command = op});
}

// Sends a block whose data phase runs from the device to buffer. The length here is the
// transport's; the one inside the block was packed separately, so callers must give both the same
// value.
int In(const char* path, const Cdb& cdb, void* buffer, std::uint32_t length) {
    return SendScsiCommandIn(path, cdb.data(), kVendorCdbLength, buffer, length);
}

int Out(const char* path, const Cdb& cdb, const void* buffer, std::uint32_t length) {
    return SendScsiCommandOut(path, cdb.data(), kVendorCdbLength, buffer, length);
}

}  // namespace

int ReadBridgeStatusWord(const char* path, std::uint8_t* buffer) {
    // Two bytes are always asked for, so buffer must hold at least 2.
    return In(path, TaskFileCdb(kDirectionIn, {.length = 2, .command = kOpReadStatus}), buffer, 2);
}

int ReadBridgeEeprom(const char* path, std::uint8_t* buffer, std::uint16_t length) {
    return In(path, TaskFileCdb(kDirectionIn, {.length = length, .command = kOpReadEeprom}), buffer,
              length);
}

int WriteBridgeEeprom(const char* path, const std::uint8_t* buffer, std::uint16_t length) {
    return Out(path, TaskFileCdb(kDirectionOut, {.length = length, .command = kOpWriteEeprom}),
               buffer, length);
}

int ReadBridgeMemory(const char* path, std::uint8_t* buffer, std::uint16_t address,
                     std::uint16_t length) {
    // The same length goes into the block and to the transport, and buffer must have room for all
    // of it.
    return In(path, BridgeMemoryCdb(kDirectionIn, address, length, kOpReadMemory), buffer, length);
}

int ReadBridgeMemoryOfRecord(const records::BridgeDeviceRecord& record, std::uint8_t* buffer,
                             std::uint16_t address, std::uint16_t length) {
    return ReadBridgeMemory(record.path(), buffer, address, length);
}

int WriteBridgeMemory(const char* path, const std::uint8_t* buffer, std::uint16_t address,
                      std::uint16_t length) {
    return Out(path, BridgeMemoryCdb(kDirectionOut, address, length, kOpWriteMemory), buffer,
               length);
}

int CheckSmartStatus(const char* path) {
    const Cdb cdb = TaskFileCdb(kDirectionIn, {.length = 1,
                                               .features = kSmartReturnStatus,
                                               .lbaMid = kSmartSignatureMid,
                                               .lbaHigh = kSmartSignatureHigh,
                                               .device = records::kAtaDeviceMaster,
                                               .command = records::kAtaSmart});
    std::uint8_t status = 0;
    // 1 needs both a successful command and the good value in the byte read. A 0 therefore does
    // not tell a failed command from a drive that reports something else.
    return In(path, cdb, &status, 1) == 1 && status == kSmartStatusGood ? 1 : 0;
}

int ExecAtaTaskFile(const records::BridgeDeviceRecord& record, const records::AtaTaskFile& taskFile,
                    std::uint8_t* buffer, std::uint32_t length) {
    // dataIn picks both the direction byte and the transport call, so the two cannot disagree. The
    // block takes its length from taskFile.length while the transfer uses the length parameter;
    // the caller keeps them equal. A task file without data takes the Out path.
    const Cdb cdb = TaskFileCdb(taskFile.dataIn != 0 ? kDirectionIn : kDirectionOut, taskFile);
    return taskFile.dataIn != 0 ? In(record.path(), cdb, buffer, length)
                                : Out(record.path(), cdb, buffer, length);
}

int SendTaskFileIdentify(const char* path, std::uint8_t device, std::uint8_t command,
                         std::uint8_t* buffer512) {
    // The device byte chooses master or slave, and the command chooses between the ATA and the
    // ATAPI form of IDENTIFY.
    return In(
        path,
        TaskFileCdb(kDirectionIn, {.length = kIdentifyBytes, .device = device, .command = command}),
        buffer512, kIdentifyBytes);
}

int ReadIdentifyData(const char* path, std::uint8_t* buffer512, int sat) {
    // The SAT form asks the master for one 512-byte sector and never looks at the presence
    // register.
    if (sat != 0) {
        // A1 08 0E 00 01 00 00 00 A0 EC 00 00: PIO data-in, length from the sector count.
        const Cdb cdb = {kSatPassThrough12,
                         0x08,
                         0x0E,
                         0x00,
                         0x01,
                         0x00,
                         0x00,
                         0x00,
                         records::kAtaDeviceMaster,
                         records::kAtaIdentifyDevice,
                         0x00,
                         0x00};
        return In(path, cdb, buffer512, kIdentifyBytes);
    }
    // One byte of bridge memory tells which drives are attached and whether each is ATAPI. If it
    // cannot be read, no IDENTIFY is sent.
    std::uint8_t presence = 0;
    if (ReadBridgeMemory(path, &presence, kDrivePresenceRegister, 1) == 0) {
        return 0;
    }
    // Stays 0 when neither presence bit is set; buffer512 is then left untouched.
    int result = 0;
    if ((presence & kPresenceMaster) != 0) {
        // A packet device rejects IDENTIFY DEVICE, so an ATAPI drive has to be asked with IDENTIFY
        // PACKET DEVICE.
        const auto command = (presence & kPresenceMasterAtapi) != 0
                                 ? records::kAtaIdentifyPacketDevice
                                 : records::kAtaIdentifyDevice;
        result = SendTaskFileIdentify(path, records::kAtaDeviceMaster, command, buffer512);
    }
    // This is not an else branch: with both drives present the slave is asked after the master
    // into the same buffer, and its result is the one returned.
    if ((presence & kPresenceSlave) != 0) {
        const auto command = (presence & kPresenceSlaveAtapi) != 0
                                 ? records::kAtaIdentifyPacketDevice
                                 : records::kAtaIdentifyDevice;
        result = SendTaskFileIdentify(path, records::kAtaDeviceSlave, command, buffer512);
    }
    return result;
}

int ReadInquiryData(const char* path, std::uint8_t* buffer, std::uint8_t length) {
    // 12 00 00 00 L 00 ...: standard INQUIRY, sent as a 12-byte CDB.
    const Cdb cdb = {kInquiryOpcode, 0, 0, 0, length, 0, 0, 0, 0, 0, 0, 0};
    return In(path, cdb, buffer, length);
}

int ReadInquiryVpdC3(const char* path, std::uint8_t* buffer, std::uint8_t length) {
    // 12 01 C3 00 L 00 ...: vital product data page C3.
    const Cdb cdb = {kInquiryOpcode, 0x01, kVpdPageC3, 0, length, 0, 0, 0, 0, 0, 0, 0};
    return In(path, cdb, buffer, length);
}

int ReadFlashBlockDf(const char* path, std::uint32_t address, std::uint8_t* buffer,
                     std::uint16_t length) {
    // A block over the limit is refused whole, not cut, so a caller with more data splits it and
    // advances the address itself.
    if (length > kMaxFlashBlockBytes) {
        return 0;
    }
    // This uses the same op byte as the EEPROM read; the address in bytes 8..10 is what the flash
    // form adds.
    return In(path, FlashBlockCdb(kDirectionIn, address, length, kOpReadEeprom), buffer, length);
}

int WriteFlashBlockDf(const char* path, std::uint32_t address, const std::uint8_t* buffer,
                      std::uint16_t length, std::uint8_t eraseFlags) {
    if (length > kMaxFlashBlockBytes) {
        return 0;
    }
    // The erase flags take the place of the direction byte. Bits outside the mask are dropped
    // silently, not refused, so they cannot alter the rest of byte 1.
    return Out(path,
               FlashBlockCdb(static_cast<std::uint8_t>(eraseFlags & kEraseFlagsMask), address,
                             length, kOpWriteEeprom),
               buffer, length);
}

}  // namespace bridge
