/*
 * Performs copies, moves and deletes on a real scratch tree and checks the files together with the
 * prompts shown and the state left in App() and the tally. CopyEntry, MoveEntry and DeleteEntry
 * work on rows made by AddRows, PerformFileOperation takes paths directly, and FileOperationThread
 * adds the marks on the record and the completion event. Answers are queued in the host before the
 * call, in the order the prompts will come. An "all" answer and a posted CancelEvent stay in force
 * for later calls of the same test, so the order of steps matters.
 */
#include "files/file_ops.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/worker.h"
#include "files/command_file.h"
#include "support/actions_fixture.h"

namespace zv {
namespace {

using FileOpsTest = test::ActionsTest;

// Also false when the path cannot be queried, so a false result alone does not show that the file
// exists.
bool ReadOnly(const std::string& path) {
    fs::PathInfo info;
    return fs::QueryPathInfo(path, info).ok() && (info.attributes & FILE_READONLY);
}

TEST_F(FileOpsTest, CopyOntoAWritableTargetReplacesItWithoutAsking) {
    tmp.Write("L/a.txt", "new");
    tmp.Write("R/a.txt", "old");
    auto ids = AddRows({{"a.txt", "a.txt", CAT_NEWER}});
    EXPECT_TRUE(CopyEntry(Side::Left, ids[0].left, ACT_COPY));
    EXPECT_EQ(tmp.Read("R/a.txt"), "new");
    EXPECT_TRUE(host.AccessPrompts().empty());
    EXPECT_TRUE(host.Boxes().empty());
    // Only the side that was written to needs a new listing; the source of a copy is unchanged.
    EXPECT_EQ(App().S(Side::Right).Refresh, 1);
    EXPECT_EQ(App().S(Side::Left).Refresh, 0);
}

// Two copies onto read-only targets in one run; the first prompt's answer
// decides what happens to both.
struct DeniedCase {
    const char* name;
    int answer;
    bool firstDone;
    // Not looked at when the first answer cancels, since the second copy is then never tried.
    bool secondDone;
    std::size_t prompts;  // in all, after both copies
    bool cancelled;
};

class AccessDeniedTest : public test::ActionsTest,
                         public ::testing::WithParamInterface<DeniedCase> {};

TEST_P(AccessDeniedTest, AnswersAndTheirStickyEffect) {
    const DeniedCase& c = GetParam();
    for (const char* n : {"1.txt", "2.txt"}) {
        tmp.Write(std::string("L/") + n, "new");
        tmp.Write(std::string("R/") + n, "old");
        tmp.SetMode(std::string("R/") + n, 0444);
    }
    auto ids = AddRows({{"1.txt", "1.txt", CAT_NEWER}, {"2.txt", "2.txt", CAT_NEWER}});
    host.QueueAccessAnswer(c.answer);
    // Only one answer is queued, so a second prompt gets this one. With OverwriteThis, 1.txt
    // becomes "new", 2.txt prompts again and is skipped: two prompts, one file done. With
    // OverwriteAll the second copy asks nothing: one prompt, both done.
    host.DefaultAccessAnswer = DID_SKIP_THIS;

    EXPECT_EQ(CopyEntry(Side::Left, ids[0].left, ACT_COPY), c.firstDone);
    EXPECT_EQ(tmp.Read("R/1.txt"), c.firstDone ? "new" : "old");
    EXPECT_EQ(App().CancelEvent.IsPosted(), c.cancelled);
    if (!c.cancelled) {
        EXPECT_EQ(CopyEntry(Side::Left, ids[1].left, ACT_COPY), c.secondDone);
        EXPECT_EQ(tmp.Read("R/2.txt"), c.secondDone ? "new" : "old");
        // A replaced target is no longer read-only, while a skipped one keeps its protection.
        EXPECT_EQ(ReadOnly(R("2.txt")), !c.secondDone);
    }
    auto prompts = host.AccessPrompts();
    ASSERT_EQ(prompts.size(), c.prompts);
    // The prompt names the target, which is the protected file, and not the source being copied.
    EXPECT_EQ(prompts[0].first, R("1.txt"));
    EXPECT_EQ(prompts[0].second, ACT_COPY);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AccessDeniedTest,
    ::testing::Values(DeniedCase{"Cancel", DID_ACCESS_CANCEL, false, false, 1, true},
                      DeniedCase{"SkipThis", DID_SKIP_THIS, false, false, 2, false},
                      DeniedCase{"SkipAll", DID_SKIP_ALL, false, false, 1, false},
                      DeniedCase{"OverwriteThis", DID_OVERWRITE_THIS, true, false, 2, false},
                      DeniedCase{"OverwriteAll", DID_OVERWRITE_ALL, true, true, 1, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FileOpsTest, MoveDoneAsCopyAndDeleteShowsTheSingleFileDialogForBothSteps) {
    tmp.Write("L/m.txt", "new");
    tmp.SetMode("L/m.txt", 0444);
    tmp.Write("R/m.txt", "old");
    tmp.SetMode("R/m.txt", 0444);
    auto ids = AddRows({{"m.txt", "m.txt", CAT_NEWER}});
    App().MoveIsCopyDelete = 1;
    // An answer for "this" file covers a single step, so the move needs two: one for the read-only
    // target of the copy, one for the read-only source of the delete. The prompts carry the
    // single-file codes although the caller passed ACT_MOVE.
    host.QueueAccessAnswer(DID_OVERWRITE_THIS);
    host.QueueAccessAnswer(DID_OVERWRITE_THIS);
    MoveEntry(Side::Left, ids[0].left, ACT_MOVE);
    auto prompts = host.AccessPrompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0], std::make_pair(R("m.txt"), static_cast<int>(ACT_COPY_ONE)));
    EXPECT_EQ(prompts[1], std::make_pair(L("m.txt"), static_cast<int>(ACT_DELETE_ONE)));
    EXPECT_FALSE(tmp.Exists("L/m.txt"));
    EXPECT_EQ(tmp.Read("R/m.txt"), "new");
    // The source vanished on the left and the target changed on the right, so both listings are
    // out of date.
    EXPECT_EQ(App().S(Side::Left).Refresh, 1);
    EXPECT_EQ(App().S(Side::Right).Refresh, 1);
}

TEST_F(FileOpsTest, ASkippedCopyKeepsTheSourceOfAMove) {
    tmp.Write("L/m.txt", "new");
    tmp.Write("R/m.txt", "old");
    tmp.SetMode("R/m.txt", 0444);
    auto ids = AddRows({{"m.txt", "m.txt", CAT_NEWER}});
    // The skip has to end the whole move. Removing the source after a copy that was not made would
    // destroy the only new version.
    host.QueueAccessAnswer(DID_SKIP_THIS);
    MoveEntry(Side::Left, ids[0].left, ACT_MOVE);
    EXPECT_EQ(tmp.Read("L/m.txt"), "new");
    EXPECT_EQ(tmp.Read("R/m.txt"), "old");
    EXPECT_EQ(host.AccessPrompts().size(), 1u);
}

TEST_F(FileOpsTest, ReadOnlyDeleteAsksWithTheDeleteCode) {
    tmp.Write("R/d.txt", "x");
    tmp.SetMode("R/d.txt", 0444);
    tmp.Write("R/e.txt", "x");
    tmp.SetMode("R/e.txt", 0444);
    auto ids = AddRows({{"", "d.txt", CAT_UNIQUE}, {"", "e.txt", CAT_UNIQUE}});
    host.QueueAccessAnswer(DID_SKIP_THIS);
    host.QueueAccessAnswer(DID_OVERWRITE_THIS);
    DeleteEntry(Side::Right, ids[0].right, ACT_DELETE);
    EXPECT_TRUE(tmp.Exists("R/d.txt"));
    DeleteEntry(Side::Right, ids[1].right, ACT_DELETE);
    EXPECT_FALSE(tmp.Exists("R/e.txt"));
    auto prompts = host.AccessPrompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1], std::make_pair(R("e.txt"), static_cast<int>(ACT_DELETE)));
    // The refresh comes from e.txt, the one file that was really deleted.
    EXPECT_EQ(App().S(Side::Right).Refresh, 1);
    EXPECT_EQ(App().S(Side::Left).Refresh, 0);
}

