#include <QPainter>

#include "station/window/main_form_layout.h"

namespace station::window {
namespace {

constexpr int kStripWidth = 480;
constexpr int kStripHeight = 20;
constexpr int kBlockWidth = 12;
constexpr int kBlockStep = 20;  // 240 / 20: whole blocks in each period

}  // namespace

// Slanted blue blocks on white, like a busy bar; kBlockStep divides the
// period, so the second half repeats the first.
QPixmap WaitStripImage() {
    QPixmap strip(kStripWidth, kStripHeight);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 70, 200));
    for (int left = -kBlockStep; left < kStripWidth; left += kBlockStep) {
        const QPoint block[] = {{left, kStripHeight},
                                {left + kBlockWidth, kStripHeight},
                                {left + kBlockWidth + kStripHeight / 2, 0},
                                {left + kStripHeight / 2, 0}};
        painter.drawPolygon(block, 4);
    }
    return strip;
}

}  // namespace station::window
