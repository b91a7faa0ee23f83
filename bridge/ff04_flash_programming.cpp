/*
 * Programs an image from flash address 0 and reports 1 only if it reads back unchanged.
 * ProgramFlashFf04 runs the steps in a fixed order: erase blocks, check for blank with a chip
 * erase as fallback, write pieces, compare. One padded copy feeds both the writing and the
 * comparison, and one read buffer serves the blank check and then the final read.
 */
#include "bridge/ff04_flash_programming.h"

#include <algorithm>

#include "base/padded_buffer.h"
#include "bridge/flash_blank.h"
#include "bridge/flash_channel_commands.h"
#include "bridge/spi_status_waits.h"
#include "platform/platform.h"

namespace bridge {
namespace {

constexpr std::uint32_t kSettleMs = 500;
// The flash channel's addresses are 24 bits wide.
constexpr std::uint32_t kAddressSpace = 1u << 24;

void Settle() {
    platform::current().clock().sleepMs(kSettleMs);
}

int EraseBlocks(const char* path, std::uint32_t size) {
    // Rounds up, so a size one byte past a block boundary erases one block more. Old contents
    // behind the image in the last block are erased too.
    const std::uint32_t blocks = (size + kFf04EraseBlockBytes - 1) / kFf04EraseBlockBytes;
    for (std::uint32_t block = 0; block < blocks; ++block) {
        (void)WaitSpiFlashReady(path);  // the erase decides
        if (EraseSpiFlashBlock(path, block * kFf04EraseBlockBytes) != 1) {
            return 0;
        }
    }
    return 1;
}

int ReadErased(const char* path, std::uint8_t* readBack, std::uint32_t size) {
    return ReadSpiFlashChunked(path, 0, readBack, size) == 1 && IsErased(readBack, size) == 1 ? 1
                                                                                              : 0;
}

// Blank after the block erases, or after a whole-chip erase; a chip erase the
// bridge refuses leaves the programming to go on untested.
int EnsureBlank(const char* path, std::uint8_t* readBack, std::uint32_t size) {
    if (ReadSpiFlashChunked(path, 0, readBack, size) != 1) {
        return 0;
    }
    if (IsErased(readBack, size) == 1) {
        return 1;
    }
    (void)WaitSpiFlashReady(path);
    // The 1 returned here means carry on, not blank; ReadBackEqual later decides whether the data
    // took.
    if (EraseSpiFlashChip(path) != 1) {
        return 1;
    }
    Settle();
    (void)WaitSpiFlashReady(path);
    return ReadErased(path, readBack, size);
}

int ProgramPieces(const char* path, const std::uint8_t* copy, std::uint32_t size) {
    for (std::uint32_t offset = 0; offset < size; offset += kFf04PieceBytes) {
        (void)WaitSpiFlashReady(path);  // the write decides
        if (WriteSpiFlash(path, offset, copy + offset, kFf04PieceBytes) != 1) {
            return 0;
        }
    }
    return 1;
}

int ReadBackEqual(const char* path, const std::uint8_t* copy, std::uint8_t* readBack,
                  std::uint32_t size) {
    Settle();
    (void)WaitSpiFlashReady(path);
    // Compares size bytes, not just the image's length, so the padding must read back as
    // kErasedByte too.
    return ReadSpiFlashChunked(path, 0, readBack, size) == 1 &&
                   std::equal(copy, copy + size, readBack)
               ? 1
               : 0;
}

}  // namespace

int ProgramFlashFf04(const char* path, const std::uint8_t* image, std::uint32_t length) {
    // A length of exactly 1 << 24 is allowed: its last byte has address 0xFFFFFF.
    if (length == 0 || length > kAddressSpace) {
        return 0;
    }
    // Rounded up to whole pieces because ProgramPieces hands over kFf04PieceBytes each time;
    // without the padding the last write could read past the data.
    const std::uint32_t size = (length + kFf04PieceBytes - 1) / kFf04PieceBytes * kFf04PieceBytes;
    base::PaddedBuffer copy(size);
    base::PaddedBuffer readBack(size);
    if (!copy.valid() || !readBack.valid()) {
        return 0;
    }
    // The fill must come before the copy; the other way round it would wipe the image.
    std::fill(copy.data(), copy.data() + size, kErasedByte);
    std::copy(image, image + length, copy.data());
    if (EraseBlocks(path, size) != 1 || EnsureBlank(path, readBack.data(), size) != 1 ||
        ProgramPieces(path, copy.data(), size) != 1) {
        return 0;
    }
    return ReadBackEqual(path, copy.data(), readBack.data(), size);
}

}  // namespace bridge
