/*
 * Ties control names to fields of the settings record in constant tables, so a loop can handle
 * many controls without naming each one.
 */
#pragma once
// Which control shows which field of the settings record: one table for the
// loader and the collection alike.
#include <QString>
#include <QWidget>
#include <span>
#include <string>

#include "records/fixed_text.h"
#include "records/production_settings.h"

namespace station::window::settings_controls {

using Settings = records::ProductionSettings;

// The member pointer is applied to a record as settings.*field, which serves both reading and
// writing.
struct BoxField {
    const char* control;
    std::int32_t Settings::*field;
};

inline constexpr BoxField kBoxFields[] = {
    {"PartitionCheckBox", &Settings::EnPartition},
    {"FormatCheckBox", &Settings::EnFormat},
    {"RWTestCheckBox", &Settings::EnRWTest},
    {"EEPROMCheckBox", &Settings::EnEEPROMUpdate},
    {"EEPROMVerifyBox", &Settings::EnVenderCheck},
    {"enU3CheckBox", &Settings::EnUSB30Check},
    {"Writetwoflashchk", &Settings::EnWriteTwoFlashes},
    {"cbCloneProduct", &Settings::EnCloneProduct},
    {"FWUpdateCheckBox", &Settings::EnFWUpdate},
    {"FWCheckBox", &Settings::EnFWCheck},
    {"SWCopyChkBox", &Settings::EnSWCopy},
    {"enFolderCPChk", &Settings::EnFolderCompare},
    {"bAdvCompareChk", &Settings::bAdvenceCompare},
};

// A function stands in for a member pointer because char arrays of different lengths are different
// types; the span carries the length instead.
struct EditField {
    const char* control;
    std::span<const char> (*text)(const Settings&);
};

// The span views the record's own array without copying, so the record must outlive it.
template <auto Field>
std::span<const char> TextOf(const Settings& settings) {
    return settings.*Field;
}

inline constexpr EditField kEditFields[] = {
    {"VolumeLabeledEdit", &TextOf<&Settings::DiskLabel>},
    {"FwFileNameEdit", &TextOf<&Settings::FwFileName>},
    {"SwImgPathEdit", &TextOf<&Settings::SwImgPath>},
    {"DstISOEdit", &TextOf<&Settings::SwDstFolder>},
};

// A table of its own, so that ShowSerialEdits can refresh just these edits from the record.
inline constexpr EditField kSerialEdits[] = {
    {"StringAEdit", &TextOf<&Settings::StringA>},
    {"StringBEdit", &TextOf<&Settings::StringB>},
    {"String3Edit", &TextOf<&Settings::String3>},
};

inline QString TextFrom(std::span<const char> field) {
    return QString::fromStdString(std::string(records::FieldText(field)));
}

// Visible and enabled by the control's own flags, whatever its panel shows.
inline bool OwnShown(const QWidget& control) {
    // isVisible and isEnabled would also reflect the parents. With GroupBox1 locked,
    // FormatCheckBox reports isEnabled false, yet this still returns true unless the box itself
    // was hidden or disabled.
    return !control.isHidden() && !control.testAttribute(Qt::WA_ForceDisabled);
}

}  // namespace station::window::settings_controls
