/*
 * Keeps a bridge's run state: ROM code, loader or booted image, and what its two device buffers
 * show in each. Pieces of a download go straight to the flash, but they take effect only when
 * BootDownloadedFirmware copies the flash into run.image, picks the mode by whether that copy is
 * blank, and then applies the standby block and the identity kept earlier. From the ROM state the
 * order is TakeLoader, then the pieces, then the restart; pieces and identity blocks are refused
 * until a loader is in. The family constants drive sizes and limits, so callers must have settled
 * that the chip type is 21-25.
 */
#include "platform/sim/firmware_run_state.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/byte_order.h"
#include "platform/sim/bridge_state.h"
#include "platform/sim/chip_table.h"

namespace sim {
namespace {

// Chip types 21-24: a 256 KB image of two 128 KB banks; buffer 0 also holds
// the 4 KB configuration block the download carries at 0x45000.
constexpr DownloadFamily kDualBank = {.imageBytes = 0x40000,
                                      .bankBytes = 0x20000,
                                      .downloadCapacity = 0x46000,
                                      .romCapacity = 0x10000,
                                      .flashBytes = 0x46000,
                                      .boundary = 0x0C,
                                      .romStateByte = 1,
                                      .runningStateByte = 0,
                                      .dualBank = true};
// Chip type 25: one 0xC400-byte image; its configuration area sits in flash at 0xD000.
constexpr DownloadFamily kSingleBank = {.imageBytes = 0xC400,
                                        .bankBytes = 0xC400,
                                        .downloadCapacity = 0xC400,
                                        .romCapacity = 0xC400,
                                        .flashBytes = 0xD200,
                                        .boundary = 0x0A,
                                        .romStateByte = 0,
                                        .runningStateByte = 1,
                                        .dualBank = false};

// Indexes into the firmware info bytes that ReportState rewrites; it leaves the other bytes alone.
constexpr std::size_t kModelByte = 5;
constexpr std::size_t kStateByte = 6;
constexpr std::size_t kRomVersionByte = 7;

// Bank layout (the same in both banks).
constexpr std::size_t kMarkerAt = 0x200;
constexpr std::uint8_t kMarker[4] = {0x5A, 0xC3, 0x69, 0xE1};
constexpr std::size_t kCloneMarkAt = 0x430;
constexpr std::size_t kCloneMarkBytes = 16;
constexpr std::string_view kCloneText = "CLONE";
constexpr std::size_t kVendorAt = 0x610;
constexpr std::size_t kVendorBytes = 8;
constexpr std::size_t kProductAt = 0x618;
constexpr std::size_t kProductBytes = 16;
constexpr std::size_t kManufacturerSlotAt = 0x628;
constexpr std::size_t kProductSlotAt = 0x648;
// Two header bytes and 29 characters make 31, so a 32-byte slot that was cleared first still ends
// in a zero byte.
constexpr std::size_t kSlotChars = 29;
constexpr std::uint8_t kStringDescriptorType = 3;
constexpr std::uint8_t kSignature[4] = {0x55, 0xAA, 0xAA, 0x55};

// The standby block at the start of the download's configuration block.
constexpr std::uint32_t kConfigBlockAt = 0x45000;
constexpr std::size_t kStandbyBlockBytes = 24;
constexpr std::uint8_t kStandbyMagic[4] = {'I', 'U', 'P', '0'};
constexpr std::size_t kStandbyEnableAt = 16;
constexpr std::size_t kStandbyTimeAt = 20;

// The identity block's serial number field: 20 characters, blank-filled.
constexpr std::size_t kBlockSerialAt = 52;

// Precondition: chip type 21-25. For others DownloadFamilyOf gives nullptr, and this dereferences
// the result without a test.
const DownloadFamily& FamilyOf(const BridgeState& state) {
    return *DownloadFamilyOf(state.spec.chipType);
}

// 0xFF is what erased flash reads as. An empty span counts as blank too.
bool Blank(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// The bank offset 0x430 text of the image's second bank names a clone product.
bool CloneMarked(std::span<const std::uint8_t> image, const DownloadFamily& family) {
    // In the loader state run.image is empty, so without the size test the subspan below would
    // reach past its end.
    if (!family.dualBank || image.size() < 2 * family.bankBytes) {
        return false;
    }
    const auto field = image.subspan(family.bankBytes + kCloneMarkAt, kCloneMarkBytes);
    // Without a zero byte in the field, all 16 bytes are the text; the search below never runs on
    // past the field.
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    const std::string_view text(reinterpret_cast<const char*>(field.data()),
                                static_cast<std::size_t>(end - field.begin()));
    return text.find(kCloneText) != std::string_view::npos;
}

// Which bank of the running image a buffer shows: 0 bank 1, 1 bank 2.
std::size_t BankShownIn(std::uint8_t bufferId, const FirmwareRunState& run,
                        const DownloadFamily& family) {
    // The clone mark swaps the two buffers. Unmarked, buffer 1 gives (true != false), so bank 1 at
    // index 0, and buffer 0 gives index 1; marked, buffer 1 gives (true != true), so index 1. With
    // a single bank the index is 0 for both.
    const bool swapped = CloneMarked(run.image, family);
    const bool bankOne = (bufferId == 1) != swapped;
    return family.dualBank && !bankOne ? 1 : 0;
}

// The buffer's bytes from offset on; zeros past what it holds.
void CopyBuffer(const BridgeState& state, std::uint8_t bufferId, std::uint32_t offset,
                std::span<std::uint8_t> out) {
    const DownloadFamily& family = FamilyOf(state);
    const FirmwareRunState& run = state.firmwareRun;
    // Zeros go in first, because the early return and the short copy below rely on them for the
    // bytes they don't write.
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    // After a download, buffer 0 reads back from the flash itself, which also covers the
    // configuration block past the image.
    if (bufferId == 0 && run.downloaded) {
        state.flash.read(offset, out);
        return;
    }
    // Buffer 0 of a dual-bank chip has a capacity of 0x46000 but shows one bank of 0x20000 here,
    // so offset 0x20000 is allowed and reads as zeros. The loader state has no image to show
    // either.
    if (run.mode != RunMode::Image || offset >= family.bankBytes) {
        return;
    }
    const std::size_t from = BankShownIn(bufferId, run, family) * family.bankBytes + offset;
    // Stops at the end of the bank, so that bank 1 doesn't run on into bank 2: 0x2000 bytes from
    // offset 0x1F000 copy 0x1000 and leave the rest zero.
    const std::size_t count = std::min<std::size_t>(out.size(), family.bankBytes - offset);
    std::copy_n(run.image.begin() + static_cast<std::ptrdiff_t>(from), count, out.begin());
}

// The boundary must be below 32 for the shift, so callers turn away the ROM state, whose boundary
// is 0xFF, before they get here. Length is compared with the capacity first because the unsigned
// subtraction after it would otherwise wrap. With boundary 0x0C the unit is 4096: 0x1000 bytes at
// 0x45000 just fit a capacity of 0x46000, while offset 0x45200 is refused.
bool Aligned(std::uint32_t offset, std::size_t length, const BufferDescriptor& descriptor) {
    const std::uint32_t unit = 1u << descriptor.boundary;
    return offset % unit == 0 && length <= descriptor.capacity &&
           offset <= descriptor.capacity - length;
}

// The CRC-16 the standby block carries (reflected, polynomial 0xD008).
std::uint16_t StandbyCrc16(std::span<const std::uint8_t> bytes) {
    // An empty range gives 0, not the 0xFFFF an untouched register would end up as.
    if (bytes.empty()) {
        return 0;
    }
    std::uint16_t reg = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            // Each byte goes in lowest bit first, matching the right shift; the polynomial is
            // applied when the incoming bit and the bit shifted out differ.
            const bool in = ((byte >> bit) & 1) != 0;
            const bool low = (reg & 1) != 0;
            reg = static_cast<std::uint16_t>(in != low ? (reg >> 1) ^ 0xD008 : reg >> 1);
        }
    }
    // The result is the register mirrored, bit 0 going to bit 15: 0x0001 becomes 0x8000.
    std::uint16_t reversed = 0;
    for (int bit = 0; bit < 16; ++bit) {
        reversed = static_cast<std::uint16_t>(reversed | (((reg >> bit) & 1) << (15 - bit)));
    }
    return reversed;
}

// Bytes 8-9 check bytes 12-23, and bytes 10-11 check bytes 0-9, which include the first checksum.
// Whoever builds or changes a block must therefore compute bytes 8-9 first and bytes 10-11 after
// them.
bool ValidStandbyBlock(std::span<const std::uint8_t, kStandbyBlockBytes> block) {
    return std::equal(std::begin(kStandbyMagic), std::end(kStandbyMagic), block.begin()) &&
           base::GetLe16(block.data() + 8) == StandbyCrc16(block.subspan(12, 12)) &&
           base::GetLe16(block.data() + 10) == StandbyCrc16(block.first(10));
}

// A download's configuration block sets the power condition when it starts
// with a valid standby block.
void ApplyStandbyBlock(BridgeState& state) {
    // The block ends at 0x45018; a smaller flash can't hold it.
    if (!FamilyOf(state).dualBank || state.flash.size() < kConfigBlockAt + kStandbyBlockBytes) {
        return;
    }
    std::array<std::uint8_t, kStandbyBlockBytes> block{};
    state.flash.read(kConfigBlockAt, block);
    // An invalid block leaves the power condition as it was; it does not reset it.
    if (!ValidStandbyBlock(block)) {
        return;
    }
    state.powerCondition.standby = block[kStandbyEnableAt] != 0;
    // The timer is big-endian, unlike the checksums: 00 00 00 0A is 10.
    state.powerCondition.standbyTimer = base::GetBe32(block.data() + kStandbyTimeAt);
}

// The serial field of the block, its trailing blanks (and zero bytes) cut.
std::string BlockSerial(const IdentityBlock& block) {
    std::string serial(block.begin() + kBlockSerialAt, block.end());
    // The explicit length 2 keeps the zero byte in the set; built from the bare literal, the view
    // would stop before it. "AB12" and 16 blanks give "AB12", a field of blanks alone gives "",
    // and blanks inside the text stay.
    const auto last = serial.find_last_not_of(std::string_view(" \0", 2));
    serial.resize(last == std::string::npos ? 0 : last + 1);
    return serial;
}

// Without a kept identity the USB fields stay untouched, so an ordinary restart doesn't change
// what the bridge shows. The reset at the end makes each identity take effect once.
void ShowIdentity(BridgeState& state) {
    auto& pending = state.firmwareRun.identity;
    if (!pending) {
        return;
    }
    const std::string serial = BlockSerial(pending->block);
    state.usb.vid = pending->vid;
    state.usb.pid = pending->pid;
    state.usb.serial = serial.empty() ? std::nullopt : std::optional(serial);
    state.usb.vpdText = serial;
    pending.reset();
}

// Bytes 6 and 7 tell the state: the ROM code with its ROM version, or the
// firmware's own state and version byte (the world's, for the firmware it
// started with).
void ReportState(BridgeState& state) {
    // Works from firmwareRun.mode, so callers must set the new mode before calling.
    const DownloadFamily& family = FamilyOf(state);
    const auto& spec = *state.spec.firmwareInfo;
    auto& info = state.firmwareInfo;
    info[kModelByte] = spec[kModelByte];
    if (state.firmwareRun.mode == RunMode::Rom) {
        info[kStateByte] = family.romStateByte;
        info[kRomVersionByte] = state.spec.romVersion;
        return;
    }
    // A world's bridge without firmware named the ROM state in its bytes.
    info[kStateByte] = state.spec.firmwarePresent ? spec[kStateByte] : family.runningStateByte;
    // The loader state comes this way too: it reports like a running image, not like the ROM code.
    info[kRomVersionByte] = spec[kRomVersionByte];
}

// Pads with zeros and cuts what is too long, without a terminator when the text fills the field:
// "AB" in four bytes is 41 42 00 00.
void PutText(std::uint8_t* at, std::size_t width, std::string_view text) {
    std::memset(at, 0, width);
    std::memcpy(at, text.data(), std::min(width, text.size()));
}

// The length byte counts two bytes per character plus the header, as a USB string descriptor does,
// though the characters are stored here one byte each: "ACME" gives 10. Bytes after the text are
// not cleared; FillBank does that beforehand.
void PutStringSlot(std::uint8_t* slot, std::string_view text) {
    const std::size_t chars = std::min(text.size(), kSlotChars);
    slot[0] = static_cast<std::uint8_t>(2 * chars + 2);
    slot[1] = kStringDescriptorType;
    std::memcpy(slot + 2, text.data(), chars);
}

// A bank of deterministic bytes, signed with the chip number and carrying
// the bridge's world identity where the station reads it.
void FillBank(std::span<std::uint8_t> bank, const BridgeState& state, std::uint8_t seed) {
    // A linear congruential generator. The top byte is taken because the low bits of such a
    // generator repeat after short periods. The same seed gives the same bytes on each run, so
    // images can be compared.
    std::uint32_t value = 0x2545F491u ^ seed;
    for (auto& byte : bank) {
        value = value * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(value >> 24);
    }
    std::memcpy(bank.data(), kSignature, sizeof kSignature);
    PutText(bank.data() + sizeof kSignature, 3, ChipInfoOf(state.spec.chipType).chipNumber);
    // The last field ends at 0x648 + 32 = 0x668; a shorter bank keeps just its signature and chip
    // number.
    if (bank.size() < kProductSlotAt + 32) {
        return;
    }
    std::memcpy(bank.data() + kMarkerAt, kMarker, sizeof kMarker);
    // Clearing the filler here keeps CloneMarked false for a default image, so buffer 1 shows its
    // first bank.
    std::memset(bank.data() + kCloneMarkAt, 0, kCloneMarkBytes);
    bank[0x600] = 0;
    PutText(bank.data() + kVendorAt, kVendorBytes, state.spec.inquiryVendor);
    PutText(bank.data() + kProductAt, kProductBytes, state.spec.inquiryProduct);
    // Clears both slots at once: they are adjacent, 0x628 + 32 being 0x648.
    std::memset(bank.data() + kManufacturerSlotAt, 0, 2 * 32);
    PutStringSlot(bank.data() + kManufacturerSlotAt, state.spec.manufacturer);
    PutStringSlot(bank.data() + kProductSlotAt, state.spec.product);
}

}  // namespace

