#pragma once
// Firmware files in the layouts the station reads, made from nothing: a
// body of deterministic bytes, the signature block with the chip number at
// the offset its family keeps it, the configuration block with its "QZ"
// mark, the CRC-16 seal of the 845/939 families and the sealed two-bank
// Image256K of the newest chips. Tests call these directly; qz_fwmaker
// writes a set of them at build time.
//
// To add a family: give it a row in kFamilies (fwmaker_families.cpp), or a
// function of its own built from the blocks below.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "bridge/firmware_image_blocks.h"
#include "bridge/mfg_loaders.h"
#include "records/chip_type.h"

namespace fwmaker {

using Bytes = std::vector<std::uint8_t>;

// length bytes that are neither blank nor repetitive, the same for one seed.
Bytes FirmwareBody(std::size_t length, std::uint8_t seed);

// The 10-byte signature block at offset, in the form chipType's files use:
// 55 AA AA 55 then the chip number at 4..7 ("6281", "416E"); for the
// newest chips 55 AA AA and the three digits at 3..5 ("921"); for chip type
// 25 the number as two hex bytes at 4..5 ("949" gives 09 49). The file grows
// to hold it.
void PutSignatureAt(Bytes& file, std::size_t offset, records::ChipType chipType,
                    std::string_view chipNumber);
// The same at the offset chipType's files keep it.
void PutSignature(Bytes& file, records::ChipType chipType, std::string_view chipNumber);

// Where a family's firmware file carries its configuration block.
struct ConfigBlockPlace {
    std::size_t offset = 0;
    std::size_t bytes = 0;  // 0: the family has none
};
ConfigBlockPlace ConfigBlockOf(records::ChipType chipType);

// Writes contents (cut or zero-padded to the block) and the "QZ" mark in the
// block's last two bytes. False for a family without one.
bool PutConfigBlock(Bytes& file, records::ChipType chipType,
                    std::span<const std::uint8_t> contents);

// Chip types 19 and 20: CRC-16 of bytes 0..0xBFFB at 0xBFFE, high byte first.
void SealCrc16(Bytes& file);

// The usual file of a family: body, signature (and a 628 block at 0x1000
// where asked), configuration block and seal. chipNumber is the text the
// signature carries.
Bytes MakeFirmwareFile(records::ChipType chipType, std::string_view chipNumber);

// An Image256K file for chip types 21 to 24: both banks signed with the
// chip number ("921"), with their identity and bank CRC words and sealed.
// An ordinary product's file holds the same bank twice; clone: two
// different banks, the second carrying the clone mark.
Bytes MakeImage256K(std::string_view chipNumber, bool clone);

// The stand-in for the disk-resident firmware resource "QZT287FW": 32,768 bytes.
inline constexpr std::size_t kQzt287ResourceBytes = 32768;
Bytes MakeQzt287Resource();

// The stand-in for a manufacturing loader resource (bridge::kMfgLoaders and
// bridge::kQzr947Loader): the loader's size, its name as a banner, then
// bytes of its own.
Bytes MakeMfgLoader(const bridge::MfgLoader& loader);

}  // namespace fwmaker
