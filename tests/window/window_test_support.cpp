#include "tests/window/window_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>

#include "station/window/main_form_layout.h"

namespace station::window::testing {

bool SaveScreenshot(QWidget& widget, const QString& name) {
    return SaveScreenshot(widget.grab().toImage(), name);
}

bool SaveScreenshot(const QImage& picture, const QString& name) {
    const QString folder = qEnvironmentVariable("QZ_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        return true;
    }
    QDir().mkpath(folder);
    return picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace station::window::testing

// ctest sets the offscreen platform; test discovery and a run by hand get it
// here, so that no display is needed.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    station::window::UseStationFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
