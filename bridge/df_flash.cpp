/*
 * Splits a flash image into short commands and carries it through a padded local buffer in both
 * directions. Programming settles the flash type once, then repeats write, read-back and
 * comparison under a changing erase mode until the two images agree. The waits ahead of the block
 * commands have their outcome dropped, so the command itself decides success. No erase progress
 * survives a write call, so each try plans its erases from nothing.
 */
#include "bridge/df_flash.h"

#include <algorithm>
#include <array>

#include "base/padded_buffer.h"
#include "bridge/flash_channel_commands.h"
#include "bridge/spi_flash_identification.h"
#include "bridge/spi_status_waits.h"
#include "bridge/taskfile_commands.h"
#include "platform/platform.h"

namespace bridge {
namespace {

// Chunks go to the block commands unsplit, so a raised transfer limit must still fit one such
// command.
static_assert(kDfTransferLimit <= kMaxFlashBlockBytes);

constexpr std::uint32_t kPadUnit = 512;
constexpr std::uint32_t kFirstWriteBytes = 4096;  // the chunk at address 0
constexpr std::uint32_t kSettleMs = 500;
constexpr int kProgramTries = 3;

// Rounds up to whole 512-byte units: 1 gives 512, 512 stays 512, 513 gives 1024. Only the buffers
// grow by this; the commands carry the unpadded chunk length.
std::uint32_t PaddedLength(std::uint32_t length) {
    return (length + kPadUnit - 1) / kPadUnit * kPadUnit;
}

std::uint16_t Length16(std::uint32_t chunk) {
    return static_cast<std::uint16_t>(chunk);  // chunks never exceed kDfTransferLimit
}

// The flash type the erase planning goes by: the firmware's flash
// information byte 0 plus 2; identified instead when the firmware names no
// maker and probing is asked for. A byte beyond the codes is an unknown type.
records::FlashType DeviceFlashType(const char* path, int probeFlashType) {
    std::array<std::uint8_t, kFlashInfoBytes> info{};
    if (ReadFlashInfo(path, info.data()) == 0) {
        // Type 0 has the erase sizes of an unidentified maker, so programming still goes ahead,
        // with 32 KB blocks and 4 KB sectors.
        return 0;
    }
    // A failed probe falls through to the sum below, where byte 0 gives type 2, also without a
    // maker.
    if (info[0] == 0 && probeFlashType != 0) {
        records::FlashParams params;
        if (ProbeFlashParams(path, &params) == 1) {
            return params.flashType;
        }
    }
    // Added as unsigned so that a high byte cannot wrap round to a low type: 0xFE plus 2 is 256,
    // which the range test turns into the unknown type.
    const unsigned code = info[0] + unsigned{records::kFlashTypeWireOffset};
    return code <= records::kFlashTypeUnknown ? static_cast<records::FlashType>(code)
                                              : records::kFlashTypeUnknown;
}

// MXIC/KH parts take a first block-erasing write at address 0 and a pause
// before the programming proper; its outcome is left to the tries.
void PrimeMxicFirstBlock(const char* path, const std::uint8_t* image, std::uint32_t length) {
    (void)WaitSpiFlashReady(path);
    const std::uint32_t first = std::min(length, kFirstWriteBytes);
    // This write goes out without the first-write mark; WriteFlashDf adds it when it writes the
    // same chunk again.
    if (WriteFlashBlockDf(path, 0, image, Length16(first), kEraseBlock) == 1) {
        platform::current().clock().sleepMs(kSettleMs);
    }
}

int TryProgram(const char* path, const std::uint8_t* image, std::uint32_t length, std::uint8_t mode,
               records::FlashType flashType, std::uint8_t* readBack) {
    int ok = WriteFlashDf(path, 0, image, length, mode, flashType);
    (void)WaitSpiFlashReady(path);
    if (ok == 1) {
        ok = ReadFlashDf(path, 0, readBack, length);
    }
    // After a failed write the buffer can still hold an earlier try's bytes, so ok is tested
    // before the comparison.
    return ok == 1 && std::equal(image, image + length, readBack) ? 1 : 0;
}

}  // namespace

int ReadFlashDf(const char* path, std::uint32_t address, std::uint8_t* out, std::uint32_t length) {
    if (length == 0) {
        return 0;
    }
    base::PaddedBuffer buffer(PaddedLength(length));
    if (!buffer.valid()) {
        return 0;
    }
    int result = 1;
    for (std::uint32_t offset = 0; offset < length;) {
        const std::uint32_t chunk = std::min(kDfTransferLimit, length - offset);
        (void)WaitSpiFlashReady(path);  // the read decides
        if (ReadFlashBlockDf(path, address + offset, buffer.data() + offset, Length16(chunk)) !=
            1) {
            result = 0;
            break;
        }
        offset += chunk;
    }
    // Also runs after a failed command, so all length bytes of out are overwritten; only the two
    // early returns leave it untouched.
    std::copy(buffer.data(), buffer.data() + length, out);
    return result;
}

int WriteFlashDf(const char* path, std::uint32_t start, const std::uint8_t* image,
                 std::uint32_t length, std::uint8_t mode, records::FlashType flashType) {
    if (length == 0) {
        return 0;
    }
    base::PaddedBuffer buffer(PaddedLength(length));
    if (!buffer.valid()) {
        return 0;
    }
    std::copy(image, image + length, buffer.data());
    std::uint32_t unitsErased = 0;
    for (std::uint32_t offset = 0; offset < length;) {
        const std::uint32_t address = start + offset;
        std::uint32_t chunk = std::min(kDfTransferLimit, length - offset);
        if (address == 0) {
            chunk = std::min(chunk, kFirstWriteBytes);
        }
        // May shorten chunk, so the length is read and offset advanced only after this call. With
        // 32 KB blocks from address 0, the chunk at 28672 is cut from 8192 to 4096 bytes, and the
        // next one starts at 32768 with a new erase.
        std::uint8_t flags = PlanEraseChunk(address, chunk, mode, unitsErased, flashType);
        if (address == 0 && flashType == records::kFlashTypeMxicKh && flags != 0) {
            flags |= kDfEraseFirstWriteMark;
        }
        (void)WaitSpiFlashReady(path);  // the write decides
        if (WriteFlashBlockDf(path, address, buffer.data() + offset, Length16(chunk), flags) != 1) {
            // Chunks already written stay in the flash; a retry starts over at the first address.
            return 0;
        }
        offset += chunk;
    }
    return 1;
}

int ProgramFlashVerified(const char* path, const std::uint8_t* image, std::uint32_t length,
                         int probeFlashType) {
    if (length == 0) {
        return 0;
    }
    // Reserved before the first flash command, so a failed allocation leaves the flash as it was.
    base::PaddedBuffer readBack(length);
    if (!readBack.valid()) {
        return 0;
    }
    (void)WaitSpiFlashReady(path);
    const records::FlashType flashType = DeviceFlashType(path, probeFlashType);
    if (flashType == records::kFlashTypeMxicKh) {
        PrimeMxicFirstBlock(path, image, length);
    }
    // Block erase first (AMIC parts: the whole chip), then the whole chip, then sectors.
    std::uint8_t mode = flashType == records::kFlashTypeAmic ? kEraseChip : kEraseBlock;
    for (int attempt = 0; attempt < kProgramTries; ++attempt) {
        if (TryProgram(path, image, length, mode, flashType, readBack.data()) == 1) {
            return 1;
        }
        // Chosen by attempt number, not by the mode just tried, which is why AMIC parts get the
        // whole-chip erase twice.
        mode = attempt == 0 ? kEraseChip : kEraseSector;
    }
    return 0;
}

// The two values may be mixed, and a length of 0 counts as blank.
int IsBlankBuffer(const std::uint8_t* buffer, std::uint32_t length) {
    return std::all_of(buffer, buffer + length,
                       [](std::uint8_t byte) { return byte == 0x00 || byte == 0xFF; })
               ? 1
               : 0;
}

}  // namespace bridge
