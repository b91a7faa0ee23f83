// Settings files into and out of the main window: what a loaded file shows
// in each control, "Load INI" and "Save INI" with the operator's file
// answers scripted, files that cannot be trusted, and the file chooser set
// up as the request asks.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <variant>

#include "platform/private_profile.h"
#include "station/station_paths.h"
#include "station/window/file_filter.h"
#include "station/window/main_form_layout.h"
#include "tests/window/window_station.h"
#include "tests/window/window_test_support.h"

namespace window_test {
namespace {

using platform::FileDialogRequest;
using station::window::FileDialogMode;

// A station's file as stations keep them: CRLF, the four sections, keys the
// station does not know, in every section and in one of its own. Values are
// in the form the writer writes them, so a save gives them back as they
// stand.
constexpr const char* kStationFile =
    "; line 3\r\n"
    "[setting]\r\n"
    "WriteFileName=RWPattern.txt\r\n"
    "ProductModel=QZ-M2\r\n"
    "MPVersion=1\r\n"
    "MPAutorun=1\r\n"
    "CheckMaxSn=1\r\n"
    "Operator=line 3\r\n"
    "[QZEXECUTE]\r\n"
    "Capacity=500\r\n"
    "EnFreeSpaceCheck=1\r\n"
    "FreeSpace=1234\r\n"
    "EnPartition=1\r\n"
    "EnCloneProduct=0\r\n"
    "EnFormat=1\r\n"
    "EnRWTest=1\r\n"
    "EnEEPROMUpdate=1\r\n"
    "EnFWUpdate=0\r\n"
    "EnSWCopy=1\r\n"
    "EnFWCheck=1\r\n"
    "EnFolderCompare=1\r\n"
    "bAdvenceCompare=1\r\n"
    "DiskFormat=0\r\n"
    "FmtSecPerClus=4096\r\n"
    "DiskLabel=QZ Disk\r\n"
    "FwFileName=C:\\fw\\QZ6A21.bin\r\n"
    "SwImgPath=D:\\Image\\*.*\r\n"
    "SwDstFolder=Soft\r\n"
    "EnVenderCheck=0\r\n"
    "EnUSB30Check=1\r\n"
    "Station=7\r\n"
    "[QZEEPROM]\r\n"
    "MapToHDName=1\r\n"
    "VenderID=1F3C\r\n"
    "ProductID=6A22\r\n"
    "StringA=QUAZENT1QZ Drive Product\r\n"
    "StringB=QZ Drive\r\n"
    "String3=0000012345\r\n"
    "StringC=Quazent Inc\r\n"
    "String3Inc=1\r\n"
    "FlashType=1\r\n"
    "StandbyTimer=16\r\n"
    "ProductRevsion=0102\r\n"
    "ODDSize=700\r\n"
    "EEPROMRetry=3\r\n"
    "StringMaxSn=00000001FFFF\r\n"
    "StrBFromHDSN=1\r\n"
    "EnManuProdStrSourceCtl=1\r\n"
    "EnInquiryStrSourceCtl=0\r\n"
    "[QZEEPROMVERIFY]\r\n"
    "VenderID=1F3D\r\n"
    "ProductID=6A23\r\n"
    "StringA=QZ Verify\r\n"
    "StringB=QZ VDrive\r\n"
    "DiskName=QZ DISK\r\n"
    "VolumeLabel=QZDISK\r\n"
    "HDDFwRev=CC26\r\n"
    "EnCheckDiskName=1\r\n"
    "EnCheckVolLabel=0\r\n"
    "EnCheckHDDFwRev=1\r\n"
    "[Operator notes]\r\n"
    "Shift=night\r\n";

// The other side of every switch: defaults, a capacity the list does not
// hold, no cluster size, exFAT (where the system does not offer it), no
// flash type, StringA unmapped, the verify group on.
constexpr const char* kPlainFile =
    "[setting]\r\n"
    "WriteFileName=RWPattern.txt\r\n"
    "ProductModel=QZ\r\n"
    "[QZEXECUTE]\r\n"
    "Capacity=100\r\n"
    "EnFreeSpaceCheck=0\r\n"
    "FreeSpace=5000\r\n"
    "EnFormat=0\r\n"
    "EnEEPROMUpdate=0\r\n"
    "DiskFormat=2\r\n"
    "SwImgPath=D:\\Plain\r\n"
    "EnVenderCheck=1\r\n"
    "[QZEEPROM]\r\n"
    "StringA=Quazent Mass Storage Drive\r\n"
    "FlashType=-1\r\n"
    "StrBFromHDSN=0\r\n";

// What one control shows: its text, its tick, its list position, or whether
// it is shown by its own flag.
struct Text {
    // Each kind of check has a type of its own, because ticked, shown and enabled are all a bool
    // and the variant could not tell them apart. ExpectShows picks the comparison by this type.
    const char* text;
};
struct Ticked {
    bool ticked;
};
struct Position {
    int position;
};
struct Shown {
    bool shown;
};
struct Enabled {
    bool enabled;
};
using Shows = std::variant<Text, Ticked, Position, Shown, Enabled>;

// One check of one control. A control may have several rows in a table, for example one for its
// text and one for whether it is shown.
struct ControlShows {
    const char* control;
    Shows shows;
};

// Tries an edit, then a label, and takes what is left as a button, without checking that last
// cast. A Text row must therefore name a control of one of these three kinds.
std::string TextOf(QWidget& control) {
    if (auto* edit = qobject_cast<QLineEdit*>(&control)) {
        return edit->text().toStdString();
    }
    if (auto* label = qobject_cast<QLabel*>(&control)) {
        return label->text().toStdString();
    }
    return qobject_cast<QAbstractButton*>(&control)->text().toStdString();
}

// Looks the control up as a plain widget and casts it to what the row's type needs, so a Ticked
// row must name a check box and a Position row a combo box. The EXPECTs do not stop the test and
// add the control's name, so one run reports every row that differs.
void ExpectShows(WindowStation& station, const ControlShows& expected) {
    auto& control = station.Control<QWidget>(expected.control);
    std::visit(
        [&](const auto& shows) {
            using T = std::decay_t<decltype(shows)>;
            if constexpr (std::is_same_v<T, Text>) {
                EXPECT_EQ(TextOf(control), shows.text) << expected.control;
            } else if constexpr (std::is_same_v<T, Ticked>) {
                EXPECT_EQ(qobject_cast<QCheckBox*>(&control)->isChecked(), shows.ticked)
                    << expected.control;
            } else if constexpr (std::is_same_v<T, Position>) {
                EXPECT_EQ(qobject_cast<QComboBox*>(&control)->currentIndex(), shows.position)
                    << expected.control;
            } else if constexpr (std::is_same_v<T, Shown>) {
                // isHidden() is the widget's own flag. isVisible() would also be false for a
                // control inside a hidden group, or in a window that is not on the screen.
                EXPECT_EQ(!control.isHidden(), shows.shown) << expected.control;
            } else {
                // Qt sets WA_ForceDisabled when the widget itself is disabled, not when it is
                // disabled only through its parent. isEnabled() would mix the two.
                EXPECT_EQ(!control.testAttribute(Qt::WA_ForceDisabled), shows.enabled)
                    << expected.control;
            }
        },
        expected.shows);
}

// What kStationFile must show. Some rows are worked out from the file's value: Capacity=500 is
// position 7 and FmtSecPerClus=4096 position 2 of their lists. With MapToHDName=1, StringA is
// split after eight characters into "QUAZENT1" and "QZ Drive Product". The verify edits are filled
// although their group is hidden.
const ControlShows kStationFileShows[] = {
    {"ProdModalPanel", Text{"QZ-M2"}},
    {"ProdModalPanel", Shown{true}},
    {"RDCheck", Shown{true}},
    {"ExecuteBtn", Text{"AUTO"}},
    {"CapChkCmbx", Position{7}},
    {"FreeSpaceEdit", Text{"1234"}},
    {"PartitionCheckBox", Ticked{true}},
    {"cbCloneProduct", Ticked{false}},
    {"FmtSecPerClusCbox", Shown{true}},
    {"FmtSecPerClusCbox", Position{2}},
    {"FormatCheckBox", Ticked{true}},
    {"VolumeLabeledEdit", Enabled{true}},
    {"FmtTypeComboBox", Enabled{true}},
    {"FmtTypeComboBox", Position{0}},
    {"VolumeLabeledEdit", Text{"QZ Disk"}},
    {"FwFileNameEdit", Text{"C:\\fw\\QZ6A21.bin"}},
    {"RWTestCheckBox", Ticked{true}},
    {"EEPROMCheckBox", Ticked{true}},
    {"GroupBox2", Shown{true}},
    {"FWUpdateCheckBox", Ticked{false}},
    {"SWCopyChkBox", Ticked{true}},
    {"SwImgPathEdit", Text{"D:\\Image\\*.*"}},
    {"DstISOEdit", Text{"Soft"}},
    {"FWCheckBox", Ticked{true}},
    {"enFolderCPChk", Ticked{true}},
    {"bAdvCompareChk", Ticked{true}},
    {"EEPROMType", Position{2}},
    {"EEPROMType", Enabled{false}},
    {"Q413FlashComboBox", Position{1}},
    {"StrA2DiskStrChk", Ticked{true}},
    {"StrBFromDiskSNChk", Shown{true}},
    {"StrBFromDiskSNChk", Ticked{true}},
    {"maxSNEdit", Shown{true}},
    {"maxSNEdit", Text{"00000001FFFF"}},
    {"ManuProdSosctlchk", Ticked{true}},
    {"InquirySosctlchk", Ticked{false}},
    {"VendorIDEdit", Text{"1F3C"}},
    {"ProductIDEdit", Text{"6A22"}},
    {"TimerEdit", Text{"16"}},
    {"RevisionEdit", Text{"0102"}},
    {"OddSizeEdit", Text{"700"}},
    {"VendorStrEdit", Text{"QUAZENT1"}},
    {"ProdStrEdit", Text{"QZ Drive Product"}},
    {"StringBEdit", Text{"QZ Drive"}},
    {"String3Edit", Text{"0000012345"}},
    {"StringCEdit", Text{"Quazent Inc"}},
    {"Str3AutoInc", Ticked{true}},
    {"EnableUSBFirst", Shown{false}},
    {"EEPROMVerifyBox", Ticked{false}},
    {"EEVerifyGroup", Shown{false}},
    {"vfVIDEdit", Text{"1F3D"}},
    {"vfPIDEdit", Text{"6A23"}},
    {"vfStringAEdit", Text{"QZ Verify"}},
    {"vfStringBEdit", Text{"QZ VDrive"}},
    {"vfDiskNameEdit", Text{"QZ DISK"}},
    {"vfVolumnLabelEdit", Text{"QZDISK"}},
    {"vfDiskNameChk", Ticked{true}},
    {"vfVolLabelChk", Ticked{false}},
    {"vfHDDFWRevEdit", Text{"CC26"}},
    {"vfHDDFWRevChk", Ticked{true}},
    {"enU3CheckBox", Ticked{true}},
};

// What kPlainFile must show. FreeSpace=5000 reads "Don't Care" because its switch is 0, and a
// value no list offers gives position -1. Keys the file leaves out show their defaults, such as
// the label "USB Disk" and the timer "0".
const ControlShows kPlainFileShows[] = {
    {"ProdModalPanel", Shown{false}},
    {"RDCheck", Shown{false}},
    {"ExecuteBtn", Text{"START"}},
    {"CapChkCmbx", Position{-1}},
    {"FreeSpaceEdit", Text{"Don't Care"}},
    {"FmtSecPerClusCbox", Shown{false}},
    {"FormatCheckBox", Ticked{false}},
    {"VolumeLabeledEdit", Enabled{false}},
    {"FmtTypeComboBox", Enabled{false}},
    {"FmtTypeComboBox", Position{-1}},
    {"VolumeLabeledEdit", Text{"USB Disk"}},
    {"EEPROMCheckBox", Ticked{false}},
    {"GroupBox2", Shown{false}},
    {"Q413FlashComboBox", Position{-1}},
    {"StrA2DiskStrChk", Ticked{false}},
    {"StringAEdit", Text{"Quazent Mass Storage Drive"}},
    {"StrBFromDiskSNChk", Shown{false}},
    {"StrBFromDiskSNChk", Ticked{false}},
    {"maxSNEdit", Shown{false}},
    {"EEPROMVerifyBox", Ticked{true}},
    {"EEVerifyGroup", Shown{true}},
    {"vfVIDEdit", Text{"1F3C"}},
    {"TimerEdit", Text{"0"}},
};

// No bridges: the refresh after the load changes none of the settings
// controls. Windows XP offers no exFAT.
std::string EmptyStation() {
    return "OsVersion=xp\n" + run_test::Bridges(0);
}

// Scripts the operator's answers to the file choosers and records what was
// asked.
class FileAnswers {
  public:
    // The presenter keeps a pointer to this object, so the object must not be moved or copied and
    // must live as long as the window may ask for a file.
    explicit FileAnswers(WindowStation& station) {
        station.form().dialogs().setFilePresenter(
            [this](const FileDialogRequest& request, FileDialogMode mode) {
                // The request is recorded before an answer is looked for, so a cancelled question
                // counts as asked too.
                requests.push_back(request);
                modes.push_back(mode);
                // With no answer left the operator cancels. A test of a cancel therefore just
                // pushes nothing, and each answer pushed serves exactly one question, in the order
                // pushed.
                if (answers.empty()) {
                    return std::optional<std::string>();
                }
                auto answer = answers.front();
                answers.pop_front();
                return answer;
            });
    }
    std::deque<std::optional<std::string>> answers;
    // `requests` and `modes` grow together, so the same index in both belongs to the same
    // question.
    std::vector<FileDialogRequest> requests;
    std::vector<FileDialogMode> modes;
};

std::string Key(const std::string& text, const char* section, const char* key) {
    return platform::PrivateProfile::fromText(text).get(section, key).value_or("<none>");
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path());
    }
    // A directory iterator gives no fixed order, so the paths are sorted to let two listings be
    // compared with ==. The listing holds paths only: a file whose contents changed would not show
    // in it.
    std::sort(names.begin(), names.end());
    return names;
}

