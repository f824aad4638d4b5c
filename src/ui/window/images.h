#pragma once

// The program's own images, drawn in code the first time they are asked for
// and kept for the rest of the run. Main thread only (QPixmap).

#include <QIcon>
#include <QPixmap>

namespace zv {

// Bitmap ids of the dialogs' images.
enum : int {
    kBitmapEmblem = 110,      // the small emblem beside the About box's title
    kBitmapLogo = 120,        // the About box's logo, 89 by 127
    kBitmapAnimation = 1010,  // first of the three animation frames 1010..1012
};

inline constexpr int kAnimationFrames = 3;
inline constexpr int kAnimationSize = 32;

// The program icon (window icon of every top-level window).
QIcon ZorvalenIcon();
// 89 by 127.
QPixmap LogoPixmap();
// 32 by 32.
QPixmap EmblemPixmap();
// 32 by 32; index 0, 1 or 2 (others wrap).
QPixmap AnimationFrame(int index);

}  // namespace zv
