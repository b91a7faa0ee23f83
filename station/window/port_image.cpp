#include <QPainter>
#include <QPixmap>

#include "station/window/main_form_layout.h"

namespace station::window {
namespace {

constexpr int kImageSize = 16;

// A USB socket seen from the front: its shell and the tongue inside; a
// plugged socket is filled green.
QPixmap DrawSocket(const QColor& shell, const QColor& fill) {
    QPixmap pixmap(kImageSize, kImageSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(shell, 1.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 1.5, 1.5);
    painter.fillRect(QRectF(4, 6.5, 8, 2), shell);
    return pixmap;
}

}  // namespace

QIcon PortImage(int image) {
    if (image == 1) {
        return QIcon(DrawSocket(QColor(0, 110, 0), QColor(40, 200, 40)));
    }
    return QIcon(DrawSocket(QColor(110, 110, 110), QColor(225, 225, 225)));
}

}  // namespace station::window