class SettingsLoadTest : public ::testing::Test {
  protected:
    SettingsLoadTest() : station(EmptyStation(), {}, false), files(station) {}

    // The file has to be in place before Start(), which loads it. A failed ASSERT in here leaves
    // only this helper, not the test that called it.
    void StartWith(const char* text) {
        station.Write("QZMassProd.ini", text);
        ASSERT_TRUE(station.Start());
    }
    std::string Saved(const char* name) {
        return support::ReadFile(station.folder() / name).value_or("<missing>");
    }

    // Members are built in the order they are declared, and FileAnswers registers with the window
    // in its constructor, so `station` must stay ahead of `files`.
    WindowStation station;
    FileAnswers files;
};

TEST_F(SettingsLoadTest, AStationFileShowsInEveryControlInTheLoadersTerms) {
    StartWith(kStationFile);
    for (const ControlShows& expected : kStationFileShows) {
        ExpectShows(station, expected);
    }
    // A file made of values the station itself would write must load without a single message.
    EXPECT_EQ(station.Messages(), std::vector<std::string>{});
}

TEST_F(SettingsLoadTest, TheOtherSideOfEverySwitchShowsAndKeepsWhatNoListOffers) {
    StartWith(kPlainFile);
    for (const ControlShows& expected : kPlainFileShows) {
        ExpectShows(station, expected);
    }
    // The record keeps what the lists could not show, and so does a save.
    EXPECT_EQ(station.form().settings().Capacity, 100);
    EXPECT_EQ(station.form().settings().DiskFormat, 2);
    // Saved under a new name, so the values read back can only come from this save and not from
    // the file that was loaded.
    files.answers.push_back((station.folder() / "plain.ini").string());
    station.Click("INISaveBtn");
    const std::string saved = Saved("plain.ini");
    EXPECT_EQ(Key(saved, "QZEXECUTE", "Capacity"), "100");
    EXPECT_EQ(Key(saved, "QZEXECUTE", "DiskFormat"), "2");
}

