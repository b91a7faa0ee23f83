#pragma once
// A control's caption colour, the one way the window sets it: a colour name
// ("red", "green"), or nullptr for the window-text colour.
#include <QString>
#include <QWidget>

namespace station::window {

inline void SetCaptionColour(QWidget& control, const char* colour) {
    control.setStyleSheet(colour == nullptr ? QString()
                                            : QString("color: %1;").arg(QLatin1String(colour)));
}

}  // namespace station::window
