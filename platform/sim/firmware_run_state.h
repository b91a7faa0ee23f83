#pragma once
// What a bridge of the newest families (chip types 21-25) runs: its ROM code,
// a manufacturing loader, or a firmware image it booted from its flash; and
// the two device buffers READ BUFFER and WRITE BUFFER reach.
//
// The image lives in the SPI flash from address 0: a download (WRITE BUFFER
// mode 14) is saved there piece by piece, a restart boots what the flash
// holds, and a flash erased whole boots the ROM code. Buffer 1 shows the bank
// the bridge runs, buffer 0 the download since the last restart, or before
// one the other bank (chip type 25 has one bank, shown in both).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim {

struct BridgeState;

enum class RunMode { Rom, Loader, Image };

// The buffers and images of one family.
struct DownloadFamily {
    std::uint32_t imageBytes;        // what a restart boots from flash address 0
    std::uint32_t bankBytes;         // one bank: buffer 1's capacity while running
    std::uint32_t downloadCapacity;  // buffer 0's capacity while running
    std::uint32_t romCapacity;       // both buffers in the ROM state: the loader's size
    std::uint32_t flashBytes;        // the flash it needs: download and configuration
    std::uint8_t boundary;           // while running, offsets are multiples of 2^boundary
    std::uint8_t romStateByte;       // firmware info byte 6 in the ROM state
    std::uint8_t runningStateByte;   // byte 6 while running, unless the world gives another
    bool dualBank;
};

inline constexpr std::uint8_t kRomBoundary = 0xFF;  // offsets must be 0

// nullptr for the chip types outside 21-25.
const DownloadFamily* DownloadFamilyOf(std::uint8_t chipType);

struct BufferDescriptor {
    std::uint8_t boundary = 0;
    std::uint32_t capacity = 0;
};

inline constexpr std::size_t kIdentityBlockBytes = 72;
using IdentityBlock = std::array<std::uint8_t, kIdentityBlockBytes>;

// The identity a C3 30 command gave, shown from the next restart on.
struct PendingIdentity {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    IdentityBlock block{};
};

struct FirmwareRunState {
    RunMode mode = RunMode::Image;
    std::vector<std::uint8_t> image;          // the booted image (mode Image)
    bool downloaded = false;                  // a mode 14 piece came since the last restart
    std::vector<std::uint8_t> loader;         // the last manufacturing loader taken
    std::uint32_t activations = 0;            // WRITE BUFFER mode 15 restarts
    std::optional<PendingIdentity> identity;  // the last C3 30, until a restart shows it
};

BufferDescriptor DescriptorOf(const BridgeState& state, std::uint8_t bufferId);

// Buffer bytes from offset; false when the buffer cannot give them (the ROM
// state, an unknown buffer, a misaligned offset or one beyond its capacity).
bool ReadDeviceBuffer(const BridgeState& state, std::uint8_t bufferId, std::uint32_t offset,
                      std::span<std::uint8_t> out);

// WRITE BUFFER: each false leaves everything as it was.
bool TakeLoader(BridgeState& state, std::uint32_t offset, std::span<const std::uint8_t> loader);
bool SaveDownloadPiece(BridgeState& state, std::uint32_t offset,
                       std::span<const std::uint8_t> piece);
bool CanActivate(const BridgeState& state);

// C3 30: kept until the next restart shows it; false in the ROM state.
bool TakeIdentityBlock(BridgeState& state, const PendingIdentity& identity);

// What a (re)start boots from the flash; the firmware info bytes 5-7, the
// standby block of a download and an identity block taken before follow it.
void BootDownloadedFirmware(BridgeState& state);

// The default image of a bridge with firmware: a signed bank (twice for
// chip types 21-24) carrying the INQUIRY texts and USB strings of its spec.
std::vector<std::uint8_t> DefaultFirmwareImage(const BridgeState& state);

}  // namespace sim