TEST_F(FileOpsTest, AnOverwriteThatFailsKeepsTheOldTarget) {
    // Lets the operation pass the read-only target without a prompt, so that the failure comes
    // from the missing source.
    App().OverwriteAllDenied = 1;
    tmp.Write("L/t.txt", "new");
    tmp.Write("R/t.txt", "old");
    tmp.SetMode("R/t.txt", 0444);
    ASSERT_EQ(unlink(L("t.txt").c_str()), 0);
    // The request names the file acted on first and the source second; a delete leaves the source
    // empty.
    EXPECT_FALSE(PerformFileOperation({R("t.txt"), L("t.txt"), true}, ACT_COPY));
    EXPECT_EQ(tmp.Read("R/t.txt"), "old");
    EXPECT_TRUE(ReadOnly(R("t.txt")));  // not replaced, so still protected
    // The single box is for the copy that failed.
    EXPECT_EQ(host.Boxes().size(), 1u);

    // The same for a delete whose retry after "Delete this file" fails: a
    // directory is never removed, and keeps its protection.
    tmp.MkDir("R/d");
    tmp.SetMode("R/d", 0555);
    // Must be reset, or the delete would ask nothing and the queued answer would stay unused.
    App().OverwriteAllDenied = 0;
    host.QueueAccessAnswer(DID_OVERWRITE_THIS);
    EXPECT_FALSE(PerformFileOperation({R("d"), "", false}, ACT_DELETE_ONE));
    EXPECT_TRUE(tmp.Exists("R/d"));
    EXPECT_TRUE(ReadOnly(R("d")));
}

