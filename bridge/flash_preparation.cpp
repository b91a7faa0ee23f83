/*
 * Readies the bridge's flash for a firmware update. The chip's traits select one family step,
 * which may read the flash info, probe the flash or query its JEDEC ID, and which returns a
 * verdict and a wish to unprotect. PrepareFlashForUpdate then applies the image size limit and, if
 * wished, clears the flash protection. Setting commands are best effort: their failure does not
 * change the verdict.
 */
#include "bridge/flash_preparation.h"

#include <array>

#include "bridge/flash_channel_commands.h"
#include "bridge/spi_flash_identification.h"
#include "bridge/spi_status_waits.h"
#include "records/chip_traits.h"

namespace bridge {
namespace {

using records::FlashParams;
using records::FlashPreparation;

// What the per-family steps decide.
struct Preparation {
    // The two fields are independent: a step can succeed without unprotecting, or ask for it
    // whatever the result.
    int result = 0;
    bool unprotect = false;
};

using FlashInfo = std::array<std::uint8_t, kFlashInfoBytes>;

// The firmware counts flash types lower than the station does, by the wire offset; PrepareByProbe
// subtracts the same offset when sending.
records::FlashType TypeOf(const FlashInfo& info) {
    return static_cast<records::FlashType>(info[0] + records::kFlashTypeWireOffset);
}

bool IsStOrMxic(records::FlashType type) {
    return type == records::kFlashTypeStMxic || type == records::kFlashTypeMxicKh;
}

// The MXIC parts (C2 22 10/11/13) that need the firmware's flash option.
bool IsMxicWithOption(const std::array<std::uint8_t, 4>& jedec) {
    // Only the first three ID bytes matter. C2 22 11 matches, C2 22 12 does not.
    return jedec[0] == 0xC2 && jedec[1] == 0x22 &&
           (jedec[2] == 0x10 || jedec[2] == 0x11 || jedec[2] == 0x13);
}

int QueryJedec(const char* path, std::array<std::uint8_t, 4>& jedec) {
    return QuerySpiFlash(path, kSpiJedecId, jedec.data(), static_cast<std::uint8_t>(jedec.size()));
}

// Fails unless the flash is recognised, either from the type the firmware reports or, when it
// reports 0, as an ESMT part by probing.
Preparation PrepareByFlashInfo(const char* path) {
    Preparation prepared;
    FlashInfo info{};
    if (ReadFlashInfo(path, info.data()) == 0) {
        return prepared;
    }
    const auto type = TypeOf(info);
    if (IsStOrMxic(type)) {
        prepared.result = 1;
    }
    FlashParams params;
    // The order spares the flash a probe when the firmware already names a type.
    if (info[0] == 0 && ProbeFlashParams(path, &params) == 1 &&
        params.flashType == records::kFlashTypeEsmt) {
        prepared.result = 1;
    }
    // Taken from the firmware's type, not from the probe, so an ESMT part found above is not
    // unprotected.
    prepared.unprotect = type == records::kFlashTypeMxicKh;
    return prepared;
}

// MXIC C2 22 / C2 20 parts come protected.
Preparation PrepareByJedec(const char* path) {
    std::array<std::uint8_t, 4> jedec{};
    const bool protectedMxic =
        QueryJedec(path, jedec) == 1 && jedec[0] == 0xC2 && (jedec[1] == 0x22 || jedec[1] == 0x20);
    // The result is 1 even when the query fails; a flash that can't be identified is just not
    // unprotected.
    return {1, protectedMxic};
}

// The firmware is told the opcodes of the probed flash.
Preparation PrepareByProbe(const char* path, bool withMxicOption) {
    Preparation prepared;
    FlashParams params;
    if (ProbeFlashParams(path, &params) == 1 && params.flashType != records::kFlashTypeUnknown) {
        // The shift is made on a copy, because the comparison at the end still needs the station's
        // own type code in params.
        FlashParams wire = params;
        wire.flashType =
            static_cast<records::FlashType>(params.flashType - records::kFlashTypeWireOffset);
        (void)SetFlashParameters(path, wire);  // the preparation stands on the probe
        prepared.result = 1;
    }
    std::array<std::uint8_t, 4> jedec{};
    // Runs whether or not the probe succeeded, and can't alter the result.
    if (withMxicOption && QueryJedec(path, jedec) == 1 && IsMxicWithOption(jedec)) {
        (void)SetFlashOption(path, kMxicFlashOption);  // the preparation stands on the probe
    }
    prepared.unprotect = params.flashType == records::kFlashTypeMxicKh;
    return prepared;
}

Preparation PrepareUnprotectOnly(const records::ChipTraits& traits, const char* path) {
    // Success is set from the start; what follows decides only the unprotecting.
    Preparation prepared{1, false};
    FlashInfo info{};
    if (ReadFlashInfo(path, info.data()) == 0) {
        return prepared;
    }
    prepared.unprotect = IsStOrMxic(TypeOf(info));
    FlashParams params;
    // For chips with this trait a reported 3 is not final: a successful probe replaces the
    // decision in either direction, while a failed one leaves it standing.
    if (info[0] == 3 && traits.probesBehindFlashInfo3 && ProbeFlashParams(path, &params) == 1) {
        prepared.unprotect = IsStOrMxic(params.flashType);
    }
    return prepared;
}

// MXIC parts get their opcodes and option in one command.
Preparation PrepareMxicInOne(const char* path) {
    FlashInfo info{};
    std::array<std::uint8_t, 4> jedec{};
    // Each test guards the next, so the JEDEC query reaches the flash only when the firmware
    // reports type 5.
    if (ReadFlashInfo(path, info.data()) == 1 && info[0] == 5 && QueryJedec(path, jedec) == 1 &&
        IsMxicWithOption(jedec)) {
        // The preparation succeeds whatever the bridge answers here.
        (void)SendCmdFF040F(path, 0xC7, 0xD8, 0x02, 0x20, kMxicFlashOption);
    }
    return {1, false};
}

Preparation PrepareFamily(const records::ChipTraits& traits, const char* path) {
    switch (traits.flashPreparation) {
        case FlashPreparation::None:
            return {0, false};
        case FlashPreparation::NothingToSet:
            return {1, false};
        case FlashPreparation::ByFlashInfo:
            return PrepareByFlashInfo(path);
        case FlashPreparation::ByJedec:
            return PrepareByJedec(path);
        case FlashPreparation::ProbedOpcodes:
            return PrepareByProbe(path, false);
        case FlashPreparation::ProbedOpcodesAndMxicOption:
            return PrepareByProbe(path, true);
        case FlashPreparation::UnprotectOnly:
            return PrepareUnprotectOnly(traits, path);
        case FlashPreparation::MxicOpcodesAndOption:
            return PrepareMxicInOne(path);
    }
    // Reached only by a value outside the enumerators, which counts as a failed preparation.
    return {0, false};
}

}  // namespace

int PrepareFlashForUpdate(records::ChipType chipType, const char* path, std::size_t imageLength) {
    const records::ChipTraits& traits = records::ChipTraitsOf(chipType);
    Preparation prepared = PrepareFamily(traits, path);
    if (traits.combinedImageLimit) {
        // An image of exactly the limit still passes. Only the result changes here, so an
        // unprotect decided by the family step is carried out even for a longer image.
        prepared.result = prepared.result == 1 && imageLength <= kCombinedImageMaxBytes ? 1 : 0;
    }
    if (prepared.unprotect) {
        (void)UnprotectSpiFlash(path);  // a flash that stays protected fails its programming later
    }
    return prepared.result;
}

// All four steps run even if an earlier one fails, and the result is 1 only if each succeeded. The
// order matters: the write enable bit must be seen set before the status write, and the protection
// is checked only after it.
int UnprotectSpiFlash(const char* path) {
    const int enabled = SendSpiWriteEnable(path);
    const int latched = WaitSpiStatusSet(path, kSpiStatusWriteEnable);
    const int cleared = ClearSpiStatusRegister(path);
    const int unprotected = WaitSpiUnprotected(path);
    return enabled == 1 && latched == 1 && cleared == 1 && unprotected == 1 ? 1 : 0;
}

}  // namespace bridge
