#pragma once

// How wide the four data columns are: wide enough for the widest text each
// shows for the rows it holds, in the side's font and the national settings
// in force (the largest size with its separators, a four-digit year, either
// half of a 12-hour clock), so that no digit is ever clipped and the names
// keep the rest of the window. Main thread only.

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>

#include "core/app_state.h"
#include "ui/container_model.h"

namespace zv {

// The largest figures the rows of a list hold, for the two size columns.
struct ColumnExtent {
    uint64_t size = 0;
    uint64_t eaSize = 0;
    bool operator==(const ColumnExtent&) const = default;
};

// The widest text of a data column for rows up to `extent`: the widest
// value with every digit replaced by the font's widest digit (the sizes
// have as many digits as the largest of them). Empty for the File Name
// column.
QString WidestColumnText(ContainerColumn column, const QFontMetricsF& fm, const AppState& state,
                         const ColumnExtent& extent);

// The pixel width of a data column: its widest text, the cell's text insets
// (charWidth is the side's average character width) and a little air, and
// never narrower than its title.
int DataColumnWidth(ContainerColumn column, const QFontMetricsF& fm, int charWidth,
                    const AppState& state, const ColumnExtent& extent);

// A name too long for `width` pixels loses its middle to an ellipsis, so
// that both the directories it starts with and the file's own name stay
// readable; its last `suffixLength` characters (the attribute suffix) are
// kept whole. A name that fits is returned as it is.
QString FitNameText(const QString& text, std::size_t suffixLength, const QFontMetrics& fm,
                    int width);

}  // namespace zv
