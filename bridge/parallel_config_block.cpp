/*
 * Moves configuration fields between a 64 KB flash image and a ParallelConfigBlock, and encodes
 * text in the two forms the image holds: USB string descriptors and space-padded INQUIRY
 * identities. Reading and writing use the same offsets, so a block read from one image can be put
 * into another. The identities are not part of the struct and have to be written or copied
 * separately. An image span must reach to the end of the second identity.
 */
#include "bridge/parallel_config_block.h"

#include <algorithm>

namespace bridge {
namespace {

constexpr std::uint8_t kStringDescriptorType = 0x03;
constexpr std::size_t kDescriptorHeaderBytes = 2;

std::string_view Trimmed(std::string_view text) {
    // The cast keeps bytes from 0x80 up from counting as blank where char is signed; control
    // characters and NUL do count.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

void CopyCut(std::string_view text, std::size_t limit, std::uint8_t* out) {
    const auto cut = text.substr(0, limit);
    std::transform(cut.begin(), cut.end(), out,
                   [](char c) { return static_cast<std::uint8_t>(c); });
}

}  // namespace

void MakeUsbStringDescriptor(std::span<std::uint8_t, kConfigDescriptorBytes> out,
                             std::string_view text) {
    const auto chars = text.substr(0, kConfigDescriptorChars);
    std::fill(out.begin(), out.end(), 0x00);
    // A full 31 characters give 2 * 31 + 2 = 64, exactly the array; the cut above keeps the loop
    // inside it.
    out[0] = static_cast<std::uint8_t>(2 * chars.size() + kDescriptorHeaderBytes);
    out[1] = kStringDescriptorType;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        out[kDescriptorHeaderBytes + 2 * i] = static_cast<std::uint8_t>(chars[i]);
    }
}

void SplitInquiryIdentity(std::uint8_t* out, std::string_view text, std::size_t length) {
    std::fill_n(out, length, ' ');
    // With length 24, "Acme Disk 5" has its space at 4, so split is 5: the vendor field gets "Acme
    // " and the product field "Disk 5".
    const auto whole = Trimmed(text).substr(0, length);
    const auto space = whole.find(' ');
    const std::size_t split = space == std::string_view::npos ? kInquiryVendorChars : space + 1;
    CopyCut(whole.substr(0, split), std::min(kInquiryVendorChars, length), out);
    if (length > kInquiryVendorChars) {
        const std::size_t room = std::min(kInquiryProductChars, length - kInquiryVendorChars);
        // Without a space split is 8 even for a shorter text, and substr throws on a start past
        // the end, hence the size test.
        const auto rest = split < whole.size() ? whole.substr(split) : std::string_view{};
        CopyCut(Trimmed(rest), room, out + kInquiryVendorChars);
    }
}

ParallelConfigBlock ReadConfigBlock(std::span<const std::uint8_t> image) {
    ParallelConfigBlock block;
    const auto ids = image.subspan(kConfigIdsOffset, kConfigIdsBytes);
    std::copy(ids.begin(), ids.end(), block.ids.begin());
    block.serialIndex = image[kConfigSerialIndexOffset];
    for (std::size_t i = 0; i < block.descriptors.size(); ++i) {
        const auto descriptor = image.subspan(kConfigDescriptorOffsets[i], kConfigDescriptorBytes);
        std::copy(descriptor.begin(), descriptor.end(), block.descriptors[i].begin());
    }
    return block;
}

void WriteConfigBlock(const ParallelConfigBlock& block, std::span<std::uint8_t> image) {
    // Bytes between the fields are not written, so they keep what the image already held.
    std::copy(block.ids.begin(), block.ids.end(), image.subspan(kConfigIdsOffset).begin());
    image[kConfigSerialIndexOffset] = block.serialIndex;
    for (std::size_t i = 0; i < block.descriptors.size(); ++i) {
        std::copy(block.descriptors[i].begin(), block.descriptors[i].end(),
                  image.subspan(kConfigDescriptorOffsets[i]).begin());
    }
}

void CopyInquiryIdentities(std::span<const std::uint8_t> from, std::span<std::uint8_t> to) {
    for (const std::size_t offset : kConfigInquiryOffsets) {
        const auto identity = from.subspan(offset, kInquiryIdentityBytes);
        std::copy(identity.begin(), identity.end(), to.subspan(offset).begin());
    }
}

}  // namespace bridge
