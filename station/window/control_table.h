#pragma once
// The windows' controls as tables: one row per control, created as a child
// of the panel or group the table belongs to.
#include <QString>
#include <QWidget>
#include <span>

namespace station::window {

enum class ControlKind { Button, CheckBox, ComboBox, Edit, Label, Panel, Group };

// Row flags; several combine.
enum ControlFlag : unsigned {
    kHidden = 1u << 0,
    kDisabled = 1u << 1,
    kReadOnly = 1u << 2,  // edits
    kBold = 1u << 3,
    kChecked = 1u << 4,     // check boxes
    kFramed = 1u << 5,      // labels shown as a sunken panel, text centred
    kRed = 1u << 6,         // text colour
    kAlignRight = 1u << 7,  // labels
};

struct ControlSpec {
    const char* name;
    ControlKind kind;
    // Buttons, check boxes, labels, groups: the caption. Combo boxes: the
    // items, separated by '|'. Edits: the text of the caption label at the
    // edit's left (empty: no label).
    const char* caption;
    int x, y, w, h;  // in the parent's coordinates; for edits the edit alone
    unsigned flags = 0;
};

// An edit's caption label is named after the edit with this suffix.
inline constexpr char kCaptionSuffix[] = "Caption";

// Creates the table's controls in `parent`, in the table's order.
void BuildControls(QWidget& parent, std::span<const ControlSpec> table);

// The named descendant of `parent`, which a table created; a name missing
// from the tables is a programming error and stops the program.
QWidget& Child(QWidget& parent, const char* name);

}  // namespace station::window
