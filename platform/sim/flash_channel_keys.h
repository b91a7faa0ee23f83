#pragma once
// The world-file keys of a bridge's flash channel and register tests:
//
//   FlashInfo=5            byte 0 of the flash information reply (default: the maker's)
//   FlashStatus=1C         SPI status register at power-on (BP bits protect)
//   ParallelFlash=1        a 64 KB parallel flash (default: chip types 26 and 31)
//   ParallelFlashType=1    its unlock set: 0 or 2 at 5555/2AAA, 1 at 0555/02AA
//   RestartMs=2000         time off the bus after a restart
//   RestartComeback=never  how it comes back: newpath, never, unrecognised, otherport:HUB:PORT
//   Usb3Link=0             the USB 3.0 link the registers show (default by chip type)
//   FirmwareLevel=180      byte 1 of 0xFDB0 (default by chip type)
//   Probe506A=1            0x506A inverts bit 0 of what is written
//
// It also keeps FlashMaker and FlashJedec in step: a maker alone brings its
// part's JEDEC ID and size, a JEDEC ID alone the maker of its first byte.
#include "platform/sim/section_reader.h"

namespace sim {

void ReadFlashChannelKeys(SectionReader& reader, BridgeSpec& spec);

}  // namespace sim
