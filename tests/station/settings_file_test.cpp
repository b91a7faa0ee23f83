/*
 * Loads INI texts into a settings record and the records globals, saves them back, and compares
 * values, file texts and message boxes. A load goes in steps: the log folder, then the yield
 * counters, then the settings file, and a failure in the first two stops it before the settings
 * are read. A save takes its values from both the record and the globals and merges them into a
 * file that is already there. Messages add up within a test until they are forgotten, so tests
 * that load repeatedly clear them between cases.
 */
#include "station/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "records/fixed_text.h"
#include "station/ini_keys.h"
#include "station/station_lifecycle.h"
#include "station/yield_counter_file.h"
#include "tests/station/station_world.h"

namespace {

namespace fs = std::filesystem;
using records::FieldText;
using records::ProductionSettings;
using station::SettingsLoad;
using station_test::ReadFile;
using station_test::StationWorld;

// A settings file the way stations keep them: CRLF, sections and keys in
// any case, blanks around "=", quotes, comments, keys nobody knows, values
// in every form the loader accepts.
constexpr const char* kStationFile =
    "; QZMassProd settings\r\n"
    "[SETTING]\r\n"
    "usbwriteperformance=5\r\n"
    "USBReadPerformance = 12\r\n"
    "PerfShift=1.5\r\n"
    "ShowRWPerf=1\r\n"
    "WriteFileName=RWPattern.txt\r\n"
    "WRLoop=3\r\n"
    "MPResetWait=$2D\r\n"
    "ProductModel=QZ-M2\r\n"
    "MPVersion=1\r\n"
    "MPDevCount=4\r\n"
    "SupportODD=1\r\n"
    "MPAutorun=-3\r\n"
    "RWDataSize=0\r\n"
    "EEPROMOnly=1\r\n"
    "MPSafeRemove=1\r\n"
    "MPPassLabel=-1\r\n"
    "MPEEPROMToLog=1\r\n"
    "MPEEPROMAtHDD=1\r\n"
    "MPSnAToZ=1\r\n"
    "CheckMaxSn=1\r\n"
    "MPHalvoryCustomer=1\r\n"
    "Operator=line 3\r\n"
    "\r\n"
    "[QZEXECUTE]\r\n"
    "Capacity = 500\r\n"
    "EnFreeSpaceCheck = 1\r\n"
    "FreeSpace = 1234.9\r\n"
    "FreeSpaceRange = -1.5\r\n"
    "EnPartition = 1\r\n"
    "EnCloneProduct = 0\r\n"
    "EnFormat = 1\r\n"
    "EnRWTest = 7\r\n"
    "EnEEPROMUpdate = 1\r\n"
    "EnFWUpdate = 0\r\n"
    "EnSWCopy = 1\r\n"
    "EnVenderCheck = 1\r\n"
    "EnUSB30Check = 1\r\n"
    "EnFWCheck = 12abc\r\n"
    "EnFolderCompare = 1\r\n"
    "bAdvenceCompare = 1\r\n"
    "EnWriteTwoFlashes = 1\r\n"
    "DiskLabel = \" QZ Disk \"\r\n"
    "DiskFormat = 2\r\n"
    "FmtSecPerClus = 4096\r\n"
    "FwFileName = C:\\fw\\QZ6A21.bin\r\n"
    "SwImgPath = D:\\Image\\*.*\r\n"
    "SwDstFolder = Soft\r\n"
    "\r\n"
    "[qzeeprom]\r\n"
    "VenderID = 1F3C\r\n"
    "ProductID = 6A22\r\n"
    "StringA = QZ Tech\r\n"
    "StringB = QZ Drive\r\n"
    "String3 = 0000012345\r\n"
    "StringC = Quazent Inc\r\n"
    "StringAInc = 0\r\n"
    "StringBInc = 1\r\n"
    "String3Inc = 5\r\n"
    "StandbyTimer = 0x10\r\n"
    "ProductRevsion = 0102\r\n"
    "ODDSize = 700\r\n"
    "FlashType = 255\r\n"
    "EEPROMRetry = 3\r\n"
    "TableType = 1\r\n"
    "MapToHDName = 1\r\n"
    "StrBFromHDSN = 1\r\n"
    "StringMaxSn = 00000001FFFF\r\n"
    "QZT705WDHDD = 1\r\n"
    "EnOver2TBMulLun = 1\r\n"
    "EnMultiSec = 1\r\n"
    "QZ845PWMode = 2\r\n"
    "QZT705REU = 1\r\n"
    "EnManuProdStrSourceCtl = 1\r\n"
    "EnInquiryStrSourceCtl = 1\r\n"
    "EnQZR921StandbyTime = 0\r\n"
    "EnOver2T = 1\r\n"
    "\r\n"
    "[QZEEPROMVERIFY]\r\n"
    "VenderID = 1F3C\r\n"
    "ProductID = 6A22\r\n"
    "StringA = QZ Tech\r\n"
    "StringB = QZ Drive\r\n"
    "DiskName = QZ      DISK\r\n"
    "VolumeLabel = QZDISK\r\n"
    "HDDFwRev = CC26\r\n"
    "EnCheckDiskName = 1\r\n"
    "EnCheckVolLabel = 1\r\n"
    "EnCheckHDDFwRev = 2\r\n"
    "\r\n"
    "[Operator notes]\r\n"
    "Shift=night\r\n";

// GoogleTest builds a new fixture for each test, so the world and the record start afresh. Within
// one test, repeated loads go into the same record, which some tests rely on and others avoid with
// a record of their own.
class SettingsFileTest : public ::testing::Test {
  protected:
    // Writes `text` as the named file in the program folder and loads it.
    SettingsLoad Load(const std::string& text, const char* name = "QZMassProd.ini") {
        // Each call rewrites the file under the same name unless told otherwise, so a second load
        // sees only its own keys.
        return station::LoadIniSettings(world.write(name, text), settings);
    }
    // A file that cannot be read gives the same empty text as an empty file, so the tests assert
    // that the save succeeded before they look at its text.
    std::string Saved(const char* name) { return ReadFile(world.folder() / name).value_or(""); }
    // An empty name gives the folder with its trailing separator, which is what the length sums
    // and the default pattern path below build on.
    std::string InFolder(const char* name) const { return (world.folder() / name).string(); }
    // A load reports a pattern file it cannot find, so a test that expects no messages, or an
    // exact list of them, has to put this file there first.
    void WritePattern() { world.write("RWPattern.txt", "0123456789abcdef\r\n"); }

