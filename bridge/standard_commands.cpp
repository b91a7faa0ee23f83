/*
 * Builds the command blocks for plain reads and writes, capacity queries and ATA pass-through, and
 * hands each one to the SCSI transport. The four transfer functions check the block size first,
 * because the CDB builders divide by it without a test of their own. ReadBlockLengthByHandle
 * yields either a usable length or 0, so its result can go straight into Read10ByHandle or
 * Write10ByHandle, where 0 is refused before anything is sent. No state is kept between calls.
 */
#include "bridge/standard_commands.h"

#include <array>

#include "base/byte_order.h"
#include "bridge/scsi_transport.h"

namespace bridge {
namespace {

using base::ByteAt;

constexpr std::uint8_t kRead10 = 0x28;
constexpr std::uint8_t kWrite10 = 0x2A;
constexpr std::uint8_t kReadCapacity10 = 0x25;
constexpr std::uint8_t kServiceActionIn16 = 0x9E;
constexpr std::uint8_t kReadCapacity16Action = 0x10;
constexpr std::uint8_t kAtaPassThrough12 = 0xA1;
constexpr std::uint8_t kAtaPassThrough16 = 0x85;
// An ATA command code that travels in byte 14 of the pass-through block; it shares its value with
// the SCSI opcode of READ CAPACITY(10) but never stands in byte 0.
constexpr std::uint8_t kAtaReadDmaExt = 0x25;
constexpr std::uint8_t kAtaWriteDmaExt = 0x35;
// Bit 6 (0x40) selects LBA addressing; bit 4 is clear, which means device 0.
constexpr std::uint8_t kAtaDeviceLba = 0x60;
constexpr int kCdb10Length = 10;
constexpr int kReadCapacity10CdbLength = 12;
constexpr int kCdb12Length = 12;
constexpr int kCdb16Length = 16;
constexpr std::uint32_t kReadCapacity10ReplyBytes = 8;

// op 00 L3 L2 L1 L0 00 Ch Cl 00: READ(10) / WRITE(10).
std::array<std::uint8_t, kCdb10Length> Rw10Cdb(std::uint8_t op, std::uint32_t lba,
                                               std::uint32_t byteCount, std::uint32_t blockSize) {
    // The CDB has 16 bits for the count, so a transfer must stay below 65536 blocks. 65536 bytes
    // at 512 are 128 blocks, sent as 00 80.
    const std::uint32_t blocks = byteCount / blockSize;
    return {op,
            0,
            ByteAt(lba, 24),
            ByteAt(lba, 16),
            ByteAt(lba, 8),
            ByteAt(lba, 0),
            0,
            ByteAt(blocks, 8),
            ByteAt(blocks, 0),
            0};
}

// ATA PASS-THROUGH(16) of a DMA EXT transfer:
// 85 pr td 00 00 Ch Cl L31 L7 L39 L15 L47 L23 60 cmd 00
std::array<std::uint8_t, kCdb16Length> DmaExtCdb(bool read, std::uint64_t lba,
                                                 std::uint32_t byteCount,
                                                 std::uint32_t sectorSize) {
    const std::uint32_t sectors = byteCount / sectorSize;
    // The protocol number sits in bits 4..1 and EXTEND in bit 0: 10 (UDMA in) gives 0x15, 11 (UDMA
    // out) gives 0x17.
    const std::uint8_t protocol = read ? 0x15 : 0x17;  // UDMA in / out, EXTEND
    const std::uint8_t transfer = read ? 0x0B : 0x03;  // T_DIR, T_LENGTH 3 (sector count)
    // Each 16-bit LBA register takes its high-order byte before its low-order one, so the LBA
    // bytes are interleaved: 0x010203040506 is sent as 03 06 02 05 01 04. Bits above 47 are not
    // sent.
    return {kAtaPassThrough16,
            protocol,
            transfer,
            0,
            0,
            ByteAt(sectors, 8),
            ByteAt(sectors, 0),
            ByteAt(lba, 24),
            ByteAt(lba, 0),
            ByteAt(lba, 32),
            ByteAt(lba, 8),
            ByteAt(lba, 40),
            ByteAt(lba, 16),
            kAtaDeviceLba,
            read ? kAtaReadDmaExt : kAtaWriteDmaExt,
            0};
}

}  // namespace

int Read10ByHandle(platform::DeviceHandle handle, std::uint8_t* buffer, std::uint32_t lba,
                   std::uint32_t byteCount, std::uint32_t blockSize) {
    if (!IsUsableBlockLength(blockSize)) {
        return 0;
    }
    const auto cdb = Rw10Cdb(kRead10, lba, byteCount, blockSize);
    // The transport is given the full byteCount while the CDB counts whole blocks, so the two
    // agree only for a multiple of blockSize: 1000 bytes at 512 would ask the drive for 1 block.
    return SendScsiCommandInByHandle(handle, cdb.data(), kCdb10Length, buffer, byteCount);
}

int Write10ByHandle(platform::DeviceHandle handle, const std::uint8_t* buffer, std::uint32_t lba,
                    std::uint32_t byteCount, std::uint32_t blockSize) {
    if (!IsUsableBlockLength(blockSize)) {
        return 0;
    }
    const auto cdb = Rw10Cdb(kWrite10, lba, byteCount, blockSize);
    return SendScsiCommandOutByHandle(handle, cdb.data(), kCdb10Length, buffer, byteCount);
}

std::uint32_t ReadBlockLengthByHandle(platform::DeviceHandle handle) {
    // 25 00 ...: READ CAPACITY(10), sent as 12 bytes; reply: last LBA, block length.
    const std::array<std::uint8_t, kReadCapacity10CdbLength> cdb = {kReadCapacity10};
    std::uint8_t reply[kReadCapacity10ReplyBytes] = {};
    if (SendScsiCommandInByHandle(handle, cdb.data(), kReadCapacity10CdbLength, reply,
                                  sizeof reply) == 0) {
        return kDefaultBlockLength;
    }
    const auto length = base::GetBe32(reply + 4);
    // Bytes 00 00 10 00 give 4096 and pass; 520 is in range but not a power of two, so it becomes
    // 0.
    return IsUsableBlockLength(length) ? length : kRefusedBlockLength;
}

int ReadCapacity16(const char* path, std::uint8_t* buffer, std::uint8_t length) {
    // 9E 10 00 .. 00 L 00 00: SERVICE ACTION IN(16), READ CAPACITY(16).
    std::array<std::uint8_t, kCdb16Length> cdb = {kServiceActionIn16, kReadCapacity16Action};
    // Byte 13 is the lowest byte of the four-byte allocation length in bytes 10..13; the upper
    // three stay 0, as length is at most 255.
    cdb[13] = length;
    return SendScsiCommandIn(path, cdb.data(), kCdb16Length, buffer, length);
}

std::uint64_t GetLastLba64(const char* path) {
    std::uint8_t reply[kLastLbaReplyBytes] = {};
    if (ReadCapacity16(path, reply, kLastLbaReplyBytes) == 0) {
        return 0;
    }
    // The LBA fills the first 8 of the 16 reply bytes. It is the last address, so the block count
    // is one more.
    return base::GetBe64(reply);
}

int FlushCacheExt(const char* path) {
    // A1 06 0E ..: ATA PASS-THROUGH(12), non-data, device A0, FLUSH CACHE EXT.
    const std::array<std::uint8_t, kCdb12Length> cdb = {
        kAtaPassThrough12, 0x06, 0x0E, 0, 0, 0, 0, 0, 0xA0, 0xEA, 0, 0};
    return SendScsiCommandOut(path, cdb.data(), kCdb12Length, nullptr, 0);
}

int ReadSectorsDmaExt(const char* path, std::uint8_t* buffer, std::uint64_t lba,
                      std::uint32_t byteCount, std::uint32_t sectorSize) {
    if (!IsUsableBlockLength(sectorSize)) {
        return 0;
    }
    const auto cdb = DmaExtCdb(true, lba, byteCount, sectorSize);
    return SendScsiCommandIn(path, cdb.data(), kCdb16Length, buffer, byteCount);
}

int WriteSectorsDmaExt(const char* path, const std::uint8_t* buffer, std::uint64_t lba,
                       std::uint32_t byteCount, std::uint32_t sectorSize) {
    if (!IsUsableBlockLength(sectorSize)) {
        return 0;
    }
    const auto cdb = DmaExtCdb(false, lba, byteCount, sectorSize);
    return SendScsiCommandOut(path, cdb.data(), kCdb16Length, buffer, byteCount);
}

}  // namespace bridge
