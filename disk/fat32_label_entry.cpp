/*
 * Puts a label into the first directory entry of a block by reading the whole block, changing 12
 * bytes and writing it back. It returns 0 before any write if the block length is unusable or the
 * read fails.
 */
#include "disk/fat32_label_entry.h"

#include <algorithm>
#include <vector>

#include "bridge/standard_commands.h"
#include "disk/fat32_layout.h"
#include "disk/fat32_sectors.h"

namespace disk {

int WriteVolumeLabelEntry(platform::DeviceHandle handle, std::string_view label,
                          std::uint32_t lba) {
    const std::uint32_t blockLength = bridge::ReadBlockLengthByHandle(handle);
    if (!bridge::IsUsableBlockLength(blockLength)) {
        return 0;
    }
    std::vector<std::uint8_t> block(blockLength);
    if (bridge::Read10ByHandle(handle, block.data(), lba, blockLength, blockLength) == 0) {
        return 0;
    }
    const Fat32LabelField name = LabelField(label);
    // The padded name fills bytes 0 to 10, ending just before the attribute.
    std::copy(name.begin(), name.end(), block.begin() + fat32::direntry::kName);
    block[fat32::direntry::kAttribute] = fat32::direntry::kAttributeVolumeLabel;
    return bridge::Write10ByHandle(handle, block.data(), lba, blockLength, blockLength);
}

}  // namespace disk
