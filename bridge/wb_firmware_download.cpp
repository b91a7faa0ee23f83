/*
 * Sends a two-bank firmware image to the bridge and reads its buffers back for comparison.
 * UpdateFirmwareWbVerified repeats DownloadFirmwareWb and ReadBackFirmwareWb until the bytes
 * match, picking the image by the same selector rule as the download so that it compares with what
 * was sent. The ROM route adds a loader chosen from the bridge's own firmware info and a
 * configuration block; the running route sends the image alone. The bank readers serve callers
 * that need the other buffer or both banks in image order.
 */
#include "bridge/wb_firmware_download.h"

#include <algorithm>

#include "base/padded_buffer.h"
#include "bridge/chip_info_commands.h"
#include "bridge/device_buffer_commands.h"
#include "bridge/mfg_loaders.h"

namespace bridge {
namespace {

constexpr int kVerifyTries = 3;

// Any selector other than 1 means the firmware image, so an unexpected value is not an error.
std::span<const std::uint8_t> ChosenImage(int selector, std::span<const std::uint8_t> workImage,
                                          std::span<const std::uint8_t> firmwareImage) {
    return selector == kSelectWorkImage ? workImage : firmwareImage;
}

// The loader the bridge's firmware info names, into loader; its size, 0 when none.
std::size_t LoadLoaderOfBridge(const char* path, std::span<std::uint8_t> loader) {
    records::FirmwareInfo info;
    if (ReadFirmwareInfoRecord(path, info) != 1) {
        return 0;
    }
    // Selector 0 means no loader is known for this firmware info. It gives the same 0 as an
    // unreadable record, so the caller cannot tell the two apart.
    const int selector = MfgLoaderSelectorOf(info);
    return selector == 0 ? 0 : LoadMfgImage(loader, 0, 0, selector);
}

constexpr RomDownloadPlan kWbRomPlan = {
    .romCapacity = kRomStateCapacity,
    .loaderBytes = kMfgLoaderBytes,
    .loadLoader = LoadLoaderOfBridge,
    .loaderSettleMs = kWbLoaderSettleMs,
    .eraseSettleMs = 0,
    .boundary = kBoundary4K,
    .minCapacity = kRomDownloadBytes,  // the configuration block must fit
    .pieceBytes = kWbPieceBytes,
};

// The limit covers both banks, 64 pieces of 4096 bytes. Size plays no part in this route beyond
// the check for 0.
constexpr RunningDownloadPlan kWbRunningPlan = {
    .boundary = kBoundary4K,
    .pieceBytes = kWbPieceBytes,
    .limit = kImage256KBytes,
    .eraseAtLevel2 = true,
};

// size bytes of the image, and the configuration block at its place.
int DownloadWithConfigBlock(const char* path, std::uint32_t start, std::uint32_t size,
                            std::span<const std::uint8_t> image,
                            std::span<const std::uint8_t> configBlock) {
    base::PaddedBuffer download(kRomDownloadBytes);
    if (!download.valid()) {
        return 0;
    }
    // Capped at 0x45000 so that image bytes never run into the configuration block. A full
    // 0x40000-byte image leaves 0x40000 to 0x44FFF as padding, and the block then fills 0x45000 to
    // 0x45FFF, the end of the buffer.
    const std::size_t imageBytes =
        std::min({std::size_t{size}, image.size(), std::size_t{kDownloadConfigBlockOffset}});
    std::copy_n(image.begin(), imageBytes, download.data());
    std::copy(configBlock.begin(), configBlock.end(), download.data() + kDownloadConfigBlockOffset);
    return DownloadFromRomState(path, start, kWbRomPlan, {download.data(), kRomDownloadBytes});
}

// The outcome of reading one bank.
enum class BankRead { Refused, Failed, Read };

// Refused means the descriptor check failed and no data was asked for; Failed means the transfer
// broke off, so bank may be partly filled. ReadBackDualBank treats the two differently.
BankRead ReadBank(const char* path, std::uint8_t bufferId, std::uint32_t start,
                  std::uint8_t* bank) {
    BufferDescriptor descriptor;
    if (ExpectBufferDescriptor(path, bufferId, kBoundary4K, 0, descriptor) != 1) {
        return BankRead::Refused;
    }
    // A buffer larger than a bank must not spill into the next bank's place. A smaller one fills
    // only the start of the bank.
    const auto count =
        static_cast<std::uint32_t>(std::min(std::size_t{descriptor.capacity}, kBankBytes));
    return ReadDataPieces(path, bufferId, start, {bank, count}, kWbPieceBytes) == 1
               ? BankRead::Read
               : BankRead::Failed;
}

}  // namespace

int DownloadFirmwareWb(const char* path, std::uint32_t start, std::uint32_t size, int romFlag,
                       int selector, std::span<const std::uint8_t> workImage,
                       std::span<const std::uint8_t> configBlock,
                       std::span<const std::uint8_t> firmwareImage) {
    const auto image = ChosenImage(selector, workImage, firmwareImage);
    if (image.empty() || size == 0) {
        return 0;
    }
    if (romFlag == 0) {
        return DownloadToRunningState(path, start, kWbRunningPlan, image);
    }
    // The size must be exact because the block is copied whole to the last 4096 bytes of the
    // download buffer: a longer one would overrun it.
    return configBlock.size() == kDownloadConfigBlockBytes
               ? DownloadWithConfigBlock(path, start, size, image, configBlock)
               : 0;
}

int ReadBackFirmwareWb(const char* path, std::uint32_t start, std::uint8_t* destination,
                       std::uint32_t length) {
    return ReadBackBuffer(path, kDownloadBuffer, kBoundary4K, kWbPieceBytes, start, destination,
                          length);
}

int UpdateFirmwareWbVerified(const char* path, std::uint32_t start, std::uint32_t size, int romFlag,
                             int selector, std::span<const std::uint8_t> workImage,
                             std::span<const std::uint8_t> configBlock,
                             std::span<const std::uint8_t> firmwareImage) {
    const auto image = ChosenImage(selector, workImage, firmwareImage);
    // With size 0x30000, the ROM route compares all 0x30000 bytes, while the running route
    // compares the first bank, 0x20000, though 0x30000 are read back. The configuration block lies
    // beyond the largest size accepted here and is never compared.
    const std::size_t compared = romFlag != 0 ? std::size_t{size} : kBankBytes;
    if (size == 0 || size > kImage256KBytes || image.size() < compared) {
        return 0;
    }
    base::PaddedBuffer readBack(kImage256KBytes);
    if (!readBack.valid()) {
        return 0;
    }
    // Every try starts with a new download; reading again alone would not repair bytes that
    // arrived wrong.
    for (int attempt = 0; attempt < kVerifyTries; ++attempt) {
        if (DownloadFirmwareWb(path, start, size, romFlag, selector, workImage, configBlock,
                               firmwareImage) == 1 &&
            ReadBackFirmwareWb(path, start, readBack.data(), size) == 1 &&
            MatchesOutsideBankHeaders(image, {readBack.data(), size}, compared)) {
            return 1;
        }
    }
    return 0;
}

int ReadBackBank1(const char* path, std::uint32_t start, std::uint8_t* destination,
                  std::uint32_t length) {
    return ReadBackBuffer(path, kBank1Buffer, kBoundary4K, kWbPieceBytes, start, destination,
                          length);
}

int ReadBackDualBank(const char* path, std::uint32_t start, std::uint8_t* destination,
                     std::uint32_t length, int cloneMarked) {
    // The image's bank order is fixed, but which buffer holds bank 1 depends on the mark, so the
    // read order is swapped instead of the result.
    const std::uint8_t first = cloneMarked != 0 ? kDownloadBuffer : kBank1Buffer;
    const std::uint8_t second = cloneMarked != 0 ? kBank1Buffer : kDownloadBuffer;
    // Room for both banks even when length is short, and for length when it is longer than both.
    // With length 0x1000 both banks are still read, but only 0x1000 bytes reach destination.
    base::PaddedBuffer work(std::max(std::size_t{length}, kImage256KBytes));
    if (!work.valid()) {
        return 0;
    }
    BankRead read = ReadBank(path, first, start, work.data());
    if (read == BankRead::Read) {
        read = ReadBank(path, second, start, work.data() + kBankBytes);
    }
    // A refusal of either buffer leaves destination untouched, even when the first bank was read.
    if (read == BankRead::Refused) {
        return 0;
    }
    // Also reached after a failed transfer: destination then receives whatever arrived, and the
    // result is still 0.
    std::copy_n(work.data(), length, destination);
    return read == BankRead::Read ? 1 : 0;
}

// Bytes 0 to 0x1FFFF go to 0x20000 to 0x3FFFF, over whatever bank 2 held. Run after stamping, it
// would also carry bank 1's stamped fields across.
void MirrorBank1(Image256K image) {
    std::copy_n(image.begin(), kBankBytes, image.begin() + kBankBytes);
}

}  // namespace bridge