TEST_F(SettingsLoadTest, SaveIniWritesBackEveryValueAndKeepsTheKeysItDoesNotKnow) {
    StartWith(kStationFile);
    const auto original = platform::PrivateProfile::fromText(kStationFile);
    // Saves onto the file that was loaded, since the comment line and the unknown keys stand there
    // and must survive the write.
    files.answers.push_back(station.form().iniPath().string());
    station.form().INISaveBtnClick();  // the station file locks the button
    const std::string saved = Saved("QZMassProd.ini");
    // A copy of the parsed original, changed only where a save rightly differs from what was
    // loaded.
    auto expected = original;
    // A bare pattern file name is taken in the program folder.
    expected.set("setting", "WriteFileName", (station.folder() / "RWPattern.txt").string());
    // Walks the file's own sections and keys and not a fixed list, so the unknown ones are covered
    // too: Operator, Station and the whole of [Operator notes].
    for (const std::string& section : original.sections()) {
        for (const std::string& key : original.keys(section)) {
            EXPECT_EQ(Key(saved, section.c_str(), key.c_str()),
                      expected.get(section, key).value_or(""))
                << section << "/" << key;
        }
    }
    // The key lookups above do not cover comments, so the raw text is searched: the comment must
    // still stand directly before [setting], with its CRLF line ends.
    EXPECT_NE(saved.find("; line 3\r\n[setting]\r\n"), std::string::npos);
    EXPECT_EQ(station.Messages(), std::vector<std::string>{});
}

