/*
 * Builds a complete 64 KB image in memory, then erases the flash and programs that image. The
 * device's present contents are read first, because they may supply the whole image or the
 * configuration to be kept, and after the erase they exist only in memory. BlockOf turns the
 * identity into a block, BuildImage merges it with the firmware or device bytes, EraseForConfig
 * clears the chip, and ProgramAndCompareParallel has the last word on success. The device buffer
 * serves three times: as the source, for the blank check and for the final read-back.
 */
#include "bridge/parallel_config_update.h"

#include <algorithm>
#include <optional>

#include "base/padded_buffer.h"
#include "bridge/flash_blank.h"
#include "bridge/flash_channel_commands.h"
#include "bridge/parallel_config_block.h"
#include "bridge/parallel_firmware_update.h"
#include "bridge/usb_id_text.h"
#include "records/fixed_text.h"

namespace bridge {
namespace {

using records::FieldText;
using Bytes = std::span<std::uint8_t>;

// Gives the array the fixed-extent span that MakeUsbStringDescriptor takes, so the size is checked
// at compile time.
std::span<std::uint8_t, kConfigDescriptorBytes> Fixed(ConfigDescriptor& descriptor) {
    return descriptor;
}

// The block the identity asks for; none when its IDs are not hexadecimal.
std::optional<ParallelConfigBlock> BlockOf(records::ParallelFlashIdentity& identity) {
    const auto vendor = ParseUsbIdText(FieldText(identity.vendorId));
    const auto product = ParseUsbIdText(FieldText(identity.productId));
    if (!vendor || !product) {
        return std::nullopt;
    }
    // The default goes into the caller's record, not just the block, so the caller sees the
    // product text that was used.
    if (FieldText(identity.product).empty()) {
        records::CopyText(identity.product, kDefaultParallelProduct);
    }
    ParallelConfigBlock block;
    // Low byte first: a vendor ID of 0x1234 is stored as 34 12.
    block.ids = {static_cast<std::uint8_t>(*vendor), static_cast<std::uint8_t>(*vendor >> 8),
                 static_cast<std::uint8_t>(*product), static_cast<std::uint8_t>(*product >> 8)};
    block.serialIndex = FieldText(identity.serial).empty() ? kSerialIndexNone : kSerialIndexGiven;
    // Mapping puts the fixed name in the USB manufacturer string only; the identity's own
    // manufacturer text then goes into the INQUIRY identities through WriteMappedIdentities.
    MakeUsbStringDescriptor(Fixed(block.descriptors[0]), identity.MapToHDName
                                                             ? kMappedManufacturer
                                                             : FieldText(identity.manufacturer));
    MakeUsbStringDescriptor(Fixed(block.descriptors[1]), FieldText(identity.product));
    MakeUsbStringDescriptor(Fixed(block.descriptors[2]), FieldText(identity.serial));
    return block;
}

void WriteMappedIdentities(const records::ParallelFlashIdentity& identity, Bytes image) {
    for (const std::size_t offset : kConfigInquiryOffsets) {
        SplitInquiryIdentity(image.data() + offset, FieldText(identity.manufacturer),
                             kInquiryIdentityBytes);
    }
}

// The image to program: the firmware or the device's bytes, with the block
// the identity asks for, or the device's own on a programmed device.
void BuildImage(const std::optional<ParallelConfigBlock>& asked,
                const records::ParallelFlashIdentity& identity, int firmwareUpdate,
                std::span<const std::uint8_t> firmware, std::span<const std::uint8_t> device,
                Bytes image) {
    const auto source = firmwareUpdate ? firmware : device;
    // Firmware shorter than the image is followed by erased bytes up to the end, so no part of the
    // image is left undefined.
    std::fill(std::copy(source.begin(), source.end(), image.begin()), image.end(), kErasedByte);
    if (asked) {
        // Without MapToHDName the INQUIRY identities stay as the source image has them, since the
        // block does not contain them.
        WriteConfigBlock(*asked, image);
        if (identity.MapToHDName) {
            WriteMappedIdentities(identity, image);
        }
    } else if (IsErased(device.data(), kParallelFlashBytes) != 1) {
        // Reached without a configuration update. The device's fields replace those of the
        // firmware; when the device itself is the source, this changes nothing. A blank device has
        // nothing to keep, so it skips this step.
        WriteConfigBlock(ReadConfigBlock(device), image);
        CopyInquiryIdentities(device, image);
    }
}

// A failed load, start or read goes on to programming; a flash that never
// becomes idle ends the update.
int EraseForConfig(const char* path, int mode, Bytes buffer) {
    // Only a sequence that was loaded and started makes a time-out final here; otherwise the
    // second wait runs and its result is ignored.
    if (LoadParallelFlashEraseSequence(path, mode) == 1 && RunParallelFlashSequence(path) == 1 &&
        WaitParallelFlashReady(path) != 1) {
        return 0;
    }
    (void)WaitParallelFlashReady(path);  // the blank check decides
    // Overwrites the buffer that held the device's old contents, so the image must be finished
    // before this call. A failed read does not stop the update, but a successful read that finds
    // data does.
    if (ReadParallelFlash(path, 0, buffer.data(), kParallelFlashBytes) == 1 &&
        IsErased(buffer.data(), kParallelFlashBytes) != 1) {
        return 0;
    }
    return 1;
}

}  // namespace

int ProgramParallelFlashConfig(const char* path, int configUpdate, int firmwareUpdate,
                               records::ParallelFlashIdentity& identity, int /*standbyMinutes*/,
                               std::int8_t parallelFlashType,
                               std::span<const std::uint8_t> firmware) {
    if (!configUpdate && !firmwareUpdate) {
        return 1;
    }
    if (firmwareUpdate && (firmware.empty() || firmware.size() > kParallelFlashBytes)) {
        return 0;
    }
    // The identity is parsed before the device is addressed, so bad IDs end the update with the
    // flash unchanged.
    const auto asked = configUpdate ? BlockOf(identity) : std::nullopt;
    const int mode = ParallelFlashMode(parallelFlashType);
    base::PaddedBuffer image(kParallelFlashBytes);
    base::PaddedBuffer device(kParallelFlashBytes);
    if ((configUpdate && !asked) || !image.valid() || !device.valid() ||
        EnterParallelFlashMode(path) != 1 ||
        ReadParallelFlash(path, 0, device.data(), kParallelFlashBytes) != 1) {
        return 0;
    }
    const Bytes imageBytes(image.data(), kParallelFlashBytes);
    const Bytes deviceBytes(device.data(), kParallelFlashBytes);
    // Has to come before the erase: it is the last use of the old device contents.
    BuildImage(asked, identity, firmwareUpdate, firmware, deviceBytes, imageBytes);
    if (EraseForConfig(path, mode, deviceBytes) != 1) {
        return 0;
    }
    return ProgramAndCompareParallel(path, mode, imageBytes, deviceBytes);
}

}  // namespace bridge