// The result points at constants, so it stays valid and nobody frees it.
const DownloadFamily* DownloadFamilyOf(std::uint8_t chipType) {
    if (chipType >= 21 && chipType <= 24) {
        return &kDualBank;
    }
    return chipType == 25 ? &kSingleBank : nullptr;
}

// Doesn't check the buffer number: while running, any number but 0 gets the bank size, and
// ReadDeviceBuffer refuses those above 1 itself.
BufferDescriptor DescriptorOf(const BridgeState& state, std::uint8_t bufferId) {
    const DownloadFamily& family = FamilyOf(state);
    if (state.firmwareRun.mode == RunMode::Rom) {
        return {kRomBoundary, family.romCapacity};
    }
    return {family.boundary, bufferId == 0 ? family.downloadCapacity : family.bankBytes};
}

bool ReadDeviceBuffer(const BridgeState& state, std::uint8_t bufferId, std::uint32_t offset,
                      std::span<std::uint8_t> out) {
    // The mode test has to come before Aligned, which can't shift by the ROM boundary.
    if (bufferId > 1 || state.firmwareRun.mode == RunMode::Rom) {
        return false;
    }
    const BufferDescriptor descriptor = DescriptorOf(state, bufferId);
    if (!Aligned(offset, out.size(), descriptor)) {
        return false;
    }
    CopyBuffer(state, bufferId, offset, out);
    return true;
}