TEST_F(SettingsLoadTest, LoadIniAsksForASettingsFileLoadsItAndRefreshes) {
    // Starts from the plain file, whose controls differ in many places from those of the station
    // file, so the rows checked at the end cannot pass just because nothing was loaded.
    StartWith(kPlainFile);
    station.Write("other.ini", kStationFile);
    const int refreshes = station.form().refreshCount();
    const std::string chosen = (station.folder() / "other.ini").string();
    files.answers.push_back(chosen);
    station.Click("INILoadBtn");

    // An ASSERT, because the lines below index the first request.
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.modes[0], FileDialogMode::Open);
    EXPECT_EQ(files.requests[0].title, "Load INI");
    EXPECT_EQ(files.requests[0].filter, "EEPROM INI file|*.ini");
    EXPECT_EQ(files.requests[0].defaultSuffix, "ini");
    EXPECT_EQ(files.requests[0].initialFolder, "");  // the program folder
    EXPECT_EQ(station.form().iniPath(), chosen);
    // Exactly one refresh for one load: neither left out nor run twice.
    EXPECT_EQ(station.form().refreshCount(), refreshes + 1);
    for (const ControlShows& expected : kStationFileShows) {
        ExpectShows(station, expected);
    }
}

TEST_F(SettingsLoadTest, ACancelledLoadChangesNothing) {
    StartWith(kPlainFile);
    const auto iniPath = station.form().iniPath();
    const int refreshes = station.form().refreshCount();
    station.Click("INILoadBtn");
    // Shows that the chooser was really opened. Without this the test would also pass if the click
    // did nothing at all.
    EXPECT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(station.form().iniPath(), iniPath);
    EXPECT_EQ(station.form().refreshCount(), refreshes);
}

