#include "ui/window/images.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <array>

namespace zv {

namespace {

// The program's palette: a deep blue for the left side, a warm orange for
// the right, and a green for what the two sides agree on.
const QColor kLeftColor(0x1f, 0x4e, 0x9a);
const QColor kRightColor(0xd9, 0x6b, 0x14);
const QColor kMatchColor(0x2e, 0x8b, 0x57);
const QColor kPaper(0xfb, 0xfb, 0xf5);
const QColor kInk(0x30, 0x30, 0x30);

// A transparent pixmap of w x h device-independent pixels, with as many
// device pixels as the screens need, so the drawings stay sharp at any
// scale factor (a painter on it draws in device-independent units).
QPixmap Blank(int w, int h) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(qRound(w * ratio), qRound(h * ratio));
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    return pm;
}

// A sheet with a folded corner and a few text lines, in a box of the given size.
void DrawSheet(QPainter& p, const QRectF& r, const QColor& edge, int lines) {
    const qreal fold = r.width() * 0.3;
    QPainterPath sheet;
    sheet.moveTo(r.left(), r.top());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.right(), r.bottom());
    sheet.lineTo(r.left(), r.bottom());
    sheet.closeSubpath();
    p.setPen(QPen(edge, std::max<qreal>(1.0, r.width() / 12)));
    p.setBrush(kPaper);
    p.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.drawPath(corner);
    p.setPen(QPen(edge.lighter(130), std::max<qreal>(1.0, r.height() / 14)));
    const qreal step = (r.height() - fold) / (lines + 1);
    for (int i = 1; i <= lines; ++i) {
        const qreal y = r.top() + fold + step * (i - 0.3);
        const qreal right = (i % 2) ? r.right() - r.width() * 0.2 : r.right() - r.width() * 0.35;
        p.drawLine(QPointF(r.left() + r.width() * 0.18, y), QPointF(right, y));
    }
}

// The icon is one drawing, shipped as SVG beside the desktop entry too, so
// the window icon, the About box and the desktop's menus show the same
// picture, sharp at any scale.
QPixmap IconPixmap(int size) {
    static QSvgRenderer renderer(QStringLiteral(":/icons/io.github.zorvalen.Zorvalen.svg"));
    QPixmap pm = Blank(size, size);
    QPainter p(&pm);
    renderer.render(&p, QRectF(0, 0, size, size));
    return pm;
}

QPixmap DrawLogo() {
    const int w = 89, h = 127;
    QPixmap pm = Blank(w, h);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x2a, 0x5d, 0xb0));
    sky.setColorAt(1, QColor(0x0e, 0x25, 0x52));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 8, 8);

    // The two sides as sheets, the right one a little lower, joined by the
    // lines of the files they share.
    const QRectF leftSheet(9, 14, 30, 40);
    const QRectF rightSheet(50, 24, 30, 40);
    DrawSheet(p, leftSheet, kLeftColor.lighter(150), 4);
    DrawSheet(p, rightSheet, kRightColor, 4);
    p.setPen(QPen(QColor(0x7c, 0xd9, 0x9b), 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const qreal y1 = leftSheet.top() + 18 + i * 8;
        const qreal y2 = rightSheet.top() + 18 + i * 8;
        p.drawLine(QPointF(leftSheet.right() + 2, y1), QPointF(rightSheet.left() - 2, y2));
    }

    // A large Z, the program's initial.
    QPainterPath z;
    z.moveTo(18, 68);
    z.lineTo(71, 68);
    z.lineTo(71, 76);
    z.lineTo(33, 104);
    z.lineTo(71, 104);
    z.lineTo(71, 113);
    z.lineTo(18, 113);
    z.lineTo(18, 105);
    z.lineTo(56, 77);
    z.lineTo(18, 77);
    z.closeSubpath();
    QLinearGradient gold(0, 68, 0, 113);
    gold.setColorAt(0, QColor(0xff, 0xd8, 0x6b));
    gold.setColorAt(1, QColor(0xe0, 0x8a, 0x1e));
    p.setBrush(gold);
    p.setPen(QPen(QColor(0x5a, 0x32, 0x08), 1.2));
    p.drawPath(z);
    return pm;
}

// Three steps of a sheet travelling from the left folder to the right one.
QPixmap DrawFrame(int index) {
    const int s = kAnimationSize;
    QPixmap pm = Blank(s, s);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    auto folder = [&](qreal x, const QColor& c) {
        p.setPen(QPen(c.darker(150), 1));
        p.setBrush(c);
        QPainterPath tab;
        tab.moveTo(x, 20);
        tab.lineTo(x, 17);
        tab.lineTo(x + 4, 17);
        tab.lineTo(x + 6, 19);
        tab.lineTo(x + 11, 19);
        tab.lineTo(x + 11, 20);
        p.drawPath(tab);
        p.drawRect(QRectF(x, 20, 11, 9));
    };
    folder(1, kLeftColor);
    folder(20, kRightColor);
    static const std::array<QPointF, kAnimationFrames> kSheetAt = {QPointF(2.5, 8), QPointF(11, 2),
                                                                   QPointF(19.5, 8)};
    const QPointF at = kSheetAt[static_cast<size_t>(index)];
    DrawSheet(p, QRectF(at.x(), at.y(), 9, 11), kInk, 2);
    // A small trail shows which way the file goes.
    p.setPen(QPen(kMatchColor, 1.5, Qt::DotLine, Qt::RoundCap));
    if (index > 0) p.drawLine(QPointF(at.x() - 1, at.y() + 9), QPointF(at.x() - 5, at.y() + 12));
    return pm;
}

}  // namespace

QIcon ZorvalenIcon() {
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 22, 32, 48, 64, 128, 256}) i.addPixmap(IconPixmap(size));
        return i;
    }();
    return icon;
}

QPixmap LogoPixmap() {
    static const QPixmap logo = DrawLogo();
    return logo;
}

QPixmap EmblemPixmap() {
    static const QPixmap emblem = IconPixmap(kAnimationSize);
    return emblem;
}

QPixmap AnimationFrame(int index) {
    static const std::array<QPixmap, kAnimationFrames> frames = {DrawFrame(0), DrawFrame(1),
                                                                 DrawFrame(2)};
    const int i = ((index % kAnimationFrames) + kAnimationFrames) % kAnimationFrames;
    return frames[static_cast<size_t>(i)];
}

}  // namespace zv