TEST_F(FileOpsTest, ATargetThatStillRefusesIsRetriedOnceThenSkipped) {
    // Read-only is outside the mask, so clearing the mask's bits cannot help.
    App().FileAttributesMask = FILE_ARCHIVED;
    for (const char* n : {"1.txt", "2.txt"}) {
        tmp.Write(std::string("L/") + n, "new");
        tmp.Write(std::string("R/") + n, "old");
        tmp.SetMode(std::string("R/") + n, 0444);
    }
    auto ids = AddRows({{"1.txt", "1.txt", CAT_NEWER}, {"2.txt", "2.txt", CAT_NEWER}});
    host.QueueAccessAnswer(DID_OVERWRITE_ALL);
    // The answer allows the overwrite, but the retry meets the same refusal, and the file is
    // skipped instead of asked about again. The second file goes the same way on the sticky
    // answer, which makes one prompt and two files not done.
    EXPECT_FALSE(CopyEntry(Side::Left, ids[0].left, ACT_COPY));
    EXPECT_FALSE(CopyEntry(Side::Left, ids[1].left, ACT_COPY));
    EXPECT_EQ(host.AccessPrompts().size(), 1u);
    EXPECT_EQ(tmp.Read("R/1.txt"), "old");
    EXPECT_EQ(tmp.Read("R/2.txt"), "old");
    EXPECT_EQ(Tally().NotDone, 2u);
}

struct PathCase {
    const char* name;
    int answer;
    bool done;
    bool cancelled;
};

class MissingPathTest : public test::ActionsTest, public ::testing::WithParamInterface<PathCase> {};

// The row exists on the left only, and none of the three directories a, a/b and a/b/c exists on
// the right. One box covers them all, and after a Yes the copy is tried again by itself.
TEST_P(MissingPathTest, TheRightHandSubdirectoryIsOfferedAndCreated) {
    const PathCase& c = GetParam();
    tmp.Write("L/a/b/c/f.txt", "deep");
    auto ids = AddRows({{"a/b/c/f.txt", "", CAT_UNIQUE}});
    host.QueueBoxAnswer(c.answer);
    EXPECT_EQ(CopyEntry(Side::Left, ids[0].left, ACT_COPY), c.done);
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text,
              "The path for " + R("a/b/c/f.txt") +
                  " does not exist.  Do you want it to be created and the action tried again?");
    EXPECT_EQ(host.Boxes()[0].style, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(tmp.Exists("R/a/b/c/f.txt"), c.done);
    // After a Yes the deepest directory holds just the copied file; otherwise the right side must
    // be empty, without even a partly created path.
    EXPECT_EQ(tmp.List(c.done ? "R/a/b/c" : "R"), c.done ? "f.txt" : "");
    // No gives up this file only, while Cancel stops the whole run.
    EXPECT_EQ(App().CancelEvent.IsPosted(), c.cancelled);
}

