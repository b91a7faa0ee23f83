// The settings collected from the main window's controls, the settings a
// START or a save refuses, and the configuration-memory group over the
// core's editor.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/eeprom_editing.h"
#include "bridge/eeprom_templates.h"
#include "records/fixed_text.h"
#include "records/production_settings.h"
#include "tests/window/window_station.h"

namespace window_test {
namespace {

using records::FieldText;
using Entry = records::EepromLayoutEntry;
using Settings = records::ProductionSettings;

// A window without a run: the controls as built, the record all zero.
class CollectWindow : public ::testing::Test {
  public:
    // The body runs after station_ is built, so the globals are back at zero once the window
    // stands. The tests write records::CheckMaxSn and records::MPSnAToZ directly, and the
    // destructor's reset keeps such a value from reaching the next test.
    CollectWindow() { records::ResetSettingsGlobals(); }
    ~CollectWindow() override { records::ResetSettingsGlobals(); }

    template <typename T>
    T& C(const char* name) {
        return station_.Control<T>(name);
    }
    // setText raises textChanged and obeys the edit's maximum length, but sends no key presses. A
    // test of the key filter has to use QTest::keyClicks instead.
    void Type(const char* edit, const std::string& text) {
        C<QLineEdit>(edit).setText(QString::fromStdString(text));
    }
    void Tick(const char* box, bool ticked) { C<QCheckBox>(box).setChecked(ticked); }
    // The operator picks a table: the list's `activated`.
    void ChooseTable(int position) {
        auto& list = C<QComboBox>("EEPROMType");
        // setCurrentIndex moves the list but does not raise `activated`, which Qt keeps for a
        // choice made by the user. The signal is therefore emitted by hand, after the move, so its
        // handler finds the new position.
        list.setCurrentIndex(position);
        emit list.activated(position);
    }
    // Collects as a save does (forStart false) and hands out the form's record. A refusal fails
    // the test with the window's messages as the reason but does not stop it, so the field checks
    // that follow still run.
    const Settings& Collected() {
        EXPECT_FALSE(station_.form().CollectRefused(false)) << Joined(station_.Messages());
        return station_.form().settings();
    }
    static std::string Joined(const std::vector<std::string>& texts) {
        std::string joined;
        for (const std::string& text : texts) {
            joined += text + "\n";
        }
        return joined;
    }

