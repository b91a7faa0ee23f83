/*
 * Centres a window on the usable area of its screen, leaving it where it is without one.
 */
#include <QScreen>

#include "station/window/main_form_layout.h"

namespace station::window {

void CentreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    // The frame includes the title bar, and move also places the frame's corner.
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

}  // namespace station::window
