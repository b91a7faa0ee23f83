#pragma once
// The moving strip of WaitPanel while a run is in progress: a timer on the
// window thread moves the strip and repaints PaintBox1, so stopping is
// immediate and nothing reaches the panel after Stop or after the window
// has gone.
#include <QObject>
#include <QPixmap>
#include <QTimer>

class QWidget;

namespace station::window {

inline constexpr int kWaitFrameMs = 10;
inline constexpr int kWaitStripStep = 2;  // pixels the strip moves right each frame

// The offset after `offset`: -240, -238, ..., 0, then -240 again.
int NextWaitStripOffset(int offset);

class WaitAnimation final : public QObject {
  public:
    // waitPanel holds Image1 (the strip's picture) and PaintBox1.
    explicit WaitAnimation(QWidget& waitPanel);
    ~WaitAnimation() override;

    // Brings the panel to the front, shows it and starts from the first frame.
    void Start();
    // Stops the frames and hides the panel, both at once.
    void Stop();
    // One frame later: the timer's tick.
    void Advance();

    bool running() const { return timer_.isActive(); }
    int offset() const { return offset_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& panel_;
    QWidget& paintBox_;
    QPixmap strip_;
    QTimer timer_;
    int offset_;
};

}  // namespace station::window
