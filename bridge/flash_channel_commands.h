#pragma once
// The flash-channel vendor family (FF 04 sub ...): the SPI or parallel flash
// that holds the bridge firmware, raw SPI transactions on it, what the
// firmware knows of its flash, and the restart. Each function builds one
// 12-byte CDB, sends it on a device path and returns 1 or 0 unless stated.
//
// Multi-byte parameters are big-endian, except the parallel-flash addresses,
// which are little-endian.
#include <array>
#include <cstdint>

#include "records/flash_type.h"

namespace bridge {

inline constexpr std::uint8_t kFlashChannelOpcode = 0xFF;
inline constexpr std::uint8_t kFlashChannelFamily = 0x04;

// Sub-commands (CDB byte 2).
inline constexpr std::uint8_t kSubParallelBusy = 0x00;
inline constexpr std::uint8_t kSubParallelRunSequence = 0x01;
inline constexpr std::uint8_t kSubParallelProgram = 0x02;
inline constexpr std::uint8_t kSubParallelRead = 0x03;
inline constexpr std::uint8_t kSubParallelLoadErase = 0x04;
inline constexpr std::uint8_t kSubParallelEnter = 0x05;
inline constexpr std::uint8_t kSubFlashOpcodes = 0x0F;
inline constexpr std::uint8_t kSubSpiRead = 0x10;
inline constexpr std::uint8_t kSubSpiWrite = 0x11;
inline constexpr std::uint8_t kSubSpiStatus = 0x12;
inline constexpr std::uint8_t kSubSpiChipErase = 0x13;
inline constexpr std::uint8_t kSubSpiBlockErase = 0x14;
inline constexpr std::uint8_t kSubSpiIdWithDummy = 0x15;
inline constexpr std::uint8_t kSubSpiRaw = 0x20;
inline constexpr std::uint8_t kSubSpiRawRead = 0x21;
inline constexpr std::uint8_t kSubSpiRawWrite = 0x22;
inline constexpr std::uint8_t kSubFlashInfo = 0x23;
inline constexpr std::uint8_t kSubFlashParameters = 0x24;
inline constexpr std::uint8_t kSubFlashOption = 0x25;
inline constexpr std::uint8_t kSubRestart = 0x26;
inline constexpr std::uint8_t kSubCdromModeSwitch = 'Q';  // FF 04 'Q' 'Z' 'U'

// SPI opcodes the station sends in raw transactions.
inline constexpr std::uint8_t kSpiWriteStatus = 0x01;
inline constexpr std::uint8_t kSpiWriteDisable = 0x04;
inline constexpr std::uint8_t kSpiWriteEnable = 0x06;
inline constexpr std::uint8_t kSpiEnableWriteStatus = 0x50;
inline constexpr std::uint8_t kSpiJedecId = 0x9F;
inline constexpr std::uint8_t kSpiManufacturerId = 0x90;
inline constexpr std::uint8_t kSpiReleasePowerDownId = 0xAB;
inline constexpr std::uint8_t kSpiAtmelId = 0x15;
inline constexpr std::uint8_t kSpiSstAaiProgram = 0xAD;

// SPI status register bits.
inline constexpr std::uint8_t kSpiStatusBusy = 0x01;
inline constexpr std::uint8_t kSpiStatusWriteEnable = 0x02;
inline constexpr std::uint8_t kSpiStatusProtect = 0x06;  // bits 1 and 2, as the waits read them

inline constexpr std::size_t kSpiRawParameterBytes = 9;  // CDB bytes 3-11 of a 0x20
inline constexpr std::size_t kFlashInfoBytes = 4;
inline constexpr std::size_t kSpiIdBytes = 3;
inline constexpr std::size_t kParallelEraseSequenceBytes = 18;

using SpiRawParameters = std::array<std::uint8_t, kSpiRawParameterBytes>;

// Parallel flash. mode is the parallel flash type: it picks the unlock set.
// 1 when busy or when the command fails, 0 when ready.
[[nodiscard]] int IsParallelFlashBusy(const char* path);
[[nodiscard]] int RunParallelFlashSequence(const char* path);
[[nodiscard]] int ProgramParallelFlash(const char* path, const std::uint8_t* data,
                                       std::uint32_t length, int mode);
[[nodiscard]] int ReadParallelFlash(const char* path, std::uint32_t address, std::uint8_t* buffer,
                                    std::uint32_t length);
[[nodiscard]] int LoadParallelFlashEraseSequence(const char* path, int mode);
[[nodiscard]] int EnterParallelFlashMode(const char* path);

// SPI flash through the firmware's own read, program and erase.
[[nodiscard]] int ReadSpiFlash(const char* path, std::uint32_t address, std::uint8_t* buffer,
                               std::uint32_t length);
[[nodiscard]] int WriteSpiFlash(const char* path, std::uint32_t address, const std::uint8_t* buffer,
                                std::uint32_t length);
[[nodiscard]] int ReadSpiFlashStatus(const char* path, std::uint8_t* status);
[[nodiscard]] int EraseSpiFlashChip(const char* path);
[[nodiscard]] int EraseSpiFlashBlock(const char* path, std::uint32_t address);
// dummy non-zero: the bridge clocks three dummy bytes before the ID.
[[nodiscard]] int ReadSpiIdWithDummy(const char* path, std::uint8_t* id3, std::uint8_t opcode,
                                     int dummy);

// Raw SPI transactions (sub-command 0x20 and its data phases 0x21 / 0x22).
[[nodiscard]] int SendSpiRawCommand(const char* path, const SpiRawParameters& parameters,
                                    const std::uint8_t* data = nullptr, std::uint32_t length = 0);
[[nodiscard]] int ReadSpiResponse(const char* path, std::uint8_t* buffer, std::uint16_t length);
[[nodiscard]] int WriteSpiData(const char* path, const std::uint8_t* data, std::uint8_t length);
// Opens a query transaction for opcode and reads length reply bytes; 1 only
// when both commands succeed.
[[nodiscard]] int QuerySpiFlash(const char* path, std::uint8_t opcode, std::uint8_t* buffer,
                                std::uint8_t length);
[[nodiscard]] int SendSpiWriteEnable(const char* path);
[[nodiscard]] int ClearSpiStatusRegister(const char* path);

// What the firmware knows of its flash and what it is told.
[[nodiscard]] int ReadFlashInfo(const char* path, std::uint8_t* buffer4);
// params.flashType already holds the wire value (code - 2).
[[nodiscard]] int SetFlashParameters(const char* path, const records::FlashParams& params);
[[nodiscard]] int SetFlashOption(const char* path, std::uint16_t value);
[[nodiscard]] int SendCmdFF0425(const char* path);
[[nodiscard]] int SendCmdFF040F(const char* path, std::uint8_t chipErase, std::uint8_t blockErase,
                                std::uint8_t program, std::uint8_t sectorErase,
                                std::uint16_t value);

// The result of these two is never looked at by the station.
[[nodiscard]] int SendRestartCmd(const char* path);
[[nodiscard]] int SendCdromModeSwitch(const char* path);

}  // namespace bridge