// The loader must come whole in one call at offset 0: 0x10000 bytes for chip types 21-24, 0xC400
// for 25. The flash isn't touched.
bool TakeLoader(BridgeState& state, std::uint32_t offset, std::span<const std::uint8_t> loader) {
    FirmwareRunState& run = state.firmwareRun;
    if (run.mode != RunMode::Rom || offset != 0 || loader.size() != FamilyOf(state).romCapacity) {
        return false;
    }
    run.loader.assign(loader.begin(), loader.end());
    run.mode = RunMode::Loader;
    // With neither image nor download, both buffers read as zeros until the first piece is saved.
    run.image.clear();
    run.downloaded = false;
    ReportState(state);
    return true;
}

bool SaveDownloadPiece(BridgeState& state, std::uint32_t offset,
                       std::span<const std::uint8_t> piece) {
    // All tests come before the write, so a refusal changes nothing. The flash size is tested
    // apart from the capacity because it belongs to the bridge, not the family. Gaps and order
    // between pieces are not tracked.
    if (state.firmwareRun.mode == RunMode::Rom || piece.empty() ||
        !Aligned(offset, piece.size(), DescriptorOf(state, 0)) || !state.flash.accepts() ||
        offset + piece.size() > state.flash.size()) {
        return false;
    }
    // run.image is a copy, so buffer 1 goes on showing the booted firmware while the flash changes
    // under it.
    state.flash.rewrite(offset, piece);
    state.firmwareRun.downloaded = true;
    return true;
}

