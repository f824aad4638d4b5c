// Both sides naming one directory (the same path twice, or a link to it): a
// copy or move from one side to the other is a file onto itself.
#include <gtest/gtest.h>

#include "core/app_state.h"
#include "engine/row_operations.h"
#include "files/file_ops.h"
#include "support/actions_fixture.h"

namespace zv {
namespace {

using SameDirectoryTest = test::ActionsTest;

TEST_F(SameDirectoryTest, MoveAndCopyOntoTheFileItselfKeepIt) {
    tmp.Symlink("R2", "L");
    App().S(Side::Right).SetDir(tmp.Path("R2/"));
    tmp.Write("L/a.txt", "only copy");
    tmp.Write("L/b.txt", "only copy");
    tmp.SetMode("L/b.txt", 0444);
    auto ids = AddRows({{"a.txt", "a.txt", CAT_ALIKE}, {"b.txt", "b.txt", CAT_ALIKE}});
    struct Row {
        const char* label;
        int moveIsCopyDelete;
        int overwriteProtected;
    };
    const Row rows[] = {
        {"move as copy and delete", 1, 0},
        {"move as a rename", 0, 0},
        {"overwriting protected files without asking", 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        App().MoveIsCopyDelete = row.moveIsCopyDelete;
        App().OverwriteAllDenied = row.overwriteProtected;
        for (const auto& id : ids) {
            MoveEntry(Rows(), Side::Left, id.left, ACT_MOVE_ONE);
            CopyEntry(Rows(), Side::Left, id.left, ACT_COPY_ONE);
        }
        EXPECT_EQ(tmp.Read("L/a.txt"), "only copy");
        EXPECT_EQ(tmp.Read("L/b.txt"), "only copy");
    }
    EXPECT_FALSE(host.Boxes().empty()) << "the user is told";
}

}  // namespace
}  // namespace zv
