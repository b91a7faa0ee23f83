// Self-check of the chip traits table: one row per chip type in type order,
// rows that agree with each other where the code relies on it, and the chip
// type sets that the station's rules have always used.
#include "records/chip_traits.h"

#include <gtest/gtest.h>

#include <bitset>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

namespace {

using records::ChipTraits;
using records::ChipTraitsTable;
using records::ChipType;
using records::FirmwareCheck;
using records::FlashPreparation;
using records::FlashTypeRoute;
using records::Identification;
using records::RevisionRule;
using records::Usb3Link;

using ChipSet = std::bitset<records::kChipTypeCount>;

// Compares the constant table of chip traits with itself and with fixed lists of chip types.
// RowsWhere turns a condition on a row into a set with one bit per chip type, and Types and Range
// build the set it is compared with. Other tests walk the rows and check fields that depend on
// each other. The sets index by a row's own type, so they give the full picture only while row i
// describes type i, which the first test checks. The traits and the chip numbers are looked up by
// the same code, so unequal table lengths already stop the build here.
static_assert(ChipTraitsTable.size() == records::ChipNumberTable.size());

// Order and repeats in the list do not matter. A number outside the table, including a negative
// one that turns into a huge index, makes bitset::set throw, so a typing error fails the test
// instead of being dropped.
ChipSet Types(std::initializer_list<int> types) {
    ChipSet set;
    for (const int type : types) {
        set.set(static_cast<std::size_t>(type));
    }
    return set;
}

// Both ends belong to the set: Range(19, 25) sets seven bits. A last below first gives the empty
// set.
ChipSet Range(int first, int last) {
    ChipSet set;
    for (int type = first; type <= last; ++type) {
        set.set(static_cast<std::size_t>(type));
    }
    return set;
}

// The bit comes from the row's own chipType, not from its position. If two rows claimed one type,
// the later row would decide the bit and hide the earlier one. The subscript is unchecked, so each
// chipType must stay below kChipTypeCount.
ChipSet RowsWhere(const std::function<bool(const ChipTraits&)>& holds) {
    ChipSet set;
    for (const ChipTraits& row : ChipTraitsTable) {
        set[row.chipType] = holds(row);
    }
    return set;
}

// Both identifications start from the chip number, so the checks on numbers and on revision rules
// treat them alike.
bool NamesItself(const ChipTraits& row) {
    return row.identification == Identification::ChipNumber ||
           row.identification == Identification::ChipNumberRefined;
}

// Covers the two rules that take the revision from a text. FromStepping is left out, and a caller
// that means it too has to ask for it separately.
bool ReadsRevisionText(const ChipTraits& row) {
    return row.revision == RevisionRule::FromText || row.revision == RevisionRule::FromTextElseOne;
}

// std::to_string prints the type as a number, where streaming a character-sized integer would
// print a character.
std::string Where(const ChipTraits& row) {
    return "chip type " + std::to_string(row.chipType);
}

// Lookups take the type as an index into the table, so a row inserted or moved without renumbering
// would hand a chip the traits of its neighbour.
TEST(ChipTraitsTable, RowIIsChipTypeI) {
    for (std::size_t i = 0; i < ChipTraitsTable.size(); ++i) {
        EXPECT_EQ(ChipTraitsTable[i].chipType, i) << "row " << i;
    }
}

// Addresses are compared rather than contents, so the lookup has to return a row of the table
// itself. With 32 types, values 0 to 31 find their own row and 32 to 255 find the row of
// kChipNone.
TEST(ChipTraitsTable, EveryByteFindsARowAndStrangersFindTheNoneRow) {
    // The counter is an int because an eight-bit one would wrap from 255 to 0 and the loop would
    // not end.
    for (int value = 0; value <= 0xFF; ++value) {
        const auto chipType = static_cast<ChipType>(value);
        const ChipType expected =
            value < static_cast<int>(records::kChipTypeCount) ? chipType : records::kChipNone;
        EXPECT_EQ(&records::ChipTraitsOf(chipType), &ChipTraitsTable[expected]) << value;
    }
    // An unknown byte ends up at this row, so it must stay inert: not identified, no flash
    // preparation and no question about a USB 3.0 link.
    const ChipTraits& none = ChipTraitsTable[records::kChipNone];
    EXPECT_EQ(none.identification, Identification::Never);
    EXPECT_EQ(none.flashPreparation, FlashPreparation::None);
    EXPECT_EQ(none.usb3Link, Usb3Link::NotAsked);
}

// A chip number read from the bridge must name one type: the identification
// takes the first row that matches.
TEST(ChipTraitsTable, SelfNamingChipsHaveDistinctThreeDigitNumbers) {
    std::set<std::string_view> seen;
    for (const ChipTraits& row : ChipTraitsTable) {
        // Types that do not name themselves may share a number, as each reserved type does with
        // the type it stands for, so they are skipped.
        if (!NamesItself(row)) {
            continue;
        }
        const std::string_view number = records::ChipNumberOf(row.chipType);
        EXPECT_EQ(number.size(), 3u) << Where(row);
        // insert reports false for a number already in the set, so the message names the second
        // row of a clashing pair.
        EXPECT_TRUE(seen.insert(number).second) << Where(row) << " repeats " << number;
    }
}

// The status word's bits 5-6 are added to the first of these types.
TEST(ChipTraitsTable, StatusWordTypesAreFourInARowFromTheFirstLegacyType) {
    // Two bits hold 0 to 3, so the last type is the first plus 3. Whole sets are compared, so a
    // gap among the four fails and so does a status word type anywhere else in the table.
    EXPECT_EQ(RowsWhere([](const ChipTraits& r) {
                  return r.identification == Identification::StatusWord;
              }),
              Range(records::kLegacy414, records::kLegacy414 + 3));
}

// The revision rules and refinements run on the type a chip number gave.
TEST(ChipTraitsTable, RevisionRulesBelongToSelfNamingTypes) {
    for (const ChipTraits& row : ChipTraitsTable) {
        // The condition runs one way only. Type 11 names itself, yet it is in neither the text set
        // nor the stepping set of the last test.
        if (ReadsRevisionText(row) || row.revision == RevisionRule::FromStepping) {
            EXPECT_TRUE(NamesItself(row)) << Where(row);
        }
        // The refinement picks the final type by the revision text, so a refined row whose rule
        // did not read that text would have nothing to decide by.
        if (row.identification == Identification::ChipNumberRefined) {
            EXPECT_TRUE(ReadsRevisionText(row)) << Where(row);
        }
    }
}

// A type no bridge is classed as reads no revision of its own; the reserved
// ones stand for a type that is, and follow its rules everywhere else.
TEST(ChipTraitsTable, TypesNeverIdentifiedAreConsistent) {
    for (const ChipTraits& row : ChipTraitsTable) {
        if (row.identification == Identification::Never) {
            EXPECT_EQ(row.revision, RevisionRule::FromSource) << Where(row);
        }
    }
    // Pairs a reserved type with the type whose rules it has to share.
    struct Twin {
        ChipType reserved;
        ChipType standsFor;
    };
    for (const Twin twin : {Twin{records::kQzt412Reserved, records::kQzt412},
                            Twin{records::kQzt413B, records::kQzt413}}) {
        // A copy, because some of its fields are overwritten below before the comparison.
        ChipTraits reserved = ChipTraitsTable[twin.reserved];
        EXPECT_EQ(reserved.identification, Identification::Never) << int{twin.reserved};
        EXPECT_EQ(records::ChipNumberOf(twin.reserved), records::ChipNumberOf(twin.standsFor));
        const ChipTraits& standsFor = ChipTraitsTable[twin.standsFor];
        // The fields that may differ are made equal first, so the comparison of whole rows then
        // covers the rest. A trait changed for one twin but not for the other fails there.
        reserved.chipType = standsFor.chipType;
        reserved.identification = standsFor.identification;
        reserved.revision = standsFor.revision;
        // No firmware file is ever taken for the reserved 412.
        reserved.fileAccept = standsFor.fileAccept;
        // The prefix goes together with the accept rule: a rule of Never must have an empty
        // prefix, so making only one of the two equal would still leave the rows different.
        reserved.fileChipPrefix = standsFor.fileChipPrefix;
        EXPECT_TRUE(reserved == standsFor)
            << "chip type " << int{twin.reserved} << " differs from " << int{twin.standsFor};
    }
}

// A rule that compares a prefix has one; one that takes any file or none has none.
TEST(ChipTraitsTable, FileRulesHaveThePrefixTheyCompare) {
    for (const ChipTraits& row : ChipTraitsTable) {
        const bool needsPrefix = row.fileAccept != records::FileAccept::Never &&
                                 row.fileAccept != records::FileAccept::Always;
        // Checks both directions at once: a comparing rule with an empty prefix fails, and so does
        // a prefix that its rule would not look at.
        EXPECT_EQ(row.fileChipPrefix.empty(), !needsPrefix) << Where(row);
        // A prefix has at most four characters.
        EXPECT_LT(row.fileChipPrefix.size(), 5u) << Where(row);
    }
}

// Whatever is programmed into a flash needs that flash prepared and known.
TEST(ChipTraitsTable, FlashRulesHaveTheFlashTheyNeed) {
    for (const ChipTraits& row : ChipTraitsTable) {
        // NothingToSet counts as prepared, since only None means that the flash is left alone.
        // Types 11 and 12 rely on this: they keep their configuration in the SPI flash although
        // their preparation sets nothing.
        const bool prepared = row.flashPreparation != FlashPreparation::None;
        const bool configInFlash = row.configStore == records::ConfigStore::SpiFlash;
        // The reverse does not hold: type 8 is asked for its flash type but is in none of the
        // preparation sets below.
        if (prepared) {
            EXPECT_NE(row.flashType, FlashTypeRoute::None) << Where(row);
        }
        if (row.combinedImageLimit || configInFlash) {
            EXPECT_TRUE(prepared) << Where(row);
        }
        // The conditions form a chain. A default template needs the configuration in the SPI
        // flash, that needs a prepared flash, and a prepared flash needs a route to its type. Type
        // 25 passes through all of them.
        if (row.defaultTemplate != records::DefaultTemplate::None ||
            row.wholeUpdateWithoutFirmware) {
            EXPECT_TRUE(configInFlash) << Where(row);
        }
        // These probes follow an answer of the flash info route, so a row on the Probe route, such
        // as type 7 or 18, must not ask for them.
        if (row.probesBehindFlashInfo3) {
            EXPECT_EQ(row.flashType, FlashTypeRoute::FlashInfo) << Where(row);
        }
        // The bits are set as part of the link check, so a row that does not ask for the link
        // would carry a flag without effect. Type 13 is the one row with it.
        if (row.usb3CheckSetsRegisterBits) {
            EXPECT_NE(row.usb3Link, Usb3Link::NotAsked) << Where(row);
        }
    }
}

// The sets of chip types the station's rules have always used.
TEST(ChipTraitsTable, RulesCoverTheChipTypesTheyAlwaysHave) {
    using Row = const ChipTraits&;
    // Pairs a condition with the exact set of types it must hold for, so a type too many fails
    // just like a type too few.
    struct Rule {
        const char* name;
        std::function<bool(Row)> holds;
        ChipSet types;
    };
    // Makes a condition for one enumerator. The value is captured by copy, so the returned lambda
    // stays valid after this call has ended; a reference to the parameter would dangle.
    const auto preparation = [](FlashPreparation p) {
        return [p](Row r) { return r.flashPreparation == p; };
    };
    const auto check = [](FirmwareCheck c) { return [c](Row r) { return r.firmwareCheck == c; }; };
    const auto form = [](records::VersionForm f) {
        return [f](Row r) { return r.versionForm == f; };
    };
    // The types are plain numbers on purpose of the check: a type inserted in the middle shifts
    // the numbers and fails here even if the table and the named constants still agree. Sets with
    // gaps are joined with |, as in Types({13}) | Range(19, 24), which leaves out 14 to 18 and 25.
    const Rule kRules[] = {
        {"never identified", [](Row r) { return r.identification == Identification::Never; },
         Types({0, 2, 10, 31})},
        {"names itself", NamesItself,
         Types({1, 4, 8, 9, 11, 12, 13, 14, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26})},
        {"refined by its revision text",
         [](Row r) { return r.identification == Identification::ChipNumberRefined; },
         Types({4, 14})},
        {"reached by a revision text",
         [](Row r) { return r.identification == Identification::RevisionText; },
         Types({3, 5, 6, 7, 15, 16})},
        {"revision from the text", ReadsRevisionText, Types({1, 4, 14})},
        {"revision 1 without a text",
         [](Row r) { return r.revision == RevisionRule::FromTextElseOne; }, Types({1})},
        {"revision from the stepping",
         [](Row r) { return r.revision == RevisionRule::FromStepping; }, Types({8, 17})},
        {"stepping D2", [](Row r) { return r.steppingD2; }, Types({8})},
        {"fixed version", form(records::VersionForm::Fixed), Types({8, 17})},
        {"old and new version", form(records::VersionForm::OldAndNew), Types({11, 12})},
        {"probed version", form(records::VersionForm::OldAndNewProbed), Types({13})},
        {"four-number version", form(records::VersionForm::NewFour), Range(19, 25)},
        {"flash type asked", [](Row r) { return r.flashType != FlashTypeRoute::None; },
         Range(1, 25)},
        {"flash type probed", [](Row r) { return r.flashType == FlashTypeRoute::Probe; },
         Types({7, 18})},
        {"probes behind flash info 3", [](Row r) { return r.probesBehindFlashInfo3; },
         Types({13}) | Range(19, 24)},
        {"prepared by flash info", preparation(FlashPreparation::ByFlashInfo),
         Types({1, 2, 3, 15})},
        {"prepared by JEDEC", preparation(FlashPreparation::ByJedec), Types({4, 5, 6})},
        {"probed opcodes", preparation(FlashPreparation::ProbedOpcodes), Types({18})},
        {"probed opcodes and MXIC option",
         preparation(FlashPreparation::ProbedOpcodesAndMxicOption), Types({7, 16})},
        {"unprotect only", preparation(FlashPreparation::UnprotectOnly), Types({9, 13})},
        {"MXIC opcodes and option", preparation(FlashPreparation::MxicOpcodesAndOption),
         Range(19, 25)},
        {"nothing to set", preparation(FlashPreparation::NothingToSet), Types({11, 12})},
        {"combined-image limit", [](Row r) { return r.combinedImageLimit; },
         Range(1, 7) | Types({15, 16, 18})},
        {"USB 3.0 link asked", [](Row r) { return r.usb3Link != Usb3Link::NotAsked; },
         Types({13}) | Range(19, 25)},
        {"USB 3.0 link at 0x5080", [](Row r) { return r.usb3Link == Usb3Link::Register5080; },
         Range(19, 25)},
        {"USB 3.0 check sets register bits", [](Row r) { return r.usb3CheckSetsRegisterBits; },
         Types({13})},
        {"SAT IDENTIFY", [](Row r) { return r.satIdentify; }, Types({19, 20, 21, 22, 25})},
        {"never runs flash firmware", check(FirmwareCheck::Never), Types({8})},
        {"signed like 416", check(FirmwareCheck::Signed416), Types({4, 6})},
        {"signed like 706", check(FirmwareCheck::Signed706), Types({7, 18})},
        {"signed like 628", check(FirmwareCheck::Signed628), Types({9})},
        {"signed like 632", check(FirmwareCheck::Signed632), Types({11, 12})},
        {"signed like 857", check(FirmwareCheck::Signed857), Types({13})},
        {"signed like 845", check(FirmwareCheck::Signed845), Types({19})},
        {"chip info of 939", check(FirmwareCheck::ChipInfo939), Types({20})},
        {"ROM code off", check(FirmwareCheck::RomCodeOff), Range(21, 24)},
        {"state set", check(FirmwareCheck::StateSet), Types({25})},
        {"default template",
         [](Row r) { return r.defaultTemplate != records::DefaultTemplate::None; },
         Types({13, 19, 20, 25})},
        {"configuration in the SPI flash",
         [](Row r) { return r.configStore == records::ConfigStore::SpiFlash; },
         Types({11, 12, 13}) | Range(19, 25)},
        {"standby plus one", [](Row r) { return r.standbyPlusOne; }, Types({8, 15, 16})},
        {"whole update without firmware", [](Row r) { return r.wholeUpdateWithoutFirmware; },
         Types({25})},
    };
    // EXPECT lets the loop go on, so one run reports each rule that changed. A failure prints both
    // sets as bit patterns with the highest type on the left and type 0 on the right.
    for (const Rule& rule : kRules) {
        EXPECT_EQ(RowsWhere(rule.holds), rule.types) << rule.name;
    }
}

}  // namespace
