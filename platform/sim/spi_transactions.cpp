/*
 * Plays the command side of an SPI flash part. RunSpiTransaction() takes a whole transaction and
 * changes the flash or its channel state; ReadSpiOutput() only computes the bytes sent back.
 * Between transactions the state lives in the flash status and in flashChannel: the status-write
 * unlock, the running auto-address sequence and its next address. A write therefore needs its
 * enabling command in an earlier transaction.
 */
#include "platform/sim/spi_transactions.h"

#include <array>

#include "base/byte_order.h"

namespace sim {
namespace {

constexpr std::uint8_t kWriteStatus = 0x01;
constexpr std::uint8_t kReadData = 0x03;
constexpr std::uint8_t kWriteDisable = 0x04;
constexpr std::uint8_t kReadStatus = 0x05;
constexpr std::uint8_t kWriteEnable = 0x06;
constexpr std::uint8_t kEnableWriteStatus = 0x50;
constexpr std::uint8_t kAutoAddressProgram = 0xAD;
constexpr std::uint8_t kWriteEnableLatch = NorFlash::kStatusWriteEnable;
// The status bits a status write can change: BP0-BP2 and the bits above them.
constexpr std::uint8_t kWritableStatus = 0xFC;

void ChangeStatus(BridgeState& state, std::uint64_t nowMs, std::uint8_t set, std::uint8_t clear) {
    // Bits are cleared before others are set, so a bit named in both ends up set.
    state.flash.setStatus(static_cast<std::uint8_t>((state.flash.status(nowMs) & ~clear) | set));
}

bool WriteEnabled(const BridgeState& state, std::uint64_t nowMs) {
    return (state.flash.status(nowMs) & kWriteEnableLatch) != 0;
}

void WriteStatus(BridgeState& state, std::uint64_t nowMs, std::span<const std::uint8_t> bytes) {
    auto& channel = state.flashChannel;
    // Either the latch or the 0x50 unlock permits the write. A refused or too short write returns
    // here and leaves the unlock standing.
    if (bytes.size() < 2 || !(WriteEnabled(state, nowMs) || channel.writeStatusEnabled)) {
        return;
    }
    state.flash.setStatus(bytes[1] & kWritableStatus);  // the write also drops the latch
    channel.writeStatusEnabled = false;
}

void ProgramWord(BridgeState& state, std::uint64_t nowMs, std::uint8_t d0, std::uint8_t d1) {
    auto& channel = state.flashChannel;
    if (!SpiFlashProtected(state, nowMs)) {
        const std::array<std::uint8_t, 2> word = {d0, d1};
        state.flash.program(channel.autoAddress, word);
    }
    // The address moves on even when protection blocked the word. The mask wraps it and needs a
    // power-of-two size: with 0x10000 bytes, 0xFFFE is followed by 0.
    channel.autoAddress = (channel.autoAddress + 2) & (state.flash.size() - 1);
}

// AD A2 A1 A0 d0 d1 starts a sequence at A; AD d0 d1 continues one.
void AutoAddressProgram(BridgeState& state, std::uint64_t nowMs,
                        std::span<const std::uint8_t> bytes) {
    auto& channel = state.flashChannel;
    if (channel.maker == nullptr || !channel.maker->autoAddressIncrement) {
        return;
    }
    // Only the starting form needs the write latch; the continuing form relies on the sequence
    // flag. Any other length is ignored.
    if (bytes.size() == 6 && WriteEnabled(state, nowMs)) {
        channel.autoAddress = base::GetBe24(bytes.data() + 1) & (state.flash.size() - 1);
        channel.autoAddressIncrement = true;
        ProgramWord(state, nowMs, bytes[4], bytes[5]);
    } else if (bytes.size() == 3 && channel.autoAddressIncrement) {
        ProgramWord(state, nowMs, bytes[1], bytes[2]);
    }
}

}  // namespace

bool SpiFlashProtected(const BridgeState& state, std::uint64_t nowMs) {
    // A single protect bit blocks programming at every address; the bits are not mapped to ranges
    // here.
    return (state.flash.status(nowMs) & kSpiProtectBits) != 0;
}

void RunSpiTransaction(BridgeState& state, std::uint64_t nowMs,
                       std::span<const std::uint8_t> bytes) {
    auto& channel = state.flashChannel;
    const std::uint8_t opcode = bytes.empty() ? 0 : bytes[0];
    // While a sequence runs, even a write enable or status write is dropped. Write disable must
    // get through, as it is what ends the sequence here.
    if (channel.autoAddressIncrement && opcode != kAutoAddressProgram && opcode != kWriteDisable &&
        opcode != kReadStatus) {
        return;
    }
    switch (opcode) {
        case kWriteEnable:
            return ChangeStatus(state, nowMs, kWriteEnableLatch, 0);
        case kWriteDisable:
            channel.autoAddressIncrement = false;
            return ChangeStatus(state, nowMs, 0, kWriteEnableLatch);
        case kEnableWriteStatus:
            channel.writeStatusEnabled = true;
            return;
        case kWriteStatus:
            return WriteStatus(state, nowMs, bytes);
        case kAutoAddressProgram:
            return AutoAddressProgram(state, nowMs, bytes);
        default:
            return;
    }
}

void ReadSpiOutput(const BridgeState& state, std::uint64_t nowMs,
                   std::span<const std::uint8_t> head, std::span<std::uint8_t> out) {
    const std::uint8_t opcode = head.empty() ? 0 : head[0];
    // Bytes sent after the opcode already used up output positions: a head of four bytes makes
    // out[0] the identification byte at position 3.
    const std::size_t clocked = head.empty() ? 0 : head.size() - 1;
    if (opcode == kReadStatus) {
        // The status repeats for as long as the reader keeps clocking.
        std::fill(out.begin(), out.end(), state.flash.status(nowMs));
        return;
    }
    // A read needs its opcode and three address bytes; a shorter head falls through to the
    // identification bytes.
    if (opcode == kReadData && head.size() >= 4) {
        state.flash.read(base::GetBe24(head.data() + 1), out);
        return;
    }
    const auto& channel = state.flashChannel;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = IdentificationByte(channel.maker, state.spec.flash.jedecId, opcode, clocked + i);
    }
}

}  // namespace sim
