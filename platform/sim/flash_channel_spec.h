#pragma once
// What a world says about a bridge's flash channel (the FF 04 family) and
// about the registers the station's register tests read. Absent values take
// the chip type's defaults (flash_channel_defaults.h).
#include <cstdint>
#include <optional>

namespace sim {

struct FlashChannelSpec {
    // Byte 0 of the flash information reply (FF 04 23): the flash type minus
    // 2 as the firmware counts, 0 for none. Absent: the flash maker's code.
    std::optional<std::uint8_t> flashInfo;
    // The SPI status register at power-on; BP0-BP2 (0x1C) protect the chip.
    std::uint8_t status = 0x00;
    // A 64 KB parallel flash instead of the SPI flash. Absent: chip types 26 and 31.
    std::optional<bool> parallelFlash;
    // The unlock cycles the parallel flash accepts: 0 and 2 at 5555/2AAA, 1 at 0555/02AA.
    std::uint8_t parallelType = 0;
    // How long a restart (FF 04 26) keeps the bridge off the bus.
    std::uint32_t restartMs = 2000;
};

struct RegisterSpec {
    // A USB 3.0 link as 0x5080 (chip types 19-25) and 0x505E show it.
    // Absent: chip types 11-13 and 19-25.
    std::optional<bool> usb3Link;
    // Byte 1 of 0xFDB0. Absent: 180 for chip types 11-13 and 19-25, else 0.
    std::optional<std::uint8_t> firmwareLevel;
    // 0x506A inverts bit 0 of each byte written to it, so that 0x00 reads back as 0x01.
    bool probe506AAnswers = false;
};

}  // namespace sim
