#pragma once

// The animation place of the About box and the progress dialog: a 32 by 32
// square that shows one of the three frames and steps to the next once a
// second while it is running.

#include <QTimer>
#include <QWidget>

namespace zv {

class AnimationView : public QWidget {
    Q_OBJECT
public:
    explicit AnimationView(QWidget* parent = nullptr);

    int FrameIndex() const { return frame_; }
    // Next frame (0, 1, 2, then 0 again) and a repaint of the square.
    void Advance();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int frame_ = 0;
};

// One second between frames, and between the logo's countdown steps.
inline constexpr int kAnimationIntervalMs = 1000;

}  // namespace zv

class QWidget;

namespace zv {

// The size of a dialog given in dialog units (a quarter of the font's average
// character width across, an eighth of its height down), in pixels for w's font.
QSize DialogUnitsToPixels(const QWidget* w, int cx, int cy);

}  // namespace zv
