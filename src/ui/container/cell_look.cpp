/*
 * Works out the text, margins and effects of one list cell without painting anything. DecideCell
 * first rules out cells that stay blank, then fills in what depends on the column, and last sets
 * the flags taken from the record's state. AttributeSuffix supplies the tail of the name column's
 * text.
 */
#include "ui/container/cell_look.h"

#include "core/format.h"

namespace zv {

std::string AttributeSuffix(uint32_t a, bool indicateArchived) {
    // The archived bit counts only when asked for; a file with that bit alone otherwise gets no
    // braces at all. Hidden and read-only together give "{hr}".
    bool archived = indicateArchived && (a & FILE_ARCHIVED);
    if (!archived && !(a & (FILE_HIDDEN | FILE_READONLY | FILE_SYSTEM))) return {};
    std::string s = "{";
    if (archived) s += 'a';
    if (a & FILE_HIDDEN) s += 'h';
    if (a & FILE_READONLY) s += 'r';
    if (a & FILE_SYSTEM) s += 's';
    s += '}';
    return s;
}

CellLook DecideCell(const ContainerRecord& r, ContainerColumn column, const AppState& state,
                    Side side) {
    CellLook look;
    // These early returns rely on `draw` being false by default.
    if (state.ContainersStale) return look;
    if (column == ContainerColumn::Count) return look;
    if (r.Entry().empty()) return look;  // the blank half of a one-sided row
    const SideState& st = state.S(side);
    int cw = st.CharWidth;
    const FileEntry& e = r.Entry();
    switch (column) {
        case ContainerColumn::FileName: {
            std::string dirName;
            look.text = std::string(r.ShownName(dirName)) +
                        AttributeSuffix(e.Attributes, state.IndicateArchived);
            look.leftInset = cw;
            break;
        }
        case ContainerColumn::FileSize:
            look.text = FormatThousands(e.Size, state);
            // Whole pixels, rounded down: a character width of 7 gives 10.
            look.rightInset = cw * 3 / 2;
            look.alignRight = true;
            break;
        case ContainerColumn::Date:
            look.text = FormatDate(e.Date, state);
            look.leftInset = 2 * cw;
            break;
        case ContainerColumn::Time: {
            CTime t = e.Time;
            // The stored seconds count in steps of two, so 29 is shown as 58. The doubling is done
            // on a copy, leaving the record unchanged.
            t.seconds = static_cast<uint8_t>(t.seconds * 2);
            look.text = FormatTime(t, state);
            look.leftInset = 2 * cw;
            break;
        }
        case ContainerColumn::EaSize:
            // The same right margin as File Size: the figures line up.
            look.text = EaSizeText(e.EaSize, state);
            look.rightInset = cw * 3 / 2;
            look.alignRight = true;
            break;
        case ContainerColumn::Count:
            break;
    }
    look.draw = true;
    bool nameColumn = column == ContainerColumn::FileName;
    look.hatched = (r.Attr & CRA_INUSE) && !nameColumn;
    look.halftone = (r.Attr & CRA_DISABLED) != 0;
    look.selected = (r.Attr & CRA_SELECTED) != 0;
    look.foreColor = st.ForeColor;
    bool highlight = r.Category == CAT_NEWER || (r.Category == CAT_ALIKE && state.HilightIdentical);
    // Marking wins over inversion, as an inverted highlight would no longer look marked. The name
    // column is never inverted.
    look.inverted = !look.selected && !nameColumn && highlight;
    return look;
}

}  // namespace zv
