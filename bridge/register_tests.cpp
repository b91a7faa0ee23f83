/*
 * Answers yes-or-no questions about the bridge by reading its registers, and changes a few control
 * bits. The 4-byte reads and 1-byte accesses go through small helpers over ReadBridgeMemory and
 * WriteBridgeMemory. In the link and firmware-level queries a failed read also gives 0, so a
 * caller cannot tell "no" from "not readable". No state is kept between calls.
 */
#include "bridge/register_tests.h"

#include <array>

#include "bridge/taskfile_commands.h"
#include "records/chip_traits.h"

namespace bridge {
namespace {

constexpr std::uint16_t kRegisterWordBytes = 4;
constexpr std::uint8_t kUsb3LinkNewerMinimum = 8;
constexpr std::uint8_t kControlBit4 = 0x10;
constexpr std::uint8_t kProbeWritten = 0x00;
constexpr std::uint8_t kProbeAnswer = 0x01;

using RegisterWord = std::array<std::uint8_t, kRegisterWordBytes>;

int ReadWord(const char* path, std::uint16_t address, RegisterWord& word) {
    return ReadBridgeMemory(path, word.data(), address, kRegisterWordBytes);
}

// Reads the word, changes one bit and writes all four bytes back, so the other bits keep the
// values just read. A failed read returns before the write, which would otherwise put zeros into
// the register.
int SetBit4(const char* path, std::uint16_t address) {
    RegisterWord word{};
    if (ReadWord(path, address, word) == 0) {
        return 0;
    }
    word[0] |= kControlBit4;
    return WriteBridgeMemory(path, word.data(), address, kRegisterWordBytes);
}

int ReadByte(const char* path, std::uint16_t address, std::uint8_t& value) {
    return ReadBridgeMemory(path, &value, address, 1);
}

int WriteByte(const char* path, std::uint16_t address, std::uint8_t value) {
    return WriteBridgeMemory(path, &value, address, 1);
}

}  // namespace

int QueryUsb3Link(const char* path, records::ChipType chipType) {
    RegisterWord word{};
    // The chip's traits select the register and its test: byte 0 of at least 8 on the newer one,
    // byte 1 equal to 0x00 with byte 2 equal to 0x01 on the older one.
    if (records::ChipTraitsOf(chipType).usb3Link == records::Usb3Link::Register5080) {
        return ReadWord(path, kRegisterUsb3LinkNewer, word) == 1 && word[0] >= kUsb3LinkNewerMinimum
                   ? 1
                   : 0;
    }
    return ReadWord(path, kRegisterUsb3LinkOlder, word) == 1 && word[1] == 0x00 && word[2] == 0x01
               ? 1
               : 0;
}

int IsFirmwareLevel180(const char* path) {
    RegisterWord word{};
    return ReadWord(path, kRegisterFirmwareLevel, word) == 1 && word[1] >= kFirmwareLevel180 ? 1
                                                                                             : 0;
}

int ProbeRegister506A(const char* path) {
    // A register that cannot be read is left alone: there is nothing to restore.
    std::uint8_t remembered = 0;
    if (ReadByte(path, kRegisterProbe506A, remembered) == 0) {
        return 0;
    }
    std::uint8_t readBack = 0;
    const int result = WriteByte(path, kRegisterProbe506A, kProbeWritten) == 1 &&
                               ReadByte(path, kRegisterProbe506A, readBack) == 1 &&
                               readBack == kProbeAnswer
                           ? 1
                           : 0;
    // A written 0x00 that reads back as 0x01 shows bit 0 coming back inverted, so the remembered
    // value is written with that bit flipped. A remembered 0x01 goes out as 0x00, the same write
    // that just read back as 0x01.
    const std::uint8_t restored = result == 1 ? remembered ^ 0x01 : remembered;
    // Runs after a failed probe too, since the 0x00 may already have reached the register.
    WriteByte(path, kRegisterProbe506A, static_cast<std::uint8_t>(restored));
    return result;
}

int SetBridgeRegisterBits(const char* path) {
    // The second register is touched only when the first succeeded; if the second fails, the bit
    // set in the first stays set.
    return SetBit4(path, kRegisterControl5000) == 1 && SetBit4(path, kRegisterControl5008) == 1 ? 1
                                                                                                : 0;
}

int ProbeBridgeRegister(const char* path) {
    RegisterWord word{};
    // The contents are dropped; the result of the read is the answer.
    return ReadWord(path, kRegisterControl5008, word);
}

}  // namespace bridge