TEST_F(SettingsLoadTest, AMissingFileIsReportedAndTheControlsStayAsTheyWere) {
    StartWith(kStationFile);
    const std::string chosen = (station.folder() / "gone.ini").string();
    files.answers.push_back(chosen);
    station.Click("INILoadBtn");
    EXPECT_EQ(station.Messages(),
              std::vector<std::string>{"Please make sure the file " + chosen + " exist!\n"});
    // The path moves to the missing file although the load failed, while every control still shows
    // the file loaded at the start.
    EXPECT_EQ(station.form().iniPath(), chosen);  // the last file chosen, as the exit saves
    for (const ControlShows& expected : kStationFileShows) {
        ExpectShows(station, expected);
    }
}

TEST_F(SettingsLoadTest, SaveIniAsksForAFileAndACancelWritesNothing) {
    StartWith(kStationFile);
    // Taken before the save so that three things can be compared after the cancel: the file's
    // contents, the window's path, and the list of files, which would show any new file left
    // behind.
    const auto before = Saved("QZMassProd.ini");
    const auto iniPath = station.form().iniPath();
    const auto filesBefore = FilesIn(station.folder());
    station.form().INISaveBtnClick();  // the station file locks the button
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.modes[0], FileDialogMode::Save);
    EXPECT_EQ(files.requests[0].title, "Save INI");
    EXPECT_EQ(files.requests[0].filter, "EEPROM INI file|*.ini");
    EXPECT_EQ(files.requests[0].defaultSuffix, "ini");
    EXPECT_EQ(station.form().iniPath(), iniPath);
    EXPECT_EQ(Saved("QZMassProd.ini"), before);
    EXPECT_EQ(FilesIn(station.folder()), filesBefore);
}

