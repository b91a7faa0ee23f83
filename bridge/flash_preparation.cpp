#include "bridge/flash_preparation.h"

#include <array>

#include "bridge/flash_channel_commands.h"
#include "bridge/spi_flash_identification.h"
#include "bridge/spi_status_waits.h"

namespace bridge {
namespace {

using records::FlashParams;

// What the per-family steps decide.
struct Preparation {
    int result = 0;
    bool unprotect = false;
};

using FlashInfo = std::array<std::uint8_t, kFlashInfoBytes>;

bool IsOneOf(records::ChipType chipType, std::initializer_list<records::ChipType> types) {
    for (const auto type : types) {
        if (type == chipType) {
            return true;
        }
    }
    return false;
}

bool InRange(records::ChipType chipType, records::ChipType first, records::ChipType last) {
    return chipType >= first && chipType <= last;
}

records::FlashType TypeOf(const FlashInfo& info) {
    return static_cast<records::FlashType>(info[0] + records::kFlashTypeWireOffset);
}

bool IsStOrMxic(records::FlashType type) {
    return type == records::kFlashTypeStMxic || type == records::kFlashTypeMxicKh;
}

// The MXIC parts (C2 22 10/11/13) that need the firmware's flash option.
bool IsMxicWithOption(const std::array<std::uint8_t, 4>& jedec) {
    return jedec[0] == 0xC2 && jedec[1] == 0x22 &&
           (jedec[2] == 0x10 || jedec[2] == 0x11 || jedec[2] == 0x13);
}

int QueryJedec(const char* path, std::array<std::uint8_t, 4>& jedec) {
    return QuerySpiFlash(path, kSpiJedecId, jedec.data(), jedec.size());
}

// Chip types 1, 2, 3 and 15.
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
    if (info[0] == 0 && ProbeFlashParams(path, &params) == 1 &&
        params.flashType == records::kFlashTypeEsmt) {
        prepared.result = 1;
    }
    prepared.unprotect = type == records::kFlashTypeMxicKh;
    return prepared;
}

// Chip types 4, 5 and 6: MXIC C2 22 / C2 20 parts come protected.
Preparation PrepareByJedec(const char* path) {
    std::array<std::uint8_t, 4> jedec{};
    const bool protectedMxic =
        QueryJedec(path, jedec) == 1 && jedec[0] == 0xC2 && (jedec[1] == 0x22 || jedec[1] == 0x20);
    return {1, protectedMxic};
}

// Chip types 7, 16 and 18: the firmware is told the opcodes of the probed flash.
Preparation PrepareByProbe(records::ChipType chipType, const char* path) {
    Preparation prepared;
    FlashParams params;
    if (ProbeFlashParams(path, &params) == 1 && params.flashType != records::kFlashTypeUnknown) {
        FlashParams wire = params;
        wire.flashType =
            static_cast<records::FlashType>(params.flashType - records::kFlashTypeWireOffset);
        SetFlashParameters(path, wire);
        prepared.result = 1;
    }
    std::array<std::uint8_t, 4> jedec{};
    if ((chipType == 7 || chipType == 16) && QueryJedec(path, jedec) == 1 &&
        IsMxicWithOption(jedec)) {
        SetFlashOption(path, kMxicFlashOption);
    }
    prepared.unprotect = params.flashType == records::kFlashTypeMxicKh;
    return prepared;
}

// Chip types 9 and 13.
Preparation PrepareUnprotectOnly(records::ChipType chipType, const char* path) {
    Preparation prepared{1, false};
    FlashInfo info{};
    if (ReadFlashInfo(path, info.data()) == 0) {
        return prepared;
    }
    prepared.unprotect = IsStOrMxic(TypeOf(info));
    FlashParams params;
    if (info[0] == 3 && chipType == 13 && ProbeFlashParams(path, &params) == 1) {
        prepared.unprotect = IsStOrMxic(params.flashType);
    }
    return prepared;
}

// Chip types 19 to 25: MXIC parts get their opcodes and option in one command.
Preparation PrepareNewer(const char* path) {
    FlashInfo info{};
    std::array<std::uint8_t, 4> jedec{};
    if (ReadFlashInfo(path, info.data()) == 1 && info[0] == 5 && QueryJedec(path, jedec) == 1 &&
        IsMxicWithOption(jedec)) {
        SendCmdFF040F(path, 0xC7, 0xD8, 0x02, 0x20, kMxicFlashOption);
    }
    return {1, false};
}

Preparation PrepareFamily(records::ChipType chipType, const char* path) {
    if (IsOneOf(chipType, {1, 2, 3, 15})) {
        return PrepareByFlashInfo(path);
    }
    if (IsOneOf(chipType, {4, 5, 6})) {
        return PrepareByJedec(path);
    }
    if (IsOneOf(chipType, {7, 16, 18})) {
        return PrepareByProbe(chipType, path);
    }
    if (IsOneOf(chipType, {9, 13})) {
        return PrepareUnprotectOnly(chipType, path);
    }
    if (InRange(chipType, 19, 25)) {
        return PrepareNewer(path);
    }
    return {IsOneOf(chipType, {11, 12}) ? 1 : 0, false};
}

bool HasSizeRule(records::ChipType chipType) {
    return InRange(chipType, 1, 7) || IsOneOf(chipType, {15, 16, 18});
}

}  // namespace

int PrepareFlashForUpdate(records::ChipType chipType, const char* path, std::size_t imageLength) {
    Preparation prepared = PrepareFamily(chipType, path);
    if (HasSizeRule(chipType)) {
        prepared.result = prepared.result == 1 && imageLength <= kCombinedImageMaxBytes ? 1 : 0;
    }
    if (prepared.unprotect) {
        UnprotectSpiFlash(path);  // a flash that stays protected fails its programming later
    }
    return prepared.result;
}

int UnprotectSpiFlash(const char* path) {
    const int enabled = SendSpiWriteEnable(path);
    const int latched = WaitSpiStatusSet(path, kSpiStatusWriteEnable);
    const int cleared = ClearSpiStatusRegister(path);
    const int unprotected = WaitSpiUnprotected(path);
    return enabled == 1 && latched == 1 && cleared == 1 && unprotected == 1 ? 1 : 0;
}

}  // namespace bridge
