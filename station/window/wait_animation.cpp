/*
 * Slides a picture to the right inside a paint box. Each timer tick advances the offset and asks
 * for a repaint, and the event filter answers that repaint by drawing the strip there. The picture
 * is taken from its label once, at construction.
 */
#include "station/window/wait_animation.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include "station/window/control_lookup.h"
#include "station/window/main_form_layout.h"

namespace station::window {

int NextWaitStripOffset(int offset) {
    const int next = offset + kWaitStripStep;
    // 0 is still a valid offset: -2 gives 0, while 0 would give 2, baring the box's left edge, so
    // the cycle restarts.
    return next > 0 ? -kWaitStripPeriod : next;
}

WaitAnimation::WaitAnimation(QWidget& waitPanel)
    : panel_(waitPanel),
      paintBox_(Control<QWidget>(waitPanel, "PaintBox1")),
      strip_(Control<QLabel>(waitPanel, "Image1").pixmap()),
      offset_(-kWaitStripPeriod) {
    timer_.setInterval(kWaitFrameMs);
    connect(&timer_, &QTimer::timeout, this, &WaitAnimation::Advance);
    paintBox_.installEventFilter(this);
}

WaitAnimation::~WaitAnimation() {
    timer_.stop();
    paintBox_.removeEventFilter(this);
}

void WaitAnimation::Start() {
    offset_ = -kWaitStripPeriod;
    panel_.raise();
    panel_.show();
    paintBox_.update();
    timer_.start();
}

void WaitAnimation::Stop() {
    timer_.stop();
    panel_.hide();
}

void WaitAnimation::Advance() {
    offset_ = NextWaitStripOffset(offset_);
    paintBox_.update();
}

// PaintBox1 shows a 145-pixel window of the strip, drawn at its full size.
bool WaitAnimation::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &paintBox_ || event->type() != QEvent::Paint) {
        return QObject::eventFilter(watched, event);
    }
    QPainter painter(&paintBox_);
    // At offset -240 the box's left edge shows the strip's pixel 240, at 0 its pixel 0.
    painter.drawPixmap(offset_, 0, strip_);
    return true;
}

}  // namespace station::window