INSTANTIATE_TEST_SUITE_P(Answers, MissingPathTest,
                         ::testing::Values(PathCase{"Yes", MBID_YES, true, false},
                                           PathCase{"No", MBID_NO, false, false},
                                           PathCase{"Cancel", MBID_CANCEL, false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(FileOpsTest, OtherFailuresShowTheSystemBox) {
    const OperationRequest gone{R("gone.txt"), L("gone.txt"), true};
    // The default answer is Ignore; then Retry once and Abort.
    EXPECT_FALSE(PerformFileOperation(gone, ACT_COPY));
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].style & MB_BUTTONMASK, MB_ABORTRETRYIGNORE);
    EXPECT_FALSE(App().CancelEvent.IsPosted());
    host.QueueBoxAnswer(MBID_RETRY);
    host.QueueBoxAnswer(MBID_ABORT);
    EXPECT_FALSE(PerformFileOperation(gone, ACT_COPY));
    // The count runs over the whole test: one box from the ignored call, one answered with Retry,
    // and one more when the retry fails and is aborted.
    EXPECT_EQ(host.Boxes().size(), 3u);
    EXPECT_TRUE(App().CancelEvent.IsPosted());
    // Once cancelled, nothing prompts any more.
    EXPECT_FALSE(PerformFileOperation(gone, ACT_COPY));
    EXPECT_EQ(host.Boxes().size(), 3u);
}

TEST_F(FileOpsTest, AMoveToAnotherFileSystemShowsTheSystemBox) {
    test::TempDir other("/dev/shm/");
    // Both directories on one file system would make the move a plain rename, which succeeds and
    // proves nothing here.
    if (fs::MountPointOf(other.path()) == fs::MountPointOf(tmp.path())) {
        GTEST_SKIP() << "no second file system";
    }
    App().S(Side::Right).SetDir(other.path());
    // A rename cannot cross file systems, and with this option off the move is not replaced by a
    // copy and a delete.
    App().MoveIsCopyDelete = 0;
    tmp.Write("L/m.txt", "m");
    auto ids = AddRows({{"m.txt", "", CAT_UNIQUE}});
    MoveEntry(Side::Left, ids[0].left, ACT_MOVE);
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].style & MB_BUTTONMASK, MB_ABORTRETRYIGNORE);
    EXPECT_TRUE(tmp.Exists("L/m.txt"));
    EXPECT_FALSE(other.Exists("m.txt"));
}

TEST_F(FileOpsTest, ASnapshotSideRefusesWithTheNoteAlarm) {
    tmp.Write("L/a.txt", "x");
    tmp.Write("R/a.txt", "y");
    auto ids = AddRows({{"a.txt", "a.txt", CAT_NEWER}});
    // A snapshot file name is what makes the side a snapshot; the real files behind it must then
    // stay as they are.
    App().S(Side::Right).SnapshotFile = tmp.Path("snap.zvl");
    EXPECT_FALSE(CopyEntry(Side::Left, ids[0].left, ACT_COPY));
    MoveEntry(Side::Left, ids[0].left, ACT_MOVE);
    // Delete looks only at its own side.
    DeleteEntry(Side::Right, ids[0].right, ACT_DELETE);
    DeleteEntry(Side::Left, ids[0].left, ACT_DELETE);
    // Three of the four calls are refused: the copy and the move, whose target is the snapshot
    // side, and the delete on that side. The delete on the left goes through.
    EXPECT_EQ(host.Alarms(), std::vector<AlarmKind>(3, AlarmKind::Note));
    EXPECT_EQ(tmp.Read("R/a.txt"), "y");
    EXPECT_FALSE(tmp.Exists("L/a.txt"));
    EXPECT_EQ(Tally().Refused, 3u);
}

