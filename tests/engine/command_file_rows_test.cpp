// Command files written from container rows: what acting on the rows
// would do becomes the file's steps, and running the file does it.

#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "engine/row_operations.h"
#include "files/command_file.h"
#include "files/file_ops.h"
#include "support/actions_fixture.h"
#include "support/script_fixture.h"

namespace zv {
namespace {

using test::HostileNames;
using test::RowPlan;
using CommandFileTest = test::ScriptTestOn<test::ActionsTest>;

// Copies go through the rows while the deletes call PerformFileOperation directly, so both ways of
// acting have to pass the names on intact. The contents differ per name, so a file that ended up
// under another file's name would show.
TEST_F(CommandFileTest, HostileNamesReachTheCommandsUnchangedAndRunNothing) {
    std::vector<RowPlan> rows;
    for (const std::string& n : HostileNames()) {
        tmp.Write("L/sub dir/" + n, "content of " + n);
        tmp.Write("R/" + n + ".old", "delete me");
        // The empty second name leaves the right side of the row without a file. "R/sub dir" does
        // not exist yet either, so the script itself has to make it.
        rows.push_back({"sub dir/" + n, ""});
    }
    auto ids = AddRows(rows);
    ASSERT_TRUE(CommandFile::Open(script));
    // One index serves both lists: rows were added in the order of HostileNames(), and ids[i] is
    // taken as the row of name i.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_TRUE(CopyEntry(Side::Left, ids[i].left, ACT_COPY)) << HostileNames()[i];
        OperationRequest del{R(HostileNames()[i] + ".old"), "", false};
        EXPECT_TRUE(PerformFileOperation(del, ACT_DELETE));
    }
    // Nothing on disk changed while generating.
    EXPECT_FALSE(tmp.Exists("R/sub dir"));
    CommandFile::Close();

