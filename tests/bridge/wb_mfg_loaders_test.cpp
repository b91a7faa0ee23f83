// The manufacturing loaders: the program carries all seven at their sizes,
// a selector or the firmware info picks one, and a resource that is missing,
// of the wrong size or too large for the destination copies nothing.
#include "bridge/mfg_loaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/bridge/bridge_world.h"
#include "tools/fwmaker/fwmaker.h"

namespace {

using bridge_test::BridgeWorld;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kChip921 = 21;
// Every destination starts filled with this byte, so bytes that are still 0xA5 afterwards show
// where nothing was copied.
constexpr std::uint8_t kUntouched = 0xA5;

class MfgLoaders : public ::testing::Test {
  protected:
    // Replaces a loader in the simulated system's "FW" resources. Empty bytes make the loader
    // count as missing. The fixture builds a new world for each test, so a replacement does not
    // reach the next one.
    void give(std::string_view name, Bytes bytes) {
        world_.platform().simSystem().setResource("FW", std::string(name), std::move(bytes));
    }
    BridgeWorld world_{BridgeWorld::Bridge(kChip921)};
};

records::FirmwareInfo InfoWith(std::uint8_t romVariant, std::uint8_t modelLetter) {
    records::FirmwareInfo info;
    info.bytes[records::kFirmwareInfoRomVariant] = romVariant;
    info.bytes[records::kFirmwareInfoModelLetter] = modelLetter;
    return info;
}

// The destination is exactly as long as the loader, so comparing the two covers every byte. The
// QZR947 loader has a function of its own that takes no selector, and is shorter at 0xC400 bytes.
TEST_F(MfgLoaders, TheProgramCarriesEveryLoaderAsTheMakerMadeIt) {
    for (const bridge::MfgLoader& loader : bridge::kMfgLoaders) {
        Bytes destination(bridge::kMfgLoaderBytes, kUntouched);
        EXPECT_EQ(bridge::LoadMfgImage(destination, 0, 0, loader.selector), loader.bytes)
            << loader.name;
        EXPECT_EQ(destination, fwmaker::MakeMfgLoader(loader)) << loader.name;
    }
    Bytes destination(bridge::kQzr947LoaderBytes, kUntouched);
    EXPECT_EQ(bridge::LoadMfgImageQZR947(destination, 0, 0), 0xC400u);
    EXPECT_EQ(destination, fwmaker::MakeMfgLoader(bridge::kQzr947Loader));
}

TEST_F(MfgLoaders, SelectorsNameTheirLoadersAndNoOthers) {
    struct Case {
        int selector;
        const char* name;  // nullptr: names none
    };
    // The tens digit is the ROM number and the last digit the model: 13 is ROM1 of QZR923. Gaps
    // such as 3 and 14 name nothing, and neither does a negative selector.
    const Case cases[] = {
        {1, "QZR921_ROM0_MFG"},
        {2, "QZR922_ROM0_MFG"},
        {11, "QZR921_ROM1_MFG"},
        {12, "QZR922_ROM1_MFG"},
        {13, "QZR923_ROM1_MFG"},
        {15, "QZR925_ROM1_MFG"},
        {0, nullptr},
        {3, nullptr},
        {14, nullptr},
        {16, nullptr},
        {-1, nullptr},
    };
    for (const Case& c : cases) {
        Bytes destination(bridge::kMfgLoaderBytes, kUntouched);
        const std::size_t size = bridge::LoadMfgImage(destination, 0, 0, c.selector);
        if (c.name == nullptr) {
            EXPECT_EQ(size, 0u) << c.selector;
            EXPECT_EQ(destination, Bytes(bridge::kMfgLoaderBytes, kUntouched)) << c.selector;
        } else {
            EXPECT_EQ(size, bridge::kMfgLoaderBytes) << c.selector;
            // Each image begins with its own 15-character name. All these loaders have the same
            // size, so the name is what tells a wrong pick from the right one.
            EXPECT_EQ(std::string(destination.begin(), destination.begin() + 15), c.name);
        }
    }
}

TEST(MfgLoaderSelectorOf, RomVariantAndModelLetterPickTheLoader) {
    struct Case {
        std::uint8_t variant;
        std::uint8_t letter;
        int selector;
    };
    // Variant 1 with 'c' gives 10 + 3 = 13. The letter's case counts, so 'A' gives 0, the value
    // that LoadMfgImage takes as naming no loader.
    const Case cases[] = {
        {0, 'a', 1},  {0, 'b', 2},  {0, 'c', 0}, {0, 'e', 0}, {1, 'a', 11}, {1, 'b', 12},
        {1, 'c', 13}, {1, 'e', 15}, {1, 'd', 0}, {2, 'a', 0}, {2, 'c', 0},  {1, 'A', 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bridge::MfgLoaderSelectorOf(InfoWith(c.variant, c.letter)), c.selector)
            << int{c.variant} << " " << c.letter;
    }
}

TEST_F(MfgLoaders, StartAndCountChooseThePartCopied) {
    const Bytes loader = fwmaker::MakeMfgLoader(bridge::kMfgLoaders[0]);
    struct Case {
        std::size_t start;
        std::size_t count;
        std::size_t copied;
    };
    // A count of 0 means everything from start to the end. At 0xFFF0 only 0x10 bytes are left of
    // the loader's 0x10000, so a count of 0x20 is cut to 0x10.
    const Case cases[] = {
        {0, 0, bridge::kMfgLoaderBytes},  // all
        {0x100, 0x20, 0x20},
        {0xFFF0, 0x20, 0x10},  // past the end: the rest from start
        {0x8000, 0, 0x8000},
        {bridge::kMfgLoaderBytes, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes destination(bridge::kMfgLoaderBytes, kUntouched);
        // The result is the size of the whole loader, not the number of bytes copied, even when
        // start lies at the end and nothing is copied.
        EXPECT_EQ(bridge::LoadMfgImage(destination, c.start, c.count, 1), bridge::kMfgLoaderBytes);
        // The part lands at the front of the destination whatever start is, and the bytes behind
        // it stay as they were.
        Bytes expected(bridge::kMfgLoaderBytes, kUntouched);
        std::copy_n(loader.begin() + static_cast<std::ptrdiff_t>(c.start), c.copied,
                    expected.begin());
        EXPECT_EQ(destination, expected) << c.start << "+" << c.count;
    }
}

TEST_F(MfgLoaders, ALoaderOfTheWrongSizeCopiesNothing) {
    // The result is the size found, so a result above zero does not prove a copy: a caller has to
    // compare it with the size it expects.
    for (const std::size_t size :
         {bridge::kMfgLoaderBytes - 1, bridge::kMfgLoaderBytes + 1, std::size_t{0x20000}}) {
        give("QZR921_ROM1_MFG", Bytes(size, 0x11));
        give("QZR947_ROM0_MFG", Bytes(size, 0x22));
        // 0x20000 bytes have room for each of the sizes tried, so it is the size check that
        // refuses them and not a lack of space.
        Bytes destination(0x20000, kUntouched);
        EXPECT_EQ(bridge::LoadMfgImage(destination, 0, 0, 11), size);
        EXPECT_EQ(bridge::LoadMfgImageQZR947(destination, 0, 0), size);
        EXPECT_EQ(destination, Bytes(0x20000, kUntouched)) << size;
    }
}

TEST_F(MfgLoaders, AMissingLoaderOrASmallDestinationGivesZero) {
    give("QZR925_ROM1_MFG", {});
    give("QZR947_ROM0_MFG", {});
    Bytes destination(bridge::kMfgLoaderBytes, kUntouched);
    EXPECT_EQ(bridge::LoadMfgImage(destination, 0, 0, 15), 0u);
    EXPECT_EQ(bridge::LoadMfgImageQZR947(destination, 0, 0), 0u);

    // One byte short, the whole loader does not fit and the result is 0. From start 1 just 0xFFFF
    // bytes remain, which fit exactly: room is measured against the part to copy.
    Bytes small(bridge::kMfgLoaderBytes - 1, kUntouched);
    EXPECT_EQ(bridge::LoadMfgImage(small, 0, 0, 1), 0u);
    EXPECT_EQ(small, Bytes(bridge::kMfgLoaderBytes - 1, kUntouched));
    EXPECT_EQ(bridge::LoadMfgImage(small, 1, 0, 1), bridge::kMfgLoaderBytes) << "the rest fits";
}

}  // namespace
