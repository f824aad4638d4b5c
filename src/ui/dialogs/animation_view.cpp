#include "ui/dialogs/animation_view.h"

#include <QPainter>

#include "ui/window/images.h"

namespace zv {

AnimationView::AnimationView(QWidget* parent) : QWidget(parent) {
    setFixedSize(kAnimationSize, kAnimationSize);
    // Drawn over the dialog's own background: nothing to erase between frames.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize AnimationView::sizeHint() const {
    return QSize(kAnimationSize, kAnimationSize);
}

void AnimationView::Advance() {
    frame_ = (frame_ + 1) % kAnimationFrames;
    update();
}

void AnimationView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Anchored at the lower-left corner of the place.
    const QPixmap frame = AnimationFrame(frame_);
    p.drawPixmap(0, height() - qRound(frame.deviceIndependentSize().height()), frame);
}

}  // namespace zv

namespace zv {

QSize DialogUnitsToPixels(const QWidget* w, int cx, int cy) {
    const QFontMetrics fm = w->fontMetrics();
    return QSize(cx * fm.averageCharWidth() / 4, cy * fm.height() / 8);
}

}  // namespace zv
