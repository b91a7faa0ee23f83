/*
 * Provides the erase, program and read steps in which success is judged by reading the flash back,
 * not by the command's return value alone. The ready waits before the commands only give the flash
 * time; their result is dropped and the command that follows decides. Each checking routine gets
 * its 16 KB buffer before it changes the flash, so a failed allocation leaves the contents alone.
 */
#include "bridge/spi_firmware_blocks.h"

#include <algorithm>

#include "base/padded_buffer.h"
#include "bridge/flash_blank.h"
#include "bridge/flash_channel_commands.h"
#include "bridge/spi_status_waits.h"
#include "bridge/sst_programming.h"
#include "platform/platform.h"

namespace bridge {
namespace {

bool ReadChunk(const char* path, std::uint32_t address, base::PaddedBuffer& buffer) {
    return ReadSpiFlashWhenReady(path, address, buffer.data(), kSpiChunkProgramBytes) == 1;
}

// The buffer is scratch space for one 16 KB half, overwritten by each read. For the block at
// 0x8000 the halves are read from 0x8000 and 0xC000.
int EraseAndCheckBlock(const char* path, std::uint32_t address, base::PaddedBuffer& buffer) {
    (void)WaitSpiFlashReady(path);  // the erase decides
    if (EraseSpiFlashBlock(path, address) != 1) {
        return 0;
    }
    for (std::uint32_t half = 0; half < kSpiEraseBlockBytes; half += kSpiChunkProgramBytes) {
        if (!ReadChunk(path, address + half, buffer) ||
            IsErased(buffer.data(), kSpiChunkProgramBytes) != 1) {
            return 0;
        }
    }
    return 1;
}

}  // namespace

int ReadSpiFlashWhenReady(const char* path, std::uint32_t address, std::uint8_t* buffer,
                          std::uint32_t length) {
    (void)WaitSpiFlashReady(path);  // the read decides
    return ReadSpiFlash(path, address, buffer, length);
}

void SettleSpiFlash(const char* path) {
    auto& clock = platform::current().clock();
    clock.sleepMs(kSpiEraseSettleMs);
    for (int read = 0; read < kSpiReadyRereads; ++read) {
        std::uint8_t status = 0;
        (void)ReadSpiFlashStatus(path, &status);  // a failed read leaves 0: not busy
        if ((status & kSpiStatusBusy) == 0) {
            return;
        }
        clock.sleepMs(kSpiStatusPollMs);
    }
}

int EraseAndCheckSpiBlocks(const char* path, std::uint32_t blocks) {
    // One buffer serves all blocks in turn.
    base::PaddedBuffer buffer(kSpiChunkProgramBytes);
    if (!buffer.valid()) {
        return 0;
    }
    for (std::uint32_t block = 0; block < blocks; ++block) {
        if (EraseAndCheckBlock(path, block * kSpiEraseBlockBytes, buffer) != 1) {
            return 0;
        }
    }
    return 1;
}

int ProgramAndCheckSpiChunk(const char* path, std::uint32_t address, const std::uint8_t* chunk,
                            bool sst) {
    base::PaddedBuffer buffer(kSpiChunkProgramBytes);
    if (!buffer.valid()) {
        return 0;
    }
    (void)WaitSpiFlashReady(path);  // the program command decides
    const int programmed = sst ? ProgramSstRange(path, address, chunk, kSpiChunkProgramBytes)
                               : WriteSpiFlash(path, address, chunk, kSpiChunkProgramBytes);
    if (programmed != 1 || !ReadChunk(path, address, buffer)) {
        return 0;
    }
    // The full 16 KB is compared, so the caller's chunk must be readable to its end and any
    // padding in it has to match as well.
    return std::equal(chunk, chunk + kSpiChunkProgramBytes, buffer.data()) ? 1 : 0;
}

}  // namespace bridge
