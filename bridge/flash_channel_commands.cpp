/*
 * Turns each flash operation into one vendor CDB and passes it to the SCSI transport, whose result
 * goes back to the caller. FlashChannelCdb lays out the bytes, and In and Out pick the data
 * direction. No state is kept between calls, so sequences such as write enable, status write and
 * wait are up to the caller. QuerySpiFlash is the exception that joins two commands, because its
 * reply phase depends on the transaction opened just before.
 */
#include "bridge/flash_channel_commands.h"

#include <algorithm>

#include "base/byte_order.h"
#include "bridge/scsi_transport.h"
#include "bridge/taskfile_commands.h"

namespace bridge {
namespace {

using base::ByteAt;
using base::PutLe16;

using Cdb = std::array<std::uint8_t, kVendorCdbLength>;

// FF 04 sub p3 p4 p5 p6 p7 p8 p9 p10 p11
Cdb FlashChannelCdb(std::uint8_t sub, std::initializer_list<std::uint8_t> parameters = {}) {
    // Bytes not named here start as zero, so a command with fewer parameters sends 00 in the rest.
    Cdb cdb{kFlashChannelOpcode, kFlashChannelFamily, sub};
    // Nine is the room from byte 3 to byte 11; the cap keeps a longer list from writing past the
    // CDB.
    std::copy_n(parameters.begin(), std::min<std::size_t>(parameters.size(), 9), cdb.begin() + 3);
    return cdb;
}

// FF 04 sub A2 A1 A0: a 24-bit SPI flash address, big-endian.
Cdb SpiAddressCdb(std::uint8_t sub, std::uint32_t address) {
    // Address 0x012345 goes out as 01 23 45. Bits 24 to 31 are dropped, so 0x01000010 reaches the
    // same place as 0x000010.
    return FlashChannelCdb(sub, {ByteAt(address, 16), ByteAt(address, 8), ByteAt(address, 0)});
}

int In(const char* path, const Cdb& cdb, void* buffer, std::uint32_t length) {
    return SendScsiCommandIn(path, cdb.data(), kVendorCdbLength, buffer, length);
}

int Out(const char* path, const Cdb& cdb, const void* buffer = nullptr, std::uint32_t length = 0) {
    return SendScsiCommandOut(path, cdb.data(), kVendorCdbLength, buffer, length);
}

// The JEDEC-style unlock cycles of the parallel flash types.
struct ParallelUnlockSet {
    // Entry i of an address array pairs with entry i of the data array after it; the order is the
    // order of the bus cycles.
    std::array<std::uint16_t, 3> programAddresses;
    std::array<std::uint8_t, 3> programData;
    std::array<std::uint16_t, 6> eraseAddresses;
    std::array<std::uint8_t, 6> eraseData;
};

// In the JEDEC command set A0 announces a program, while 80 followed by a second unlock and 10
// erases the whole chip.
constexpr ParallelUnlockSet kUnlock5555 = {
    {0x5555, 0x2AAA, 0x5555},
    {0xAA, 0x55, 0xA0},
    {0x5555, 0x2AAA, 0x5555, 0x5555, 0x2AAA, 0x5555},
    {0xAA, 0x55, 0x80, 0xAA, 0x55, 0x10},
};
constexpr ParallelUnlockSet kUnlock0555 = {
    {0x0555, 0x02AA, 0x0555},
    {0xAA, 0x55, 0xA0},
    {0x0555, 0x02AA, 0x0555, 0x0555, 0x02AA, 0x0555},
    {0xAA, 0x55, 0x80, 0xAA, 0x55, 0x10},
};
constexpr ParallelUnlockSet kUnlockNone = {};

// Modes 0 and 2 share one set. An unknown mode is no error: its command is still sent, with all
// addresses and data zero.
const ParallelUnlockSet& UnlockSetOf(int mode) {
    switch (mode) {
        case 0:
        case 2:
            return kUnlock5555;
        case 1:
            return kUnlock0555;
        default:
            return kUnlockNone;
    }
}

}  // namespace

int IsParallelFlashBusy(const char* path) {
    std::uint8_t busy = 0;
    // A failed command reports busy, so a caller that polls for ready can't mistake a lost device
    // for a finished operation. It needs its own time limit.
    if (In(path, FlashChannelCdb(kSubParallelBusy), &busy, 1) == 0) {
        return 1;
    }
    return busy == 1 ? 1 : 0;
}

int RunParallelFlashSequence(const char* path) {
    return Out(path, FlashChannelCdb(kSubParallelRunSequence));
}

int ProgramParallelFlash(const char* path, const std::uint8_t* data, std::uint32_t length,
                         int mode) {
    // FF 04 02 a1l a1h a2l a2h a3l a3h d1 d2 d3: three unlock cycles, addresses little-endian.
    const auto& set = UnlockSetOf(mode);
    Cdb cdb = FlashChannelCdb(kSubParallelProgram);
    // With mode 0, bytes 3 to 8 become 55 55 AA 2A 55 55 and bytes 9 to 11 become AA 55 A0. That
    // fills the CDB, leaving no room for a target address.
    for (std::size_t i = 0; i < set.programAddresses.size(); ++i) {
        PutLe16(&cdb[3 + 2 * i], set.programAddresses[i]);
        cdb[9 + i] = set.programData[i];
    }
    return Out(path, cdb, data, length);
}

int ReadParallelFlash(const char* path, std::uint32_t address, std::uint8_t* buffer,
                      std::uint32_t length) {
    // FF 04 03 A0 A1 A2 A3: the address little-endian.
    const Cdb cdb = FlashChannelCdb(kSubParallelRead, {ByteAt(address, 0), ByteAt(address, 8),
                                                       ByteAt(address, 16), ByteAt(address, 24)});
    return In(path, cdb, buffer, length);
}

int LoadParallelFlashEraseSequence(const char* path, int mode) {
    // Data: six 16-bit addresses, little-endian, then the six data bytes.
    const auto& set = UnlockSetOf(mode);
    std::array<std::uint8_t, kParallelEraseSequenceBytes> sequence{};
    // For i = 1 with mode 0, 0x2AAA lands in bytes 2 and 3 as AA 2A, and its data 0x55 in byte 13.
    // Six addresses take 12 bytes and the data 6, which makes the 18 sent.
    for (std::size_t i = 0; i < set.eraseAddresses.size(); ++i) {
        PutLe16(&sequence[2 * i], set.eraseAddresses[i]);
        sequence[12 + i] = set.eraseData[i];
    }
    return Out(path, FlashChannelCdb(kSubParallelLoadErase), sequence.data(), sequence.size());
}

int EnterParallelFlashMode(const char* path) {
    return Out(path, FlashChannelCdb(kSubParallelEnter));
}

int ReadSpiFlash(const char* path, std::uint32_t address, std::uint8_t* buffer,
                 std::uint32_t length) {
    return In(path, SpiAddressCdb(kSubSpiRead, address), buffer, length);
}

int WriteSpiFlash(const char* path, std::uint32_t address, const std::uint8_t* buffer,
                  std::uint32_t length) {
    return Out(path, SpiAddressCdb(kSubSpiWrite, address), buffer, length);
}

int ReadSpiFlashStatus(const char* path, std::uint8_t* status) {
    // The status is one byte, and it means something only when the result is 1.
    return In(path, FlashChannelCdb(kSubSpiStatus), status, 1);
}

int EraseSpiFlashChip(const char* path) {
    return Out(path, FlashChannelCdb(kSubSpiChipErase));  // the transport gives it 100 s
}

int EraseSpiFlashBlock(const char* path, std::uint32_t address) {
    // The address is passed on as given, with no rounding to a block start.
    return Out(path, SpiAddressCdb(kSubSpiBlockErase, address));
}

int ReadSpiIdWithDummy(const char* path, std::uint8_t* id3, std::uint8_t opcode, int dummy) {
    // FF 04 15 03 op d: three ID bytes, d = 3 dummy bytes clocked first.
    const std::uint8_t dummyBytes = dummy != 0 ? 3 : 0;
    // Opcode 0x90 with dummy set gives FF 04 15 03 90 03. The caller's buffer must hold three
    // bytes.
    return In(path, FlashChannelCdb(kSubSpiIdWithDummy, {kSpiIdBytes, opcode, dummyBytes}), id3,
              kSpiIdBytes);
}

int SendSpiRawCommand(const char* path, const SpiRawParameters& parameters,
                      const std::uint8_t* data, std::uint32_t length) {
    Cdb cdb = FlashChannelCdb(kSubSpiRaw);
    // The array type fixes the size at nine, exactly bytes 3 to 11, so no cap is needed; a shorter
    // initializer is filled up with zeros. In the calls here the first parameter counts the SPI
    // bytes held in the command, and the second is 1 only where a reply is read.
    std::copy(parameters.begin(), parameters.end(), cdb.begin() + 3);
    return Out(path, cdb, data, length);
}

int ReadSpiResponse(const char* path, std::uint8_t* buffer, std::uint16_t length) {
    // FF 04 21 00 00 00 00 Lh Ll
    const Cdb cdb =
        FlashChannelCdb(kSubSpiRawRead, {0, 0, 0, 0, ByteAt(length, 8), ByteAt(length, 0)});
    // The length is sent in the CDB and also given to the transport; both must agree. A length of
    // 0x0104 puts 01 in byte 7 and 04 in byte 8.
    return In(path, cdb, buffer, length);
}

int WriteSpiData(const char* path, const std::uint8_t* data, std::uint8_t length) {
    // FF 04 22 00 00 00 00 00 L
    const Cdb cdb = FlashChannelCdb(kSubSpiRawWrite, {0, 0, 0, 0, 0, length});
    // One length byte limits a single call to 255 data bytes.
    return Out(path, cdb, data, length);
}

int QuerySpiFlash(const char* path, std::uint8_t opcode, std::uint8_t* buffer,
                  std::uint8_t length) {
    // FF 04 20 01 01 op through the data-in sender without data, then the reply phase.
    if (In(path, FlashChannelCdb(kSubSpiRaw, {1, 1, opcode}), nullptr, 0) == 0) {
        return 0;
    }
    return ReadSpiResponse(path, buffer, length);
}

int SendSpiWriteEnable(const char* path) {
    // Reports only that the command was accepted; whether the flash latched the enable must be
    // read from its status.
    return SendSpiRawCommand(path, {1, 0, kSpiWriteEnable});
}

// SPI flash ignores a status write unless write enable was latched first, so SendSpiWriteEnable
// has to come before this.
int ClearSpiStatusRegister(const char* path) {
    // Two SPI bytes, the opcode and the new status 00, inside the command.
    return SendSpiRawCommand(path, {2, 0, kSpiWriteStatus, 0x00});
}

int ReadFlashInfo(const char* path, std::uint8_t* buffer4) {
    // CDB byte 3 asks for the same four bytes that the transport reads, so buffer4 must hold at
    // least that many.
    return In(path, FlashChannelCdb(kSubFlashInfo, {kFlashInfoBytes}), buffer4, kFlashInfoBytes);
}

int SetFlashParameters(const char* path, const records::FlashParams& params) {
    // FF 04 24 02 ce be pg t 01, t = the flash type as the firmware counts it.
    const Cdb cdb =
        FlashChannelCdb(kSubFlashParameters, {2, params.chipEraseOpcode, params.blockEraseOpcode,
                                              params.programOpcode, params.flashType, 1});
    std::uint8_t ignored[2] = {};
    // The two reply bytes must be fetched to complete the data phase, but their content is
    // dropped; only the command result counts.
    return In(path, cdb, ignored, sizeof ignored);
}

// The division drops the low two bits, and the quotient must fit a byte: 256 is sent as 64, 1023
// as 255, but 1024 would wrap to 0.
int SetFlashOption(const char* path, std::uint16_t value) {
    // FF 04 25 02 v/4
    const Cdb cdb = FlashChannelCdb(kSubFlashOption, {2, static_cast<std::uint8_t>(value / 4)});
    std::uint8_t ignored[2] = {};
    return In(path, cdb, ignored, sizeof ignored);
}

// Shares its sub-command with SetFlashOption, but goes out without parameters and in the data-out
// direction.
int SendCmdFF0425(const char* path) {
    return Out(path, FlashChannelCdb(kSubFlashOption));
}

// Here the value is sent whole in two bytes, not divided by four as in SetFlashOption.
int SendCmdFF040F(const char* path, std::uint8_t chipErase, std::uint8_t blockErase,
                  std::uint8_t program, std::uint8_t sectorErase, std::uint16_t value) {
    // FF 04 0F ce be pg se Vh Vl
    const Cdb cdb = FlashChannelCdb(kSubFlashOpcodes, {chipErase, blockErase, program, sectorErase,
                                                       ByteAt(value, 8), ByteAt(value, 0)});
    return Out(path, cdb);
}

int SendRestartCmd(const char* path) {
    // Goes through the data-in sender although no data follows, unlike the mode switch below,
    // which uses data-out.
    return In(path, FlashChannelCdb(kSubRestart, {'Q', 'Z'}), nullptr, 0);
}

int SendCdromModeSwitch(const char* path) {
    return Out(path, FlashChannelCdb(kSubCdromModeSwitch, {'Z', 'U'}));
}

}  // namespace bridge
