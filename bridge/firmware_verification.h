#pragma once
// The firmware check: does the bridge hold the firmware of the operator's
// file? The file and the bridge's firmware memory are read side by side and
// compared, the reading method, the file sizes taken and the ranges left out
// chosen by the chip type's verification route. The ranges left out are
// those the station itself writes per device (configuration blocks,
// checksums, identity fields). Every routine returns 1 when the bridge holds
// the file's firmware, else 0; a file that cannot be read, is too short or
// too long for the family fails. No message is shown.
#include <cstdint>
#include <fstream>

#include "records/chip_type.h"

namespace bridge {

// fileName is a host path. cloneProduct is the run's own record of the
// "Clone Product" choice, taken when the run started.
[[nodiscard]] int VerifyFirmware(const char* path, const char* fileName, records::ChipType chipType,
                                 bool cloneProduct);

// The first 32 KB of the file against the first 32 KB of SPI flash.
[[nodiscard]] int VerifyFirmware32K(const char* path, const char* fileName);
// The 64 KB parallel flash against the whole file (1 byte to 64 KB), its
// configuration block left out.
[[nodiscard]] int VerifyFirmware64K(const char* path, const char* fileName);
// The whole file (more than its 144-byte header) past that header, through
// the DF flash commands or the chunked SPI read. A chip type 9 file without
// its own configuration area sits behind the flash's area, at 4096.
[[nodiscard]] int VerifyFirmwareSkipHeader(const char* path, const char* fileName, int useDfFlash);
// 48 KB through the DF commands: the device's CRC-16 word must seal the
// file's bytes, then the firmware bytes must match.
[[nodiscard]] int VerifyFirmwareCrc48K(const char* path, const char* fileName);
// The two-bank 256 KB image: bank 1 alone, or with cloneProduct both banks
// in the order the bridge's clone mark tells.
[[nodiscard]] int VerifyFirmware256K(const char* path, const char* fileName, bool cloneProduct);
// The 50 KB image of chip type 25 from device buffer 1.
[[nodiscard]] int VerifyFirmware50K(const char* path, const char* fileName);

// The size of the open file in bytes, the read position left where it was;
// -1 when the stream cannot tell.
std::int64_t GetOpenFileSize(std::ifstream& file);

}  // namespace bridge
