/*
 * Ties the keys of a settings file to their places in memory through one constant table. A row
 * names the section, the key, the form of the value, the record field or global that holds it, its
 * default, and the rules for reading and writing. LoadIniSettings and SaveIniSettings both hand
 * this table to the INI routines, so one row decides both directions.
 */
#include "station/settings_keys.h"

#include "disk/volume_formatter.h"

namespace station {
namespace {

using records::ProductionSettings;
using S = ProductionSettings;

constexpr auto kSet = kSectionSetting;
constexpr auto kExe = kSectionExecute;
// EnOver2T in this section has no place, because it is never read and a save deletes it. TableType
// is written but not read: ApplyValueRules sets it to 3 after the keys are loaded.
constexpr auto kEep = kSectionEeprom;
// VenderID, ProductID, StringA and StringB occur both here and in the EEPROM section and go to
// different fields, so a row is identified by section and key together: VenderID here fills
// VerifyVenderID.
constexpr auto kVfy = kSectionVerify;

// The default number stands for a key the file lacks, so it can carry meaning: FmtSecPerClus has
// -1, which ApplyClusterSizeRule takes as absent. RWDataSize is 2 when absent, and ApplyValueRules
// turns a 0 from the file into 2 as well. DiskFormat also gives the length of its list; a position
// outside it is reported and replaced by the default 0.
constexpr ValueForm kInt = ValueForm::Int;
// All rows of this form default to 0, so a switch the file does not name is off. The name of a key
// does not tell its form: EnCheckDiskName and EnMultiSec are kInt.
constexpr ValueForm kBool = ValueForm::Bool;
constexpr ValueForm kText = ValueForm::Text;
// A path longer than its field is left empty, since a cut path would name another file.
constexpr ValueForm kPath = ValueForm::Path;
constexpr ValueForm kBig = ValueForm::BigNumber;

// DiskFormat is a position in the format step's file-system list.
constexpr auto kFileSystemCount = static_cast<std::int32_t>(disk::kFileSystemTable.size());

constexpr ReadRule kRead = ReadRule::Always;
// The value is written even when it equals the default, so MPResetWait 30 appears in the file.
// FmtSecPerClus has a rule of its own: an absent key loads as -1, becomes 0, and UnlessZero leaves
// the 0 out, so the next load still takes the key as absent and the option stays hidden. Writing
// the 0 would show it.
constexpr WriteRule kAlways = WriteRule::Always;
// WRLoop 7 is left out of a save, WRLoop 9 is written. The default in such a row thus serves
// twice, and changing it gives files saved without the key a new meaning.
constexpr WriteRule kUnlessDefault = WriteRule::UnlessDefault;
// These rows all point at globals. ApplyValueRules raises a negative MPDevCount or MPAutorun to 0
// in memory only; the file keeps what it held.
constexpr WriteRule kReadOnly = WriteRule::Never;

// section, key, form, place, default number, default text, read, write,
// list positions.
// The loader looks the write-speed key up as "usbWritePerformance"; keys
// match whatever their case, so one name serves both.
const IniKey kKeys[] = {
    {kSet, "USBWritePerformance", kInt, &S::USBWritePerformance, 0, {}, kRead, kAlways},
    {kSet, "USBReadPerformance", kInt, &S::USBReadPerformance, 0, {}, kRead, kAlways},
    {kSet, "PerfShift", ValueForm::Float, &S::PerfShift, 1.0, {}, kRead, kAlways},
    {kSet, "WriteFileName", kPath, TextOf<&S::WriteFileName>(), 0, "", kRead, kAlways},
    {kSet, "ProductModel", kText, TextOf<&S::ProductModel>(), 0, "QZ", kRead, kUnlessDefault},
    {kSet, "WRLoop", kInt, &S::WRLoop, 7, {}, kRead, kUnlessDefault},
    // A 0 written over a station's MPVersion would strip its lock.
    {kSet, "MPVersion", kInt, &S::MPVersion, 0, {}, ReadRule::WhileZero, WriteRule::NeverZero},
    {kSet, "ShowRWPerf", kInt, &S::ShowRWPerf, 0, {}, kRead, kUnlessDefault},
    {kSet, "MPResetWait", kInt, &S::MPResetWait, 30, {}, kRead, kAlways},
    {kSet, "RWDataSize", kInt, &S::RWDataSize, 2, {}, kRead, kAlways},
    {kSet, "MPDevCount", kInt, &records::MPDevCount, 0, {}, kRead, kReadOnly},
    {kSet, "SupportODD", kInt, &records::SupportODD, 0, {}, kRead, kReadOnly},
    {kSet, "MPAutorun", kInt, &records::MPAutorun, 0, {}, kRead, kReadOnly},
    {kSet, "EEPROMOnly", kInt, &records::EEPROMOnly, 0, {}, kRead, kReadOnly},
    {kSet, "MPSafeRemove", kInt, &records::MPSafeRemove, 0, {}, kRead, kReadOnly},
    {kSet, "MPPassLabel", kInt, &records::MPPassLabel, 0, {}, kRead, kReadOnly},
    {kSet, "MPEEPROMToLog", kInt, &records::MPEEPROMToLog, 0, {}, kRead, kReadOnly},
    {kSet, "MPEEPROMAtHDD", kInt, &records::MPEEPROMAtHDD, 0, {}, kRead, kReadOnly},
    {kSet, "MPSnAToZ", kInt, &records::MPSnAToZ, 0, {}, kRead, kReadOnly},
    {kSet, "CheckMaxSn", kInt, &records::CheckMaxSn, 0, {}, kRead, kReadOnly},
    {kSet, "MPHalvoryCustomer", kInt, &records::MPHalvoryCustomer, 0, {}, kRead, kReadOnly},

    {kExe, "Capacity", kInt, &S::Capacity, 0, {}, kRead, kAlways},
    {kExe, "FreeSpace", kBig, &S::FreeSpace, 0, "0", kRead, WriteRule::WhileFileHoldsZero},
    {kExe, "FreeSpaceRange", kBig, &S::FreeSpaceRange, 0, "0", kRead, kAlways},
    {kExe, "EnFreeSpaceCheck", kBool, &S::EnFreeSpaceCheck, 0, {}, kRead, kAlways},
    {kExe, "EnPartition", kBool, &S::EnPartition, 0, {}, kRead, kAlways},
    {kExe, "EnCloneProduct", kBool, &S::EnCloneProduct, 0, {}, kRead, kAlways},
    {kExe, "EnFormat", kBool, &S::EnFormat, 0, {}, kRead, kAlways},
    {kExe, "EnRWTest", kBool, &S::EnRWTest, 0, {}, kRead, kAlways},
    {kExe, "EnEEPROMUpdate", kBool, &S::EnEEPROMUpdate, 0, {}, kRead, kAlways},
    {kExe, "EnFWUpdate", kBool, &S::EnFWUpdate, 0, {}, kRead, kAlways},
    {kExe, "EnSWCopy", kBool, &S::EnSWCopy, 0, {}, kRead, kAlways},
    {kExe, "EnFWCheck", kBool, &S::EnFWCheck, 0, {}, kRead, kAlways},
    {kExe, "EnFolderCompare", kBool, &S::EnFolderCompare, 0, {}, kRead, kAlways},
    {kExe, "bAdvenceCompare", kBool, &S::bAdvenceCompare, 0, {}, kRead, kAlways},
    {kExe, "DiskFormat", kInt, &S::DiskFormat, 0, {}, kRead, kAlways, kFileSystemCount},
    {kExe, "EnWriteTwoFlashes", kBool, &S::EnWriteTwoFlashes, 0, {}, kRead, kAlways},
    {kExe, "FmtSecPerClus", kInt, &S::FmtSecPerClus, -1, {}, kRead, WriteRule::UnlessZero},
    {kExe, "DiskLabel", kText, TextOf<&S::DiskLabel>(), 0, "USB Disk", kRead, kAlways},
    {kExe, "FwFileName", kPath, TextOf<&S::FwFileName>(), 0, "", kRead, kAlways},
    {kExe, "SwImgPath", kPath, TextOf<&S::SwImgPath>(), 0, "", kRead, kAlways},
    {kExe, "SwDstFolder", kPath, TextOf<&S::SwDstFolder>(), 0, "", kRead, kAlways},
    {kExe, "EnVenderCheck", kBool, &S::EnVenderCheck, 0, {}, kRead, kAlways},
    {kExe, "EnUSB30Check", kBool, &S::EnUSB30Check, 0, {}, kRead, kAlways},

    // The loader does not read TableType: it always sets type 3.
    {kEep, "TableType", kInt, &S::TableType, 0, {}, ReadRule::Never, kAlways},
    {kEep, "MapToHDName", kBool, &S::MapToHDName, 0, {}, kRead, kAlways},
    {kEep, "VenderID", kText, TextOf<&S::VenderID>(), 0, "1F3C", kRead, kAlways},
    {kEep, "ProductID", kText, TextOf<&S::ProductID>(), 0, "6A21", kRead, kAlways},
    {kEep, "StringA", kText, TextOf<&S::StringA>(), 0, "Quazent", kRead, kAlways},
    {kEep, "StringB", kText, TextOf<&S::StringB>(), 0, "USB", kRead, kAlways},
    {kEep, "String3", kText, TextOf<&S::String3>(), 0, "012345", kRead, kAlways},
    {kEep, "StringC", kText, TextOf<&S::StringC>(), 0, "Quazent", kRead, kAlways},
    {kEep, "StringAInc", kBool, &S::StringAInc, 0, {}, kRead, kAlways},
    {kEep, "StringBInc", kBool, &S::StringBInc, 0, {}, kRead, kAlways},
    {kEep, "String3Inc", kBool, &S::String3Inc, 0, {}, kRead, kAlways},
    {kEep, "FlashType", kInt, &records::ParallelFlashType, 0, {}, kRead, kAlways},
    {kEep, "StandbyTimer", kInt, &S::StandbyTimer, 0, {}, kRead, kAlways},
    {kEep, "ProductRevsion", kText, TextOf<&S::ProductRevsion>(), 0, "0000", kRead, kAlways},
    {kEep, "ODDSize", kInt, &S::ODDSize, 0, {}, kRead, kAlways},
    {kEep, "EEPROMRetry", kInt, &S::EEPROMRetry, 1, {}, kRead, kUnlessDefault},
    {kEep, "StringMaxSn", kText, TextOf<&S::StringMaxSn>(), 0, "0", kRead, kAlways},
    {kEep, "StrBFromHDSN", kBool, &S::StrBFromHDSN, 0, {}, kRead, kAlways},
    {kEep, "EnOver2TBMulLun", kInt, &records::EnOver2TBMulLun, 0, {}, kRead, kAlways},
    {kEep, "EnMultiSec", kInt, &records::EnMultiSec, 0, {}, kRead, kAlways},
    {kEep, "QZ845PWMode", kInt, &records::QZ845PWMode, 0, {}, kRead, kAlways},
    {kEep, "EnOver2T", kInt, {}, 0, {}, ReadRule::Never, WriteRule::Delete},
    {kEep, "EnManuProdStrSourceCtl", kInt, &S::EnManuProdStrSourceCtl, 0, {}, kRead, kAlways},
    {kEep, "EnInquiryStrSourceCtl", kInt, &S::EnInquiryStrSourceCtl, 0, {}, kRead, kAlways},
    {kEep, "QZT705WDHDD", kInt, &records::QZT705WDHDD, 0, {}, kRead, kReadOnly},
    {kEep, "QZT705REU", kInt, &records::QZT705REU, 0, {}, kRead, kReadOnly},
    {kEep, "EnQZR921StandbyTime", kInt, &records::EnQZR921StandbyTime, 1, {}, kRead, kReadOnly},

    {kVfy, "VenderID", kText, TextOf<&S::VerifyVenderID>(), 0, "1F3C", kRead, kAlways},
    {kVfy, "ProductID", kText, TextOf<&S::VerifyProductID>(), 0, "6A21", kRead, kAlways},
    {kVfy, "StringA", kText, TextOf<&S::VerifyStringA>(), 0, "Quazent", kRead, kAlways},
    {kVfy, "StringB", kText, TextOf<&S::VerifyStringB>(), 0, "USB", kRead, kAlways},
    {kVfy, "DiskName", kText, TextOf<&S::DiskName>(), 0, "", kRead, kAlways},
    {kVfy, "VolumeLabel", kText, TextOf<&S::VolumeLabel>(), 0, "", kRead, kAlways},
    {kVfy, "HDDFwRev", kText, TextOf<&S::HDDFwRev>(), 0, "", kRead, kAlways},
    {kVfy, "EnCheckDiskName", kInt, &S::EnCheckDiskName, 0, {}, kRead, kAlways},
    {kVfy, "EnCheckVolLabel", kInt, &S::EnCheckVolLabel, 0, {}, kRead, kAlways},
    {kVfy, "EnCheckHDDFwRev", kInt, &S::EnCheckHDDFwRev, 0, {}, kRead, kAlways},
};

}  // namespace

// The span refers to a static array, so it stays valid for the whole run. It takes its length from
// the array, so an added row is picked up by load and save without a count to adjust.
std::span<const IniKey> SettingsFileKeys() {
    return kKeys;
}

}  // namespace station
