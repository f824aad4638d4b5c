// Rows of each kind painted by the real view into an image.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QTableView>
#include <QTest>

#include "container_rows.h"
#include "core/scripted_ui_host.h"
#include "engine/engine_state.h"
#include "ui/container_view.h"

namespace zv {
namespace {

using test::AddRows;
using test::File;

// Used as row numbers, so the order must match the rows added in SetUp. kRows comes last and
// equals their count, 8; a new row needs its enumerator at the same position.
enum RowKind { kNewer, kAlike, kInUse, kDone, kSelected, kLeftOnly, kHidden, kDirectory, kRows };

class ContainerPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetHost(&host_);
        for (Side s : kSides) Cnr().RemoveAll(s);
        App().S(Side::Left).SetDir("/home/user/projects/");
        App().S(Side::Right).SetDir("/media/backup/projects/");
        App().HilightIdentical = 1;
        // Taken after SetDir, since the entries below are built from these directory names.
        const std::string& l = App().S(Side::Left).Dir;
        const std::string& r = App().S(Side::Right).Dir;
        FileEntry newer = File(l, "src/main.cpp", 48213);
        newer.Time.hours = 16;
        FileEntry done = File(l, "notes.txt", 77);
        // The categories are given outright rather than worked out from the entries. The empty
        // FileEntry in the unique row makes the blank half on the right.
        AddRows({
            {newer, File(r, "src/main.cpp", 47002), CAT_NEWER},
            {File(l, "README", 1200), File(r, "README", 1200), CAT_ALIKE},
            {File(l, "big.iso", 734003200), File(r, "big.iso", 1000), CAT_SIZE_DIFFERS, CRA_INUSE},
            {done, File(r, "notes.txt", 70), CAT_SIZE_DIFFERS, CRA_DISABLED},
            {File(l, "todo.txt", 5), File(r, "todo.txt", 6), CAT_SIZE_DIFFERS, CRA_SELECTED},
            {File(l, "only-here.c", 912), FileEntry{}, CAT_UNIQUE},
            {File(l, ".profile", 220, FILE_HIDDEN | FILE_READONLY),
             File(r, ".profile", 220, FILE_HIDDEN), CAT_ATTRIB_DIFFERS},
            {File(l, "src", 0, FILE_DIRECTORY), File(r, "src", 0, FILE_DIRECTORY), CAT_ALIKE},
        });
        // The frame owns the layout and both views through Qt parenting, so views_ holds plain
        // pointers that are valid only until frame_ is reset.
        frame_ = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(frame_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (Side s : kSides) {
            views_[s] = new ContainerView(s, frame_.get());
            layout->addWidget(views_[s]);
            views_[s]->SetSplitBarPosition(150);
        }
        frame_->resize(1600, 260);
        frame_->show();
        // The cell rectangles are settled only once the window is laid out and shown, so sampling
        // before this could miss the cells.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
        for (Side s : kSides) views_[s]->model()->FlushNow();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The views go first, so none is left to react while the rows are removed; the host is
        // detached after both.
        frame_.reset();
        for (Side s : kSides) Cnr().RemoveAll(s);
        SetHost(nullptr);
    }

    // The whole view, both panes; cells in the view's coordinates.
    QImage Grab(Side s) { return views_[s]->grab().toImage(); }
    QRect Cell(Side s, int row, ContainerColumn c) {
        QTableView* pane = views_[s]->listFor(c);
        QRect r = pane->visualRect(views_[s]->model()->index(row, static_cast<int>(c)));
        return r.translated(pane->viewport()->mapTo(views_[s], QPoint(0, 0)));
    }
    // The colours of the cell's pixels, without its top line (kept as background).
    static std::set<QRgb> Colours(const QImage& img, QRect cell) {
        std::set<QRgb> out;
        for (int y = cell.top() + 1; y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right() - 2; ++x) out.insert(img.pixel(x, y));
        }
        return out;
    }
    // A pixel of the margin that no text reaches (the right-aligned columns'
    // right margin, the left-aligned ones' left margin), inside the frame
    // the keyboard cursor draws at the row's ends.
    static QRgb Margin(const QImage& img, QRect cell, bool rightAligned) {
        int x = rightAligned ? cell.right() - 3 : cell.left() + 3;
        return img.pixel(x, cell.center().y());
    }
    QRgb Base(Side s) { return views_[s]->list()->palette().color(QPalette::Base).rgb(); }
    static QRgb Inverse(QRgb c) { return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c)); }

    ScriptedUiHost host_;
    std::unique_ptr<QWidget> frame_;
    PerSide<ContainerView*> views_;
};

