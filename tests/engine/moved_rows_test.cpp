// Copy, Move and Delete of a moved row: the file already on the other side
// takes this side's name, or the marked side's file goes.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "engine/row_operations.h"
#include "files/command_file.h"
#include "support/actions_fixture.h"
#include "support/captured_run.h"

namespace zv {
namespace {

using test::RowPlan;

// Runs copy, move and delete on a single moved row and checks the resulting files on disk. Plant()
// lays down the two files and Row() makes the row that pairs them. One test replants for each
// entry of a table and calls the row operations directly; the other records the copy in a command
// file, runs that script twice and checks that the second run is refused.
class MovedRowsTest : public test::ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        Plant();
    }
    // The moved file on both sides, and nothing else.
    void Plant() {
        // Both sides are emptied first because a case leaves renamed or extra files behind, which
        // would otherwise decide the outcome of the next one.
        for (const char* side : {"L", "R"}) {
            std::filesystem::remove_all(tmp.Path(side));
            std::filesystem::create_directory(tmp.Path(side));
        }
        // The two files have equal bytes but differ in folder, name and day, so a rename can be
        // told by the path alone.
        tmp.Write("L/old/photo.jpg", "the photo");
        tmp.SetMTime("L/old/photo.jpg", 2024, 3, 1, 10, 0, 0);
        tmp.Write("R/new/deep/picture.jpg", "the photo");
        tmp.SetMTime("R/new/deep/picture.jpg", 2024, 3, 5, 10, 0, 0);
    }
    test::RowIds Row() {
        return AddRows({{"old/photo.jpg", "new/deep/picture.jpg", CAT_MOVED}})[0];
    }
};

TEST_F(MovedRowsTest, CopyOrMoveRenamesTheOtherSidesFileAndDeleteTakesTheMarkedOne) {
    struct Case {
        const char* name;
        // Null when nothing happens between the making of the row and the action.
        std::function<void(test::TempDir&)> meanwhile;  // after the comparison
        Side side;
        ActionCode code;
        bool done;
        std::vector<std::string> there;  // afterwards, with the bytes "the photo"
        std::vector<std::string> gone;
    };
    // The altered file, "the photx", keeps the nine bytes of "the photo", so its size alone does
    // not give the change away. In the taken-name case even equal bytes under the wanted name must
    // stop the move, and all three files stay.
    const Case cases[] = {
        {"copy from the left renames on the right",
         nullptr,
         Side::Left,
         ACT_COPY_ONE,
         true,
         {"L/old/photo.jpg", "R/old/photo.jpg"},
         {"R/new/deep/picture.jpg"}},
        {"move from the left does the same",
         nullptr,
         Side::Left,
         ACT_MOVE_ONE,
         true,
         {"L/old/photo.jpg", "R/old/photo.jpg"},
         {"R/new/deep/picture.jpg"}},
        {"copy from the right renames on the left",
         nullptr,
         Side::Right,
         ACT_COPY_ONE,
         true,
         {"L/new/deep/picture.jpg", "R/new/deep/picture.jpg"},
         {"L/old/photo.jpg"}},
        {"a renamed file that changed since is left alone",
         [](test::TempDir& t) { t.Write("R/new/deep/picture.jpg", "the photx"); },
         Side::Left,
         ACT_COPY_ONE,
         false,
         {"L/old/photo.jpg"},
         {"R/old/photo.jpg"}},
        {"a name taken since is never replaced",
         [](test::TempDir& t) { t.Write("R/old/photo.jpg", "the photo"); },
         Side::Left,
         ACT_MOVE_ONE,
         false,
         {"L/old/photo.jpg", "R/new/deep/picture.jpg", "R/old/photo.jpg"},
         {}},
        {"delete takes the marked side's file",
         nullptr,
         Side::Left,
         ACT_DELETE_ONE,
         true,
         {"R/new/deep/picture.jpg"},
         {"L/old/photo.jpg", "R/old/photo.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant();
        const test::RowIds row = Row();
        // Has to stay between Row() and the action: the row stands for what the comparison saw,
        // and this makes the disk differ from it.
        if (c.meanwhile) c.meanwhile(tmp);
        const RecordId id = c.side == Side::Left ? row.left : row.right;
        // Done is compared with exactly 1 or 0 below, so the count of the case before must not
        // carry over.
        Tally().Reset();
        // Only the copy's return value is checked; a move or delete is judged by the tally and the
        // files.
        if (IsCopyCode(c.code))
            EXPECT_EQ(CopyEntry(Rows(), c.side, id, c.code), c.done);
        else if (IsMoveCode(c.code))
            MoveEntry(Rows(), c.side, id, c.code);
        else
            DeleteEntry(Rows(), c.side, id, c.code);
        EXPECT_EQ(Tally().Done, c.done ? 1u : 0u);
        for (const std::string& f : c.there) {
            EXPECT_TRUE(tmp.Exists(f)) << f;
            // Contents are compared only where the action was to succeed, and a missing file is
            // reported once, by the check above, without being read.
            if (tmp.Exists(f) && c.done) {
                EXPECT_EQ(tmp.Read(f), "the photo") << f;
            }
        }
        for (const std::string& f : c.gone) EXPECT_FALSE(tmp.Exists(f)) << f;
    }
}

// The command file writes a rename step, which the program carries out
// under Regina: no bytes copied, the name on the other side changed.
TEST_F(MovedRowsTest, TheCommandFileWritesARenameStep) {
    App().GenerateCmdFile = 1;
    const std::string script = tmp.Path("run.cmd");
    const test::RowIds row = Row();
    ASSERT_TRUE(CommandFile::Open(script));
    EXPECT_TRUE(CopyEntry(Rows(), Side::Left, row.left, ACT_COPY_ONE));
    // Closed before the script is read and run, so that both see all of it.
    CommandFile::Close();
    EXPECT_FALSE(tmp.Exists("R/old/photo.jpg")) << "nothing changes while writing";
    const std::string text = tmp.Read("run.cmd");
    EXPECT_NE(text.find("  Call Rename RightDisk || '"), std::string::npos) << text;
    std::string output;
    EXPECT_EQ(test::RunProgram({"rexx", script}, tmp.path(), &output), 0) << output;
    EXPECT_EQ(tmp.Read("R/old/photo.jpg"), "the photo");
    EXPECT_FALSE(tmp.Exists("R/new/deep/picture.jpg"));

    // Run again, the name is taken: the step is refused and says so.
    tmp.Write("R/new/deep/picture.jpg", "other");
    // The source name exists again, so only the taken target name can cause the refusal. Its
    // different bytes, "other", would turn up in R/old/photo.jpg if the rename had replaced that
    // file.
    EXPECT_EQ(test::RunProgram({"rexx", script}, tmp.path(), &output), 1) << output;
    EXPECT_NE(output.find("not done: rename"), std::string::npos) << output;
    EXPECT_EQ(tmp.Read("R/new/deep/picture.jpg"), "other");
    EXPECT_EQ(tmp.Read("R/old/photo.jpg"), "the photo");
}

}  // namespace
}  // namespace zv