TEST_F(SettingsLoadTest, ASaveThatCannotBeWrittenSaysSoAndLeavesWhatWasThere) {
    StartWith(kStationFile);
    // A folder of the chosen name stands where the file should go, so the write must fail. The
    // last check makes sure the save has not replaced the folder with a file.
    fs::create_directories(station.folder() / "taken.ini");
    const std::string chosen = (station.folder() / "taken.ini").string();
    files.answers.push_back(chosen);
    station.form().INISaveBtnClick();  // the station file locks the button
    EXPECT_EQ(station.Messages(), std::vector<std::string>{"Unable to write to " + chosen});
    EXPECT_TRUE(fs::is_directory(chosen));
}

// Files no station wrote: each loads with the defaults where a value is
// unusable, a message naming each such key, and the window goes on. Each
// follows a file whose value the case shows replaced.
TEST_F(SettingsLoadTest, FilesThatCannotBeTrustedLoadTheirDefaultsWithAMessagePerKey) {
    const std::string longPath = "D:\\" + std::string(400, 'x');
    StartWith(kPlainFile);
    // An array and not a pointer, so that sizeof counts the zero bytes inside the text. The string
    // is built with that length, less the closing zero; built from a pointer alone it would end at
    // its first byte and be empty.
    constexpr char kBinaryBytes[] = "\0\x01\xff[QZ\0EXECUTE]\x80\x81=\x02\r\nCapacity\0=80\r\n";
    const std::string binary(kBinaryBytes, sizeof kBinaryBytes - 1);
    // `before` is a file that makes the checked control show something other than the default. The
    // plain file gives CapChkCmbx position -1, so position 0 afterwards shows that the default was
    // loaded. The FreeSpace case needs the station file, because the plain one reads "Don't Care"
    // already. `keysNamed` lists the keys the messages must name, in order; for the binary and the
    // truncated file there must be none.
    const struct {
        const char* name;
        const char* before;
        std::string text;
        std::vector<std::string> keysNamed;
        ControlShows shows;
    } cases[] = {
        {"binary", kPlainFile, binary, {}, {"CapChkCmbx", Position{0}}},
        {"truncated",
         kPlainFile,
         "[QZEXECUTE]\r\nDiskLabel=Half\r\n[QZEXEC",
         {},
         {"FmtTypeComboBox", Position{0}}},
        {"range",
         kPlainFile,
         "[QZEXECUTE]\r\nDiskFormat=99\r\n",
         {"DiskFormat"},
         {"FmtTypeComboBox", Position{0}}},
        {"long path",
         kPlainFile,
         "[QZEXECUTE]\r\nSwImgPath=" + longPath + "\r\n",
         {"SwImgPath"},
         {"SwImgPathEdit", Text{""}}},
        {"not a number",
         kStationFile,
         "[QZEXECUTE]\r\nEnFreeSpaceCheck=1\r\nFreeSpace=lots\r\n",
         {"FreeSpace"},
         {"FreeSpaceEdit", Text{"Don't Care"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        station.Write("before.ini", c.before);
        station.Write("odd.ini", "[setting]\r\nWriteFileName=RWPattern.txt\r\n" + c.text);
        files.answers.push_back((station.folder() / "before.ini").string());
        station.Click("INILoadBtn");
        // Counted between the two loads, so only the messages that odd.ini brings up are compared
        // with the case's keys.
        const auto before = station.Messages().size();
        files.answers.push_back((station.folder() / "odd.ini").string());
        station.Click("INILoadBtn");
        const auto messages = station.Messages();
        // The messages pile up over all cases in one window, so the new ones are cut from the end
        // of the list. The cast is there because iterator offsets are signed.
        const std::vector<std::string> named(messages.begin() + static_cast<std::ptrdiff_t>(before),
                                             messages.end());
        // Stops the whole test and not just this case, as the loop below uses one index for both
        // lists.
        ASSERT_EQ(named.size(), c.keysNamed.size());
        for (std::size_t i = 0; i < named.size(); ++i) {
            // rfind with position 0 looks only at the start of the text, so a result of 0 means
            // that the message begins with the key, for example "DiskFormat in ".
            EXPECT_EQ(named[i].rfind(c.keysNamed[i] + " in ", 0), 0u) << named[i];
        }
        ExpectShows(station, c.shows);
    }
}

// A text longer than its field is cut, not refused: the station keeps
// what fits, and the edit shows as much of it as it takes.
TEST_F(SettingsLoadTest, ATextLongerThanItsFieldIsCutWithoutAMessage) {
    StartWith(kPlainFile);
    station.Write("long.ini", "[setting]\r\nWriteFileName=RWPattern.txt\r\n[QZEEPROM]\r\nStringC=" +
                                  std::string(300, 'c') + "\r\n");
    files.answers.push_back((station.folder() / "long.ini").string());
    station.Click("INILoadBtn");
    // Unlike the path that is too long in the cases above, which gets a message and falls back to
    // an empty edit, a descriptive text is shortened in silence.
    EXPECT_EQ(station.Messages(), std::vector<std::string>{});
    const std::string shown = station.Control<QLineEdit>("StringCEdit").text().toStdString();
    EXPECT_FALSE(shown.empty());
    // The exact length is left open: something must be shown, it must be shorter than the field,
    // and it must be nothing but the c's of the file. sizeof does not evaluate its operand, so no
    // record is built here.
    EXPECT_LT(shown.size(), sizeof(records::ProductionSettings{}.StringC));
    EXPECT_EQ(shown, std::string(shown.size(), 'c'));
}

// The seam's filter alternates a description and its patterns, divided by "|", with ";" between
// patterns. Qt wants the patterns in brackets with spaces between them, and ";;" between filters.
// A description without patterns accepts every file, and an empty filter stays empty.
TEST(FileFilterTest, TheSeamsFilterBecomesQtsNotation) {
    const struct {
        const char* filter;
        const char* qt;
    } cases[] = {
        {"EEPROM INI file|*.ini", "EEPROM INI file (*.ini)"},
        {"BinaryFile|*.bin|All Files|*.*", "BinaryFile (*.bin);;All Files (*.*)"},
        {"Pictures|*.bmp;*.png", "Pictures (*.bmp *.png)"},
        {"Anything", "Anything (*)"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(station::window::QtFileFilter(c.filter).toStdString(), c.qt) << c.filter;
    }
}

TEST_F(SettingsLoadTest, TheChooserOpensInTheProgramFolderWithTheFilterAndTheSuffix) {
    if (!station::window::testing::TakesPictures()) {
        GTEST_SKIP() << "a real file dialog runs Qt's own file-system thread, which a "
                        "ThreadSanitizer build cannot see into";
    }
    // This dialog is only set up and read back, never run, so the test needs no operator and no
    // event loop.
    QFileDialog dialog;
    station::window::SetUpFileDialog(
        dialog, FileDialogRequest{"Save INI", "EEPROM INI file|*.ini", "ini", ""},
        FileDialogMode::Save);
    EXPECT_EQ(dialog.windowTitle(), "Save INI");
    EXPECT_EQ(dialog.nameFilters(), QStringList{"EEPROM INI file (*.ini)"});
    EXPECT_EQ(dialog.defaultSuffix(), "ini");
    // Both sides are resolved to canonical paths, since a symbolic link on the way to the folder
    // would make two names of the same place differ. The request's folder is empty, which stands
    // for the program folder.
    EXPECT_EQ(fs::path(dialog.directory().canonicalPath().toStdString()),
              fs::canonical(station::ProgramFolder()));
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    // With this option Qt does not ask before an existing file is chosen for a save.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
}

// A name typed without a suffix gets the request's: the dialog as a person
// uses it, a name typed and accepted.
TEST_F(SettingsLoadTest, ANameTypedWithoutASuffixGetsTheDefaultOne) {
    if (!station::window::testing::TakesPictures()) {
        GTEST_SKIP() << "a real file dialog runs Qt's own file-system thread, which a "
                        "ThreadSanitizer build cannot see into";
    }
    // Queued before the call below, which does not return until the dialog closes. The timer fires
    // inside the dialog's own event loop, the only time at which the test can reach it.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile("station2");
        // accept() is protected in QFileDialog, but it is a slot, so it can be invoked by name.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // Calls the real dialog directly and so goes past the presenter that the fixture has put in
    // place for the scripted answers.
    const auto chosen = station::window::WindowDialogs::ShowFileDialog(
        &station.form(), FileDialogRequest{"Save INI", "EEPROM INI file|*.ini", "ini", ""},
        FileDialogMode::Save);
    // An empty result means the dialog was cancelled, so it is checked before it is read.
    ASSERT_TRUE(chosen);
    EXPECT_EQ(fs::path(*chosen).filename(), "station2.ini");
}

}  // namespace
}  // namespace window_test
