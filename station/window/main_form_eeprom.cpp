// The "EEPROM Setting" group over the core's editor: the window forwards
// its signals to bridge::EepromEditor, then shows what the editor changed
// (texts, own flags, messages, the caret). The controls stay the truth
// between calls: before each call the editor takes their state.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <exception>
#include <string>

#include "records/production_settings.h"
#include "station/run_messages.h"
#include "station/window/control_lookup.h"
#include "station/window/main_form.h"

namespace station::window {
namespace {

using bridge::EepromCheck;
using bridge::EepromEdit;
using bridge::EepromPanelFlags;

struct EditControl {
    EepromEdit edit;
    const char* control;
};

constexpr EditControl kEditControls[] = {
    {EepromEdit::StringA, "StringAEdit"},     {EepromEdit::StringB, "StringBEdit"},
    {EepromEdit::String3, "String3Edit"},     {EepromEdit::VendorStr, "VendorStrEdit"},
    {EepromEdit::ProdStr, "ProdStrEdit"},     {EepromEdit::VendorId, "VendorIDEdit"},
    {EepromEdit::ProductId, "ProductIDEdit"},
};

struct CheckControl {
    EepromCheck check;
    const char* control;
};

constexpr CheckControl kCheckControls[] = {
    {EepromCheck::MapToSerial, "StrA2SNChk"},
    {EepromCheck::MapToHddString, "StrA2DiskStrChk"},
    {EepromCheck::EnableUsbFirst, "EnableUSBFirst"},
};

// The own flags the editor sets, by control; several controls follow one
// flag.
struct FlagControl {
    bool EepromPanelFlags::*flag;
    const char* control;
    bool enabledFlag;  // the enabled flag rather than the visible one
};

constexpr FlagControl kFlagControls[] = {
    {&EepromPanelFlags::panel4Visible, "Panel4", false},
    {&EepromPanelFlags::string3EditVisible, "String3Edit", false},
    {&EepromPanelFlags::string3EditEnabled, "String3Edit", true},
    {&EepromPanelFlags::str3AutoIncVisible, "Str3AutoInc", false},
    {&EepromPanelFlags::strAAutoIncVisible, "StrAAutoInc", false},
    {&EepromPanelFlags::strA2SnChkVisible, "StrA2SNChk", false},
    {&EepromPanelFlags::strA2DiskStrChkVisible, "StrA2DiskStrChk", false},
    {&EepromPanelFlags::enableUsbFirstVisible, "EnableUSBFirst", false},
    {&EepromPanelFlags::stringAEditVisible, "StringAEdit", false},
    {&EepromPanelFlags::hddPartsVisible, "VendorStrEdit", false},
    {&EepromPanelFlags::hddPartsVisible, "ProdStrEdit", false},
    {&EepromPanelFlags::hddPartsVisible, "StrALabel", false},
};

// StringAEdit carries the serial key filter's switch as a property: the
// key filter reads it.
constexpr char kSerialKeyFilterProperty[] = "serialKeyFilter";

// Map to S/N's row: its own, or that of Map to HDD String.
constexpr int kStrA2SnOwnRow = 21;

// The edits of hexadecimal IDs and serial numbers; StringAEdit too while
// its property says so (Map to S/N).
constexpr const char* kSerialKeyEdits[] = {
    "VendorIDEdit", "ProductIDEdit", "String3Edit", "maxSNEdit",
    "vfVIDEdit",    "vfPIDEdit",     "StringAEdit",
};

// bridge::StringAEditKeyPress on the typed character: a discarded key is
// eaten, a letter it turns to upper case is typed as that.
class SerialKeyFilter final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const QVariant switched = watched->property(kSerialKeyFilterProperty);
        if (switched.isValid() && !switched.toBool()) {
            return false;
        }
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (typed.size() != 1) {
            return false;
        }
        const char16_t unit = typed.front().unicode();
        const char key = unit > 0xFF ? '\x7F' : static_cast<char>(unit);
        const char filtered = bridge::StringAEditKeyPress(key, records::MPSnAToZ != 0);
        if (filtered == key && unit <= 0xFF) {
            return false;
        }
        if (filtered != 0) {
            static_cast<QLineEdit*>(watched)->insert(QString(QChar::fromLatin1(filtered)));
        }
        return true;
    }
};

bool OwnFlag(const QWidget& control, bool enabledFlag) {
    return enabledFlag ? !control.testAttribute(Qt::WA_ForceDisabled) : !control.isHidden();
}

void SetOwnFlag(QWidget& control, bool enabledFlag, bool on) {
    if (enabledFlag) {
        control.setEnabled(on);
    } else {
        control.setVisible(on);
    }
}

std::string TextOf(const QLineEdit& edit) {
    return edit.text().toStdString();
}

}  // namespace

