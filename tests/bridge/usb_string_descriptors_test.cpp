// String descriptors: the language table, UTF-16 text to Windows-1252 with
// "?", the strings a scan stores, and fuzzed descriptors and replies.
#include "bridge/usb_string_descriptors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "bridge/usb_device_descriptor.h"
#include "bridge/usb_topology.h"
#include "topology_world.h"

namespace {

using namespace topology_test;
using records::FieldText;

TEST(WideToAnsiAlloc, MapsToWindows1252AndMarksTheRestWithAQuestionMark) {
    struct Case {
        std::u16string wide;
        std::string ansi;
    };
    // The lone-surrogate text is split into adjacent literals because a hex escape takes every hex
    // digit that follows: \xD800a would be read as one escape. The explicit length 3 counts the
    // two surrogates and the letter between them.
    const Case cases[] = {
        {u"QZ Technology", "QZ Technology"},
        {u"M\u00FCller \u00A0\u00FF", "M\xFCller \xA0\xFF"},          // Latin-1 as itself
        {u"\u20AC\u201A\u0192\u2122\u0178", "\x80\x82\x83\x99\x9F"},  // the 0x80-0x9F block
        {u"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D"},  // its five gaps
        {u"\u0080\u0085\u009F", "???"},                               // other C1 controls
        {u"\u0409", "?"},                                             // a language ID as text
        {u"QZ \u65E5\u672C", "QZ ??"},                                // outside the code page
        {u"\U0001F600!", "?!"},                                       // a surrogate pair: one
        {std::u16string(u"\xD800"
                        u"a\xDC00",
                        3),
         "?a?"},  // lone surrogates
        {u"", ""},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(bridge::WideToAnsiAlloc(test.wide), test.ansi);
    }
}

// Takes ints so that values above 0x7F, such as 0xAC, can stand in the braces, and appends byte by
// byte so that zero bytes stay in the text instead of ending it.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (const int byte : bytes) {
        text += static_cast<char>(byte);
    }
    return text;
}

TEST(StringDescriptorText, TakesTheUnitsAfterTheHeaderUpToTheFirstZero) {
    // Units are low byte first after the two header bytes: 0xAC, 0x20 gives U+20AC. A last byte
    // without a partner is the low half of a unit whose high half is zero.
    EXPECT_EQ(bridge::StringDescriptorText(Bytes({8, 3, 'Q', 0, 'Z', 0, '1', 0})), u"QZ1");
    EXPECT_EQ(bridge::StringDescriptorText(Bytes({8, 3, 'Q', 0, 0, 0, '1', 0})), u"Q");
    EXPECT_EQ(bridge::StringDescriptorText(Bytes({4, 3, 0xAC, 0x20})), u"\u20AC");
    // bLength is not trusted: the reply decides, and an odd last byte counts.
    EXPECT_EQ(bridge::StringDescriptorText(Bytes({2, 3, 'A', 0, 'B'})), u"AB");
    EXPECT_EQ(bridge::StringDescriptorText(Bytes({4, 3})), u"");
    EXPECT_EQ(bridge::StringDescriptorText(""), u"");
}

// The ID is low byte first, so 0x07, 0x04 gives 0x0407 and the second entry is ignored. A missing
// high byte counts as zero, and a table with no entry gives 0.
TEST(FirstLanguageOf, ReadsBytesTwoAndThreeOfTheTable) {
    EXPECT_EQ(bridge::FirstLanguageOf(Bytes({6, 3, 0x07, 0x04, 0x09, 0x04})), 0x0407);
    EXPECT_EQ(bridge::FirstLanguageOf(Bytes({4, 3, 0x09})), 0x0009);
    EXPECT_EQ(bridge::FirstLanguageOf(Bytes({2, 3})), 0);
}

// ---------------------------------------------------------------------------
// The strings a scan stores, read from the simulated devices.

struct StringCase {
    const char* name;
    std::string keys;  // of the bridge on r1:1
    const char* manufacturer;
    const char* product;
    const char* serial;
};

