#include "ui/container_view.h"

#include <gtest/gtest.h>

#include <QTableView>

#include "core/scripted_ui_host.h"

namespace zv {
namespace {

TEST(ContainerViewTest, ShowsFiveColumnsWithTheirTitles) {
    ResetAppState();
    ContainerView view(Side::Left, nullptr);
    QAbstractItemModel* m = view.list()->model();
    ASSERT_EQ(m->columnCount(), 5);
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QString("   Date   "));
}

}  // namespace
}  // namespace zv
