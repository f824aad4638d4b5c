// Column widths and name fitting, measured on real views.
#include "ui/column_widths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

#include "container_rows.h"
#include "core/platform/locale.h"
#include "core/scripted_ui_host.h"
#include "engine/engine_state.h"
#include "ui/cell_look.h"
#include "ui/container_view.h"

namespace zv {
namespace {

using test::AddRows;
using test::File;

// The widest values each data column can hold, on a 12-hour afternoon.
FileEntry WidestFile() {
    FileEntry e = File("/left/", "big", std::numeric_limits<uint64_t>::max());
    e.EaSize = std::numeric_limits<uint32_t>::max();
    e.Date = CDate{28, 12, 207};
    e.Time = CTime{23, 58, 29, 0};
    return e;
}

class ColumnWidthTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        SetHost(&host_);
        for (Side s : kSides) Cnr().RemoveAll(s);
        App().S(Side::Left).SetDir("/left/");
    }
    void TearDown() override {
        frame_.reset();
        for (Side s : kSides) Cnr().RemoveAll(s);
        SetHost(nullptr);
    }
    ScriptedUiHost host_;
    std::unique_ptr<QWidget> frame_;
};

// Every figure of the widest row fits between its cell's insets, so no digit
// is ever clipped, whatever the locale's separators and clock.
TEST_P(ColumnWidthTest, WidestTextsFitTheirColumns) {
    ASSERT_TRUE(ReadNationalSettings(App(), GetParam())) << GetParam();
    frame_ = std::make_unique<QWidget>();
    auto* view = new ContainerView(Side::Left, frame_.get());
    view->resize(900, 200);
    frame_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
    AddRows({{WidestFile(), FileEntry{}, CAT_UNIQUE}});
    view->model()->FlushNow();
    QTableView* data = view->dataList();
    if (const char* dpr = std::getenv("ZORV_EXPECT_DPR")) {
        EXPECT_EQ(data->viewport()->devicePixelRatioF(), std::atof(dpr));
    }
    App().S(Side::Left).CharWidth = QFontMetrics(data->font()).averageCharWidth();
    QFontMetricsF fm(data->font(), data->viewport());
    const RecordCopy record = *Cnr().Get(Cnr().RecordAt(Side::Left, 0));
    for (int c = 1; c < static_cast<int>(ContainerColumn::Count); ++c) {
        CellLook look = DecideCell(record, static_cast<ContainerColumn>(c), App(), Side::Left);
        const double text = fm.horizontalAdvance(QString::fromStdString(look.text));
        EXPECT_LE(std::ceil(text) + look.leftInset + look.rightInset, data->columnWidth(c))
            << GetParam() << " column " << c << " '" << look.text << "'";
    }
}

// Half of a 1024-pixel window holds all five columns with room for the
// names, and a wider figure that arrives later widens its column.
TEST_F(ColumnWidthTest, DataColumnsFitHalfOf1024PixelsAndGrowForWiderFigures) {
    ASSERT_TRUE(ReadNationalSettings(App(), "C"));
    frame_ = std::make_unique<QWidget>();
    auto* view = new ContainerView(Side::Left, frame_.get());
    view->resize(512, 300);
    frame_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
    FileEntry typical = File("/left/", "video.mkv", 4'500'000'000ull);
    AddRows({{typical, FileEntry{}, CAT_UNIQUE}});
    view->model()->FlushNow();
    const int cw = QFontMetrics(view->dataList()->font()).averageCharWidth();
    EXPECT_LE(view->DataPaneWidth() + 15 * cw, 512) << "data pane " << view->DataPaneWidth();
    const int before = view->dataList()->columnWidth(1);
    AddRows({{WidestFile(), FileEntry{}, CAT_UNIQUE}});
    view->model()->FlushNow();
    EXPECT_GT(view->dataList()->columnWidth(1), before);
    EXPECT_GT(view->dataList()->columnWidth(4), 0);
}

INSTANTIATE_TEST_SUITE_P(Locales, ColumnWidthTest,
                         ::testing::Values("C", "de_DE.utf8", "en_US.utf8"));

// The same at a scale factor of 2, in a child process of this test program,
// since the scale factor is read once when the application starts.
TEST(ColumnWidthScaleTest, WidestTextsFitAtScaleFactorTwo) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_SCALE_FACTOR", "2");
    env.insert("ZORV_EXPECT_DPR", "2");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=Locales/ColumnWidthTest.*"});
    ASSERT_TRUE(child.waitForStarted(10000));
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(5000);
        FAIL() << "the child did not end";
    }
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

TEST(NameFitTest, LongNamesLoseTheirMiddleAndKeepTheirSuffix) {
    QFontMetrics fm(QApplication::font());
    const QString name = QString(120, 'a') + "/" + QString(80, 'z') + ".txt";
    const QString suffix = "{hr}";
    const int width = 150;
    const QString fitted = FitNameText(name + suffix, 4, fm, width);
    EXPECT_LE(fm.horizontalAdvance(fitted), width);
    EXPECT_TRUE(fitted.contains(QChar(0x2026))) << fitted.toStdString();
    EXPECT_TRUE(fitted.startsWith("aaa"));
    EXPECT_TRUE(fitted.endsWith("z.txt{hr}")) << fitted.toStdString();
    // A name that fits stays as it is.
    EXPECT_EQ(FitNameText("short.txt{r}", 3, fm, width), QString("short.txt{r}"));
}

}  // namespace
}  // namespace zv
