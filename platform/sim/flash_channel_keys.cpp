/*
 * Reads a bridge section's flash-channel keys into its BridgeSpec and reports bad values through
 * the section reader. ReadFlashChannelKeys first brings maker and JEDEC ID in step, which works on
 * spec.flash as already filled, so the general flash keys must be read before it is called. The
 * optional fields stay empty when their key is absent, so that a default can still be chosen later
 * from the maker or chip type.
 */
#include "platform/sim/flash_channel_keys.h"

#include "platform/sim/flash_makers.h"

#include <string_view>
#include <utility>

namespace sim {
namespace {

constexpr std::uint8_t kLastParallelType = 2;

// Built from the maker table for the error text, so a new maker appears there without a change
// here.
std::string MakerNames() {
    std::string names;
    for (const auto& maker : FlashMakers()) {
        names += (names.empty() ? "" : ", ") + std::string(maker.name);
    }
    return names;
}

// Acts when exactly one of the two keys is given. With both, the pair stays as written even if it
// doesn't match, so a world can describe an odd part; with neither, the spec keeps its values.
void MatchMakerAndJedec(SectionReader& reader, BridgeSpec& spec) {
    const bool makerGiven = reader.text("FlashMaker").has_value();
    const bool jedecGiven = reader.text("FlashJedec").has_value();
    const FlashMaker* maker = FindFlashMaker(spec.flash.maker);
    if (makerGiven && maker == nullptr) {
        reader.fail("FlashMaker", Echo(spec.flash.maker) + " is none of " + MakerNames());
        return;
    }
    if (makerGiven && !jedecGiven) {
        spec.flash.jedecId = maker->jedecId;
        // A size given in the world wins over the maker's: FlashMaker=PMC-RES alone brings 64 KB.
        if (!reader.text("FlashSize")) {
            spec.flash.size = maker->size;
        }
    } else if (!makerGiven && jedecGiven) {
        // A first byte of 0xEF gives WINBOND; a byte the table lacks clears the name, which marks
        // the part as unknown.
        const FlashMaker* ofJedec = FlashMakerOfJedec(spec.flash.jedecId[0]);
        spec.flash.maker = ofJedec != nullptr ? std::string(ofJedec->name) : "";
    }
}

// Sets the value only when the key is there, which keeps "absent" apart from 0: FlashInfo=0 stores
// 0, no key leaves the default open. The maximum must fit T.
template <typename T>
void ReadOptionalNumber(SectionReader& reader, const std::string& key, std::optional<T>& value,
                        std::uint64_t maximum) {
    if (reader.text(key)) {
        T number = 0;
        reader.number(key, number, 0, maximum);
        value = number;
    }
}

// ParallelFlash=0 is thus different from no key: it takes the parallel flash away from a chip type
// that has one by default.
void ReadOptionalFlag(SectionReader& reader, const std::string& key, std::optional<bool>& value) {
    if (reader.text(key)) {
        bool flag = false;
        reader.flag(key, flag);
        value = flag;
    }
}

constexpr std::string_view kOtherPortPrefix = "otherport:";

// "newpath", "never", "unrecognised" or "otherport:HUB:PORT", in any letter case.
std::optional<RestartComeback> ParseComeback(const std::string& text) {
    const std::string lower = Lower(text);
    static constexpr std::pair<std::string_view, ComebackKind> kKinds[] = {
        {"newpath", ComebackKind::NewPath},
        {"never", ComebackKind::Never},
        {"unrecognised", ComebackKind::Unrecognised},
    };
    for (const auto& [name, kind] : kKinds) {
        if (lower == name) {
            return RestartComeback{kind, {}};
        }
    }
    // The place is cut from the text as written; lowering kept the prefix length. A place that
    // doesn't parse falls through to nullopt, so the caller reports the accepted forms.
    if (lower.starts_with(kOtherPortPrefix)) {
        if (const auto place = ParsePlace(text.substr(kOtherPortPrefix.size()))) {
            return RestartComeback{ComebackKind::OtherPort, *place};
        }
    }
    return std::nullopt;
}

void ReadRestartComeback(SectionReader& reader, BridgeSpec& spec) {
    const auto text = reader.text("RestartComeback");
    if (!text) {
        return;
    }
    if (const auto comeback = ParseComeback(*text)) {
        spec.restartComeback = *comeback;
    } else {
        reader.fail("RestartComeback", Echo(*text) +
                                           " is none of newpath, never, unrecognised, "
                                           "otherport:HUB:PORT");
    }
}

}  // namespace

void ReadFlashChannelKeys(SectionReader& reader, BridgeSpec& spec) {
    MatchMakerAndJedec(reader, spec);
    auto& channel = spec.flashChannel;
    ReadOptionalNumber(reader, "FlashInfo", channel.flashInfo, 255);
    if (const auto status = reader.hexBytes("FlashStatus", 1)) {
        if (status->size() != 1) {
            reader.fail("FlashStatus", "needs one byte in hex, e.g. 1C");
        } else {
            channel.status = (*status)[0];
        }
    }
    ReadOptionalFlag(reader, "ParallelFlash", channel.parallelFlash);
    reader.number("ParallelFlashType", channel.parallelType, 0, kLastParallelType);
    reader.number("RestartMs", channel.restartMs, 0, 600000);
    ReadRestartComeback(reader, spec);
    ReadOptionalFlag(reader, "Usb3Link", spec.registers.usb3Link);
    ReadOptionalNumber(reader, "FirmwareLevel", spec.registers.firmwareLevel, 255);
    reader.flag("Probe506A", spec.registers.probe506AAnswers);
}

}  // namespace sim
