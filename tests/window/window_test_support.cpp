#include "tests/window/window_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>

#include "station/window/main_form_layout.h"

namespace station::window::testing {
namespace {

// A ThreadSanitizer build takes no pictures: Qt encodes them on threads of
// its own whose locks that build cannot see. The other builds take them.
#if defined(__SANITIZE_THREAD__)
constexpr bool kTakesPictures = false;
#else
constexpr bool kTakesPictures = true;
#endif

}  // namespace

QImage Picture(QWidget& widget) {
    QImage picture(widget.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    widget.render(&picture);
    return picture;
}

bool TakesPictures() {
    return kTakesPictures;
}

bool SaveScreenshot(QWidget& widget, const QString& name) {
    if (!kTakesPictures) {
        return true;
    }
    return SaveScreenshot(Picture(widget), name);
}

bool SaveScreenshot(const QImage& picture, const QString& name) {
    const QString folder = qEnvironmentVariable("QZ_SCREENSHOT_DIR");
    if (!kTakesPictures || folder.isEmpty()) {
        return true;
    }
    QDir().mkpath(folder);
    return picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace station::window::testing

namespace {

void SetDefault(const char* name, const char* value) {
    if (!qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
}

}  // namespace

// The window tests' environment, set here rather than by ctest (which
// passes one variable only): the offscreen platform, so that no display is
// needed; Qt's own event dispatcher rather than glib's, whose threads a
// ThreadSanitizer build cannot see into; the pictures' folder.
int main(int argc, char** argv) {
    SetDefault("QT_QPA_PLATFORM", "offscreen");
    SetDefault("QT_NO_GLIB", "1");
    SetDefault("QZ_SCREENSHOT_DIR", QZ_SCREENSHOT_DEFAULT_DIR);
    QApplication application(argc, argv);
    station::window::UseStationFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