TEST_F(FileOpsTest, TheThreadMarksTheRecordDoneAndAlwaysPostsItsEvent) {
    tmp.Write("L/a.txt", "x");
    tmp.Write("L/b.txt", "x");
    auto ids = AddRows({{"a.txt", "", CAT_UNIQUE}, {"b.txt", "", CAT_UNIQUE}});
    Cnr().SetEmphasis(Side::Left, ids[0].left, CRA_INUSE, true);
    auto done = std::make_shared<Event>();
    // Called as a plain function on the test's own thread, so its results can be checked as soon
    // as it returns.
    FileOperationThread({done, Side::Left, ACT_COPY, ids[0].left, {}});
    EXPECT_TRUE(done->IsPosted());
    // Masking both bits checks two things at once: the done mark is set and the in-use mark is
    // gone.
    EXPECT_EQ(Cnr().QueryEmphasis(ids[0].left) & (CRA_DISABLED | CRA_INUSE), CRA_DISABLED);
    EXPECT_TRUE(tmp.Exists("R/a.txt"));

    // No record (a menu opened on empty space): nothing is marked.
    auto none = std::make_shared<Event>();
    FileOperationThread({none, Side::Left, ACT_COPY_ONE, kNoRecord, {}});
    // The event has to be posted on every path, as a caller waiting for it would otherwise never
    // go on.
    EXPECT_TRUE(none->IsPosted());
    EXPECT_EQ(Cnr().QueryEmphasis(ids[1].left) & CRA_DISABLED, 0u);

    // A record of the other container is never taken for one of this side.
    tmp.Write("L/c.txt", "keep");
    tmp.Write("R/c.txt", "keep");
    auto pair = AddRows({{"c.txt", "c.txt", CAT_ALIKE}});
    auto wrong = std::make_shared<Event>();
    // Passes the right-hand record together with the left side. Both files must survive, whichever
    // of the two the call might go by.
    FileOperationThread({wrong, Side::Left, ACT_DELETE, pair[0].right, {}});
    EXPECT_TRUE(wrong->IsPosted());
    EXPECT_EQ(tmp.Read("L/c.txt"), "keep");
    EXPECT_EQ(tmp.Read("R/c.txt"), "keep");

    // Cancelled before it starts: nothing at all, but the event is posted.
    App().CancelEvent.Post();
    auto second = std::make_shared<Event>();
    FileOperationThread({second, Side::Left, ACT_COPY, ids[1].left, {}});
    EXPECT_TRUE(second->IsPosted());
    EXPECT_FALSE(tmp.Exists("R/b.txt"));
    EXPECT_EQ(Cnr().QueryEmphasis(ids[1].left) & CRA_DISABLED, 0u);
}

TEST_F(FileOpsTest, GeneratingMarksNothingAndSetsNoRefresh) {
    tmp.Write("L/a.txt", "x");
    auto ids = AddRows({{"a.txt", "", CAT_UNIQUE}});
    App().GenerateCmdFile = 1;
    host.QueueFileAnswer(tmp.Path("g.cmd"));
    ASSERT_TRUE(OpenCommandFile());
    auto done = std::make_shared<Event>();
    FileOperationThread({done, Side::Left, ACT_MOVE, ids[0].left, {}});
    CommandFile::Close();
    EXPECT_TRUE(done->IsPosted());
    // The row must not look done, because its file has not been moved yet; the move exists only as
    // lines in the script.
    EXPECT_EQ(Cnr().QueryEmphasis(ids[0].left) & CRA_DISABLED, 0u);
    EXPECT_TRUE(tmp.Exists("L/a.txt"));
    EXPECT_FALSE(tmp.Exists("R/a.txt"));
    EXPECT_EQ(App().S(Side::Left).Refresh, 0);
    EXPECT_EQ(App().S(Side::Right).Refresh, 0);
    EXPECT_NE(tmp.Read("g.cmd").find("  Call Del "), std::string::npos);
}

}  // namespace
}  // namespace zv