TEST_F(ContainerPaintTest, EachKindOfRowLooksAsDecided) {
    QImage left = Grab(Side::Left);
    QImage right = Grab(Side::Right);
    const QRgb base = Base(Side::Left);
    // Names the Active group outright, so the expected colour does not depend on whether the test
    // window has the focus.
    const QRgb hilite =
        views_[Side::Left]->list()->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    using C = ContainerColumn;

    // Newer on the left: inverted but for its name; the older partner plain.
    EXPECT_EQ(Margin(left, Cell(Side::Left, kNewer, C::FileSize), true), Inverse(base));
    EXPECT_EQ(Margin(left, Cell(Side::Left, kNewer, C::FileName), false), base);
    // Compares a right-hand cell with the left side's base colour, so both sides must still have
    // the same background here.
    EXPECT_EQ(Margin(right, Cell(Side::Right, kNewer, C::FileSize), true), base);
    // Alike rows inverted on both sides with the option on.
    EXPECT_EQ(Margin(right, Cell(Side::Right, kAlike, C::Date), false), Inverse(base));
    // In use: hatched outside the name, so the margin has more than one colour.
    EXPECT_GT(Colours(left, Cell(Side::Left, kInUse, C::Date)).size(), 1u);
    // This only proves that the base colour occurs somewhere in the name cell; the narrow strip
    // checked next must hold nothing else.
    EXPECT_EQ(Colours(left, Cell(Side::Left, kInUse, C::FileName)).count(base), 1u);
    QRect nameMargin = Cell(Side::Left, kInUse, C::FileName);
    // With the two columns Colours leaves out, this samples only the leftmost pixel column, clear
    // of the text.
    nameMargin.setWidth(3);
    EXPECT_EQ(Colours(left, nameMargin), std::set<QRgb>{base});
    // Done: half-toned in every column, the name too.
    QRect doneMargin = Cell(Side::Left, kDone, C::FileName);
    // Width 4 leaves two pixel columns to read, and the half-tone must show more than one colour
    // within them.
    doneMargin.setWidth(4);
    EXPECT_GT(Colours(left, doneMargin).size(), 1u);
    // Marked: the highlight, never inverted.
    EXPECT_EQ(Margin(left, Cell(Side::Left, kSelected, C::FileSize), true), hilite);
    // Unlike inversion and hatching, the highlight covers the name column too.
    EXPECT_EQ(Margin(left, Cell(Side::Left, kSelected, C::FileName), false), hilite);
    // The blank half draws nothing at all.
    for (int c = 0; c < 5; ++c) {
        QRect cell = Cell(Side::Right, kLeftOnly, static_cast<C>(c));
        // Colours drops two more, so four pixel columns at the right edge go unchecked.
        cell.setRight(cell.right() - 2);  // column separators
        EXPECT_EQ(Colours(right, cell), std::set<QRgb>{base}) << c;
    }
}

// Samples the same edge before and after the emphasis is set, so the change must come from the
// outline and not from the row's own look.
TEST_F(ContainerPaintTest, SourceEmphasisOutlinesTheRow) {
    RecordId id = Cnr().RecordAt(Side::Left, kLeftOnly);
    QRect cell = Cell(Side::Left, kLeftOnly, ContainerColumn::FileName);
    // Grabs a new image on each call and reads the cell's leftmost pixel column. Two lines at the
    // top and two at the bottom are skipped, so horizontal strokes along the row's edges cannot
    // count as the left one.
    auto leftEdge = [&] {
        QImage img = Grab(Side::Left);
        std::set<QRgb> c;
        for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
            c.insert(img.pixel(cell.left(), y));
        return c;
    };
    EXPECT_EQ(leftEdge(), std::set<QRgb>{Base(Side::Left)});
    // Emphasis is set by record id, not by row number, which is why the id is looked up first.
    Cnr().SetEmphasis(Side::Left, id, CRA_SOURCE, true);
    views_[Side::Left]->model()->FlushNow();
    // More than one colour is required, so a solid line down the whole edge would not pass: the
    // outline has to be broken.
    EXPECT_GT(leftEdge().size(), 1u);
}

TEST_F(ContainerPaintTest, NothingIsDrawnWhileTheContainersAreStale) {
    // A plain assignment that notifies no view, so the repaint is requested separately.
    App().ContainersStale = 1;
    views_[Side::Left]->list()->viewport()->update();
    QImage img = Grab(Side::Left);
    for (int row = 0; row < kRows; ++row) {
        // Size cells would otherwise show inversion, hatching or the highlight on several of these
        // rows, so finding only the base colour proves that the rows were skipped.
        QRect cell = Cell(Side::Left, row, ContainerColumn::FileSize);
        cell.setRight(cell.right() - 2);
        EXPECT_EQ(Colours(img, cell), std::set<QRgb>{Base(Side::Left)}) << row;
    }
}

// The colours and font are changed before the grab, because painting is what updates CharWidth.
// Checking it earlier would see the old font's width.
TEST_F(ContainerPaintTest, SideColoursPaintBackgroundAndText) {
    views_[Side::Right]->ChangeBackColor(0x203040);
    views_[Side::Right]->ChangeForeColor(0xF0E000);
    views_[Side::Right]->ChangeFont("14.DejaVu Serif Italic");
    QImage img = Grab(Side::Right);
    // The next cell painted measured the new font: margins follow it.
    QFontMetrics fm(views_[Side::Right]->list()->font());
    EXPECT_EQ(App().S(Side::Right).CharWidth, fm.averageCharWidth());
    // The left side keeps its own font, so equal widths would mean that the change had reached
    // both sides.
    EXPECT_NE(App().S(Side::Right).CharWidth, App().S(Side::Left).CharWidth);
    // The name cell is used because an alike row is inverted in its data columns here, which would
    // hide the colours as set.
    QRect name = Cell(Side::Right, kAlike, ContainerColumn::FileName);
    std::set<QRgb> colours = Colours(img, name);
    // Tests for membership rather than an exact set, since smoothed text edges can add blends of
    // the two colours.
    EXPECT_TRUE(colours.count(qRgb(0x20, 0x30, 0x40)));
    EXPECT_TRUE(colours.count(qRgb(0xF0, 0xE0, 0x00)));
}

}  // namespace
}  // namespace zv
