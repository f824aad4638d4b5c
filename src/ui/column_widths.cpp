#include "ui/column_widths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/format.h"

namespace zv {

namespace {

QChar WidestDigit(const QFontMetricsF& fm) {
    QChar widest = QLatin1Char('0');
    for (char d = '1'; d <= '9'; ++d) {
        if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(widest))
            widest = QLatin1Char(d);
    }
    return widest;
}

QString WithWidestDigits(const std::string& text, const QFontMetricsF& fm) {
    QString s = QString::fromStdString(text);
    const QChar widest = WidestDigit(fm);
    for (QChar& c : s)
        if (c.isDigit()) c = widest;
    return s;
}

QString Wider(const QString& a, const QString& b, const QFontMetricsF& fm) {
    return fm.horizontalAdvance(b) > fm.horizontalAdvance(a) ? b : a;
}

}  // namespace

QString WidestColumnText(ContainerColumn column, const QFontMetricsF& fm, const AppState& state,
                         const ColumnExtent& extent) {
    switch (column) {
        case ContainerColumn::FileSize:
            return WithWidestDigits(FormatThousands(extent.size, state), fm);
        case ContainerColumn::EaSize:
            return WithWidestDigits(FormatThousands(extent.eaSize, state), fm);
        case ContainerColumn::Date:
            // Two digits for day and month, four for the year, whatever the order.
            return WithWidestDigits(FormatDate(CDate{28, 12, 199}, state), fm);
        case ContainerColumn::Time:
            // Morning and afternoon texts differ in width on a 12-hour clock.
            return Wider(WithWidestDigits(FormatTime(CTime{10, 58, 58}, state), fm),
                         WithWidestDigits(FormatTime(CTime{22, 58, 58}, state), fm), fm);
        case ContainerColumn::FileName:
        case ContainerColumn::Count:
            break;
    }
    return {};
}

int DataColumnWidth(ContainerColumn column, const QFontMetricsF& fm, int charWidth,
                    const AppState& state, const ColumnExtent& extent) {
    const int cw = std::max(1, charWidth);
    // The cell's text rectangle: 2 cw before dates and times, 1.5 cw after
    // figures; half a cw on the other side keeps neighbours apart.
    const int insets = column == ContainerColumn::Date || column == ContainerColumn::Time
                           ? 2 * cw + cw / 2
                           : cw * 3 / 2 + cw / 2;
    // Rounded up, plus a pixel: text must never touch the clip.
    const int text = static_cast<int>(std::ceil(
                         fm.horizontalAdvance(WidestColumnText(column, fm, state, extent)))) +
                     1;
    const int title =
        static_cast<int>(std::ceil(fm.horizontalAdvance(ContainerModel::ColumnTitle(column)))) +
        2 * cw;
    return std::max(text + insets, title);
}

QString FitNameText(const QString& text, std::size_t suffixLength, const QFontMetrics& fm,
                    int width) {
    if (fm.horizontalAdvance(text) <= width) return text;
    const auto suffix = std::min(static_cast<qsizetype>(suffixLength), text.size());
    const QString tail = text.right(suffix);
    return fm.elidedText(text.left(text.size() - suffix), Qt::ElideMiddle,
                         std::max(0, width - fm.horizontalAdvance(tail))) +
           tail;
}

}  // namespace zv
