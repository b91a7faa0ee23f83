// The controls collected back into the settings record: before a run, a
// save and the exit. A list that selects nothing and a text the record
// cannot take leave the record's value as it is; START and the save refuse
// such settings first (CollectRefused), the exit saves what it can.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/eeprom_editing.h"
#include "bridge/eeprom_image.h"
#include "bridge/eeprom_templates.h"
#include "bridge/usb_id_text.h"
#include "records/fixed_text.h"
#include "station/run_messages.h"
#include "station/settings_file.h"
#include "station/window/control_lookup.h"
#include "station/window/main_form.h"
#include "station/window/settings_controls.h"

namespace station::window {

using namespace settings_controls;

namespace {

using Entry = records::EepromLayoutEntry;

// Steps whose box counts only while the box itself is enabled or shown: a
// batch that cannot take the step disables or hides it, whatever its tick.
enum class BoxGate { Ticked, Enabled, Visible };

struct GatedBox {
    const char* control;
    BoxGate gate;
};

constexpr GatedBox kGatedBoxes[] = {
    {"SWCopyChkBox", BoxGate::Enabled},
    {"enFolderCPChk", BoxGate::Enabled},
    {"FWCheckBox", BoxGate::Visible},
    {"enU3CheckBox", BoxGate::Visible},
};

BoxGate GateOf(std::string_view control) {
    for (const GatedBox& box : kGatedBoxes) {
        if (control == box.control) {
            return box.gate;
        }
    }
    return BoxGate::Ticked;
}

bool Counts(const QCheckBox& box, BoxGate gate) {
    switch (gate) {
        case BoxGate::Enabled:
            return box.isChecked() && !box.testAttribute(Qt::WA_ForceDisabled);
        case BoxGate::Visible:
            return box.isChecked() && !box.isHidden();
        case BoxGate::Ticked:
            break;
    }
    return box.isChecked();
}

template <auto Field>
std::span<char> FieldOf(Settings& settings) {
    return settings.*Field;
}

struct TextTarget {
    const char* control;
    std::span<char> (*field)(Settings&);
};

// Paths are never cut: a cut path names another file.
struct PathEdit {
    const char* control;
    const char* caption;
    std::span<char> (*field)(Settings&);
};

constexpr PathEdit kPathEdits[] = {
    {"FwFileNameEdit", "F/W File", &FieldOf<&Settings::FwFileName>},
    {"SwImgPathEdit", "Src. Dir.", &FieldOf<&Settings::SwImgPath>},
    {"DstISOEdit", "Dest. Dir.", &FieldOf<&Settings::SwDstFolder>},
};

struct IntBox {
    const char* control;
    std::int32_t Settings::*field;
};

struct ByteBox {
    const char* control;
    std::uint8_t Settings::*field;
};

constexpr IntBox kSourceControlBoxes[] = {
    {"ManuProdSosctlchk", &Settings::EnManuProdStrSourceCtl},
    {"InquirySosctlchk", &Settings::EnInquiryStrSourceCtl},
};

constexpr ByteBox kIdentityBoxes[] = {
    {"StrA2DiskStrChk", &Settings::MapToHDName},
    {"StrAAutoInc", &Settings::StringAInc},
    {"Str3AutoInc", &Settings::String3Inc},
    {"StrBFromDiskSNChk", &Settings::StrBFromHDSN},
};

constexpr TextTarget kIdentityTexts[] = {
    {"StringBEdit", &FieldOf<&Settings::StringB>},
    {"StringCEdit", &FieldOf<&Settings::StringC>},
    {"String3Edit", &FieldOf<&Settings::String3>},
    {"RevisionEdit", &FieldOf<&Settings::ProductRevsion>},
};

// The fixed-width identity: the INQUIRY parts and the texts the bridge
// reports, each cut to its field.
constexpr TextTarget kFixedIdentityTexts[] = {
    {"VendorStrEdit", &FieldOf<&Settings::inquiryVendor>},
    {"ProdStrEdit", &FieldOf<&Settings::inquiryProduct>},
    {"StringCEdit", &FieldOf<&Settings::identityManufacturer>},
    {"StringBEdit", &FieldOf<&Settings::identityProduct>},
};

constexpr TextTarget kVerifyTexts[] = {
    {"vfVIDEdit", &FieldOf<&Settings::VerifyVenderID>},
    {"vfPIDEdit", &FieldOf<&Settings::VerifyProductID>},
    {"vfStringAEdit", &FieldOf<&Settings::VerifyStringA>},
    {"vfStringBEdit", &FieldOf<&Settings::VerifyStringB>},
    {"vfDiskNameEdit", &FieldOf<&Settings::DiskName>},
    {"vfVolumnLabelEdit", &FieldOf<&Settings::VolumeLabel>},
    {"vfHDDFWRevEdit", &FieldOf<&Settings::HDDFwRev>},
};

constexpr IntBox kVerifyBoxes[] = {
    {"vfDiskNameChk", &Settings::EnCheckDiskName},
    {"vfVolLabelChk", &Settings::EnCheckVolLabel},
    {"vfHDDFWRevChk", &Settings::EnCheckHDDFwRev},
};

struct UsbIdEdit {
    const char* control;
    const char* caption;
    std::span<char> (*text)(Settings&);
    std::size_t offsetEntry;
    std::uint16_t Settings::*identity;
};

constexpr UsbIdEdit kUsbIdEdits[] = {
    {"VendorIDEdit", "VID", &FieldOf<&Settings::VenderID>, Entry::vidOffset,
     &Settings::identityVid},
    {"ProductIDEdit", "PID", &FieldOf<&Settings::ProductID>, Entry::pidOffset,
     &Settings::identityPid},
};

// Every edit whose text goes into a fixed field takes no more than the text
// field it shows (the fixed-width identity copies take what fits of it); a
// path edit takes any length and is refused instead (kPathEdits).
struct EditLimit {
    const char* control;
    std::size_t maxLength;
};

constexpr EditLimit kEditLimits[] = {
    {"VolumeLabeledEdit", sizeof(Settings::DiskLabel) - 1},
    {"StringAEdit", sizeof(Settings::StringA) - 1},
    {"StringBEdit", sizeof(Settings::StringB) - 1},
    {"StringCEdit", sizeof(Settings::StringC) - 1},
    {"String3Edit", sizeof(Settings::String3) - 1},
    {"VendorStrEdit", sizeof(Settings::inquiryVendor)},
    {"ProdStrEdit", sizeof(Settings::inquiryProduct)},
    {"VendorIDEdit", sizeof(Settings::VenderID) - 1},
    {"ProductIDEdit", sizeof(Settings::ProductID) - 1},
    {"RevisionEdit", sizeof(Settings::ProductRevsion) - 1},
    {"maxSNEdit", sizeof(Settings::StringMaxSn) - 1},
    {"vfVIDEdit", sizeof(Settings::VerifyVenderID) - 1},
    {"vfPIDEdit", sizeof(Settings::VerifyProductID) - 1},
    {"vfStringAEdit", sizeof(Settings::VerifyStringA) - 1},
    {"vfStringBEdit", sizeof(Settings::VerifyStringB) - 1},
    {"vfDiskNameEdit", sizeof(Settings::DiskName) - 1},
    {"vfVolumnLabelEdit", sizeof(Settings::VolumeLabel) - 1},
    {"vfHDDFWRevEdit", sizeof(Settings::HDDFwRev) - 1},
};

constexpr std::string_view kNoFileSystemText = "Choose a file system for Format.";

// The FAT32 position of the file-system list: the formatter picks its own
// cluster size there.
constexpr int kFat32Position = 1;
// The type list positions whose layout the collection writes again.
constexpr int kType1Position = 0;
constexpr int kType2Position = 1;

std::string TextIn(const QWidget& form, const char* edit) {
    return Control<QLineEdit>(form, edit).text().toStdString();
}

bool Ticked(const QWidget& form, const char* box) {
    return Control<QCheckBox>(form, box).isChecked();
}

// The table's value at the list's position; nothing when it selects none.
template <typename Table>
std::optional<typename Table::value_type> TableValue(const Table& table, int position) {
    if (position < 0 || static_cast<std::size_t>(position) >= table.size()) {
        return std::nullopt;
    }
    return table[static_cast<std::size_t>(position)];
}

// An ID text as the record's number: the low 16 bits of its hexadecimal
// value, empty as 0; nothing for a text that is not hexadecimal.
std::optional<std::uint16_t> LowUsbId(std::string_view text) {
    if (!bridge::IsSerialText(text, false)) {
        return std::nullopt;
    }
    const std::size_t low =
        text.size() > bridge::kUsbIdChars ? text.size() - bridge::kUsbIdChars : 0;
    return bridge::ParseUsbIdText(text.substr(low));
}

// A decimal count; empty is 0.
std::optional<std::int32_t> DecimalValue(std::string_view text) {
    std::int32_t value = 0;
    if (text.empty()) {
        return value;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string TooLongText(const PathEdit& path, std::size_t room) {
    return "The path in \"" + std::string(path.caption) + "\" is longer than " +
           std::to_string(room) + " characters; choose a shorter one.";
}

std::string NotHexText(const UsbIdEdit& edit, std::string_view text) {
    return "The " + std::string(edit.caption) + " \"" + std::string(text) +
           "\" is not a hexadecimal number (0-9 A-F).";
}

}  // namespace

void TMainForm::LimitEditsToFields() {
    for (const EditLimit& limit : kEditLimits) {
        Control<QLineEdit>(*this, limit.control).setMaxLength(static_cast<int>(limit.maxLength));
    }
}

// --- Refusals ------------------------------------------------------------------

bool TMainForm::CollectRefused(bool forStart) {
    if (const std::optional<std::string> refusal = CollectRefusal(forStart)) {
        ShowPlainMessage(*refusal);
        return true;
    }
    CollectSettings(settings_);
    return false;
}

// What the collection would have to cut, guess or leave out.
std::optional<std::string> TMainForm::CollectRefusal(bool forStart) const {
    if (forStart && Ticked(*this, "FormatCheckBox") &&
        Control<QComboBox>(*this, "FmtTypeComboBox").currentIndex() < 0) {
        return std::string(kNoFileSystemText);
    }
    Settings probe = settings_;
    for (const PathEdit& path : kPathEdits) {
        if (!records::CopyTextIfFits(path.field(probe), TextIn(*this, path.control))) {
            return TooLongText(path, path.field(probe).size() - 1);
        }
    }
    if (!Ticked(*this, "EEPROMCheckBox")) {
        return std::nullopt;
    }
    for (const UsbIdEdit& edit : kUsbIdEdits) {
        const std::string text = TextIn(*this, edit.control);
        if (!LowUsbId(text)) {
            return NotHexText(edit, text);
        }
    }
    if (!DecimalValue(TextIn(*this, "OddSizeEdit"))) {
        return "The ODD size \"" + TextIn(*this, "OddSizeEdit") + "\" is not a number of MB.";
    }
    return std::nullopt;
}

// --- The collection ------------------------------------------------------------

void TMainForm::CollectSettings(Settings& settings) const {
    if (const auto capacity = TableValue(records::CapacityTable,
                                         Control<QComboBox>(*this, "CapChkCmbx").currentIndex())) {
        settings.Capacity = *capacity;
    }
    CollectChoices(settings);
    if (settings.EnEEPROMUpdate != 0) {
        CollectIdentity(settings);
    }
    if (settings.EnVenderCheck != 0) {
        CollectVerifyIdentity(settings);
    }
    if (records::CheckMaxSn != 0) {
        records::CopyText(settings.StringMaxSn, TextIn(*this, "maxSNEdit"));
    }
}

// The steps, the file system and the copy's paths.
void TMainForm::CollectChoices(Settings& settings) const {
    for (const BoxField& box : kBoxFields) {
        settings.*box.field = Counts(Control<QCheckBox>(*this, box.control), GateOf(box.control));
    }
    for (const IntBox& box : kSourceControlBoxes) {
        settings.*box.field = Ticked(*this, box.control) ? 1 : 0;
    }
    settings.MapToHDName = Ticked(*this, "StrA2DiskStrChk") ? 1 : 0;
    const int fileSystem = Control<QComboBox>(*this, "FmtTypeComboBox").currentIndex();
    if (fileSystem >= 0) {
        settings.DiskFormat = static_cast<std::uint8_t>(fileSystem);
    }
    const auto cluster = TableValue(records::ClusterSizeTable,
                                    Control<QComboBox>(*this, "FmtSecPerClusCbox").currentIndex());
    if (fileSystem == kFat32Position) {
        settings.FmtSecPerClus = 0;
    } else if (cluster) {
        settings.FmtSecPerClus = *cluster;
    }
    records::CopyText(settings.DiskLabel, TextIn(*this, "VolumeLabeledEdit"));
    for (const PathEdit& path : kPathEdits) {
        (void)records::CopyTextIfFits(path.field(settings), TextIn(*this, path.control));
    }
}

// The identity to program.
void TMainForm::CollectIdentity(Settings& settings) const {
    const std::string stringA =
        Ticked(*this, "StrA2DiskStrChk")
            ? bridge::HddIdentityText(TextIn(*this, "VendorStrEdit"), TextIn(*this, "ProdStrEdit"))
            : TextIn(*this, "StringAEdit");
    records::CopyText(settings.StringA, stringA);
    for (const TextTarget& text : kIdentityTexts) {
        records::CopyText(text.field(settings), TextIn(*this, text.control));
    }
    for (const TextTarget& text : kFixedIdentityTexts) {
        records::CopyFixedWidth(text.field(settings), TextIn(*this, text.control));
    }
    const std::string serial = TextIn(*this, "String3Edit");
    records::CopyFixedWidth(settings.identitySerial, serial);
    settings.identitySerialLength =
        static_cast<std::int32_t>(std::min(serial.size(), sizeof settings.identitySerial));
    for (const ByteBox& box : kIdentityBoxes) {
        settings.*box.field = Ticked(*this, box.control) ? 1 : 0;
    }
    CollectLayout(settings);
    for (const UsbIdEdit& edit : kUsbIdEdits) {
        const std::string text = TextIn(*this, edit.control);
        const std::string_view digits = std::string_view(text).substr(0, bridge::kUsbIdChars);
        const std::optional<std::uint16_t> value = bridge::ParseUsbIdText(digits);
        const std::optional<std::uint16_t> identity = LowUsbId(text);
        // Refused before a START and a save; the exit keeps the record's ID.
        if (!value || !identity) {
            continue;
        }
        records::CopyText(edit.text(settings), digits);
        bridge::PutUsbId(settings.EepromImage, settings.EepromLayout[edit.offsetEntry], *value);
        settings.*edit.identity = *identity;
    }
    if (const auto oddSize = DecimalValue(TextIn(*this, "OddSizeEdit"))) {
        settings.ODDSize = *oddSize;
    }
}

// The layout of the table in use, its flag-byte entry as the table change
// left it. The parallel-flash family alone takes its flash type too; a
// standard Type 3 or no selection keeps the layout the table change set.
void TMainForm::CollectLayout(Settings& settings) const {
    const bool parallelAlone =
        records::ParallelFamilyPresent != 0 && records::MixedFamilyBatch == 0;
    const int typeIndex = Control<QComboBox>(*this, "EEPROMType").currentIndex();
    if (!parallelAlone && typeIndex != kType1Position && typeIndex != kType2Position) {
        return;
    }
    const records::EepromLayoutValues& layout =
        bridge::TableInfo(eepromEditor_.TableInUse()).layout;
    for (std::size_t entry = 0; entry < Entry::count; ++entry) {
        if (entry != Entry::flagByteOffset) {
            settings.EepromLayout[entry] = layout[entry];
        }
    }
    if (parallelAlone) {
        records::ParallelFlashType = static_cast<std::uint8_t>(
            Control<QComboBox>(*this, "Q413FlashComboBox").currentIndex());
    }
}

// The identity to verify.
void TMainForm::CollectVerifyIdentity(Settings& settings) const {
    for (const TextTarget& text : kVerifyTexts) {
        records::CopyText(text.field(settings), TextIn(*this, text.control));
    }
    for (const IntBox& box : kVerifyBoxes) {
        settings.*box.field = Ticked(*this, box.control) ? 1 : 0;
    }
}

void TMainForm::CollectControls(LiveControls& controls) const {
    controls.eraseFlashTicked = Ticked(*this, "cbEraseFlash");
    controls.hddFwRevCheckShown = OwnShown(Control<QCheckBox>(*this, "vfHDDFWRevChk"));
    controls.volLabelCheckShown = OwnShown(Control<QCheckBox>(*this, "vfVolLabelChk"));
    controls.partitionBoxShown = OwnShown(Control<QCheckBox>(*this, "PartitionCheckBox"));
    controls.formatBoxShown = OwnShown(Control<QCheckBox>(*this, "FormatCheckBox"));
    controls.rwTestBoxShown = OwnShown(Control<QCheckBox>(*this, "RWTestCheckBox"));
    controls.swCopyBoxShown = OwnShown(Control<QCheckBox>(*this, "SWCopyChkBox"));
    controls.folderCompareBoxShown = OwnShown(Control<QCheckBox>(*this, "enFolderCPChk"));
    const auto& mapBox = Control<QCheckBox>(*this, "StrA2DiskStrChk");
    controls.strA2DiskStrTicked = mapBox.isChecked();
    controls.strA2DiskStrShown = !mapBox.isHidden();
    controls.strA2SnTicked = Ticked(*this, "StrA2SNChk");
    controls.cloneProductTicked = Ticked(*this, "cbCloneProduct");
    controls.formatTypeIndex = Control<QComboBox>(*this, "FmtTypeComboBox").currentIndex();
    controls.swImgPathText = TextIn(*this, "SwImgPathEdit");
    controls.vendorStrText = TextIn(*this, "VendorStrEdit");
    controls.prodStrText = TextIn(*this, "ProdStrEdit");
    controls.eepromFamily = memory_.eepromFamily;
    controls.eepromTypeIndex = Control<QComboBox>(*this, "EEPROMType").currentIndex();
    controls.enableUsbFirstTicked = Ticked(*this, "EnableUSBFirst");
}

// What a refresh forced off is saved as the operator left it.
Settings TMainForm::SettingsToSave() const {
    Settings settings = settings_;
    CollectSettings(settings);
    const auto& eepromBox = Control<QCheckBox>(*this, "EEPROMCheckBox");
    settings.EnEEPROMUpdate = eepromUpdateForced_.SavedTick(eepromBox) ? 1 : 0;
    const auto& fwUpdateBox = Control<QCheckBox>(*this, "FWUpdateCheckBox");
    settings.EnFWUpdate = fwUpdateForced_.SavedTick(fwUpdateBox) ? 1 : 0;
    return settings;
}

}  // namespace station::window
