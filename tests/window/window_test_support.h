#pragma once
// What every window test binary shares: its main runs the tests inside a
// QApplication on the offscreen platform with the station font, and a
// test saves what a window looks like for a person to check.
#include <QImage>
#include <QString>
#include <QWidget>

namespace station::window::testing {

// Writes <QZ_SCREENSHOT_DIR>/<name>.png of the widget as drawn now (the
// folder is made when missing); without QZ_SCREENSHOT_DIR nothing is
// written. False when the file could not be written.
bool SaveScreenshot(QWidget& widget, const QString& name);
// False in a ThreadSanitizer build: Qt draws and encodes large pictures on
// threads of its own whose locks that build cannot see, so it takes none.
bool TakesPictures();
// The widget as drawn now, painted straight into a picture of the painter's
// own format (no conversion, which Qt would spread over threads of its own).
QImage Picture(QWidget& widget);
// The same for a picture taken earlier (grab() in the middle of a run).
bool SaveScreenshot(const QImage& picture, const QString& name);

}  // namespace station::window::testing
