// What each kind of row shows in each column.
#include "ui/container/cell_look.h"

#include <gtest/gtest.h>

#include <deque>

#include "container_rows.h"

namespace zv {
namespace {

using C = ContainerColumn;
// The order matters: the five flags of each LookCase are matched to these columns by index.
constexpr C kColumns[] = {C::FileName, C::FileSize, C::Date, C::Time, C::EaSize};

// Makes one half of a row. With blank set it gets no entry, as on the side where a file is
// missing. TextOffset is 3, the length of "/d/", so the name is shown from "sub/a.txt" on.
ContainerRecord Record(Category cat, uint32_t attr, uint32_t fileAttrs = 0, bool blank = false) {
    // The records point at their entries: these stay for the whole run.
    static std::deque<FileEntry> entries;
    ContainerRecord r;
    if (!blank) {
        // A deque keeps its elements where they are when it grows at the end; in a vector, growth
        // would leave earlier records pointing at moved entries.
        FileEntry& e = entries.emplace_back(test::File("/d/", "sub/a.txt", 1234567, fileAttrs));
        e.EaSize = 42;
        r.SetEntry(&e);
    }
    r.Category = cat;
    r.Attr = attr;
    r.TextOffset = 3;
    return r;
}

// Per column (FileName, FileSize, Date, Time, EaSize): the expected flag.
struct LookCase {
    const char* name;
    ContainerRecord record;
    int hilightIdentical;
    int stale;
    // When this is false the flags after it are not compared, since the cell shows nothing.
    bool draw;
    std::array<bool, 5> inverted;
    std::array<bool, 5> hatched;
    bool halftone;
    bool selected;
};

TEST(CellLookTest, EachKindOfRow) {
    constexpr std::array<bool, 5> none{};
    // The name column keeps its normal look, so the name stays readable as the other four change.
    constexpr std::array<bool, 5> allButName{false, true, true, true, true};
    // Newer rows are inverted whatever the option says, alike ones only with HilightIdentical at
    // 1, and the older, size and content cases stay plain even with it. Selection takes the place
    // of inversion, while hatching for a file in use can go together with it. A blank half or
    // stale containers leave the cell undrawn, even for a selected row.
    const LookCase cases[] = {
        {"plain unique file", Record(CAT_UNIQUE, 0), 0, 0, true, none, none, false, false},
        {"older file", Record(CAT_OLDER, 0), 1, 0, true, none, none, false, false},
        {"size differs", Record(CAT_SIZE_DIFFERS, 0), 1, 0, true, none, none, false, false},
        {"contents differ as size does, also with HilightIdentical", Record(CAT_CONTENT, 0), 1, 0,
         true, none, none, false, false},
        {"newer file inverted but its name", Record(CAT_NEWER, 0), 0, 0, true, allButName, none,
         false, false},
        {"alike without the option", Record(CAT_ALIKE, 0), 0, 0, true, none, none, false, false},
        {"alike with the option", Record(CAT_ALIKE, 0), 1, 0, true, allButName, none, false, false},
        {"selected newer is never inverted", Record(CAT_NEWER, CRA_SELECTED), 0, 0, true, none,
         none, false, true},
        {"in use hatched but its name", Record(CAT_OLDER, CRA_INUSE), 0, 0, true, none, allButName,
         false, false},
        {"newer in use: hatched and inverted", Record(CAT_NEWER, CRA_INUSE), 0, 0, true, allButName,
         allButName, false, false},
        {"done half-toned everywhere", Record(CAT_OLDER, CRA_DISABLED), 0, 0, true, none, none,
         true, false},
        {"blank half draws nothing", Record(CAT_UNIQUE, 0, 0, true), 1, 0, false, none, none, false,
         false},
        {"stale draws nothing", Record(CAT_NEWER, CRA_SELECTED), 1, 1, false, none, none, false,
         false},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case keeps one case's options from reaching the next.
        AppState s;
        s.HilightIdentical = c.hilightIdentical;
        s.ContainersStale = c.stale;
        for (int col = 0; col < 5; ++col) {
            SCOPED_TRACE(col);
            CellLook look = DecideCell(c.record, kColumns[col], s, Side::Left);
            EXPECT_EQ(look.draw, c.draw);
            // The remaining flags have no meaning for a cell that is not drawn.
            if (!c.draw) continue;
            EXPECT_EQ(look.inverted, c.inverted[col]);
            EXPECT_EQ(look.hatched, c.hatched[col]);
            EXPECT_EQ(look.halftone, c.halftone);
            EXPECT_EQ(look.selected, c.selected);
        }
    }
}

TEST(CellLookTest, TextsMarginsAndAlignmentFollowTheFont) {
    AppState s;
    // Only the right side gets a width and a colour, so the checks below also show that each cell
    // uses the settings of the side it is asked for.
    s.S(Side::Right).CharWidth = 7;
    s.S(Side::Right).ForeColor = 0x112233;
    ContainerRecord r = Record(CAT_UNIQUE, 0, FILE_HIDDEN | FILE_READONLY);
    struct Expect {
        C column;
        const char* text;
        int left, right;
        bool alignRight;
    };
    // With a character width of 7 the name starts one width in, and the date and time two widths
    // in (14). The two figures are aligned right and have their inset on that side instead. The
    // hidden and read-only attributes appear as {hr} after the name.
    const Expect expects[] = {
        {C::FileName, "sub/a.txt{hr}", 7, 0, false},
        {C::FileSize, "1,234,567", 0, 10, true},
        {C::Date, "03/02/2024", 14, 0, false},
        {C::Time, "14:05:24", 14, 0, false},  // the two-second count shown doubled
        {C::EaSize, "42", 0, 10, true},
    };
    for (const Expect& e : expects) {
        CellLook look = DecideCell(r, e.column, s, Side::Right);
        EXPECT_EQ(look.text, e.text);
        EXPECT_EQ(look.leftInset, e.left) << e.text;
        EXPECT_EQ(look.rightInset, e.right) << e.text;
        EXPECT_EQ(look.alignRight, e.alignRight) << e.text;
        EXPECT_EQ(look.foreColor, 0x112233);
    }
    // No width was set for the left side, so the same record gets no inset there.
    EXPECT_EQ(DecideCell(r, C::FileName, s, Side::Left).leftInset, 0);  // the left side's width
    // A side listed on another machine by find knows no EA figure: blank.
    FileEntry unknown = test::File("/d/", "b.txt", 5);
    unknown.EaSize = kEaUnknown;
    // The record only points at this entry, which therefore has to live until the last check.
    r.SetEntry(&unknown);
    EXPECT_EQ(DecideCell(r, C::EaSize, s, Side::Right).text, "");
    EXPECT_EQ(DecideCell(r, C::FileSize, s, Side::Right).text, "5");
}

// The letters come in the order a, h, r, s inside one pair of braces. The archived letter appears
// only with the option on: the same three attributes give {ahr} with it and {hr} without. If no
// letter applies, as for a plain directory, the braces are left out too.
TEST(CellLookTest, AttributeSuffix) {
    struct Case {
        uint32_t attrs;
        bool archivedOption;
        const char* suffix;
    };
    const Case cases[] = {
        {0, true, ""},
        {FILE_ARCHIVED, false, ""},
        {FILE_ARCHIVED, true, "{a}"},
        {FILE_ARCHIVED | FILE_HIDDEN | FILE_READONLY, true, "{ahr}"},
        {FILE_ARCHIVED | FILE_HIDDEN | FILE_READONLY, false, "{hr}"},
        {FILE_SYSTEM | FILE_READONLY, false, "{rs}"},
        {FILE_DIRECTORY, true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AttributeSuffix(c.attrs, c.archivedOption), c.suffix) << c.attrs;
    }
}

}  // namespace
}  // namespace zv