// Each case changes one key of the same bridge, and the other two texts show that a failure or a
// cut stays with its own string. The language table is the exception: without it all three are
// empty. An unset manufacturer ends up as the table's language ID read as one character, which
// Windows-1252 lacks, hence "?".
TEST(UsbTopologyStrings, StoresEachStringIn8BitText) {
    const StringCase cases[] = {
        {"the language of the device's table is used", "Languages=0407\n", "QZ Technology",
         "QZ USB Bridge", "S1"},
        {"texts in Windows-1252, the rest as \"?\"",
         "Manufacturer=M\xC3\xBCller \xE2\x82\xAC\nProduct=QZ \xE6\x97\xA5\xE6\x9C\xAC\n",
         "M\xFCller \x80", "QZ ??", "S1"},
        {"a failing string request gives an empty text", "FailStrings=2\n", "QZ Technology", "",
         "S1"},
        {"without a language table no string can be read", "FailStrings=0\n", "", "", ""},
        {"a string without index reads the language table as text", "Manufacturer=\n", "?",
         "QZ USB Bridge", "S1"},
        {"texts are cut to the field", "Product=" + std::string(120, 'p') + "\n", "QZ Technology",
         "ppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppp", "S1"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TopologyWorld world(Root("r1", 2) + Device("b", "r1:1", "Serial=S1\n" + test.keys));
        bridge::EnumerateUsbPorts();
        const auto record = TopologyWorld::record(1);
        // Holds for the case with three empty texts too: an empty serial keeps the record in use,
        // unlike the serial "?", which gives the number on.
        ASSERT_EQ(record.inUse, 1);
        EXPECT_EQ(FieldText(record.manufacturer), test.manufacturer);
        EXPECT_EQ(FieldText(record.product), test.product);
        EXPECT_EQ(FieldText(record.serial), test.serial);
    }
}

// ---------------------------------------------------------------------------
// Fuzzing: a hub whose every answer is random bytes.

class RandomHubs final : public platform::UsbHubs {
  public:
    // All answers come from this one generator, so a seed repeats its run only while the calls and
    // draws keep their order; one more draw shifts everything after it.
    explicit RandomHubs(std::uint32_t seed) : random_(seed) {}

    // The handle is just the new count of open hubs, 1 to 3. No other method looks at it, so a
    // number may come back after a close.
    platform::HubHandle openHub(const char*, platform::ErrorCode* error) override {
        // A bounded number of nested hubs, so the walk ends.
        const bool opens = open_ < 3 && chance(80);
        if (error != nullptr)
            *error = opens ? 0 : platform::kErrorAccessDenied;
        return opens ? ++open_ : platform::kInvalidHub;
    }
    // Frees one of the three places, so the count holds only if the code under test closes each
    // opened hub once.
    void closeHub(platform::HubHandle) override { --open_; }
    platform::CallOutcome portCount(platform::HubHandle, std::uint8_t& ports) override {
        ports = static_cast<std::uint8_t>(number(0, 8));
        return outcome();
    }
    platform::CallOutcome connection(platform::HubHandle, std::uint32_t,
                                     platform::UsbConnectionInfo& info) override {
        // Status 1 means a device is connected. A plain 32-bit draw would almost never hit it, and
        // the code that reads a device would hardly run.
        info.connectionStatus = chance(70) ? 1 : static_cast<std::uint32_t>(random_());
        info.deviceIsHub = chance(20);
        for (auto& byte : info.deviceDescriptor) byte = static_cast<std::uint8_t>(random_());
        return outcome();
    }
    std::optional<std::u16string> connectionName(platform::HubHandle, std::uint32_t) override {
        return text16();
    }
    std::optional<std::u16string> driverKeyName(platform::HubHandle, std::uint32_t) override {
        return text16();
    }
    platform::CallOutcome stringDescriptor(platform::HubHandle, std::uint32_t, std::uint8_t,
                                           std::uint16_t, std::uint16_t,
                                           std::string& reply) override {
        reply.resize(number(0, 600));  // also more than was asked for
        // About half the bytes are drawn from 0 to 3, which makes roughly one byte in eight zero,
        // so texts often end early as well as running long.
        for (auto& byte : reply) byte = static_cast<char>(random_() % (chance(50) ? 256 : 4));
        return outcome();
    }

    std::size_t number(std::size_t low, std::size_t high) {
        // Both ends are included: number(0, 8) takes the remainder by 9 and gives 0 to 8. high
        // must not be below low.
        return low + random_() % (high - low + 1);
    }
    bool chance(unsigned percent) { return random_() % 100 < percent; }

  private:
    // Drawn after the caller's out parameter is filled, so a failed call still leaves random data
    // there.
    platform::CallOutcome outcome() {
        return chance(85) ? platform::CallOutcome{true, 0} : platform::CallOutcome{false, 31};
    }
    std::optional<std::u16string> text16() {
        if (chance(10))
            return std::nullopt;
        // Up to 300 units, longer than an 80-byte text field, and possibly none at all.
        std::u16string text(number(0, 300), u'\0');
        for (auto& unit : text)
            unit = static_cast<char16_t>(chance(50) ? random_() : 'A' + random_() % 4);
        return text;
    }

    std::mt19937 random_;
    platform::HubHandle open_ = 0;
};

// The simulated world for everything but the hubs.
class RandomHubPlatform final : public platform::Platform {
  public:
    RandomHubPlatform(sim::SimPlatform& inner, std::uint32_t seed) : inner_(inner), hubs_(seed) {}
    platform::DeviceIo& deviceIo() override { return inner_.deviceIo(); }
    platform::DeviceTree& deviceTree() override { return inner_.deviceTree(); }
    platform::UsbHubs& usbHubs() override { return hubs_; }
    platform::Volumes& volumes() override { return inner_.volumes(); }
    platform::SystemFormatter& systemFormatter() override { return inner_.systemFormatter(); }
    platform::System& system() override { return inner_.system(); }
    platform::Clock& clock() override { return inner_.clock(); }
    platform::DeviceEvents& deviceEvents() override { return inner_.deviceEvents(); }
    RandomHubs& hubs() { return hubs_; }

  private:
    sim::SimPlatform& inner_;
    RandomHubs hubs_;
};

template <std::size_t N>
bool Terminated(const char (&field)[N]) {
    // Looks at the N bytes of the field only; strlen would run on past a field that has lost its
    // terminator.
    return std::memchr(field, '\0', N) != nullptr;
}

void ExpectWellFormed(const records::PortRecord& record) {
    EXPECT_TRUE(Terminated(record.manufacturer));
    EXPECT_TRUE(Terminated(record.product));
    EXPECT_TRUE(Terminated(record.serial));
    EXPECT_TRUE(Terminated(record.driverKeyName));
    EXPECT_TRUE(Terminated(record.deviceInstanceId));
    EXPECT_TRUE(Terminated(record.hubPath));
}

// Runs round(hubs) once per seed with the random hubs of that seed in place
// of the world's.
template <typename Round>
void ForEachSeed(std::uint32_t seeds, Round&& round) {
    TopologyWorld world(Root("r1", 2) + Device("b", "r1:1"));
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE(seed);
        // The random platform lives for one round only, so the world's own is installed again
        // before the round ends; otherwise the installed pointer would outlive its object.
        RandomHubPlatform fuzz(world.platform(), seed);
        platform::install(&fuzz);
        round(fuzz.hubs());
        platform::install(&world.platform());
    }
}