    ASSERT_EQ(RunScript(), 0) << output;
    for (const std::string& n : HostileNames()) {
        EXPECT_EQ(tmp.Read("R/sub dir/" + n), "content of " + n) << n;
        EXPECT_FALSE(tmp.Exists("R/" + n + ".old")) << n;
        EXPECT_TRUE(tmp.Exists("L/sub dir/" + n)) << n;
    }
    // A trap file could only appear if part of a name had been run as a command instead of being
    // passed on as text.
    for (const char* trap : {"PWNED", "PWNED2", "PWNED3", "PWNED4", "R/PWNED", "L/sub dir/PWNED"}) {
        EXPECT_FALSE(tmp.Exists(trap)) << trap << "\n" << output;
    }
}

TEST_F(CommandFileTest, RootArgumentsReplaceTheMountPoints) {
    tmp.Write("L/a.txt", "left");
    auto ids = AddRows({{"a.txt", "", CAT_UNIQUE}});
    ASSERT_TRUE(CommandFile::Open(script));
    ASSERT_TRUE(CopyEntry(Side::Left, ids[0].left, ACT_COPY));
    CommandFile::Close();

    // The same paths below two other roots: one relative, starting with a
    // dash and holding an apostrophe, one given without its trailing slash.
    std::string leftRoot = "-it's/";
    std::string rightRoot = tmp.Path("rightroot");
    tmp.MkDir("rightroot");
    // Below() gives the part of a path that the script appends to a root, so this puts a source
    // where the step will look under the new left root. Its content differs from that of L/a.txt,
    // which tells the two roots apart after the run.
    tmp.Write("-it's/" + Below(L("a.txt")), "other root");
    ASSERT_EQ(RunScript({leftRoot, rightRoot}), 0) << output;
    EXPECT_EQ(tmp.Read("rightroot/" + Below(R("a.txt"))), "other root");
    EXPECT_FALSE(tmp.Exists("R/a.txt"));

    // Without arguments the compared directories are used.
    ASSERT_EQ(RunScript(), 0) << output;
    EXPECT_EQ(tmp.Read("R/a.txt"), "left");
}

TEST_F(CommandFileTest, MoveAsCopyAndDeleteAndTheOverwriteAnswer) {
    tmp.Write("L/m.txt", "move me");
    tmp.Write("L/p.txt", "new");
    tmp.Write("R/p.txt", "old");
    tmp.SetMode("R/p.txt", 0444);
    auto ids = AddRows({{"m.txt", "", CAT_UNIQUE}, {"p.txt", "p.txt", CAT_NEWER}});
    App().MoveIsCopyDelete = 1;
    // Set before the steps are made, this counts as an answer given for all files, which is why
    // the read-only p.txt leads to no access prompt further down.
    App().OverwriteAllDenied = 1;
    ASSERT_TRUE(CommandFile::Open(script));
    MoveEntry(Side::Left, ids[0].left, ACT_MOVE);
    EXPECT_TRUE(CopyEntry(Side::Left, ids[1].left, ACT_COPY));
    CommandFile::Close();

    // Nothing was changed at once, not even the protection: the overwrite
    // answer travels with the step instead.
    EXPECT_EQ(tmp.Read("R/p.txt"), "old");
    fs::PathInfo info;
    ASSERT_TRUE(fs::QueryPathInfo(R("p.txt"), info).ok());
    EXPECT_EQ(info.attributes & FILE_READONLY, FILE_READONLY);
    EXPECT_TRUE(tmp.Exists("L/m.txt"));
    EXPECT_EQ(App().S(Side::Right).Refresh, 0);
    EXPECT_EQ(App().S(Side::Left).Refresh, 0);
    EXPECT_TRUE(host.AccessPrompts().empty());
    std::string text = tmp.Read("run.cmd");
    std::string copyM = "  Call Copy LeftDisk || '" + Below(L("m.txt")) + "', RightDisk || '" +
                        Below(R("m.txt")) + "', 'overwrite'\n";
    std::string delM = "  Call Del LeftDisk || '" + Below(L("m.txt")) + "', 'overwrite'\n";
    std::string copyP = "  Call Copy LeftDisk || '" + Below(L("p.txt")) + "', RightDisk || '" +
                        Below(R("p.txt")) + "', 'overwrite'\n";
    // Searching for the joined text checks the order as well: the copy of m.txt must come before
    // its delete, or the source would be gone. It also proves that nothing stands between the last
    // step and the closing lines.
    ASSERT_NE(text.find(copyM + delM + copyP + "  Call Finish\nEnd\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Call Del RightDisk"), std::string::npos) << text;

    ASSERT_EQ(RunScript(), 0) << output;
    EXPECT_FALSE(tmp.Exists("L/m.txt"));
    EXPECT_EQ(tmp.Read("R/m.txt"), "move me");
    EXPECT_EQ(tmp.Read("R/p.txt"), "new");
}

// A step takes up one line of the file, so a name holding a line end cannot be written as a quoted
// string. Only that row is refused: it is reported and counted in NotDone, and the next row still
// gets its step.
TEST_F(CommandFileTest, ANameWithALineEndIsReportedNotWritten) {
    tmp.Write("L/line\nend.txt", "x");
    tmp.Write("L/fine.txt", "y");
    auto ids = AddRows({{"line\nend.txt", ""}, {"fine.txt", ""}});
    ASSERT_TRUE(CommandFile::Open(script));
    EXPECT_FALSE(CopyEntry(Side::Left, ids[0].left, ACT_COPY));
    EXPECT_TRUE(CopyEntry(Side::Left, ids[1].left, ACT_COPY));
    CommandFile::Close();
    ASSERT_EQ(host.Reports().size(), 1u);
    EXPECT_NE(host.Reports()[0].first.find("line end"), std::string::npos);
    EXPECT_EQ(Tally().NotDone, 1u);
    // The refused row left no half-written step behind, so the script runs to its end with result
    // 0 and copies just the other file.
    ASSERT_EQ(RunScript(), 0) << output;
    EXPECT_EQ(tmp.List("R"), "fine.txt");
}

}  // namespace
}  // namespace zv
