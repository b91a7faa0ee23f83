// The settings panels' handlers on a simulated station: what each one
// shows, hides, enables and ticks, the settings it takes over, and the
// limits of the edits.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <deque>

#include "records/run_locks.h"
#include "station/window/pass_form.h"
#include "tests/window/window_station.h"
#include "tests/window/window_test_support.h"
#include "tools/fwmaker/fwmaker.h"

namespace window_test {
namespace {

using run_test::Bridges;

// Compared with the window's messages as whole strings, so any change of wording in the window has
// to be made here too.
constexpr const char* kFirmwareText = "Firmware File not support all chips!";
constexpr const char* kFat32Text = "FAT32 only support Volume label 11 characters!";

// The switches a test may set, back to off whatever the test did.
struct SwitchesOff {
    // These switches are globals that outlive a station. The destructor also runs when a failed
    // ASSERT leaves the test early, so no value leaks into the next case.
    ~SwitchesOff() {
        records::MPAutorun = 0;
        records::MPDevCount = 0;
    }
};

// The file dialog answers from a script; every message box still goes to
// the window's own boxes (and so to WindowStation::Messages()).
class ScriptedFileDialog final : public platform::Dialogs {
  public:
    // Replaces the process-wide dialogs, so build it after the station and let it go first.
    // Declared after the station in a scope, it is destroyed before it.
    explicit ScriptedFileDialog(WindowStation& station) : station_(station) {
        platform::installDialogs(this);
    }
    // Hands the dialogs back to the window, which must still exist at this point.
    ~ScriptedFileDialog() override { platform::installDialogs(&station_.form().dialogs()); }
    ScriptedFileDialog(const ScriptedFileDialog&) = delete;
    ScriptedFileDialog& operator=(const ScriptedFileDialog&) = delete;

    // Answers are used up in the order they were added, one for each file dialog; nullopt stands
    // for a cancel.
    void Answer(std::optional<std::string> file) { answers_.push_back(std::move(file)); }
    const std::vector<std::string>& filters() const { return filters_; }

