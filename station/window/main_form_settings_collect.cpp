// The controls collected back into the settings record: before a run, a
// save and the exit.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "records/fixed_text.h"
#include "station/settings_file.h"
#include "station/window/control_lookup.h"
#include "station/window/main_form.h"
#include "station/window/settings_controls.h"

namespace station::window {

using namespace settings_controls;

// A list that selects nothing leaves the record's value as it is.
void TMainForm::CollectSettings(Settings& settings) const {
    for (const BoxField& box : kBoxFields) {
        settings.*box.field = Control<QCheckBox>(*this, box.control).isChecked() ? 1 : 0;
    }
    const int fileSystem = Control<QComboBox>(*this, "FmtTypeComboBox").currentIndex();
    if (fileSystem >= 0) {
        settings.DiskFormat = static_cast<std::uint8_t>(fileSystem);
    }
    const int capacity = Control<QComboBox>(*this, "CapChkCmbx").currentIndex();
    if (capacity >= 0 && static_cast<std::size_t>(capacity) < records::CapacityTable.size()) {
        settings.Capacity = records::CapacityTable[static_cast<std::size_t>(capacity)];
    }
}

void TMainForm::CollectControls(LiveControls& controls) const {
    controls.eraseFlashTicked = Control<QCheckBox>(*this, "cbEraseFlash").isChecked();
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
    controls.strA2SnTicked = Control<QCheckBox>(*this, "StrA2SNChk").isChecked();
    controls.cloneProductTicked = Control<QCheckBox>(*this, "cbCloneProduct").isChecked();
    controls.formatTypeIndex = Control<QComboBox>(*this, "FmtTypeComboBox").currentIndex();
    controls.swImgPathText = Control<QLineEdit>(*this, "SwImgPathEdit").text().toStdString();
    controls.eepromFamily = memory_.eepromFamily;
    controls.eepromTypeIndex = Control<QComboBox>(*this, "EEPROMType").currentIndex();
    controls.enableUsbFirstTicked = Control<QCheckBox>(*this, "EnableUSBFirst").isChecked();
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