    StationWorld world;
    ProductionSettings settings;
};

TEST_F(SettingsFileTest, LoadsAStationFileIntoTheRecordAndTheGlobals) {
    WritePattern();
    ASSERT_EQ(Load(kStationFile), SettingsLoad::Loaded);
    // None of the odd values in the file raises a message: a malformed boolean, a zero data size
    // or a negative autorun is replaced silently.
    EXPECT_TRUE(world.messages().empty());
    const ProductionSettings& s = settings;

    EXPECT_EQ(s.USBWritePerformance, 5);  // found whatever the case of key and section
    EXPECT_EQ(s.USBReadPerformance, 12);
    // 1.5 has an exact binary form, so comparing floats for equality holds here.
    EXPECT_EQ(s.PerfShift, 1.5f);
    EXPECT_EQ(s.ShowRWPerf, 1);
    // The same key fills a field and a global, and both have to follow the file.
    EXPECT_EQ(records::ShowRWPerf, 1);
    // The file gives a bare name; the load puts the program folder in front of it.
    EXPECT_EQ(FieldText(s.WriteFileName), InFolder("RWPattern.txt"));
    EXPECT_EQ(s.WRLoop, 3);
    // A leading $ marks hexadecimal: $2D is 2 * 16 + 13 = 45.
    EXPECT_EQ(s.MPResetWait, 45);
    EXPECT_EQ(FieldText(s.ProductModel), "QZ-M2");
    EXPECT_EQ(s.MPVersion, 1);
    EXPECT_EQ(records::MPDevCount, 4);
    EXPECT_EQ(records::SupportODD, 1);
    EXPECT_EQ(records::MPAutorun, 0);  // below 0 becomes 0
    EXPECT_EQ(s.RWDataSize, 2);        // 0 becomes 2
    EXPECT_EQ(records::EEPROMOnly, 1);
    EXPECT_EQ(records::MPSafeRemove, 1);
    EXPECT_EQ(records::MPPassLabel, -1);
    EXPECT_EQ(records::MPEEPROMToLog, 1);
    EXPECT_EQ(records::MPEEPROMAtHDD, 1);
    EXPECT_EQ(records::MPSnAToZ, 1);
    EXPECT_EQ(records::CheckMaxSn, 1);
    EXPECT_EQ(records::MPHalvoryCustomer, 1);

    EXPECT_EQ(s.Capacity, 500);
    EXPECT_EQ(s.EnFreeSpaceCheck, 1);
    EXPECT_EQ(records::freeSpaceCheckOn, 1);
    // The fraction is cut towards zero, not rounded: 1234.9 gives 1234, and -1.5 below gives -1.
    EXPECT_EQ(s.FreeSpace, 1234);
    EXPECT_EQ(s.FreeSpaceRange, -1);
    EXPECT_EQ(s.EnPartition, 1);
    EXPECT_EQ(s.EnCloneProduct, 0);
    EXPECT_EQ(s.EnFormat, 1);
    EXPECT_EQ(s.EnRWTest, 1);  // a boolean: not 0 is 1
    EXPECT_EQ(s.EnEEPROMUpdate, 1);
    EXPECT_EQ(s.EnFWUpdate, 0);
    EXPECT_EQ(s.EnSWCopy, 1);
    EXPECT_EQ(s.EnVenderCheck, 1);
    EXPECT_EQ(s.EnUSB30Check, 1);
    EXPECT_EQ(s.EnFWCheck, 0);  // malformed: the default
    EXPECT_EQ(s.EnFolderCompare, 1);
    EXPECT_EQ(s.bAdvenceCompare, 1);
    EXPECT_EQ(s.EnWriteTwoFlashes, 1);
    // The quotes in the file are removed, but the blanks they enclose stay part of the label.
    EXPECT_EQ(FieldText(s.DiskLabel), " QZ Disk ");
    EXPECT_EQ(s.DiskFormat, 2);
    EXPECT_EQ(s.FmtSecPerClus, 4096);
    EXPECT_EQ(s.clusterOptionShown, 1);
    EXPECT_EQ(FieldText(s.FwFileName), "C:\\fw\\QZ6A21.bin");
    EXPECT_EQ(FieldText(s.SwImgPath), "D:\\Image\\*.*");
    EXPECT_EQ(FieldText(s.SwDstFolder), "Soft");

    EXPECT_EQ(FieldText(s.VenderID), "1F3C");
    EXPECT_EQ(FieldText(s.ProductID), "6A22");
    EXPECT_EQ(FieldText(s.StringA), "QZ Tech");
    EXPECT_EQ(FieldText(s.StringB), "QZ Drive");
    EXPECT_EQ(FieldText(s.String3), "0000012345");
    EXPECT_EQ(FieldText(s.StringC), "Quazent Inc");
    EXPECT_EQ(s.StringAInc, 0);
    EXPECT_EQ(s.StringBInc, 1);
    EXPECT_EQ(s.String3Inc, 1);
    // The 0x form is hexadecimal as well: 0x10 is 16.
    EXPECT_EQ(s.StandbyTimer, 16);
    EXPECT_EQ(FieldText(s.ProductRevsion), "0102");
    EXPECT_EQ(s.ODDSize, 700);
    // The file says 255, which is the same byte that a FlashType of -1 loads as.
    EXPECT_EQ(records::ParallelFlashType, 0xFF);
    EXPECT_EQ(s.EEPROMRetry, 3);
    EXPECT_EQ(s.TableType, 3);  // never read: always type 3
    EXPECT_EQ(s.MapToHDName, 1);
    EXPECT_EQ(s.StrBFromHDSN, 1);
    EXPECT_EQ(FieldText(s.StringMaxSn), "00000001FFFF");
    EXPECT_EQ(records::QZT705WDHDD, 1);
    EXPECT_EQ(records::EnOver2TBMulLun, 1);
    EXPECT_EQ(records::EnMultiSec, 1);
    EXPECT_EQ(records::QZ845PWMode, 2);
    EXPECT_EQ(records::QZT705REU, 1);
    EXPECT_EQ(s.EnManuProdStrSourceCtl, 1);
    EXPECT_EQ(s.EnInquiryStrSourceCtl, 1);
    EXPECT_EQ(records::EnQZR921StandbyTime, 0);

    EXPECT_EQ(FieldText(s.VerifyVenderID), "1F3C");
    EXPECT_EQ(FieldText(s.VerifyProductID), "6A22");
    EXPECT_EQ(FieldText(s.VerifyStringA), "QZ Tech");
    EXPECT_EQ(FieldText(s.VerifyStringB), "QZ Drive");
    EXPECT_EQ(FieldText(s.DiskName), "QZ      DISK");
    EXPECT_EQ(FieldText(s.VolumeLabel), "QZDISK");
    EXPECT_EQ(FieldText(s.HDDFwRev), "CC26");
    EXPECT_EQ(s.EnCheckDiskName, 1);
    EXPECT_EQ(s.EnCheckVolLabel, 1);
    EXPECT_EQ(s.EnCheckHDDFwRev, 2);  // an integer, kept as it is
}

TEST_F(SettingsFileTest, AFileWithoutKeysLoadsEveryDefault) {
    ASSERT_EQ(Load("[setting]\r\n"), SettingsLoad::Loaded);
    const ProductionSettings& s = settings;
    // The defaults that a save leaves out, and the globals it does not write.
    EXPECT_EQ(FieldText(s.ProductModel), "QZ");
    EXPECT_EQ(s.WRLoop, 7);
    EXPECT_EQ(s.EEPROMRetry, 1);
    EXPECT_EQ(s.FmtSecPerClus, 0);  // missing: the formatter's choice, list hidden
    EXPECT_EQ(s.clusterOptionShown, 0);
    EXPECT_EQ(s.MPVersion, 0);
    EXPECT_EQ(s.ShowRWPerf, 0);
    EXPECT_EQ(records::EnQZR921StandbyTime, 1);
    EXPECT_EQ(records::MPAutorun, 0);
    EXPECT_EQ(records::QZT705WDHDD, 0);

    // Every other default, as a save writes it.
    ASSERT_TRUE(station::SaveIniSettings("defaults.ini", settings));
    // The whole text is compared, so this also pins the order of the keys and the absence of those
    // checked one by one above, such as WRLoop and EEPROMRetry.
    EXPECT_EQ(Saved("defaults.ini"),
              "[setting]\r\nUSBWritePerformance=0\r\nUSBReadPerformance=0\r\nPerfShift=1\r\n"
              "WriteFileName=" +
                  InFolder("") +
                  "\r\nMPResetWait=30\r\nRWDataSize=2\r\n"
                  "[QZEXECUTE]\r\nCapacity=0\r\nFreeSpace=0\r\nFreeSpaceRange=0\r\n"
                  "EnFreeSpaceCheck=0\r\nEnPartition=0\r\nEnCloneProduct=0\r\nEnFormat=0\r\n"
                  "EnRWTest=0\r\nEnEEPROMUpdate=0\r\nEnFWUpdate=0\r\nEnSWCopy=0\r\nEnFWCheck=0\r\n"
                  "EnFolderCompare=0\r\nbAdvenceCompare=0\r\nDiskFormat=0\r\n"
                  "EnWriteTwoFlashes=0\r\nDiskLabel=USB Disk\r\nFwFileName=\r\nSwImgPath=\r\n"
                  "SwDstFolder=\r\nEnVenderCheck=0\r\nEnUSB30Check=0\r\n"
                  "[QZEEPROM]\r\nTableType=3\r\nMapToHDName=0\r\nVenderID=1F3C\r\n"
                  "ProductID=6A21\r\nStringA=Quazent\r\nStringB=USB\r\nString3=012345\r\n"
                  "StringC=Quazent\r\nStringAInc=0\r\nStringBInc=0\r\nString3Inc=0\r\n"
                  "FlashType=0\r\nStandbyTimer=0\r\nProductRevsion=0000\r\nODDSize=0\r\n"
                  "StringMaxSn=0\r\nStrBFromHDSN=0\r\nEnOver2TBMulLun=0\r\nEnMultiSec=0\r\n"
                  "QZ845PWMode=0\r\nEnManuProdStrSourceCtl=0\r\nEnInquiryStrSourceCtl=0\r\n"
                  "[QZEEPROMVERIFY]\r\nVenderID=1F3C\r\nProductID=6A21\r\nStringA=Quazent\r\n"
                  "StringB=USB\r\nDiskName=\r\nVolumeLabel=\r\nHDDFwRev=\r\n"
                  "EnCheckDiskName=0\r\nEnCheckVolLabel=0\r\nEnCheckHDDFwRev=0\r\n");

    // No pattern file name: it becomes the program folder, which is no file.
    const std::string folder = InFolder("");
    EXPECT_EQ(FieldText(s.WriteFileName), folder);
    // Two messages for one cause: first the name is missing, then the folder that takes its place
    // turns out not to be a file.
    EXPECT_EQ(world.messages(),
              (std::vector<std::string>{"Please set write file name in the INI file",
                                        "Unable to find the test file : " + folder}));
    EXPECT_EQ(world.boxes()[0].caption, "Error");
    EXPECT_EQ(world.boxes()[0].icon, platform::MessageIcon::Error);
}

TEST_F(SettingsFileTest, TextsLongerThanTheirFieldsAreCut) {
    const std::string longText(3000, 'x');
    ASSERT_EQ(Load("[QZEEPROM]\r\nStringA=" + longText + "\r\nVenderID=" + longText + "\r\n"),
              SettingsLoad::Loaded);
    // One character of each field is kept for the terminator, so the 3000 characters end at 69
    // here and at 9 in the shorter field.
    EXPECT_EQ(FieldText(settings.StringA), std::string(69, 'x'));
    EXPECT_EQ(FieldText(settings.VenderID), std::string(9, 'x'));
}

// A cut path names another file or folder, often an existing parent of the
// one meant: a path that does not fit is refused whole.
TEST_F(SettingsFileTest, PathsLongerThanTheirFieldsAreRefusedWithAMessageNamingTheKey) {
    WritePattern();
    // The accessor yields a span over the field itself, so the limit below follows the record's
    // declaration and no length is repeated here.
    const struct {
        const char* section;
        const char* key;
        std::span<char> (*field)(ProductionSettings&);
    } cases[] = {
        {"setting", "WriteFileName", station::TextOf<&ProductionSettings::WriteFileName>()},
        {"QZEXECUTE", "FwFileName", station::TextOf<&ProductionSettings::FwFileName>()},
        {"QZEXECUTE", "SwImgPath", station::TextOf<&ProductionSettings::SwImgPath>()},
        {"QZEXECUTE", "SwDstFolder", station::TextOf<&ProductionSettings::SwDstFolder>()},
    };
    for (const auto& c : cases) {
        // The longest text that fits, one less than the field's size because of the terminator.
        const std::size_t most = c.field(settings).size() - 1;
        // The pattern key needs its own treatment: its file must exist, or the load would add a
        // message, and its path is built with the program folder so that the file can be written
        // there.
        const bool pattern = std::string_view(c.key) == "WriteFileName";
        // A path that fits: for the pattern key, one to a file that is there.
        const std::string fits =
            pattern ? InFolder(std::string(most - InFolder("").size(), 'p').c_str())
                    : "/" + std::string(most - 1, 'p');
        if (pattern) {
            world.write(fs::path(fits).filename(), "0123456789abcdef\r\n");
        }
        const std::string ini = InFolder("QZMassProd.ini");
        // Builds a file around the one key under test. For the other keys it also names a valid
        // pattern file, since the message about a missing one would spoil the exact message
        // checks. For WriteFileName that part is left out, so the key appears once.
        const auto file = [&](const std::string& value) {
            return (pattern ? "" : "[setting]\r\nWriteFileName=RWPattern.txt\r\n") +
                   std::string("[") + c.section + "]\r\n" + c.key + "=" + value + "\r\n";
        };

        // The previous round ended with a refusal message, which would otherwise still be in the
        // list.
        world.forgetMessages();
        ASSERT_EQ(Load(file(fits)), SettingsLoad::Loaded);
        EXPECT_EQ(FieldText(c.field(settings)), fits) << c.key;
        EXPECT_TRUE(world.messages().empty()) << c.key;

        world.forgetMessages();
        // One character too many empties the field instead of cutting the path, and the load still
        // counts as Loaded. For the pattern key the refusal is the only message: no second one
        // says that the file was not found.
        ASSERT_EQ(Load(file(fits + "p")), SettingsLoad::Loaded);
        EXPECT_EQ(FieldText(c.field(settings)), "") << c.key;
        EXPECT_EQ(world.messages(), std::vector<std::string>{
                                        std::string(c.key) + " in " + ini + " is longer than " +
                                        std::to_string(most) + " characters; it is left empty."});
    }
}

TEST_F(SettingsFileTest, APatternNameThatDoesNotFitBesideTheProgramFolderIsRefused) {
    // What is left for the name once the terminator and the folder with its separator are taken
    // off. With a field of 100 and a folder text of 20 characters it would be 100 - 1 - 20 = 79.
    const std::size_t room = sizeof settings.WriteFileName - 1 - InFolder("").size();
    const std::string fits(room, 'n');
    world.write(fits, "0123456789abcdef\r\n");
    ASSERT_EQ(Load("[setting]\r\nWriteFileName=" + fits + "\r\n"), SettingsLoad::Loaded);
    EXPECT_EQ(FieldText(settings.WriteFileName), InFolder(fits.c_str()));
    EXPECT_TRUE(world.messages().empty());

    // The name alone would still fit the field, but not with the folder in front. The message
    // therefore names the room left for the name, not the size of the field.
    ASSERT_EQ(Load("[setting]\r\nWriteFileName=" + fits + "n\r\n"), SettingsLoad::Loaded);
    EXPECT_EQ(FieldText(settings.WriteFileName), "");
    EXPECT_EQ(world.messages(),
              std::vector<std::string>{"WriteFileName in " + InFolder("QZMassProd.ini") +
                                       " is longer than " + std::to_string(room) +
                                       " characters; it is left empty."});
}

TEST_F(SettingsFileTest, AFloatBeyondTheRangeOfItsFieldLoadsTheDefault) {
    ASSERT_EQ(Load("[setting]\r\nPerfShift=1e39\r\n"), SettingsLoad::Loaded);
    EXPECT_EQ(settings.PerfShift, 1.0f);  // not infinity, which would save as "inf"
    // Just inside the limit of a float, about 3.4028e38 either way, so the value is kept; 1e39
    // above lies outside.
    ASSERT_EQ(Load("[setting]\r\nPerfShift=-3.4e38\r\n"), SettingsLoad::Loaded);
    EXPECT_EQ(settings.PerfShift, -3.4e38f);
}

TEST_F(SettingsFileTest, AMissingFileChangesNothingButTheYieldCounters) {
    // The counters live in a file of their own, which is read even though the settings file turns
    // out to be missing.
    world.write("log/QZ6041x.log", "[TestRecord]\r\nTotalTestCount=40\r\nNumberOfPass=38\r\n");
    records::CopyText(settings.StringA, "before");
    const auto missing = world.folder() / "nosuch.ini";
    EXPECT_EQ(station::LoadIniSettings(missing, settings), SettingsLoad::Missing);
    EXPECT_EQ(settings.TotalTestCount, 40);
    EXPECT_EQ(settings.NumberOfPass, 38);
    // Defaults are not loaded either, or this text would have been replaced.
    EXPECT_EQ(FieldText(settings.StringA), "before");
    // A file without the key loads FlashType as 0, so 0xFF shows that this default was not applied
    // to the global.
    EXPECT_EQ(records::ParallelFlashType, 0xFF);
    // Exactly one box: the load ends here and does not go on to complain about the pattern file.
    ASSERT_EQ(world.boxes().size(), 1u);
    EXPECT_EQ(world.boxes()[0].text, "Please make sure the file " + missing.string() + " exist!\n");
    EXPECT_EQ(world.boxes()[0].caption, "Error");
    EXPECT_FALSE(world.boxes()[0].hasOwner);
}

TEST_F(SettingsFileTest, AYieldFileThatCannotBeReadStopsTheLoadAndWritesNothing) {
    // The count ends in the letter O, not a zero, so it is no number.
    const std::string corrupt = "[TestRecord]\r\nTotalTestCount=4O\r\nNumberOfPass=38\r\n";
    world.write("log/QZ6041x.log", corrupt);
    world.write("QZMassProd.ini", "[setting]\r\nWRLoop=3\r\n");
    EXPECT_EQ(station::LoadIniSettings(world.folder() / "QZMassProd.ini", settings),
              SettingsLoad::YieldFileUnreadable);
    // 0 is the record's starting value. The file would have given 3 and the defaults 7, so neither
    // was applied.
    EXPECT_EQ(settings.WRLoop, 0);  // the settings file is not read either
    EXPECT_EQ(settings.TotalTestCount, 0);
    EXPECT_EQ(world.messages(), std::vector<std::string>{station::YieldFileUnreadableText(
                                    world.folder() / "log" / "QZ6041x.log")});
    // The file must stay byte for byte as it was: writing fresh counters over it would lose the
    // pass count of 38, which can still be read.
    EXPECT_EQ(ReadFile(world.folder() / "log" / "QZ6041x.log"), corrupt);
}

TEST_F(SettingsFileTest, ALogFolderThatCannotBeMadeStopsTheLoad) {
    // A plain file under the folder's name keeps the folder from being created.
    world.write("log", "a file where the folder belongs");
    world.write("QZMassProd.ini", "[setting]\r\nWRLoop=3\r\n");
    EXPECT_EQ(station::LoadIniSettings(world.folder() / "QZMassProd.ini", settings),
              SettingsLoad::LogFolderFailed);
    // Still the starting value: the load stopped before it reached WRLoop=3 or the default of 7.
    EXPECT_EQ(settings.WRLoop, 0);
    EXPECT_TRUE(world.messages().empty());  // the caller reports it
    EXPECT_EQ(station::kLogFolderError, "Cannot create log directory.");
}

TEST_F(SettingsFileTest, APatternFileThatIsNotThereIsReported) {
    ASSERT_EQ(Load("[setting]\r\nWriteFileName=/no/such/pattern.txt\r\n"), SettingsLoad::Loaded);
    EXPECT_EQ(FieldText(settings.WriteFileName), "/no/such/pattern.txt");  // has a folder part
    EXPECT_EQ(world.messages(),
              std::vector<std::string>{"Unable to find the test file : /no/such/pattern.txt"});
}

TEST_F(SettingsFileTest, AFreeSpaceThatIsNotANumberLoadsAsZeroWithAMessage) {
    WritePattern();
    // Covers a fraction cut towards zero on both sides of it, a value too large for 32 bits, and
    // two texts that are no number. An empty value counts as one of these and is reported.
    const struct {
        const char* line;
        std::int64_t freeSpace;
        bool message;
    } cases[] = {
        {"FreeSpace=1234.9", 1234, false},
        {"FreeSpace=-1.5", -1, false},
        {"FreeSpace=5000000000", 5000000000, false},
        {"FreeSpace=", 0, true},
        {"FreeSpace=lots", 0, true},
    };
    for (const auto& c : cases) {
        world.forgetMessages();
        // A value that no case expects, so a load that left the field alone would be noticed.
        settings.FreeSpace = 99;
        ASSERT_EQ(Load(std::string("[setting]\r\nWriteFileName=RWPattern.txt\r\n[QZEXECUTE]\r\n") +
                       c.line + "\r\n"),
                  SettingsLoad::Loaded);
        EXPECT_EQ(settings.FreeSpace, c.freeSpace) << c.line;
        EXPECT_EQ(world.messages().size(), c.message ? 1u : 0u) << c.line;
    }
    // The list still holds the message of the last case, FreeSpace=lots, because it is cleared
    // only at the start of a round.
    EXPECT_NE(world.messages()[0].find("FreeSpace"), std::string::npos);
}

TEST_F(SettingsFileTest, ADiskFormatOutsideTheFileSystemListLoadsTheDefaultWithAMessage) {
    WritePattern();
    // The range has to be checked before the value is narrowed to a byte. 256 would narrow to 0,
    // and $102, which is 258, to 2; both would then pass as valid formats. Here they load as 0
    // with a message.
    const struct {
        const char* value;
        std::uint8_t diskFormat;
        bool message;
    } cases[] =
        {
            {"0", 0, false},   {"1", 1, false}, {"2", 2, false},  {"3", 0, true},
            {"99", 0, true},   {"-1", 0, true}, {"256", 0, true}, {"$102", 0, true},
            {"abc", 0, false},  // not a number: the default, as for every integer
        };
    for (const auto& c : cases) {
        world.forgetMessages();
        // 7 is outside the list, so a 0 afterwards must come from the load.
        settings.DiskFormat = 7;
        ASSERT_EQ(Load(std::string("[setting]\r\nWriteFileName=RWPattern.txt\r\n[QZEXECUTE]\r\n"
                                   "DiskFormat=") +
                       c.value + "\r\n"),
                  SettingsLoad::Loaded);
        EXPECT_EQ(settings.DiskFormat, c.diskFormat) << c.value;
        const std::vector<std::string> expected =
            c.message ? std::vector<std::string>{"DiskFormat in " + InFolder("QZMassProd.ini") +
                                                 " is not one of 0 to 2; 0 is used."}
                      : std::vector<std::string>{};
        EXPECT_EQ(world.messages(), expected) << c.value;
    }
}

TEST_F(SettingsFileTest, ABigNumberBeyondSixtyFourBitsLoadsTheDefaultWithAMessage) {
    WritePattern();
    const std::string ini = InFolder("QZMassProd.ini");
    // The first case holds both ends of the range. Its lowest value is written as a subtraction
    // because 9223372036854775808 does not fit a signed 64-bit literal. The highest must not pass
    // through a double, which would round it up to 2^63, one beyond the range.
    const struct {
        const char* lines;
        std::int64_t freeSpace;
        std::int64_t range;
        std::vector<std::string> messages;
    } cases[] = {
        {"FreeSpace=9223372036854775807\r\nFreeSpaceRange=-9223372036854775808",
         9223372036854775807,
         -9223372036854775807 - 1,
         {}},
        {"FreeSpace=9.2e18", 9200000000000000000, 0, {}},
        {"FreeSpace=1e300",
         0,
         0,
         {"FreeSpace in " + ini + " is beyond the range of a 64-bit number; 0 is used."}},
        {"FreeSpace=9223372036854775808\r\nFreeSpaceRange=-1e19",
         0,
         0,
         {"FreeSpace in " + ini + " is beyond the range of a 64-bit number; 0 is used.",
          "FreeSpaceRange in " + ini + " is beyond the range of a 64-bit number; 0 is used."}},
        {"FreeSpace=lots\r\nFreeSpaceRange=-1e300",
         0,
         0,
         {"FreeSpace in " + ini + " is not a number; 0 is used.",
          "FreeSpaceRange in " + ini + " is beyond the range of a 64-bit number; 0 is used."}},
    };
    for (const auto& c : cases) {
        world.forgetMessages();
        // Both fields start at a value no case expects. A case without FreeSpaceRange must bring
        // it to 0 without a message: a missing key is silent.
        settings.FreeSpace = settings.FreeSpaceRange = 99;
        ASSERT_EQ(Load(std::string("[setting]\r\nWriteFileName=RWPattern.txt\r\n[QZEXECUTE]\r\n") +
                       c.lines + "\r\n"),
                  SettingsLoad::Loaded);
        EXPECT_EQ(settings.FreeSpace, c.freeSpace) << c.lines;
        EXPECT_EQ(settings.FreeSpaceRange, c.range) << c.lines;
        // Compares the full list, so the order counts too: FreeSpace is reported before
        // FreeSpaceRange, and text that is no number gets another wording than a number that is
        // too large.
        EXPECT_EQ(world.messages(), c.messages) << c.lines;
    }
}

TEST_F(SettingsFileTest, TheClusterSizeIsKeptOnlyWhereTheListOffersIt) {
    WritePattern();
    // The two results are independent. The option is shown as soon as the file has the key, even
    // if its value is refused: 1000 loads as 0 but still shows the list. Only the case without the
    // key hides it.
    const struct {
        const char* lines;
        std::int32_t clusterBytes;
        std::int32_t shown;
    } cases[] = {
        {"", 0, 0},
        {"FmtSecPerClus=4096\r\nDiskFormat=1", 0, 1},  // FAT32 takes the formatter's choice
        {"FmtSecPerClus=4096\r\nDiskFormat=0", 4096, 1},
        {"FmtSecPerClus=32768\r\nDiskFormat=2", 32768, 1},
        {"FmtSecPerClus=1000", 0, 1},
        {"FmtSecPerClus=0", 0, 1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Load(std::string("[setting]\r\nWriteFileName=RWPattern.txt\r\n[QZEXECUTE]\r\n") +
                       c.lines + "\r\n"),
                  SettingsLoad::Loaded);
        EXPECT_EQ(settings.FmtSecPerClus, c.clusterBytes) << c.lines;
        EXPECT_EQ(settings.clusterOptionShown, c.shown) << c.lines;
    }
}

TEST_F(SettingsFileTest, LooksUpTableValuesAndClusterSizes) {
    EXPECT_EQ(station::IndexOfValue(records::CapacityTable, 500), 7);
    EXPECT_EQ(station::IndexOfValue(records::CapacityTable, 0), 0);
    // -1 stands for a value the table does not hold, and for an empty table as well; 0 is a valid
    // index, as the line above shows.
    EXPECT_EQ(station::IndexOfValue(records::CapacityTable, 100), -1);
    EXPECT_EQ(station::IndexOfValue(records::ClusterSizeTable, 32768), 3);
    EXPECT_EQ(station::IndexOfValue({}, 0), -1);
    // The disk format comes first, the cluster size in bytes second. The same 512 is kept for
    // format 0 and turned to 0 for format 1, so a size can be judged only together with its
    // format.
    EXPECT_EQ(station::CheckClusterSize(0, 512), 512);
    EXPECT_EQ(station::CheckClusterSize(1, 512), 0);
    EXPECT_EQ(station::CheckClusterSize(2, 2048), 0);
}

TEST_F(SettingsFileTest, SavesANewFileWithEveryKeyInItsPlaceAndForm) {
    WritePattern();
    ASSERT_EQ(Load(kStationFile), SettingsLoad::Loaded);
    ASSERT_TRUE(station::SaveIniSettings("copy.ini", settings));  // into the program folder
    // Keys come out in the writer's own order and values in their loaded form, not as the station
    // file had them: $2D is 45, EnRWTest=7 is 1, RWDataSize=0 is 2 and FlashType=255 is -1. Keys
    // that are loaded but not written, such as MPAutorun and MPDevCount, do not appear in a new
    // file.
    EXPECT_EQ(Saved("copy.ini"),
              "[setting]\r\n"
              "USBWritePerformance=5\r\n"
              "USBReadPerformance=12\r\n"
              "PerfShift=1.5\r\n"
              "WriteFileName=" +
                  InFolder("RWPattern.txt") +
                  "\r\n"
                  "ProductModel=QZ-M2\r\n"
                  "WRLoop=3\r\n"
                  "MPVersion=1\r\n"
                  "ShowRWPerf=1\r\n"
                  "MPResetWait=45\r\n"
                  "RWDataSize=2\r\n"
                  "[QZEXECUTE]\r\n"
                  "Capacity=500\r\n"
                  "FreeSpace=1234\r\n"
                  "FreeSpaceRange=-1\r\n"
                  "EnFreeSpaceCheck=1\r\n"
                  "EnPartition=1\r\n"
                  "EnCloneProduct=0\r\n"
                  "EnFormat=1\r\n"
                  "EnRWTest=1\r\n"
                  "EnEEPROMUpdate=1\r\n"
                  "EnFWUpdate=0\r\n"
                  "EnSWCopy=1\r\n"
                  "EnFWCheck=0\r\n"
                  "EnFolderCompare=1\r\n"
                  "bAdvenceCompare=1\r\n"
                  "DiskFormat=2\r\n"
                  "EnWriteTwoFlashes=1\r\n"
                  "FmtSecPerClus=4096\r\n"
                  "DiskLabel=\" QZ Disk \"\r\n"
                  "FwFileName=C:\\fw\\QZ6A21.bin\r\n"
                  "SwImgPath=D:\\Image\\*.*\r\n"
                  "SwDstFolder=Soft\r\n"
                  "EnVenderCheck=1\r\n"
                  "EnUSB30Check=1\r\n"
                  "[QZEEPROM]\r\n"
                  "TableType=3\r\n"
                  "MapToHDName=1\r\n"
                  "VenderID=1F3C\r\n"
                  "ProductID=6A22\r\n"
                  "StringA=QZ Tech\r\n"
                  "StringB=QZ Drive\r\n"
                  "String3=0000012345\r\n"
                  "StringC=Quazent Inc\r\n"
                  "StringAInc=0\r\n"
                  "StringBInc=1\r\n"
                  "String3Inc=1\r\n"
                  "FlashType=-1\r\n"
                  "StandbyTimer=16\r\n"
                  "ProductRevsion=0102\r\n"
                  "ODDSize=700\r\n"
                  "EEPROMRetry=3\r\n"
                  "StringMaxSn=00000001FFFF\r\n"
                  "StrBFromHDSN=1\r\n"
                  "EnOver2TBMulLun=1\r\n"
                  "EnMultiSec=1\r\n"
                  "QZ845PWMode=2\r\n"
                  "EnManuProdStrSourceCtl=1\r\n"
                  "EnInquiryStrSourceCtl=1\r\n"
                  "[QZEEPROMVERIFY]\r\n"
                  "VenderID=1F3C\r\n"
                  "ProductID=6A22\r\n"
                  "StringA=QZ Tech\r\n"
                  "StringB=QZ Drive\r\n"
                  "DiskName=QZ      DISK\r\n"
                  "VolumeLabel=QZDISK\r\n"
                  "HDDFwRev=CC26\r\n"
                  "EnCheckDiskName=1\r\n"
                  "EnCheckVolLabel=1\r\n"
                  "EnCheckHDDFwRev=2\r\n");
}

TEST_F(SettingsFileTest, SaveAndReloadIsLossless) {
    WritePattern();
    ASSERT_EQ(Load(kStationFile), SettingsLoad::Loaded);
    ASSERT_TRUE(station::SaveIniSettings("first.ini", settings));
    // A separate record, so a field the reload missed could not pass with its value from the first
    // load. The globals have no such second copy; both loads write the same ones.
    ProductionSettings reloaded;
    ASSERT_EQ(station::LoadIniSettings(world.folder() / "first.ini", reloaded),
              SettingsLoad::Loaded);
    ASSERT_TRUE(station::SaveIniSettings("second.ini", reloaded));
    // Equal texts mean that the reload changed nothing that a save writes, whatever form the
    // values had in the station file.
    EXPECT_EQ(Saved("second.ini"), Saved("first.ini"));
    EXPECT_EQ(FieldText(reloaded.DiskLabel), " QZ Disk ");  // blanks kept by the quotes
    EXPECT_EQ(reloaded.PerfShift, settings.PerfShift);
    EXPECT_EQ(reloaded.FreeSpace, settings.FreeSpace);
    // Went through the file as -1 and came back as the same byte.
    EXPECT_EQ(records::ParallelFlashType, 0xFF);
    EXPECT_TRUE(world.messages().empty());
}

TEST_F(SettingsFileTest, SavingOverAFileKeepsWhatTheWriterDoesNotWriteAndDropsEnOver2T) {
    WritePattern();
    ASSERT_EQ(Load(kStationFile), SettingsLoad::Loaded);
    ASSERT_TRUE(station::SaveIniSettings(world.folder() / "QZMassProd.ini", settings));
    const std::string text = Saved("QZMassProd.ini");
    // Comments, unknown keys and sections, and keys that are read but not written stay as typed.
    // MPAutorun keeps its -3 although it loaded as 0. FreeSpace keeps its fraction because a
    // nonzero value in the file is not overwritten. The section header keeps its capitals, while
    // the key below it takes the writer's spelling.
    for (const char* kept : {"; QZMassProd settings\r\n[SETTING]\r\nUSBWritePerformance=5\r\n",
                             "MPAutorun=-3\r\n", "CheckMaxSn=1\r\n", "Operator=line 3\r\n",
                             "QZT705REU = 1\r\n", "EnQZR921StandbyTime = 0\r\n",
                             "FreeSpace = 1234.9\r\n", "\r\n[Operator notes]\r\nShift=night\r\n"}) {
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    }
    EXPECT_EQ(text.find("EnOver2T="), std::string::npos);
    // Written keys are replaced where they stand.
    EXPECT_NE(text.find("MPResetWait=45\r\nProductModel=QZ-M2\r\nMPVersion=1\r\n"),
              std::string::npos);
    // A replaced line loses the blanks around its "=": the file had "Capacity = 500".
    EXPECT_NE(text.find("[QZEXECUTE]\r\nCapacity=500\r\nEnFreeSpaceCheck=1\r\n"),
              std::string::npos);
}

// A default left out of a file that holds another value would come back
// with the next load; a file without the key stays without it.
TEST_F(SettingsFileTest, ADefaultIsWrittenOverAnotherValueAndLeftOutOfAFileWithoutTheKey) {
    const struct {
        const char* section;
        const char* held;     // the key as the file holds it
        const char* written;  // the key after a save of the defaults
    } cases[] = {
        {"setting", "ProductModel=QZ-M2", "ProductModel=QZ"},
        {"setting", "WRLoop=3", "WRLoop=7"},
        {"setting", "ShowRWPerf=1", "ShowRWPerf=0"},
        {"QZEXECUTE", "FmtSecPerClus=4096", "FmtSecPerClus=0"},
        {"QZEEPROM", "EEPROMRetry=3", "EEPROMRetry=1"},
    };
    ProductionSettings defaults;
    // Fills the record without any file, so each case saves the same values.
    station::LoadDefaultSettings(defaults);
    for (const auto& c : cases) {
        // The part before the "=": WRLoop=3 gives WRLoop.
        const std::string key = std::string(c.held).substr(0, std::string(c.held).find('='));
        // Holds nothing but the one key, so the line found after the save is this one, rewritten.
        world.write("held.ini", std::string("[") + c.section + "]\r\n" + c.held + "\r\n");
        ASSERT_TRUE(station::SaveIniSettings("held.ini", defaults));
        EXPECT_NE(Saved("held.ini").find(std::string(c.written) + "\r\n"), std::string::npos)
            << c.held;
        // Emptied for each case, because the save of the previous round has filled it.
        world.write("without.ini", "");
        ASSERT_TRUE(station::SaveIniSettings("without.ini", defaults));
        EXPECT_EQ(Saved("without.ini").find(key + "="), std::string::npos) << key;
    }
}

TEST_F(SettingsFileTest, AModelSavedBackToItsDefaultLoadsAsTheDefault) {
    WritePattern();
    ASSERT_EQ(Load(kStationFile), SettingsLoad::Loaded);
    // The file still says QZ-M2. If the save left out an empty model, the reload would bring the
    // old one back instead of the default.
    records::CopyText(settings.ProductModel, "");
    // Equal to the default while the file holds 3, so leaving it out as a default would let the 3
    // return.
    settings.WRLoop = 7;
    ASSERT_TRUE(station::SaveIniSettings(world.folder() / "QZMassProd.ini", settings));
    ProductionSettings reloaded;
    ASSERT_EQ(station::LoadIniSettings(world.folder() / "QZMassProd.ini", reloaded),
              SettingsLoad::Loaded);
    EXPECT_EQ(FieldText(reloaded.ProductModel), "QZ");
    EXPECT_EQ(reloaded.WRLoop, 7);
}

TEST_F(SettingsFileTest, AZeroMPVersionIsNeverWrittenOverAStationsVersion) {
    world.write("v.ini", "[setting]\r\nMPVersion=3\r\n");
    // Unlike ShowRWPerf, whose 0 does replace a 1 in the file, a version of 0 leaves the file's
    // line alone.
    settings.MPVersion = 0;
    ASSERT_TRUE(station::SaveIniSettings("v.ini", settings));
    EXPECT_NE(Saved("v.ini").find("MPVersion=3\r\n"), std::string::npos);
}

TEST_F(SettingsFileTest, FreeSpaceIsWrittenOnlyOverAFileThatHoldsNoneOrZero) {
    // What the file holds decides, not the record: 7000 stays although the record has 5000. A
    // value that reads as zero, 0.0 included, an empty one and one that is no number are all
    // replaced.
    const struct {
        const char* before;  // the file's [QZEXECUTE] lines
        const char* after;
    } cases[] = {
        {"", "FreeSpace=5000"},
        {"FreeSpace=0\r\n", "FreeSpace=5000"},
        {"FreeSpace=0.0\r\n", "FreeSpace=5000"},
        {"FreeSpace=7000\r\n", "FreeSpace=7000"},
        {"FreeSpace=\r\n", "FreeSpace=5000"},
        {"FreeSpace=lots\r\n", "FreeSpace=5000"},
    };
    settings.FreeSpace = 5000;
    for (const auto& c : cases) {
        world.write("fs.ini", std::string("[QZEXECUTE]\r\n") + c.before);
        ASSERT_TRUE(station::SaveIniSettings("fs.ini", settings));
        // The line end belongs to the search, so the value must match to its last digit.
        EXPECT_NE(Saved("fs.ini").find(std::string(c.after) + "\r\n"), std::string::npos)
            << c.before;
    }
}

TEST_F(SettingsFileTest, FirstNonZeroMPVersionStaysAndIsSavedAgain) {
    WritePattern();
    const std::string pattern = "[setting]\r\nWriteFileName=RWPattern.txt\r\n";
    // All three loads go into the same record. It starts at 0, takes the 1, and then keeps it
    // against both a 0 and another nonzero version.
    ASSERT_EQ(Load(pattern + "MPVersion=1\r\n"), SettingsLoad::Loaded);
    ASSERT_EQ(Load(pattern + "MPVersion=0\r\n"), SettingsLoad::Loaded);
    EXPECT_EQ(settings.MPVersion, 1);
    ASSERT_EQ(Load(pattern + "MPVersion=2\r\n"), SettingsLoad::Loaded);
    EXPECT_EQ(settings.MPVersion, 1);
    ASSERT_TRUE(station::SaveIniSettings("v.ini", settings));
    EXPECT_NE(Saved("v.ini").find("MPVersion=1\r\n"), std::string::npos);
}

TEST_F(SettingsFileTest, FlashTypeNoneIsSavedAsMinusOneAndLoadsBack) {
    WritePattern();
    const std::string pattern = "[setting]\r\nWriteFileName=RWPattern.txt\r\n[QZEEPROM]\r\n";
    // As a byte, -1 is 0xFF.
    ASSERT_EQ(Load(pattern + "FlashType=-1\r\n"), SettingsLoad::Loaded);
    EXPECT_EQ(records::ParallelFlashType, 0xFF);
    ASSERT_EQ(Load(pattern + "FlashType=2\r\n"), SettingsLoad::Loaded);
    EXPECT_EQ(records::ParallelFlashType, 2);
    // Set directly on the global after a load of 2: the save must write what the global holds now,
    // not the value last read.
    records::ParallelFlashType = 0xFF;
    // 1.1 has no exact float form. The nearest float is about 1.1000000238418579, and the save
    // writes it with 15 significant digits, hence the long text expected below.
    settings.PerfShift = 1.1f;
    ASSERT_TRUE(station::SaveIniSettings("f.ini", settings));
    EXPECT_NE(Saved("f.ini").find("FlashType=-1\r\n"), std::string::npos);
    EXPECT_NE(Saved("f.ini").find("PerfShift=1.10000002384186\r\n"), std::string::npos);
}

TEST_F(SettingsFileTest, SavesRelativePathsInTheProgramFolderAndAbsoluteOnesWhereTheyPoint) {
    const fs::path folder = world.folder();
    EXPECT_EQ(station::SettingsSaveTarget("x.ini"), folder / "x.ini");
    EXPECT_EQ(station::SettingsSaveTarget("sub/x.ini"), folder / "sub/x.ini");
    // Starts with backslashes but no drive letter, so it is treated as relative and joined to the
    // folder.
    EXPECT_EQ(station::SettingsSaveTarget("\\\\server\\share\\x.ini"),
              folder / "\\\\server\\share\\x.ini");  // a network path has no drive
    // A drive letter makes the path absolute by the function's own rule, so it comes back
    // unchanged even on a system where std::filesystem would take it for a relative name.
    EXPECT_EQ(station::SettingsSaveTarget("C:\\QZ\\x.ini"), "C:\\QZ\\x.ini");
    EXPECT_EQ(station::SettingsSaveTarget("/etc/qz/x.ini"), "/etc/qz/x.ini");

    const fs::path elsewhere = folder / "elsewhere";
    fs::create_directories(elsewhere);
    ASSERT_TRUE(station::SaveIniSettings(elsewhere / "x.ini", settings));
    EXPECT_TRUE(fs::exists(elsewhere / "x.ini"));
    // An absolute path joined as if it were relative would be rebuilt below the program folder;
    // this looks for such a copy.
    EXPECT_FALSE(fs::exists(folder / (folder / "elsewhere").relative_path()));
}

TEST_F(SettingsFileTest, AFileThatCannotBeWrittenIsReported) {
    // A folder under the target's name makes the write fail. The save then returns false and shows
    // a message.
    fs::create_directories(world.folder() / "taken.ini");
    EXPECT_FALSE(station::SaveIniSettings("taken.ini", settings));
    EXPECT_EQ(world.messages(),
              std::vector<std::string>{"Unable to write to " + InFolder("taken.ini")});
    EXPECT_EQ(world.boxes()[0].caption, "Error");
}

TEST_F(SettingsFileTest, TheShippedSettingsFileTurnsOnTheDemoSteps) {
    const char* source = std::getenv("QZ_SOURCE_DIR");
    // The environment variable wins over the path compiled in, so the test can be pointed at
    // another source tree.
    source = source != nullptr ? source : QZ_SOURCE_DIR_DEFAULT;
    const auto shipped = ReadFile(fs::path(source) / "resources" / "QZMassProd.ini");
    ASSERT_TRUE(shipped);
    WritePattern();
    // Loads a copy of the text written to the program folder. The shipped file itself is not
    // touched, and its bare pattern name resolves to the file WritePattern made.
    ASSERT_EQ(Load(*shipped), SettingsLoad::Loaded);
    // No message means that the shipped values pass every check that reports one: the pattern
    // file, path lengths, disk format and free space.
    EXPECT_TRUE(world.messages().empty());
    const ProductionSettings& s = settings;
    // Compared as one list, so a failure prints all five switches together.
    EXPECT_EQ(
        std::vector<int>({s.EnPartition, s.EnFormat, s.EnRWTest, s.EnSWCopy, s.EnFolderCompare}),
        std::vector<int>({1, 1, 1, 1, 1}));
    EXPECT_EQ(std::vector<int>(
                  {s.EnEEPROMUpdate, s.EnFWUpdate, s.EnFWCheck, s.EnVenderCheck, s.EnUSB30Check}),
              std::vector<int>({0, 0, 0, 0, 0}));
    EXPECT_EQ(FieldText(s.WriteFileName), InFolder("RWPattern.txt"));
    EXPECT_NE(FieldText(s.SwImgPath), "");
}

}  // namespace
