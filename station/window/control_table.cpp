/*
 * Turns table rows into Qt widgets. BuildControls creates each row's widget by its kind, then
 * gives it name, place, look and state, and for an edit with a caption adds a label and a
 * CaptionFollower that ties the label to the edit. Widgets belong to their Qt parent, so nothing
 * here is deleted by hand. Child finds a built control by name, which lets a panel from one table
 * become the parent for the next.
 */
#include "station/window/control_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>

namespace station::window {
namespace {

// Gap between an edit and its caption label.
constexpr int kCaptionGap = 4;

// Keeps an edit's caption label with its edit: shown, hidden, enabled and
// moved together, as the handlers show, hide and move only the edit.
class CaptionFollower : public QObject {
  public:
    // The caption owns the follower, so the two go together, and Qt drops the event filter when
    // the follower is destroyed. The offset is taken once, here, so both widgets must already be
    // in place: an edit at x 134 with its caption at x 70 gives -64, and an edit moved to x 200
    // takes the caption to 136.
    CaptionFollower(QWidget& edit, QLabel& caption) : QObject(&caption), caption_(caption) {
        offset_ = caption.pos() - edit.pos();
        edit.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter is installed on the edit alone, so the watched object is that widget.
        auto& edit = static_cast<QWidget&>(*watched);
        switch (event->type()) {
            // ShowToParent and HideToParent tell of the edit's own state under its parent. Plain
            // Show and Hide events would also come when the whole window opens or closes.
            case QEvent::ShowToParent:
                caption_.setVisible(true);
                break;
            case QEvent::HideToParent:
                caption_.setVisible(false);
                break;
            case QEvent::EnabledChange:
                // Asks for the edit's state apart from its parent's: with a disabled panel,
                // isEnabled would be false even for an edit that is itself enabled.
                caption_.setEnabled(edit.isEnabledTo(edit.parentWidget()));
                break;
            case QEvent::Move:
                caption_.move(edit.pos() + offset_);
                break;
            default:
                break;
        }
        // False passes the event on, so the edit still handles it itself.
        return false;
    }

  private:
    QLabel& caption_;
    QPoint offset_;
};

QWidget* CreateButton(QWidget& parent, const ControlSpec& spec) {
    return new QPushButton(QString::fromUtf8(spec.caption), &parent);
}

QWidget* CreateCheckBox(QWidget& parent, const ControlSpec& spec) {
    auto* box = new QCheckBox(QString::fromUtf8(spec.caption), &parent);
    box->setChecked((spec.flags & kChecked) != 0);
    return box;
}

QWidget* CreateComboBox(QWidget& parent, const ControlSpec& spec) {
    auto* box = new QComboBox(&parent);
    // Empty items are dropped: "A||B" gives two entries, and an empty caption gives an empty box.
    box->addItems(QString::fromUtf8(spec.caption).split(u'|', Qt::SkipEmptyParts));
    return box;
}

QWidget* CreateEdit(QWidget& parent, const ControlSpec& spec) {
    auto* edit = new QLineEdit(&parent);
    edit->setReadOnly((spec.flags & kReadOnly) != 0);
    return edit;
}

QWidget* CreateLabel(QWidget& parent, const ControlSpec& spec) {
    auto* label = new QLabel(QString::fromUtf8(spec.caption), &parent);
    // A frame wins over right alignment when a row has both flags.
    if ((spec.flags & kFramed) != 0) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
    } else if ((spec.flags & kAlignRight) != 0) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return label;
}

QWidget* CreatePanel(QWidget& parent, const ControlSpec&) {
    auto* panel = new QFrame(&parent);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    return panel;
}

QWidget* CreateGroup(QWidget& parent, const ControlSpec& spec) {
    return new QGroupBox(QString::fromUtf8(spec.caption), &parent);
}

QWidget* Create(QWidget& parent, const ControlSpec& spec) {
    switch (spec.kind) {
        case ControlKind::Button:
            return CreateButton(parent, spec);
        case ControlKind::CheckBox:
            return CreateCheckBox(parent, spec);
        case ControlKind::ComboBox:
            return CreateComboBox(parent, spec);
        case ControlKind::Edit:
            return CreateEdit(parent, spec);
        case ControlKind::Label:
            return CreateLabel(parent, spec);
        case ControlKind::Panel:
            return CreatePanel(parent, spec);
        case ControlKind::Group:
            return CreateGroup(parent, spec);
    }
    // Reached only by a value outside the enumeration. A new kind needs its case above, because
    // BuildControls uses the result without a null test.
    return nullptr;
}

void ApplyLook(QWidget& control, const ControlSpec& spec) {
    if ((spec.flags & kBold) != 0) {
        QFont font = control.font();
        font.setBold(true);
        control.setFont(font);
    }
    if ((spec.flags & kRed) != 0) {
        QPalette palette = control.palette();
        // Both roles are set because labels draw their text with WindowText and buttons with
        // ButtonText.
        palette.setColor(QPalette::WindowText, Qt::red);
        palette.setColor(QPalette::ButtonText, Qt::red);
        control.setPalette(palette);
    }
}

// The label at the edit's left, its right edge kCaptionGap before the edit.
void AddCaption(QWidget& parent, QWidget& edit, const ControlSpec& spec) {
    auto* caption = new QLabel(QString::fromUtf8(spec.caption), &parent);
    caption->setObjectName(edit.objectName() + QLatin1String(kCaptionSuffix));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption->setBuddy(&edit);
    const int width = caption->sizeHint().width();
    // With x = 134 and a text 60 wide the label starts at 134 - 4 - 60 = 70 and ends at 130.
    caption->setGeometry(spec.x - kCaptionGap - width, spec.y, width, spec.h);
    // The edit was hidden or disabled before its follower existed, so the label's first state has
    // to be set from the flags.
    caption->setVisible((spec.flags & kHidden) == 0);
    caption->setEnabled((spec.flags & kDisabled) == 0);
    new CaptionFollower(edit, *caption);
}

}  // namespace

void BuildControls(QWidget& parent, std::span<const ControlSpec> table) {
    for (const ControlSpec& spec : table) {
        QWidget* control = Create(parent, spec);
        // The name comes before AddCaption, which builds the label's name from it.
        control->setObjectName(QString::fromUtf8(spec.name));
        control->setGeometry(spec.x, spec.y, spec.w, spec.h);
        ApplyLook(*control, spec);
        control->setVisible((spec.flags & kHidden) == 0);
        control->setEnabled((spec.flags & kDisabled) == 0);
        // The first character is read directly, so a row without a caption needs "" and not
        // nullptr.
        if (spec.kind == ControlKind::Edit && spec.caption[0] != '\0') {
            AddCaption(parent, *control, spec);
        }
    }
}

QWidget& Child(QWidget& parent, const char* name) {
    auto* child = parent.findChild<QWidget*>(QString::fromUtf8(name));
    if (child == nullptr) {
        std::fprintf(stderr, "window layout: no control named %s\n", name);
        std::abort();
    }
    return *child;
}

}  // namespace station::window
