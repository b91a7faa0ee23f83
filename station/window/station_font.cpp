#include <QApplication>
#include <QFontDatabase>
#include <QString>

#include "station/window/main_form_layout.h"

namespace station::window {
namespace {

constexpr char kFontFamily[] = "DejaVu Sans";
constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

// The family the first file gives, or the family's name when the file
// cannot be loaded (the system's font matching then picks its nearest).
QString LoadFontFiles() {
    QString family = QString::fromLatin1(kFontFamily);
    bool first = true;
    for (const char* file : kFontFiles) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (first && id >= 0 && !families.isEmpty()) {
            family = families.front();
        }
        first = false;
    }
    return family;
}

QString& StationFamily() {
    static QString family = LoadFontFiles();
    return family;
}

}  // namespace

void UseStationFont() {
    QApplication::setFont(StationFont(kStationFontPixels, false));
}

QFont StationFont(int pixels, bool bold) {
    QFont font(StationFamily());
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace station::window