bool TakeIdentityBlock(BridgeState& state, const PendingIdentity& identity) {
    if (state.firmwareRun.mode == RunMode::Rom) {
        return false;
    }
    // A later identity replaces one still waiting.
    state.firmwareRun.identity = identity;
    return true;
}

// Only tests; it neither restarts nor counts. A loader may activate without a download, which
// boots whatever the flash already holds.
bool CanActivate(const BridgeState& state) {
    return state.firmwareRun.mode != RunMode::Rom;
}

void BootDownloadedFirmware(BridgeState& state) {
    FirmwareRunState& run = state.firmwareRun;
    run.downloaded = false;
    // Covers the image alone, so a flash that holds nothing but its configuration area, at 0x45000
    // or 0xD000, still counts as blank and boots the ROM code.
    run.image.assign(FamilyOf(state).imageBytes, 0xFF);
    state.flash.read(0, run.image);
    if (Blank(run.image)) {
        run.image.clear();
        run.mode = RunMode::Rom;
    } else {
        run.mode = RunMode::Image;
        ApplyStandbyBlock(state);
    }
    // Runs after either outcome, so a waiting identity shows even when the ROM code boots.
    ShowIdentity(state);
    ReportState(state);
}

std::vector<std::uint8_t> DefaultFirmwareImage(const BridgeState& state) {
    const DownloadFamily& family = FamilyOf(state);
    std::vector<std::uint8_t> image(family.imageBytes);
    // Two passes for 0x40000 bytes in banks of 0x20000, one for chip type 25. Both banks get the
    // same seed and so the same content.
    for (std::size_t bank = 0; bank * family.bankBytes < image.size(); ++bank) {
        FillBank(std::span(image).subspan(bank * family.bankBytes, family.bankBytes), state,
                 state.spec.chipType);
    }
    return image;
}

}  // namespace sim
