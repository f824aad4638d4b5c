#pragma once

// How wide the four data columns are: wide enough for the widest text each
// can ever show in the side's font and the national settings in force (a
// 64-bit size with its separators, a four-digit year, either half of a
// 12-hour clock), so that no digit is ever clipped. Main thread only.

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>

#include "core/app_state.h"
#include "ui/container_model.h"

namespace zv {

// The widest text of a data column: its widest value with every digit
// replaced by the font's widest digit. Empty for the File Name column.
QString WidestColumnText(ContainerColumn column, const QFontMetricsF& fm, const AppState& state);

// The pixel width of a data column: its widest text, the cell's text insets
// (charWidth is the side's average character width) and a little air, and
// never narrower than its title.
int DataColumnWidth(ContainerColumn column, const QFontMetricsF& fm, int charWidth,
                    const AppState& state);

// A name too long for `width` pixels loses its middle to an ellipsis, so
// that both the directories it starts with and the file's own name stay
// readable; its last `suffixLength` characters (the attribute suffix) are
// kept whole. A name that fits is returned as it is.
QString FitNameText(const QString& text, std::size_t suffixLength, const QFontMetrics& fm,
                    int width);

}  // namespace zv