TEST(UsbTopologyFuzz, RandomDescriptorsAndRepliesNeverBreakARecord) {
    ForEachSeed(400, [](RandomHubs& hubs) {
        bridge::UsbDeviceDescriptor descriptor;
        for (auto& byte : descriptor) byte = static_cast<std::uint8_t>(hubs.number(0, 255));
        records::PortRecord record;
        bridge::DisplayDeviceDescriptor(1, 1, record, 0, descriptor);
        ExpectWellFormed(record);
        // The vendor ID is bytes 8 and 9, low byte first: 0x3C, 0x1F gives 0x1F3C. It has to come
        // through whatever the string requests answered.
        EXPECT_EQ(record.vid, descriptor[8] | descriptor[9] << 8);
    });
}

TEST(UsbTopologyFuzz, ARandomHubTreeStillNumbersWithinTheRule) {
    ForEachSeed(300, [](RandomHubs& hubs) {
        // The records are global and would otherwise carry over from the seed before. Up to 30
        // ports on the first hub, with more on nested ones, push the numbering past 20.
        records::PortRecords.ClearAll();
        int counter = 0;
        bridge::GetPortData(0, static_cast<std::uint8_t>(hubs.number(0, 30)), 0, "\\\\.\\fuzz",
                            counter);
        const auto all = records::PortRecords.SnapshotAll();
        for (std::size_t i = 0; i < all.size(); ++i) {
            ExpectWellFormed(all[i]);
            if (all[i].inUse != 0) {
                EXPECT_EQ(all[i].stationPort, static_cast<int>(i + 1));
                // A device whose serial reads "?" must have given its number on, so no record in
                // use may show it.
                EXPECT_NE(FieldText(all[i].serial), "?");
            }
        }
        records::PortRecord scratch;
        bridge::GetOnePortData("\\\\.\\fuzz", 1, scratch, 1);
        ExpectWellFormed(scratch);
    });
}

TEST(UsbTopologyFuzz, RandomBytesDecodeToBoundedText) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        std::string reply(random() % 300, '\0');
        for (auto& byte : reply) byte = static_cast<char>(random());
        const std::u16string text = bridge::StringDescriptorText(reply);
        // The header takes two bytes and an odd tail still makes a unit: 5 bytes give at most 2
        // units, and 5 / 2 is 2. The 8-bit text can only be shorter, as a surrogate pair becomes
        // one "?".
        EXPECT_LE(text.size(), reply.size() / 2);
        EXPECT_EQ(text.find(u'\0'), std::u16string::npos);
        const std::string ansi = bridge::WideToAnsiAlloc(text);
        EXPECT_LE(ansi.size(), text.size());
        EXPECT_EQ(ansi.find('\0'), std::string::npos);
        // The result is open for random bytes; the call is here to run on replies of every length
        // from 0 to 299.
        bridge::FirstLanguageOf(reply);
    }
}

}  // namespace