    WindowStation station_{run_test::Bridges(1)};
};

// One row of the table below: `change` works the controls, then the test collects, then `expect`
// reads the record. `id` becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores; `name` is the sentence shown in a failure's trace.
struct CollectCase {
    const char* id;
    const char* name;
    std::function<void(CollectWindow&)> change;
    std::function<void(const Settings&)> expect;
};

// GoogleTest finds this by its name and argument type when it prints a parameter. Without it the
// struct would be printed as raw bytes, which include pointers.
void PrintTo(const CollectCase& c, std::ostream* out) {
    *out << c.id;
}

using T = CollectWindow;

// The edge cases of the collection, each a change of the controls and the
// record fields it must give.
const CollectCase kCollectCases[] = {
    {"MapToHddString", "Map to HDD String builds the manufacturer string from its parts",
     [](T& t) {
         t.ChooseTable(2);
         t.Tick("EEPROMCheckBox", true);
         t.Tick("StrA2DiskStrChk", true);
         t.Type("VendorStrEdit", "AB");
         t.Type("ProdStrEdit", "DISK");
     },
     [](const Settings& s) {
         // The vendor part is padded with spaces to eight characters before the product follows:
         // "AB" and six spaces, then "DISK".
         EXPECT_EQ(FieldText(s.StringA), "AB      DISK");
         // The inquiry field itself is filled up with zeros, not spaces. Comparing all eight bytes
         // shows this, where a comparison as text would stop at the first zero.
         EXPECT_EQ(std::string(s.inquiryVendor, sizeof s.inquiryVendor),
                   std::string("AB\0\0\0\0\0\0", 8));
         EXPECT_EQ(FieldText(s.inquiryProduct), "DISK");
         EXPECT_EQ(s.MapToHDName, 1);
     }},
    {"VendorIdBytes", "a vendor ID goes into the image low byte first",
     [](T& t) {
         t.Tick("EEPROMCheckBox", true);
         t.Type("VendorIDEdit", "4A7");
         t.Type("ProductIDEdit", "6A21");
     },
     [](const Settings& s) {
         // 0x04A7 is split into 0xA7 at offset 8 and 0x04 at offset 9. The product ID follows in
         // the same order, 0x6A21 giving 0x21 at 10 and 0x6A at 11.
         EXPECT_EQ(s.EepromImage[8], 0xA7);
         EXPECT_EQ(s.EepromImage[9], 0x04);
         EXPECT_EQ(s.identityVid, 0x4A7);
         EXPECT_EQ(FieldText(s.VenderID), "4A7");
         EXPECT_EQ(s.EepromImage[10], 0x21);
         EXPECT_EQ(s.EepromImage[11], 0x6A);
         EXPECT_EQ(s.identityPid, 0x6A21);
     }},
    {"EmptyVendorId", "an emptied vendor ID gives zeros",
     [](T& t) {
         t.Tick("EEPROMCheckBox", true);
         // The first collection puts 4A7 into the record. Without it the zeros expected below
         // could simply be the ones the record started with.
         t.Type("VendorIDEdit", "4A7");
         (void)t.Collected();
         t.Type("VendorIDEdit", "");
     },
     [](const Settings& s) {
         EXPECT_EQ(s.EepromImage[8], 0);
         EXPECT_EQ(s.EepromImage[9], 0);
         EXPECT_EQ(s.identityVid, 0);
         EXPECT_EQ(FieldText(s.VenderID), "");
     }},
    {"Fat32Cluster", "FAT32 leaves the cluster size to the formatter",
     [](T& t) {
         t.C<QComboBox>("FmtTypeComboBox").setCurrentIndex(1);
         // Position 2 is the entry that gives 4096 in the NTFS case below, so the zero expected
         // here comes from the file system and not from the list.
         t.C<QComboBox>("FmtSecPerClusCbox").setCurrentIndex(2);
     },
     [](const Settings& s) {
         EXPECT_EQ(s.DiskFormat, 1);
         EXPECT_EQ(s.FmtSecPerClus, 0);
     }},
    {"NtfsCluster", "NTFS takes the cluster size of the list",
     [](T& t) { t.C<QComboBox>("FmtSecPerClusCbox").setCurrentIndex(2); },
     [](const Settings& s) { EXPECT_EQ(s.FmtSecPerClus, 4096); }},
    {"HiddenAndDisabledBoxes",
     "a hidden Firmware Check box and a disabled SW Copy box count as off",
     [](T& t) {
         // The ticks stay set while the boxes are hidden or disabled, so the zeros expected come
         // from the collection looking at each box's own state as well as its tick.
         t.Tick("FWCheckBox", true);
         t.C<QCheckBox>("FWCheckBox").hide();
         t.Tick("SWCopyChkBox", true);
         t.C<QCheckBox>("SWCopyChkBox").setEnabled(false);
         t.Tick("enU3CheckBox", true);
         t.C<QCheckBox>("enU3CheckBox").hide();
     },
     [](const Settings& s) {
         EXPECT_EQ(s.EnFWCheck, 0);
         EXPECT_EQ(s.EnSWCopy, 0);
         EXPECT_EQ(s.EnUSB30Check, 0);
     }},
    {"OwnFlagsNotGroups", "a box counts by its own flags, not by its group's",
     [](T& t) {
         t.Tick("SWCopyChkBox", true);
         // Qt makes the children of a disabled or hidden group ineffective too, but leaves their
         // own flags alone. A collection that asked isEnabled() or isVisible() would lose both
         // ticks here.
         t.C<QWidget>("GroupBox5").setEnabled(false);
         t.Tick("FWCheckBox", true);
         t.C<QWidget>("GroupBox3").hide();
     },
     [](const Settings& s) {
         EXPECT_EQ(s.EnSWCopy, 1);
         EXPECT_EQ(s.EnFWCheck, 1);
     }},
    {"NoSelectionKeeps", "lists that select nothing keep the record's values",
     [](T& t) {
         // The first collection stores 160 and 32768 from position 3 of each list. With position
         // -1 there is nothing to read, so the second collection must leave those two values in
         // place.
         t.C<QComboBox>("CapChkCmbx").setCurrentIndex(3);
         t.C<QComboBox>("FmtSecPerClusCbox").setCurrentIndex(3);
         (void)t.Collected();
         t.C<QComboBox>("CapChkCmbx").setCurrentIndex(-1);
         t.C<QComboBox>("FmtSecPerClusCbox").setCurrentIndex(-1);
         t.C<QComboBox>("FmtTypeComboBox").setCurrentIndex(-1);
     },
     [](const Settings& s) {
         EXPECT_EQ(s.Capacity, 160);
         EXPECT_EQ(s.FmtSecPerClus, 32768);
         EXPECT_EQ(s.DiskFormat, 0);
     }},
    {"SerialLength", "the serial length counts the characters the identity field took",
     [](T& t) {
         t.Tick("EEPROMCheckBox", true);
         // 22 characters: String3 takes them all, while identitySerial keeps the first 20, and the
         // length must be that 20 and not the 22 that were typed.
         t.Type("String3Edit", "0123456789ABCDEF012345");
     },
     [](const Settings& s) {
         EXPECT_EQ(FieldText(s.String3), "0123456789ABCDEF012345");
         EXPECT_EQ(s.identitySerialLength, 20);
         EXPECT_EQ(FieldText(s.identitySerial), "0123456789ABCDEF0123");
     }},
    {"GatedFieldsKept",
     "without EEPROM Update, Verify and Max S/N their fields keep the record's values",
     [](T& t) {
         // None of the gating switches is on, and the record starts at zero, so "kept" shows as
         // empty texts and zeros although the edits hold values.
         t.Type("StringBEdit", "Bridge");
         t.Type("VendorIDEdit", "1F3C");
         t.Type("vfStringAEdit", "QZ");
         t.Tick("vfDiskNameChk", true);
         t.Type("maxSNEdit", "999");
     },
     [](const Settings& s) {
         EXPECT_EQ(FieldText(s.StringB), "");
         EXPECT_EQ(s.identityVid, 0);
         EXPECT_EQ(FieldText(s.VerifyStringA), "");
         EXPECT_EQ(s.EnCheckDiskName, 0);
         EXPECT_EQ(FieldText(s.StringMaxSn), "");
     }},
    {"IdentityCollected", "with EEPROM Update and Max S/N their fields are collected",
     [](T& t) {
         t.Tick("EEPROMCheckBox", true);
         // Max S/N is gated by a global and not by a check box of this window, so the case sets it
         // directly. The fixture's destructor clears it again.
         records::CheckMaxSn = 1;
         t.Type("StringBEdit", "Bridge");
         t.Type("StringCEdit", "Maker");
         t.Type("RevisionEdit", "0100");
         t.Type("OddSizeEdit", "700");
         t.Type("maxSNEdit", "999");
     },
     [](const Settings& s) {
         // One edit feeds two fields: StringBEdit fills StringB and identityProduct, StringCEdit
         // fills StringC and identityManufacturer. A change to one of the pair must be made to the
         // other.
         EXPECT_EQ(FieldText(s.StringB), "Bridge");
         EXPECT_EQ(FieldText(s.identityProduct), "Bridge");
         EXPECT_EQ(FieldText(s.StringC), "Maker");
         EXPECT_EQ(FieldText(s.identityManufacturer), "Maker");
         EXPECT_EQ(FieldText(s.ProductRevsion), "0100");
         EXPECT_EQ(s.ODDSize, 700);
         EXPECT_EQ(FieldText(s.StringMaxSn), "999");
     }},
    {"VerifyCollected", "with EEPROM Verify the identity to verify is collected",
     [](T& t) {
         t.Tick("EEPROMVerifyBox", true);
         t.Type("vfStringAEdit", "QZ");
         t.Tick("vfDiskNameChk", true);
     },
     [](const Settings& s) {
         EXPECT_EQ(FieldText(s.VerifyStringA), "QZ");
         EXPECT_EQ(s.EnCheckDiskName, 1);
     }},
    {"Type2Layout", "Type 2 holds 18 manufacturer characters, and its layout is collected",
     [](T& t) {
         // List positions count from 0, so position 1 is Type 2.
         t.ChooseTable(1);
         t.Tick("EEPROMCheckBox", true);
     },
     [](const Settings& s) {
         EXPECT_EQ(s.EepromLayout, bridge::TableInfo(bridge::EepromTable::StandardType2).layout);
         EXPECT_EQ(s.EepromLayout[Entry::manufacturerMaxChars], 18);
     }},
};

// CollectWindow derives from plain Test so that the TEST_F cases below need no parameter.
// WithParamInterface adds GetParam() for the table-driven ones only.
class CollectCaseTest : public CollectWindow, public ::testing::WithParamInterface<CollectCase> {};

TEST_P(CollectCaseTest, ControlChangeSetsItsRecordFields) {
    SCOPED_TRACE(GetParam().name);
    // The order matters: the controls are changed first, and Collected() then carries them into
    // the record that `expect` reads. A case may also collect within `change` to set a starting
    // value.
    GetParam().change(*this);
    GetParam().expect(Collected());
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectCaseTest, ::testing::ValuesIn(kCollectCases),
                         [](const auto& info) { return std::string(info.param.id); });

// --- Refusals ------------------------------------------------------------------

TEST_F(CollectWindow, FormatWithoutAFileSystemRefusesStartButNotTheSave) {
    Tick("FormatCheckBox", true);
    C<QComboBox>("FmtTypeComboBox").setCurrentIndex(-1);

    // The argument tells a START (true) from a save (false). Only the START needs a file system to
    // format with, so the same controls pass the save a few lines below.
    EXPECT_TRUE(station_.form().CollectRefused(true));
    EXPECT_EQ(station_.Messages(), std::vector<std::string>{"Choose a file system for Format."});
    // EnFormat is still 0 although the box is ticked, so the refusal comes before the record is
    // written. The save that follows does write it.
    EXPECT_EQ(station_.form().settings().EnFormat, 0);  // nothing collected
    EXPECT_FALSE(station_.form().CollectRefused(false));
    EXPECT_EQ(station_.form().settings().EnFormat, 1);
}

// A cut path would name another folder: refused at START and at the save,
// and the record keeps the path it had.
TEST_F(CollectWindow, APathLongerThanItsFieldIsRefusedWhole) {
    Type("SwImgPathEdit", "image");
    ASSERT_FALSE(station_.form().CollectRefused(false));
    // The path is 9 + 250 = 259 characters. The edit is checked to hold all of it, so it is the
    // collection that refuses, and not the edit that cuts.
    const std::string longPath = "/station/" + std::string(250, 'd');
    Type("SwImgPathEdit", longPath);
    EXPECT_EQ(C<QLineEdit>("SwImgPathEdit").text().toStdString(), longPath);

    for (const bool forStart : {true, false}) {
        SCOPED_TRACE(forStart);
        EXPECT_TRUE(station_.form().CollectRefused(forStart));
        EXPECT_EQ(FieldText(station_.form().settings().SwImgPath), "image");
    }
    // Two refusals, one message each. The ASSERT guards the index used on the next line.
    ASSERT_EQ(station_.Messages().size(), 2u);
    EXPECT_NE(station_.Messages()[0].find("Src. Dir."), std::string::npos);
}

TEST_F(CollectWindow, ANonHexadecimalIdIsRefusedWhileItIsProgrammed) {
    // With this flag set the key filter lets letters beyond F through, as
    // TheSerialKeyFilterGuardsTheIdEditsAndMapToSerial shows, so an ID such as 6G21 can stand in
    // the edit. The collection must still refuse it.
    records::MPSnAToZ = 1;
    Type("ProductIDEdit", "6G21");
    EXPECT_FALSE(station_.form().CollectRefused(true));  // EEPROM Update off: not used

    Tick("EEPROMCheckBox", true);
    for (const bool forStart : {true, false}) {
        EXPECT_TRUE(station_.form().CollectRefused(forStart));
    }
    ASSERT_FALSE(station_.Messages().empty());
    EXPECT_NE(station_.Messages().back().find("PID \"6G21\""), std::string::npos)
        << station_.Messages().back();
}

TEST_F(CollectWindow, AnOddSizeBeyondANumberIsRefusedWhileItIsProgrammed) {
    Tick("EEPROMCheckBox", true);
    // Eleven digits: 99,999,999,999 is beyond the 4,294,967,295 that 32 bits can hold. The message
    // must quote the text as typed, and ODDSize must stay 0 and not take a wrapped value.
    Type("OddSizeEdit", "99999999999");

    EXPECT_TRUE(station_.form().CollectRefused(false));
    ASSERT_EQ(station_.Messages().size(), 1u);
    EXPECT_NE(station_.Messages()[0].find("99999999999"), std::string::npos);
    EXPECT_EQ(station_.form().settings().ODDSize, 0);
}

TEST_F(CollectWindow, EditsTakeNoMoreThanTheirFields) {
    Type("VendorStrEdit", "ABCDEFGHIJ");
    Type("RevisionEdit", std::string(20, '1'));

    // Ten letters are cut to eight, and twenty digits to eleven, by the edits' own maximum
    // lengths, before any collection. That is the difference from the path edit, which takes a
    // text too long for its field.
    EXPECT_EQ(C<QLineEdit>("VendorStrEdit").text(), "ABCDEFGH");
    EXPECT_EQ(C<QLineEdit>("RevisionEdit").text().size(), 11);
    EXPECT_EQ(C<QLineEdit>("StringCEdit").maxLength(), 69);
}

// --- The configuration-memory group over the editor -----------------------------

TEST_F(CollectWindow, TypingIntoTheManufacturerEditWritesTheImage) {
    // Calls the table handler directly for the position the list already has, with no choice by
    // the operator.
    station_.form().EEPROMTypeChange();
    QTest::keyClicks(&C<QLineEdit>("StringAEdit"), "QZ");

    // Type 1: the manufacturer descriptor at 20, UTF-16.
    const auto& image = station_.form().settings().EepromImage;
    // A string descriptor starts with its length in bytes, which counts the two header bytes: 2 +
    // 2 * 2 = 6 for "QZ". Then comes type 0x03, and two bytes per character, low byte first, so
    // the letters stand at 22 and 24. No collection is called: typing alone writes them.
    EXPECT_EQ(image[20], 6);
    EXPECT_EQ(image[21], 0x03);
    EXPECT_EQ(image[22], 'Q');
    EXPECT_EQ(image[24], 'Z');
}

TEST_F(CollectWindow, ChoosingATableAppliesItAndShowsItsControls) {
    Type("StringAEdit", "Maker");
    station_.form().EEPROMTypeChange();
    EXPECT_TRUE(C<QWidget>("Panel4").isHidden());  // Type 1 has no serial string
    EXPECT_FALSE(C<QWidget>("StrA2SNChk").isHidden());

    ChooseTable(1);

    const Settings& s = station_.form().settings();
    // TableType counts from 1, so list position 1 gives 2.
    EXPECT_EQ(s.TableType, 2);
    EXPECT_EQ(s.EepromLayout, bridge::TableInfo(bridge::EepromTable::StandardType2).layout);
    EXPECT_FALSE(C<QWidget>("Panel4").isHidden());
    EXPECT_TRUE(C<QWidget>("StrA2SNChk").isHidden());
    // The text is written again at Type 2's place (12).
    EXPECT_EQ(s.EepromImage[12], 2 + 2 * 5);
    // The two header bytes take 12 and 13, so the first letter stands at 14. The length before it
    // is 12 for the five letters of "Maker".
    EXPECT_EQ(s.EepromImage[14], 'M');
}

// A text the table cannot hold is cut in the edit, the caret at its end,
// and the edit's handler does not run for the text it is given back.
TEST_F(CollectWindow, ATextTooLongForTheTableIsCutInItsEdit) {
    ChooseTable(1);
    int changes = 0;
    // Connected after the table is chosen, so only the signals of the text set below are counted.
    // If the cut text were put back with signals on, the count would be 2.
    QObject::connect(&C<QLineEdit>("StringAEdit"), &QLineEdit::textChanged,
                     [&changes] { ++changes; });

    Type("StringAEdit", "ABCDEFGHIJKLMNOPQRSTU");

    // 21 letters, A to U, go in. Type 2 holds 18, so the text ends at R, and the descriptor's
    // length byte is 2 + 2 * 18 = 38.
    EXPECT_EQ(C<QLineEdit>("StringAEdit").text(), "ABCDEFGHIJKLMNOPQR");
    EXPECT_EQ(C<QLineEdit>("StringAEdit").cursorPosition(), 17);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(station_.form().settings().EepromImage[12], 2 + 2 * 18);
}

TEST_F(CollectWindow, TheEditorsMessagesAreShown) {
    station_.form().EEPROMTypeChange();
    // The text is set while Map to S/N is still off, so it is the tick that brings up the message.
    // None of X, Y and Z is a hexadecimal digit.
    Type("StringAEdit", "XYZ");
    Tick("StrA2SNChk", true);

    EXPECT_EQ(station_.Messages(),
              std::vector<std::string>{std::string(bridge::kSerialContentError)});
    EXPECT_FALSE(C<QWidget>("StrAAutoInc").isHidden());
}

// The ID and serial edits take hexadecimal digits, lower-case ones as upper
// case; StringAEdit only while Map to S/N is ticked.
TEST_F(CollectWindow, TheSerialKeyFilterGuardsTheIdEditsAndMapToSerial) {
    station_.form().EEPROMTypeChange();
    // Sent as key presses because the filter works on keys. Of "1g!a" the g and the ! are dropped
    // and the a arrives as A.
    QTest::keyClicks(&C<QLineEdit>("VendorIDEdit"), "1g!a");
    EXPECT_EQ(C<QLineEdit>("VendorIDEdit").text(), "1A");
    // The flag widens the filter from hexadecimal digits to all letters, so "gz" now passes as
    // "GZ". It is cleared again before the StringAEdit checks: left on, it would let the q of the
    // last check through.
    records::MPSnAToZ = 1;
    QTest::keyClicks(&C<QLineEdit>("ProductIDEdit"), "gz");
    EXPECT_EQ(C<QLineEdit>("ProductIDEdit").text(), "GZ");
    records::MPSnAToZ = 0;

    QTest::keyClicks(&C<QLineEdit>("StringAEdit"), "q!");
    EXPECT_EQ(C<QLineEdit>("StringAEdit").text(), "q!");
    // Emptied before the tick, so the last check sees only characters typed under the filter,
    // where "q!b1" leaves "B1".
    Type("StringAEdit", "");
    Tick("StrA2SNChk", true);
    QTest::keyClicks(&C<QLineEdit>("StringAEdit"), "q!b1");
    EXPECT_EQ(C<QLineEdit>("StringAEdit").text(), "B1");
}

// --- On a running station ------------------------------------------------------------

TEST(SettingsCollectStationTest, StartIsRefusedBeforeTheRunBegins) {
    records::ResetSettingsGlobals();
    WindowStation station(run_test::Bridges(2));
    ASSERT_TRUE(station.Start());
    station.Control<QCheckBox>("FormatCheckBox").setChecked(true);
    station.Control<QComboBox>("FmtTypeComboBox").setCurrentIndex(-1);

    station.Click("ExecuteBtn");

    // An empty lastOutcome() shows that no run took place. The message alone would not prove that
    // the refusal came before the run.
    EXPECT_FALSE(station.form().lastOutcome().has_value());
    EXPECT_EQ(station.Messages(), std::vector<std::string>{"Choose a file system for Format."});
}

// The QZ60413 family alone: the refresh puts its type list on Type 3, and
// the collection writes the layout of that table, not the Normal one.
std::string Qz60413World() {
    // Two bridges, b01 at r1:1 and b02 at r1:2, differing only in name, port and serial. No other
    // chip type is present, which is what lets the refresh settle on this family's table.
    auto bridge = [](const std::string& name, int port) {
        return support::BridgeSection(
            name, "r1:" + std::to_string(port),
            {{"ChipType", "26"}, {"MasterType", "ATA"}, {"Serial", "SN-" + name}});
    };
    return run_test::Roots() + bridge("b01", 1) + bridge("b02", 2);
}

TEST(SettingsCollectStationTest, TheParallelFamilyTakesTheLayoutOfItsTableInUse) {
    records::ResetSettingsGlobals();
    WindowStation station(Qz60413World(), [](Settings& s) {
        s.EnEEPROMUpdate = 1;
        s.EnVenderCheck = 0;  // the two boxes exclude each other
    });
    ASSERT_TRUE(station.Start());
    ASSERT_TRUE(station.Control<QCheckBox>("EEPROMCheckBox").isChecked());
    auto& list = station.Control<QComboBox>("EEPROMType");
    // A precondition of the check below: if the list did not stand on Type 3, the layout compared
    // there would be that of another table.
    ASSERT_EQ(list.currentText(), "Type 3");
    station.Control<QComboBox>("Q413FlashComboBox").setCurrentIndex(1);

    ASSERT_FALSE(station.form().CollectRefused(false));
    const auto& layout = station.form().settings().EepromLayout;
    EXPECT_EQ(layout, bridge::TableInfo(bridge::EepromTable::Qz60413Type3).layout);
    EXPECT_EQ(static_cast<int>(records::ParallelFlashType.load()), 1);

    // The same window with the list moved to position 0 must now give the Normal layout, so the
    // collection follows the list and does not hold on to what the refresh chose.
    list.setCurrentIndex(0);
    emit list.activated(0);
    ASSERT_FALSE(station.form().CollectRefused(false));
    EXPECT_EQ(station.form().settings().EepromLayout,
              bridge::TableInfo(bridge::EepromTable::Qz60413Normal).layout);
    // These tests have no fixture to clean up after them. A failed ASSERT returns before this
    // line, and the reset at the start of each test covers that case.
    records::ResetSettingsGlobals();
}

}  // namespace
}  // namespace window_test