    platform::MessageAnswer messageBox(const platform::MessageRequest& request) override {
        return station_.form().dialogs().messageBox(request);
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&,
                                        bool) override {
        // Text questions, like the save and folder dialogs below, are answered as cancelled, so
        // none of them can block a test.
        return std::nullopt;
    }
    std::optional<std::string> openFileName(const platform::FileDialogRequest& request) override {
        // Noted before the answer is chosen, so cancelled dialogs are recorded too.
        filters_.push_back(request.filter);
        // A dialog beyond the script counts as cancelled; front() on an empty deque would be
        // undefined.
        if (answers_.empty()) {
            return std::nullopt;
        }
        auto answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    std::optional<std::string> saveFileName(const platform::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(const std::string&) override { return std::nullopt; }

  private:
    WindowStation& station_;
    std::deque<std::optional<std::string>> answers_;
    std::vector<std::string> filters_;
};

// Visible and enabled by the control's own flags.
bool Shown(QWidget& control) {
    // isVisible() would be false for every child while the window itself is not shown, and many
    // tests here never show it. isHidden() tells what was set on the control.
    return !control.isHidden();
}
bool Enabled(QWidget& control) {
    // Ignores a disabled parent group, which isEnabled() would not.
    return !control.testAttribute(Qt::WA_ForceDisabled);
}

// A firmware file of the firmware maker's in the program folder: "4161"
// is the default bridge's chip number, "9391" that of another family.
std::string FirmwareFile(WindowStation& station, const std::string& chipNumber) {
    // The chip number goes into the file's content, which the window compares with the batch, and
    // into its name, so files for different chips can lie side by side in the folder.
    const auto bytes = fwmaker::MakeFirmwareFile(4, chipNumber);
    const std::string name = "fw" + chipNumber + ".bin";
    station.Write(name, std::string(bytes.begin(), bytes.end()));
    return (station.folder() / name).string();
}

// Ticks the update box first, because the load button is enabled only while a firmware box is
// ticked. That box is still ticked on return, which the callers build on; the scripted dialog is
// gone by then.
void NameFirmware(WindowStation& station, const std::string& file) {
    ScriptedFileDialog files(station);
    files.Answer(file);
    station.Control<QCheckBox>("FWUpdateCheckBox").setChecked(true);
    station.Click("LoadFWButton");
}

// setCurrentIndex() alone does not emit activated, which Qt keeps for a choice made by the user.
// The explicit emit stands in for that choice, and it comes even when the index does not change.
void Choose(QComboBox& list, int index) {
    list.setCurrentIndex(index);
    emit list.activated(index);
}

// The chip type decides the family and so which panels the batch offers; the tests below use 17,
// 21 and 26.
std::string OneBridgeOfChipType(int chipType) {
    return run_test::Roots() + support::BridgeSection("b01", "r1:1",
                                                      {{"ChipType", std::to_string(chipType)},
                                                       {"MasterType", "ATA"},
                                                       {"Serial", "SN-b01"}});
}

// --- Firmware boxes ----------------------------------------------------------------

TEST(PanelHandlersTest, TheFirmwareBoxJustTickedWinsAndTheFileControlsFollow) {
    WindowStation station(Bridges(2));
    ASSERT_TRUE(station.Start());
    auto& update = station.Control<QCheckBox>("FWUpdateCheckBox");
    auto& check = station.Control<QCheckBox>("FWCheckBox");
    auto& load = station.Control<QPushButton>("LoadFWButton");
    auto& file = station.Control<QLineEdit>("FwFileNameEdit");
    struct Step {
        QCheckBox* box;
        bool tick;
        bool updateTicked, checkTicked, fileControlsEnabled;
    };
    // The steps build on each other. In the second one, ticking the check box unticks the update
    // box, and the file controls stay enabled because one box is still ticked. They go off when
    // the last ticked box is unticked, as in the fourth and sixth steps.
    const Step steps[] = {
        {&update, true, true, false, true}, {&check, true, false, true, true},
        {&update, true, true, false, true}, {&update, false, false, false, false},
        {&check, true, false, true, true},  {&check, false, false, false, false},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        steps[i].box->setChecked(steps[i].tick);
        EXPECT_EQ(update.isChecked(), steps[i].updateTicked) << i;
        EXPECT_EQ(check.isChecked(), steps[i].checkTicked) << i;
        EXPECT_EQ(Enabled(load), steps[i].fileControlsEnabled) << i;
        EXPECT_EQ(Enabled(file), steps[i].fileControlsEnabled) << i;
        // This batch is not of the parallel flash family, so the flash type group stays hidden and
        // the type stays at none whichever box is ticked.
        EXPECT_FALSE(Shown(station.Control<QGroupBox>("GroupBox4"))) << i;
        EXPECT_EQ(records::ParallelFlashType.load(), records::kParallelFlashTypeNone) << i;
    }
    EXPECT_TRUE(station.Messages().empty());
}

// Each of the two handler runs (the box ticked, the box unticked by it)
// checks the named file against the batch.
TEST(PanelHandlersTest, TickingFirmwareCheckOverUpdateChecksTheFileOncePerHandlerRun) {
    WindowStation station(Bridges(2));
    ASSERT_TRUE(station.Start());
    // The file is for another chip family, so loading it already gives the first message.
    NameFirmware(station, FirmwareFile(station, "9391"));
    ASSERT_EQ(station.Messages(), std::vector<std::string>{kFirmwareText});

    station.Control<QCheckBox>("FWCheckBox").setChecked(true);

    // One message from loading plus one from each of the two handler runs makes three.
    EXPECT_EQ(station.Messages(), std::vector<std::string>(3, kFirmwareText));
    EXPECT_FALSE(station.Control<QCheckBox>("FWUpdateCheckBox").isChecked());
    EXPECT_TRUE(station.Control<QCheckBox>("FWCheckBox").isChecked());
    EXPECT_TRUE(Enabled(station.Control<QPushButton>("LoadFWButton")));
    EXPECT_FALSE(station.Control<QPushButton>("ExecuteBtn").isEnabled());
}

// The counterpart of the test above with a file that fits: each of the two handler runs ends in a
// refresh instead of a message.
TEST(PanelHandlersTest, AFittingFileNamedBeforeTheBoxIsTickedRefreshesTwice) {
    WindowStation station(Bridges(2));
    ASSERT_TRUE(station.Start());
    NameFirmware(station, FirmwareFile(station, "4161"));
    ASSERT_TRUE(station.Messages().empty());
    // Taken after NameFirmware(), since loading a fitting file refreshes as well and would spoil
    // the count.
    const int refreshes = station.form().refreshCount();

    station.Control<QCheckBox>("FWCheckBox").setChecked(true);

    EXPECT_EQ(station.form().refreshCount(), refreshes + 2);
    EXPECT_TRUE(station.Control<QPushButton>("ExecuteBtn").isEnabled());
}

// Unticking both firmware boxes gives START back only as far as the last
// refresh allowed the batch and the expected device count is met.
TEST(PanelHandlersTest, UntickingBothFirmwareBoxesFollowsAutoRunCountAndTheRefresh) {
    struct Case {
        const char* name;
        int autoRun;
        int devCount;
        int capacityGb;  // the refresh refuses a batch outside it
        bool startBefore;
        bool startAfter;
    };
    // The batch has three bridges, so an expected count of 3 is met and 4 is not; 0 expects
    // nothing. An unmet count leaves START as it was, on or off, while auto-run turns it off. In
    // the last row the refresh refuses the batch for its capacity of 80, so START stays off
    // although no count is expected.
    const Case cases[] = {
        {"auto-run disables START", 1, 0, 0, true, false},
        {"no expected count enables it", 0, 0, 0, false, true},
        {"the met count enables it", 0, 3, 0, false, true},
        {"an unmet count keeps it off", 0, 4, 0, false, false},
        {"an unmet count keeps it on", 0, 4, 0, true, true},
        {"a refused capacity keeps it off", 0, 0, 80, false, false},
    };
    for (const Case& c : cases) {
        // Declared before the station, so the switches go back to off after the window is gone.
        SwitchesOff off;
        WindowStation station(Bridges(3), [&](records::ProductionSettings& settings) {
            settings.Capacity = c.capacityGb;
        });
        ASSERT_TRUE(station.Start()) << c.name;
        // Set after Start(), so the window does not start up with them on.
        records::MPAutorun = c.autoRun;
        records::MPDevCount = c.devCount;
        auto& update = station.Control<QCheckBox>("FWUpdateCheckBox");
        update.setChecked(true);
        auto& start = station.Control<QPushButton>("ExecuteBtn");
        // Set by hand after the tick, so the state checked below comes from the untick alone.
        start.setEnabled(c.startBefore);

        update.setChecked(false);

        EXPECT_EQ(start.isEnabled(), c.startAfter) << c.name;
        EXPECT_FALSE(Enabled(station.Control<QPushButton>("LoadFWButton"))) << c.name;
        EXPECT_FALSE(Shown(station.Control<QGroupBox>("GroupBox4"))) << c.name;
    }
}

// The QZ60413 family keeps its firmware and configuration in parallel
// flash: its flash type is chosen while either update is ticked.
TEST(PanelHandlersTest, TheFlashTypeGroupShowsForTheParallelFamilyWhileAnUpdateIsTicked) {
    WindowStation station(OneBridgeOfChipType(26));
    ASSERT_TRUE(station.Start());
    // Without this family in the batch the group would never show, and the checks below would test
    // the wrong thing.
    ASSERT_EQ(records::ParallelFamilyPresent.load(), 1);
    auto& flashGroup = station.Control<QGroupBox>("GroupBox4");
    auto& flashList = station.Control<QComboBox>("Q413FlashComboBox");
    auto& update = station.Control<QCheckBox>("FWUpdateCheckBox");
    auto& eeprom = station.Control<QCheckBox>("EEPROMCheckBox");
    // Both update boxes are cleared first, whatever the settings ticked, so the group starts
    // hidden.
    eeprom.setChecked(false);
    update.setChecked(false);
    ASSERT_FALSE(Shown(flashGroup));
    // A choice is stored even while the group is hidden.
    Choose(flashList, 2);
    EXPECT_EQ(records::ParallelFlashType.load(), 2);

    Choose(flashList, 1);
    update.setChecked(true);
    EXPECT_TRUE(Shown(flashGroup));
    EXPECT_EQ(records::ParallelFlashType.load(), 1);

    // Ticked before the other box is cleared, so that one update is wanted throughout and the
    // group has no reason to hide.
    eeprom.setChecked(true);
    update.setChecked(false);
    EXPECT_TRUE(Shown(flashGroup));  // the configuration update still needs it
    eeprom.setChecked(false);
    EXPECT_FALSE(Shown(flashGroup));
    // Once neither update is ticked, the type goes back to none, although the list still stands on
    // row 1.
    EXPECT_EQ(records::ParallelFlashType.load(), records::kParallelFlashTypeNone);
}

// --- Firmware file -----------------------------------------------------------------

TEST(PanelHandlersTest, LoadingAFirmwareFileWithNoPortOnlyStoresItsName) {
    // Roots() alone has no bridge, so there is no batch to check the file against.
    WindowStation station(run_test::Roots());
    ASSERT_TRUE(station.Start());
    ASSERT_EQ(records::ActivePortCount.load(), 0);
    // With bridges present this file would be refused with a message; here it must be taken
    // quietly.
    const std::string file = FirmwareFile(station, "9391");
    const int refreshes = station.form().refreshCount();

    NameFirmware(station, file);

    EXPECT_EQ(station.Control<QLineEdit>("FwFileNameEdit").text().toStdString(), file);
    EXPECT_EQ(records::FieldText(station.form().settings().FwFileName), file);
    // No refresh follows either, as the count is the one taken before the file was loaded.
    EXPECT_EQ(station.form().refreshCount(), refreshes);
    EXPECT_TRUE(station.Messages().empty());
}

TEST(PanelHandlersTest, AFirmwareFileThatDoesNotFitRefusesStartAndKeepsItsName) {
    WindowStation station(Bridges(2));
    ASSERT_TRUE(station.Start());
    const std::string file = FirmwareFile(station, "9391");
    ScriptedFileDialog files(station);
    files.Answer(file);
    station.Control<QCheckBox>("FWUpdateCheckBox").setChecked(true);
    // START has to be on beforehand, or its being off below would prove nothing about the file.
    ASSERT_TRUE(station.Control<QPushButton>("ExecuteBtn").isEnabled());

    station.Click("LoadFWButton");

    // The dialog object stays alive here, unlike in NameFirmware(), so that its filters can be
    // read. The filter string holds pairs of description and pattern, split by bars.
    EXPECT_EQ(files.filters(), std::vector<std::string>{"BinaryFile|*.bin|All Files|*.*"});
    EXPECT_EQ(station.Messages(), std::vector<std::string>{kFirmwareText});
    EXPECT_FALSE(station.Control<QPushButton>("ExecuteBtn").isEnabled());
    // The refusal stops START but does not clear the name from the settings.
    EXPECT_EQ(records::FieldText(station.form().settings().FwFileName), file);
}

TEST(PanelHandlersTest, AFittingFirmwareFileRefreshesAndACancelChangesNothing) {
    WindowStation station(Bridges(2));
    ASSERT_TRUE(station.Start());
    const std::string file = FirmwareFile(station, "4161");
    ScriptedFileDialog files(station);
    files.Answer(file);
    // The second click on the load button gets this cancel.
    files.Answer(std::nullopt);
    station.Control<QCheckBox>("FWUpdateCheckBox").setChecked(true);
    // Read after the box is ticked, so only the two clicks on the load button count.
    const int refreshes = station.form().refreshCount();

    station.Click("LoadFWButton");
    EXPECT_EQ(station.form().refreshCount(), refreshes + 1);
    EXPECT_TRUE(station.Control<QPushButton>("ExecuteBtn").isEnabled());
    station.Click("LoadFWButton");

    // Still one above the start value: the cancelled dialog brought no refresh, and the first
    // file's name stays in the edit.
    EXPECT_EQ(station.form().refreshCount(), refreshes + 1);
    EXPECT_EQ(station.Control<QLineEdit>("FwFileNameEdit").text().toStdString(), file);
    EXPECT_TRUE(station.Messages().empty());
}

// --- EEPROM boxes, Format, string sources ------------------------------------------

TEST(PanelHandlersTest, EepromUpdateAndEepromVerifyExcludeEachOther) {
    WindowStation station(Bridges(1));
    ASSERT_TRUE(station.Start());
    auto& update = station.Control<QCheckBox>("EEPROMCheckBox");
    auto& verify = station.Control<QCheckBox>("EEPROMVerifyBox");
    auto& settingsGroup = station.Control<QGroupBox>("GroupBox2");
    auto& verifyGroup = station.Control<QGroupBox>("EEVerifyGroup");
    struct Step {
        QCheckBox* box;
        bool updateTicked, verifyTicked, settingsShown, verifyShown;
    };
    // Each step after the first ticks the box that the step before had unticked, so
    // setChecked(true) is a real change and the handler runs. The settings group follows the
    // update box and the verify group follows the verify box.
    const Step steps[] = {
        {&update, true, false, true, false},
        {&verify, false, true, false, true},
        {&update, true, false, true, false},
        {&verify, false, true, false, true},
    };
    verify.setChecked(false);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        steps[i].box->setChecked(true);
        EXPECT_EQ(update.isChecked(), steps[i].updateTicked) << i;
        EXPECT_EQ(verify.isChecked(), steps[i].verifyTicked) << i;
        EXPECT_EQ(Shown(settingsGroup), steps[i].settingsShown) << i;
        EXPECT_EQ(Shown(verifyGroup), steps[i].verifyShown) << i;
    }
    // Unticking verify by hand hides its group without any help from the update box.
    verify.setChecked(false);
    EXPECT_FALSE(Shown(verifyGroup));
    EXPECT_FALSE(Shown(station.Control<QCheckBox>("EnableUSBFirst")));
}

TEST(PanelHandlersTest, FormatEnablesItsControlsAndTicksPartitionAlong) {
    WindowStation station(Bridges(1));
    ASSERT_TRUE(station.Start());
    auto& format = station.Control<QCheckBox>("FormatCheckBox");
    // The first false checks the state with Format off, and the last one checks that unticking
    // undoes everything again, the Partition box included.
    for (const bool ticked : {false, true, false}) {
        format.setChecked(ticked);
        EXPECT_EQ(Enabled(station.Control<QLineEdit>("VolumeLabeledEdit")), ticked);
        EXPECT_EQ(Enabled(station.Control<QComboBox>("FmtTypeComboBox")), ticked);
        EXPECT_EQ(station.Control<QCheckBox>("PartitionCheckBox").isChecked(), ticked);
    }
}

// A source box the batch does not offer leaves its edits enabled.
TEST(PanelHandlersTest, TheStringSourceBoxesEnableTheirEditsWhileTickedWhenOffered) {
    WindowStation station(Bridges(1));
    ASSERT_TRUE(station.Start());
    struct Group {
        const char* box;
        std::vector<const char*> controls;
    };
    // The two boxes follow the same rule, each for its own set of controls.
    const Group groups[] = {
        {"InquirySosctlchk", {"VendorStrEdit", "ProdStrEdit", "StrALabel"}},
        {"ManuProdSosctlchk", {"StringCEdit", "StringBEdit"}},
    };
    struct Case {
        bool shown, enabled, ticked, editsEnabled;
    };
    // The edits are off in just one situation: the box is shown, enabled and unticked. A hidden
    // box (third row) or a disabled one (fourth row) leaves them on. The last row repeats the
    // first, to show that the edits go off again after that.
    const Case cases[] = {
        {true, true, false, false}, {true, true, true, true},   {false, true, false, true},
        {true, false, false, true}, {true, true, false, false},
    };
    for (const Group& group : groups) {
        auto& box = station.Control<QCheckBox>(group.box);
        for (const Case& c : cases) {
            box.setVisible(c.shown);
            box.setEnabled(c.enabled);
            // Set to the opposite first, so the next line always changes the state and the handler
            // runs with this row's visibility and enabling.
            box.setChecked(!c.ticked);
            box.setChecked(c.ticked);
            for (const char* name : group.controls) {
                EXPECT_EQ(Enabled(station.Control<QWidget>(name)), c.editsEnabled)
                    << group.box << " " << name << " shown " << c.shown << " enabled " << c.enabled
                    << " ticked " << c.ticked;
            }
        }
    }
}

// A batch that offers the source boxes applies them at once, ticked or not.
TEST(PanelHandlersTest, TheRefreshAppliesTheStringSourceBoxesItShows) {
    // Chip type 21 is one whose batch offers the source boxes.
    WindowStation station(OneBridgeOfChipType(21));
    ASSERT_TRUE(station.Start());
    ASSERT_TRUE(Shown(station.Control<QCheckBox>("InquirySosctlchk")));
    // Nobody has clicked the box, so it is the refresh at start that turned the five edits off.
    ASSERT_FALSE(station.Control<QCheckBox>("InquirySosctlchk").isChecked());
    for (const char* name :
         {"VendorStrEdit", "ProdStrEdit", "StrALabel", "StringCEdit", "StringBEdit"}) {
        EXPECT_FALSE(Enabled(station.Control<QWidget>(name))) << name;
    }
}

// A box that is shown and ticked takes the string from the disk: the edit goes off and the index
// byte is 0x0B. Otherwise the edit is on and its text decides, 0x02 when empty and 0x0B when not.
TEST(PanelHandlersTest, FromHddSerialSetsTheProductIndexByteAndTheStringBEdit) {
    WindowStation station(Bridges(1));
    ASSERT_TRUE(station.Start());
    auto& fromDisk = station.Control<QCheckBox>("StrBFromDiskSNChk");
    auto& stringB = station.Control<QLineEdit>("StringBEdit");
    struct Case {
        bool shown;
        const char* text;
        bool ticked;
        bool editEnabled;
        std::uint8_t index;
    };
    // With the box unticked, an empty text gives 0x02 and "Disk" gives 0x0B. The last two rows
    // tick a hidden box, which counts as unticked: the edit stays on and the text decides again.
    const Case cases[] = {
        {true, "", true, false, 0x0B},     {true, "", false, true, 0x02},
        {true, "Disk", false, true, 0x0B}, {false, "", true, true, 0x02},
        {false, "Disk", true, true, 0x0B},
    };
    for (const Case& c : cases) {
        fromDisk.setVisible(c.shown);
        stringB.setText(c.text);
        // Toggled away and back, so the handler runs even when the box already had the wanted
        // state.
        fromDisk.setChecked(!c.ticked);
        fromDisk.setChecked(c.ticked);
        const auto& settings = station.form().settings();
        // The byte's place in the image comes from the layout table in the settings, so the test
        // does not fix an offset of its own.
        const auto offset = static_cast<std::size_t>(
            settings.EepromLayout[records::EepromLayoutEntry::productIndexOffset]);
        EXPECT_EQ(Enabled(stringB), c.editEnabled) << c.shown << c.text << c.ticked;
        EXPECT_EQ(settings.EepromImage[offset], c.index) << c.shown << c.text << c.ticked;
    }
}

// --- Lists -------------------------------------------------------------------------

TEST(PanelHandlersTest, TheCapacityListStoresTheTablesGigabytes) {
    WindowStation station(Bridges(1));
    ASSERT_TRUE(station.Start());
    auto& list = station.Control<QComboBox>("CapChkCmbx");
    // "1T 5" means 1.5 terabytes and is stored as 1500, in decimal gigabytes. "Don't Care" comes
    // last, so its 0 has to replace the 2000 stored before it.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"1T 5", 1500}, {"80 GB", 80}, {"2T", 2000}, {"Don't Care", 0}};
    for (const auto& [item, gigabytes] : cases) {
        // Found by its text, so the order of the rows does not matter; a missing item would give
        // -1.
        Choose(list, list.findText(item));
        EXPECT_EQ(station.form().settings().Capacity, gigabytes) << item;
    }
}

TEST(PanelHandlersTest, TheClusterListStoresBytesExceptForFat32) {
    WindowStation station(Bridges(1));
    ASSERT_TRUE(station.Start());
    auto& fileSystem = station.Control<QComboBox>("FmtTypeComboBox");
    auto& clusters = station.Control<QComboBox>("FmtSecPerClusCbox");
    struct Case {
        int fileSystem, cluster;
        std::int32_t bytes;
    };
    // File system 0 is NTFS and 1 is FAT32. Row 1 of the cluster list is stored as 512 bytes with
    // NTFS (last case) but as 0 with FAT32 (fourth case), so the cluster handler has to look at
    // the file system too.
    const Case cases[] = {{0, 2, 4096}, {0, 3, 32768}, {0, 0, 0}, {1, 1, 0}, {0, 1, 512}};
    for (const Case& c : cases) {
        // activated is not emitted for this list; the choice in the cluster list below is the one
        // under test.
        fileSystem.setCurrentIndex(c.fileSystem);
        Choose(clusters, c.cluster);
        EXPECT_EQ(station.form().settings().FmtSecPerClus, c.bytes) << c.fileSystem << c.cluster;
    }
}

// A settings file that names a cluster size shows the list with NTFS.
TEST(PanelHandlersTest, TheClusterListShowsWithNtfsOnlyWhenASizeWasLoaded) {
    // -1 stands for a settings file without a cluster size, 4096 for one that names it.
    for (const std::int32_t loaded : {-1, 4096}) {
        WindowStation station(Bridges(1), [&](records::ProductionSettings& settings) {
            settings.FmtSecPerClus = loaded;
        });
        ASSERT_TRUE(station.Start());
        auto& fileSystem = station.Control<QComboBox>("FmtTypeComboBox");
        auto& clusters = station.Control<QComboBox>("FmtSecPerClusCbox");
        // Hidden by hand first, so if the list shows afterwards, the choice of NTFS has brought it
        // back.
        clusters.hide();
        Choose(fileSystem, 0);
        EXPECT_EQ(Shown(clusters), loaded > 0);
        // FAT32 hides the list even when a size was loaded.
        Choose(fileSystem, 1);
        EXPECT_FALSE(Shown(clusters));
    }
}

// --- Edit limits -------------------------------------------------------------------

TEST(PanelHandlersTest, AFat32LabelIsCutToElevenCharactersWithOneMessage) {
    WindowStation station(Bridges(1));
    ASSERT_TRUE(station.Start());
    auto& label = station.Control<QLineEdit>("VolumeLabeledEdit");
    auto& fileSystem = station.Control<QComboBox>("FmtTypeComboBox");
    // The label edit is enabled only while Format is ticked.
    station.Control<QCheckBox>("FormatCheckBox").setChecked(true);

    Choose(fileSystem, 0);
    label.setText("ABCDEFGHIJKLMNO");
    EXPECT_EQ(label.text(), "ABCDEFGHIJKLMNO");  // NTFS takes it
    EXPECT_TRUE(station.Messages().empty());
    // Switching to FAT32 applies the limit to the text already there: fifteen characters become
    // the first eleven, with one message.
    Choose(fileSystem, 1);
    EXPECT_EQ(label.text(), "ABCDEFGHIJK");
    EXPECT_EQ(station.Messages(), std::vector<std::string>{kFat32Text});

    label.setFocus();
    // Puts the caret at the end without selecting, so the key adds a twelfth character instead of
    // replacing text.
    label.end(false);
    QTest::keyClick(&label, 'L');
    EXPECT_EQ(label.text(), "ABCDEFGHIJK");
    // The typed character is taken out again and brings a second message of its own.
    EXPECT_EQ(station.Messages(), std::vector<std::string>(2, kFat32Text));
}

TEST(PanelHandlersTest, AThirtyFirstCharacterOfTheThirdStringIsRemovedBeforeTheCaret) {
    WindowStation station(Bridges(1));
    ASSERT_TRUE(station.Start());
    auto& edit = station.Control<QLineEdit>("StringCEdit");
    edit.clear();
    // Exactly at the limit: thirty characters typed one by one all stay.
    const QString thirty = QString(30, QLatin1Char('x'));
    QTest::keyClicks(&edit, thirty);
    ASSERT_EQ(edit.text(), thirty);

    QTest::keyClick(&edit, 'y');

    // The extra key is a 'y' among x's, so the equal text shows that this very character was
    // removed.
    EXPECT_EQ(edit.text(), thirty);
    // After the removal the caret stands one place before the end of the thirty characters, not
    // behind the last one.
    EXPECT_EQ(edit.cursorPosition(), 29);
}

// Typed or pasted, the number edits take digits only.
TEST(PanelHandlersTest, TheNumberEditsRefuseEveryCharacterButDigits) {
    WindowStation station(Bridges(1));
    ASSERT_TRUE(station.Start());
    for (const char* name : {"TimerEdit", "RevisionEdit", "OddSizeEdit"}) {
        auto& edit = station.Control<QLineEdit>(name);
        edit.clear();
        // Of these six keys just '1' and '2' get through; the letter, the sign, the space and the
        // point are dropped one at a time.
        QTest::keyClicks(&edit, "1a-2 .");
        EXPECT_EQ(edit.text(), "12") << name;
        // insert() stands in for a paste. A text with one wrong character is refused as a whole,
        // so "4x" does not leave its 4 behind.
        edit.insert("4x");
        edit.insert(" 5");
        edit.insert("-6");
        EXPECT_EQ(edit.text(), "12") << name;
        // A clean digit is still taken, which shows that the refused inserts have not blocked the
        // edit.
        edit.insert("3");
        EXPECT_EQ(edit.text(), "123") << name;
    }
}

// The standby byte carries at most 254 minutes (the chips that add one
// included), and the QZT705 family's six bits 62: a longer time, typed or
// loaded, would wrap round to a short one.
TEST(PanelHandlersTest, TheStandbyTimeIsBoundToWhatItsByteCarries) {
    struct Case {
        std::string world;
        const char* typed;
        std::int32_t stored;
        const char* shown;
    };
    // 254 passes unchanged, while 256 and 99999999 both end at 254 in the setting and in the edit.
    // With chip type 17 the bound is 62, so 63 becomes 62. The empty row types nothing and checks
    // what clear() leaves: a stored 0 and an edit that stays empty.
    const Case cases[] = {
        {Bridges(1), "15", 15, "15"},
        {Bridges(1), "254", 254, "254"},
        {Bridges(1), "256", 254, "254"},
        {Bridges(1), "99999999", 254, "254"},
        {Bridges(1), "", 0, ""},
        {OneBridgeOfChipType(17), "62", 62, "62"},
        {OneBridgeOfChipType(17), "63", 62, "62"},
    };
    for (const Case& c : cases) {
        WindowStation station(c.world);
        ASSERT_TRUE(station.Start());
        auto& edit = station.Control<QLineEdit>("TimerEdit");
        edit.clear();
        QTest::keyClicks(&edit, c.typed);
        // Read straight after the last key, without leaving the edit or pressing Enter.
        EXPECT_EQ(station.form().settings().StandbyTimer, c.stored) << c.typed;
        EXPECT_EQ(edit.text().toStdString(), c.shown) << c.typed;
    }
}

// The value is in the settings before the window starts, so the bound has to be applied on
// loading; nothing is typed. Setting and edit must agree afterwards.
TEST(PanelHandlersTest, ALoadedStandbyTimeBeyondTheByteIsBoundAsATypedOne) {
    WindowStation station(
        Bridges(1), [](records::ProductionSettings& settings) { settings.StandbyTimer = 3600000; });
    ASSERT_TRUE(station.Start());
    EXPECT_EQ(station.form().settings().StandbyTimer, 254);
    EXPECT_EQ(station.Control<QLineEdit>("TimerEdit").text(), "254");
}

// Text set from code passes no key filter; no number keeps the setting.
TEST(PanelHandlersTest, AStandbyTextThatIsNoNumberKeepsTheSettingAndSaysSo) {
    WindowStation station(Bridges(1));
    ASSERT_TRUE(station.Start());
    auto& edit = station.Control<QLineEdit>("TimerEdit");
    edit.setText("20");
    // The second character is the letter O, not a zero.
    edit.setText("2O");
    // The 20 from the valid text before it is still stored, and the one message quotes the text
    // that was refused.
    EXPECT_EQ(station.form().settings().StandbyTimer, 20);
    EXPECT_EQ(station.Messages(), std::vector<std::string>{"'2O' is not a valid integer value"});
}

// --- Refresh, Close and the zero key -------------------------------------------------

TEST(PanelHandlersTest, RefreshResetsTheProgressHidesTheResultAndFocusesStart) {
    WindowStation station(Bridges(2));
    ASSERT_TRUE(station.Start());
    station.form().show();
    // These lines bring the window into the state after a run, with progress, result and pass
    // window showing, so each check below sees a real change made by the refresh.
    station.form().ShowRunProgress(40);
    station.form().ShowResultLabel(true);
    station.Control<QLineEdit>("StatusEdit").show();
    station.form().passForm().show();
    const int refreshes = station.form().refreshCount();

    station.Click("RefreshBtn");

    EXPECT_EQ(station.form().refreshCount(), refreshes + 1);
    EXPECT_FALSE(Shown(station.Control<QLineEdit>("StatusEdit")));
    EXPECT_FALSE(Shown(station.Control<QLabel>("StatusLabel")));
    EXPECT_FALSE(Shown(station.Control<QProgressBar>("ProgressBar1")));
    EXPECT_EQ(station.Control<QProgressBar>("ProgressBar1").value(), 0);
    EXPECT_EQ(station.Control<QLabel>("StatusPanel2").text(), "0%");
    EXPECT_FALSE(station.form().passForm().isVisible());
    // focusWidget() gives the control that holds the focus inside this window, even when the
    // window is not the active one on the desktop.
    EXPECT_EQ(station.form().focusWidget(), &station.Control<QPushButton>("ExecuteBtn"));
}

TEST(PanelHandlersTest, CloseClosesTheWindow) {
    WindowStation station(Bridges(1));
    ASSERT_TRUE(station.Start());
    // Shown first, because a window that was never shown would pass the check below without any
    // click.
    station.form().show();
    station.Click("CloseBtn");
    EXPECT_FALSE(station.form().isVisible());
}

// The zero key removes the devices safely from any control, unless the RD
// version is ticked or the removal button is off; the key is typed anyway.
TEST(PanelHandlersTest, TheZeroKeyStartsTheSafeRemovalAndStillReachesTheControl) {
    if (!station::window::testing::TakesPictures()) {
        GTEST_SKIP() << "the key needs a shown window, which Qt paints on threads of its own "
                        "that a ThreadSanitizer build cannot see into";
    }
    struct Case {
        const char* name;
        int key;
        bool rdTicked;
        bool removeEnabled;
        bool removes;
    };
    // The first row alone removes the devices. Each of the others changes one condition: RD
    // Version ticked, the removal button off, or another digit.
    const Case cases[] = {
        {"zero", '0', false, true, true},
        {"zero with RD Version", '0', true, true, false},
        {"zero with the removal off", '0', false, false, false},
        {"another digit", '1', false, true, false},
    };
    for (const Case& c : cases) {
        // A station without a lock is always in RD mode; a locked one
        // starts outside it.
        WindowStation station(
            Bridges(1), [&c](records::ProductionSettings& s) { s.MPVersion = c.rdTicked ? 0 : 1; });
        ASSERT_TRUE(station.Start());
        station.form().show();
        // Makes sure that MPVersion gave the mode the row asks for: 0 ticks the box, 1 leaves it
        // unticked.
        ASSERT_EQ(station.Control<QCheckBox>("RDCheck").isChecked(), c.rdTicked) << c.name;
        // Set after Start(), so it overrides whatever state the refresh at start gave the button.
        station.Control<QPushButton>("SafeRmBtn").setEnabled(c.removeEnabled);
        // A locked station's settings groups take no keys: there the operator
        // types into a control outside them, here the port list.
        auto& edit = station.Control<QLineEdit>("StringAEdit");
        // Unlike Enabled(), this takes the groups around the edit into account, since a locked
        // group keeps keys from an edit whose own flag is still on.
        const bool editOpen = edit.isEnabledTo(&station.form());
        QWidget& target =
            editOpen ? static_cast<QWidget&>(edit) : station.Control<QWidget>("ListView1");
        edit.clear();
        target.setFocus();
        // The removal is recognised by the one refresh that comes with it, so the count is taken
        // just before the key.
        const int refreshes = station.form().refreshCount();

        QTest::keyClick(&target, static_cast<char>(c.key));
        // The removal goes on after the key press has returned, so the station is ticked until the
        // form is no longer busy. The bound of 100 ends the loop even if it stays busy.
        for (int tick = 0; tick < 100 && station.form().busy(); ++tick) {
            station.Tick();
        }

        EXPECT_EQ(station.form().refreshCount(), refreshes + (c.removes ? 1 : 0)) << c.name;
        // Where the edit is open to the operator the key reaches it as well.
        if (editOpen) {
            // The edit was cleared before, so it must hold exactly the one character typed.
            EXPECT_EQ(edit.text(), QString(QChar(c.key))) << c.name;
        }
    }
}

}  // namespace
}  // namespace window_test
