#pragma once
// READ BUFFER(10) and WRITE BUFFER(10), through which the newest chips take
// and give their firmware, and what both download families share: the
// buffer descriptor and its checks, the piece loops over a work buffer and
// the download from the ROM state (one loader, then erase and pieces, tried
// three times). Every routine returns 1 or 0.
//
// A bridge runs its ROM code until a loader has gone down (descriptor of
// buffer 0: boundary 0xFF, a fixed capacity); running, its buffers take
// offsets on the reported boundary (0x0C: 4 KiB, 0x0A: 1 KiB).
#include <cstddef>
#include <cstdint>
#include <span>

namespace bridge {

inline constexpr std::uint8_t kReadBufferData = 1, kReadBufferDescriptor = 3;
inline constexpr std::uint8_t kWriteBufferLoader = 6, kWriteBufferDeferred = 14,
                              kWriteBufferActivate = 15;

inline constexpr int kBufferCdbLength = 10;
inline constexpr std::uint32_t kBufferFieldLimit = 0xFFFFFF;  // 24-bit offsets and lengths
inline constexpr std::uint32_t kBufferDescriptorBytes = 4;

// Offset boundaries of the descriptor.
inline constexpr std::uint8_t kBoundaryRomState = 0xFF;
inline constexpr std::uint8_t kBoundary4K = 0x0C;
inline constexpr std::uint8_t kBoundary1K = 0x0A;

// Buffer 0 takes every download; buffer 1 holds the bridge's bank 1.
inline constexpr std::uint8_t kDownloadBuffer = 0;
inline constexpr std::uint8_t kBank1Buffer = 1;

// Download counts are capacities rounded up to this.
inline constexpr std::uint32_t kDownloadGranule = 512;

struct BufferDescriptor {
    std::uint8_t offsetBoundary = 0;
    std::uint32_t capacity = 0;
};

// 3C mode id O2 O1 O0 L2 L1 L0 00, data in. offset and length 24-bit.
[[nodiscard]] int ReadDeviceBuffer(const char* path, std::uint8_t mode, std::uint8_t bufferId,
                                   std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length,
                                   std::uint32_t* transferred);
// 3B mode id O2 O1 O0 L2 L1 L0 00, data out. Mode 15 (activate) always goes
// as 3B 0F and eight zero bytes, without data, whatever else is passed.
[[nodiscard]] int WriteDeviceBuffer(const char* path, std::uint8_t bufferId, std::uint8_t mode,
                                    const std::uint8_t* data, std::uint32_t offset,
                                    std::uint32_t length);
// Mode 3 of the buffer, 4 bytes from offset 0: boundary and 24-bit capacity.
// A failed read leaves the descriptor zero.
[[nodiscard]] int ReadBufferDescriptor(const char* path, std::uint8_t bufferId,
                                       BufferDescriptor& descriptor);
// The descriptor reads and shows boundary (and capacity, when not 0).
[[nodiscard]] int ExpectBufferDescriptor(const char* path, std::uint8_t bufferId,
                                         std::uint8_t boundary, std::uint32_t capacity,
                                         BufferDescriptor& descriptor);

// capacity rounded up to kDownloadGranule, at most limit.
std::uint32_t DownloadCount(std::uint32_t capacity, std::uint32_t limit);

// Piece loops: data.size() bytes in pieces of pieceBytes at device offsets
// start + position; the last piece is cut to what data holds. 1 when at
// least one piece moved and none failed.
[[nodiscard]] int SendDeferredPieces(const char* path, std::uint32_t start,
                                     std::span<const std::uint8_t> data, std::uint32_t pieceBytes);
[[nodiscard]] int ReadDataPieces(const char* path, std::uint8_t bufferId, std::uint32_t start,
                                 std::span<std::uint8_t> data, std::uint32_t pieceBytes);

// The read-back of one buffer: its descriptor must show boundary (else 0,
// destination untouched); the smaller of its capacity and length is read in
// pieces into a zero-filled work buffer whose length bytes then go to the
// destination, zeros where nothing was read.
[[nodiscard]] int ReadBackBuffer(const char* path, std::uint8_t bufferId, std::uint8_t boundary,
                                 std::uint32_t pieceBytes, std::uint32_t start,
                                 std::uint8_t* destination, std::uint32_t length);

// The family's part of a download from the ROM state.
struct RomDownloadPlan {
    std::uint32_t romCapacity = 0;  // buffer 0 before the loader
    std::uint32_t loaderBytes = 0;
    // The family's loader for this bridge into loader; its resource size, 0 when none.
    std::size_t (*loadLoader)(const char* path, std::span<std::uint8_t> loader) = nullptr;
    std::uint32_t loaderSettleMs = 0;  // wait after the loader
    std::uint32_t eraseSettleMs = 0;   // wait after each erase
    std::uint8_t boundary = 0;         // running state after the loader
    std::uint32_t minCapacity = 0;     // running capacity below this is refused
    std::uint32_t pieceBytes = 0;
};

// Buffer 0 must show the ROM state; the loader (exactly loaderBytes) goes in
// one mode-6 command at offset start; then up to 3 tries of whole-flash
// erase, descriptor of the running state, and the first
// DownloadCount(capacity, download.size()) bytes of download in mode-14
// pieces from position 0. A failed erase or a descriptor that does not show
// the running state ends it at once.
[[nodiscard]] int DownloadFromRomState(const char* path, std::uint32_t start,
                                       const RomDownloadPlan& plan,
                                       std::span<const std::uint8_t> download);

// The family's part of a download to a bridge that runs its firmware.
struct RunningDownloadPlan {
    std::uint8_t boundary = 0;
    std::uint32_t pieceBytes = 0;
    std::uint32_t limit = 0;     // no count beyond the image area
    bool eraseAtLevel2 = false;  // firmware level 2.0 keeps its image until erased
};

// Buffer 0 must show the running boundary; DownloadCount(capacity, the
// smaller of limit and image.size()) bytes of image go in mode-14 pieces.
[[nodiscard]] int DownloadToRunningState(const char* path, std::uint32_t start,
                                         const RunningDownloadPlan& plan,
                                         std::span<const std::uint8_t> image);

// image and readBack agree on their first n bytes, the bank headers
// (0x200..0x3FF of each 128 KB bank, which the bridge fills itself) left
// out; false when either is shorter than n.
bool MatchesOutsideBankHeaders(std::span<const std::uint8_t> image,
                               std::span<const std::uint8_t> readBack, std::size_t n);

// The whole-flash erase of the task-file family, without data.
[[nodiscard]] int EraseWholeFlash(const char* path);

}  // namespace bridge