void TMainForm::ConnectSettingsCollection() {
    LimitEditsToFields();
    Control<QLineEdit>(*this, "StringAEdit").setProperty(kSerialKeyFilterProperty, false);
    ConnectEepromEdits();
    auto* keyFilter = new SerialKeyFilter(this);
    for (const char* edit : kSerialKeyEdits) {
        Control<QLineEdit>(*this, edit).installEventFilter(keyFilter);
    }
    SyncEepromEditor(nullptr);
}

void TMainForm::ConnectEepromEdits() {
    for (const EditControl& entry : kEditControls) {
        auto* control = &Control<QLineEdit>(*this, entry.control);
        connect(control, &QLineEdit::textChanged, this,
                [this, control, edit = entry.edit](const QString& text) {
                    RunEepromEditor(control,
                                    [&] { eepromEditor_.SetText(edit, text.toStdString()); });
                });
    }
    for (const CheckControl& entry : kCheckControls) {
        auto* control = &Control<QCheckBox>(*this, entry.control);
        connect(control, &QCheckBox::toggled, this,
                [this, control, check = entry.check](bool ticked) {
                    RunEepromEditor(control, [&] { eepromEditor_.SetChecked(check, ticked); });
                });
    }
    connect(&Control<QComboBox>(*this, "EEPROMType"), &QComboBox::activated, this,
            &TMainForm::EEPROMTypeChange);
}

void TMainForm::EEPROMTypeChange() {
    RunEepromEditor(nullptr, [this] {
        eepromEditor_.SetTableItemIndex(Control<QComboBox>(*this, "EEPROMType").currentIndex());
        eepromEditor_.EEPROMTypeChange();
    });
}

// One editor call from a slot: no exception crosses the event loop.
template <typename Call>
void TMainForm::RunEepromEditor(const QObject* source, Call call) {
    SyncEepromEditor(source);
    try {
        call();
    } catch (const std::exception& error) {
        ShowPlainMessage(error.what());
    }
    ShowEepromEditor();
}

// The editor compares with what it last saw: every control but the source
// of the call (whose change the editor must see as one) tells it its state.
void TMainForm::SyncEepromEditor(const QObject* source) {
    eepromEditor_.SetFamily(memory_.eepromFamily);
    eepromEditor_.PresetFlags(ShownEepromFlags());
    for (const CheckControl& entry : kCheckControls) {
        const auto& box = Control<QCheckBox>(*this, entry.control);
        if (&box != source) {
            eepromEditor_.PresetChecked(entry.check, box.isChecked());
        }
    }
    for (const EditControl& entry : kEditControls) {
        const auto& edit = Control<QLineEdit>(*this, entry.control);
        if (&edit != source) {
            eepromEditor_.PresetText(entry.edit, TextOf(edit));
        }
    }
}

EepromPanelFlags TMainForm::ShownEepromFlags() const {
    EepromPanelFlags flags;
    for (const FlagControl& entry : kFlagControls) {
        flags.*entry.flag = OwnFlag(Control<QWidget>(*this, entry.control), entry.enabledFlag);
    }
    const auto& serialBox = Control<QCheckBox>(*this, "StrA2SNChk");
    flags.strA2SnChkAtHddPlace = serialBox.y() != kStrA2SnOwnRow;
    flags.stringAKeyFilter =
        Control<QLineEdit>(*this, "StringAEdit").property(kSerialKeyFilterProperty).toBool();
    return flags;
}

void TMainForm::ShowEepromEditor() {
    ShowEepromTexts();
    ShowEepromFlags(eepromEditor_.Flags());
    for (const std::string& message : eepromEditor_.TakeMessages()) {
        ShowPlainMessage(message);
    }
    if (const std::optional<bridge::EepromCaret> caret = eepromEditor_.TakeCaret()) {
        for (const EditControl& entry : kEditControls) {
            if (entry.edit == caret->edit) {
                Control<QLineEdit>(*this, entry.control)
                    .setCursorPosition(static_cast<int>(caret->position));
            }
        }
    }
}

// Written with the signals blocked: the editor already ran the handlers
// of the texts it set.
void TMainForm::ShowEepromTexts() {
    for (const EditControl& entry : kEditControls) {
        auto& edit = Control<QLineEdit>(*this, entry.control);
        const QString text = QString::fromStdString(eepromEditor_.Text(entry.edit));
        if (edit.text() != text) {
            const QSignalBlocker blocker(edit);
            edit.setText(text);
        }
    }
}

void TMainForm::ShowEepromFlags(const EepromPanelFlags& flags) {
    for (const FlagControl& entry : kFlagControls) {
        SetOwnFlag(Control<QWidget>(*this, entry.control), entry.enabledFlag, flags.*entry.flag);
    }
    auto& serialBox = Control<QCheckBox>(*this, "StrA2SNChk");
    const int row = flags.strA2SnChkAtHddPlace ? Control<QCheckBox>(*this, "StrA2DiskStrChk").y()
                                               : kStrA2SnOwnRow;
    serialBox.move(serialBox.x(), row);
    Control<QLineEdit>(*this, "StringAEdit")
        .setProperty(kSerialKeyFilterProperty, flags.stringAKeyFilter);
}

}  // namespace station::window
