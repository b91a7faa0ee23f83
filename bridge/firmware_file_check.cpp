/*
 * Decides whether a firmware file fits a reference chip by reading a 10-byte block at an offset
 * taken from the chip's traits and turning part of it into text. That text is then held against
 * the prefix and revision rule of the same traits. For chip types flagged for it, a second block
 * may replace the text or settle the answer before the rule is asked. The one stream is shared by
 * both reads, and a dialog appears just when the file cannot be opened.
 */
#include "bridge/firmware_file_check.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/dialogs.h"
#include "platform/platform.h"
#include "records/chip_traits.h"

namespace bridge {
namespace {

using records::FileAccept;
using records::FileChipNumber;
using SignatureBlock = std::array<std::uint8_t, kSignatureBlockBytes>;

constexpr std::string_view kFamily628 = "628";
constexpr std::string_view kOddDigits = "135";

// The whole block at offset, or none when the file ends before it.
std::optional<SignatureBlock> ReadBlockAt(std::ifstream& file, std::uint32_t offset) {
    SignatureBlock block{};
    // An earlier short read leaves the fail bit set, and seekg does nothing on a failed stream, so
    // the state is cleared before each seek.
    file.clear();
    file.seekg(offset);
    file.read(reinterpret_cast<char*>(block.data()), kSignatureBlockBytes);
    // A partly filled block counts as absent, so callers never judge the zero bytes left behind a
    // short read.
    if (file.gcount() != static_cast<std::streamsize>(kSignatureBlockBytes)) {
        return std::nullopt;
    }
    return block;
}

bool IsSigned(const SignatureBlock& block) {
    return std::memcmp(block.data(), kSignatureBytes, sizeof kSignatureBytes) == 0;
}

std::string Characters(const std::uint8_t* bytes, std::size_t count) {
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

void ShowOpenError() {
    platform::MessageRequest request;
    request.text = kOpenFirmwareFileErrorText;
    request.caption = kOpenFirmwareFileErrorCaption;
    request.hasOwner = false;
    platform::current().dialogs().messageBox(request);
}

// The chip-number text a file is judged by, and whether a 628 block already
// settled it.
struct FileText {
    std::string text;
    bool accepted628 = false;
};

// The families that also take a 628 file: a signed 628 block at the chip's
// offset, else the text of a signed block at 0x1000 when there is one.
FileText Text628Family(std::ifstream& file, const SignatureBlock& block, std::string text) {
    // Settled here, because the chip's own prefix rule need not accept text that starts with 628.
    if (IsSigned(block) && text.starts_with(kFamily628)) {
        return {std::move(text), true};
    }
    const auto alternate = ReadBlockAt(file, kAlternateSignatureOffset);
    // Without a signed second block the first text stays and goes through the normal rule, even
    // when the first block is unsigned.
    if (!alternate || !IsSigned(*alternate)) {
        return {std::move(text), false};
    }
    std::string alternateText = Characters(alternate->data() + 4, 4);
    const bool accepted = alternateText.starts_with(kFamily628);
    return {std::move(alternateText), accepted};
}

}  // namespace

// Where the text starts and how it is coded depend on the chip type: three characters from byte 3,
// two bytes printed as hex, or by default four characters from byte 4. The block must hold at
// least 8 bytes.
std::string SignatureChipNumber(const std::uint8_t* block, records::ChipType chipType) {
    switch (records::ChipTraitsOf(chipType).fileChipNumber) {
        case FileChipNumber::ThreeAt3:
            return Characters(block + 3, 3);
        case FileChipNumber::HexAt4: {
            char text[8];
            // The bytes are printed without leading zeros, so 0x06 0x21 gives "621" and 0x68 0x31
            // gives "6831". Four digits and the terminator at most, which fits the buffer.
            std::snprintf(text, sizeof text, "%x%x", block[4], block[5]);
            return text;
        }
        case FileChipNumber::FourAt4:
            break;
    }
    return Characters(block + 4, 4);
}

bool ChipNumberAccepted(std::string_view text, std::uint16_t reference) {
    const auto& traits = records::ChipTraitsOf(records::ChipTypePart(reference));
    const std::string_view prefix = traits.fileChipPrefix;
    const std::uint8_t revision = records::RevisionPart(reference);
    // Revision 1 maps to the character '0', revision 2 to '1', and so on, so a prefix "ABC" with
    // revision 3 becomes "ABC2".
    const std::string withRevision = std::string(prefix) + static_cast<char>(0x30 + revision - 1);
    switch (traits.fileAccept) {
        case FileAccept::Never:
            return false;
        case FileAccept::Always:
            return true;
        case FileAccept::Prefix:
            return text.starts_with(prefix);
        case FileAccept::PrefixAndRevision:
            return text.starts_with(withRevision);
        case FileAccept::NotPrefix:
            return !text.starts_with(prefix);
        case FileAccept::Revision1NotElseRevision:
            // Revision 1 takes whatever does not begin with the first two prefix characters; later
            // revisions need the full prefix and their own digit.
            return revision == 1 ? !text.starts_with(prefix.substr(0, 2))
                                 : text.starts_with(withRevision);
        case FileAccept::PrefixThenOdd:
            // The size test comes before the index, so text that ends with the prefix is refused
            // instead of being read past its end.
            return text.starts_with(prefix) && text.size() > prefix.size() &&
                   kOddDigits.find(text[prefix.size()]) != std::string_view::npos;
    }
    return false;
}

int CheckFirmwareFile(const char* fileName, std::uint16_t reference) {
    std::error_code error;
    std::ifstream file;
    // Opening a directory can succeed on some platforms, so it is ruled out first. The error_code
    // overload keeps a failed query from throwing.
    if (fileName != nullptr && !std::filesystem::is_directory(fileName, error)) {
        file.open(fileName, std::ios::binary);
    }
    if (!file.is_open()) {
        ShowOpenError();
        return 0;
    }
    const auto& traits = records::ChipTraitsOf(records::ChipTypePart(reference));
    // Answered before the block is read, so even an empty file passes for these chip types.
    if (traits.fileAccept == FileAccept::Always) {
        return 1;
    }
    const auto block = ReadBlockAt(file, traits.fileSignatureOffset);
    if (!block) {
        return 0;
    }
    FileText judged{SignatureChipNumber(block->data(), traits.chipType)};
    if (traits.fileSignature628At1000) {
        judged = Text628Family(file, *block, std::move(judged.text));
    }
    return judged.accepted628 || ChipNumberAccepted(judged.text, reference) ? 1 : 0;
}

}  // namespace bridge
