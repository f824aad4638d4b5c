/*
 * Copies, moves and deletes real files in a left and a right temporary tree, and checks both the
 * disk and what the user was asked or told. A typical test writes files, adds matching rows,
 * queues the answers of the scripted host and then calls CopyEntry, MoveEntry or DeleteEntry, or
 * goes through FileOperationThread or StartAction. Answers have to be queued before the action,
 * because the questions come up while it runs. Several tests take more than one file through a
 * run, since an answer meant for all files is kept in shared state and changes what happens to the
 * later ones. The refresh flags, the tallies and the cancel event are shared in the same way and
 * are checked along with the files.
 */
#include "files/file_ops.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/report.h"
#include "core/worker.h"
#include "engine/action_context.h"
#include "engine/dispatcher.h"
#include "engine/engine_state.h"
#include "engine/row_operations.h"
#include "files/command_file.h"
#include "support/actions_fixture.h"
#include "support/case_print.h"
#include "support/path_swapper.h"

namespace zv {
namespace {

using FileOpsTest = test::ActionsTest;

TEST_F(FileOpsTest, CopyOntoAWritableTargetReplacesItWithoutAsking) {
    tmp.Write("L/a.txt", "new");
    tmp.Write("R/a.txt", "old");
    auto ids = AddRows({{"a.txt", "a.txt", CAT_NEWER}});
    EXPECT_TRUE(CopyEntry(Side::Left, ids[0].left, ACT_COPY));
    EXPECT_EQ(tmp.Read("R/a.txt"), "new");
    EXPECT_TRUE(host.AccessPrompts().empty());
    EXPECT_TRUE(host.Boxes().empty());
    // Only the side whose files changed is flagged for a refresh; the source was merely read.
    EXPECT_EQ(App().S(Side::Right).Refresh, 1);
    EXPECT_EQ(App().S(Side::Left).Refresh, 0);
}

// Two copies onto read-only targets in one run; the first prompt's answer
// decides what happens to both.
struct DeniedCase {
    const char* name;
    int answer;
    bool firstDone;
    bool secondDone;
    std::size_t prompts;  // in all, after both copies
    // When true the second copy is not tried, so secondDone plays no part in that case.
    bool cancelled;
};

void PrintTo(const DeniedCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "answer", c.answer, "firstDone", c.firstDone, "secondDone",
                    c.secondDone, "prompts", c.prompts, "cancelled", c.cancelled);
}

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
    // This answers a second prompt, should one come. As it is a skip, a second target that does
    // get replaced can only owe that to the first answer.
    host.DefaultAccessAnswer = DID_SKIP_THIS;

    EXPECT_EQ(CopyEntry(Side::Left, ids[0].left, ACT_COPY), c.firstDone);
    EXPECT_EQ(tmp.Read("R/1.txt"), c.firstDone ? "new" : "old");
    EXPECT_EQ(App().CancelEvent.IsPosted(), c.cancelled);
    if (!c.cancelled) {
        EXPECT_EQ(CopyEntry(Side::Left, ids[1].left, ACT_COPY), c.secondDone);
        EXPECT_EQ(tmp.Read("R/2.txt"), c.secondDone ? "new" : "old");
        // A skipped target must keep its read-only mode, while one that was overwritten ends up
        // writable.
        EXPECT_EQ(ReadOnly(R("2.txt")), !c.secondDone);
    }
    auto prompts = host.AccessPrompts();
    ASSERT_EQ(prompts.size(), c.prompts);
    EXPECT_EQ(prompts[0].first, R("1.txt"));
    EXPECT_EQ(prompts[0].second, ACT_COPY);
}

// SkipThis and SkipAll leave the same files on disk; the number of prompts tells them apart. After
// SkipThis the second file asks again and gets the default skip, which makes two, while SkipAll
// settles both with one. OverwriteThis also ends with two prompts, but with the first file
// replaced.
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
    // With this set the move is a copy followed by a delete. Each step meets a read-only file of
    // its own, first the target and then the source, so two answers are queued.
    App().MoveIsCopyDelete = 1;
    host.QueueAccessAnswer(DID_OVERWRITE_THIS);
    host.QueueAccessAnswer(DID_OVERWRITE_THIS);
    MoveEntry(Side::Left, ids[0].left, ACT_MOVE);
    auto prompts = host.AccessPrompts();
    ASSERT_EQ(prompts.size(), 2u);
    // The prompts carry the code of the step that asks, not the ACT_MOVE that was passed in.
    EXPECT_EQ(prompts[0], std::make_pair(R("m.txt"), static_cast<int>(ACT_COPY_ONE)));
    EXPECT_EQ(prompts[1], std::make_pair(L("m.txt"), static_cast<int>(ACT_DELETE_ONE)));
    EXPECT_FALSE(tmp.Exists("L/m.txt"));
    EXPECT_EQ(tmp.Read("R/m.txt"), "new");
    // Both sides need a refresh here: the left lost its file and the right had one replaced.
    EXPECT_EQ(App().S(Side::Left).Refresh, 1);
    EXPECT_EQ(App().S(Side::Right).Refresh, 1);
}

TEST_F(FileOpsTest, ASkippedCopyKeepsTheSourceOfAMove) {
    tmp.Write("L/m.txt", "new");
    tmp.Write("R/m.txt", "old");
    tmp.SetMode("R/m.txt", 0444);
    auto ids = AddRows({{"m.txt", "m.txt", CAT_NEWER}});
    host.QueueAccessAnswer(DID_SKIP_THIS);
    MoveEntry(Side::Left, ids[0].left, ACT_MOVE);
    // A skip at the target has to end the whole move. If the source were removed all the same, the
    // newer text would be lost, since the target still holds the old.
    EXPECT_EQ(tmp.Read("L/m.txt"), "new");
    EXPECT_EQ(tmp.Read("R/m.txt"), "old");
    EXPECT_EQ(host.AccessPrompts().size(), 1u);
}

// Written to after its copy was complete and before the move deletes it,
// the source stays, with what was written, and the user is told.
TEST_F(FileOpsTest, AMoveKeepsASourceThatChangedAfterItsCopy) {
    tmp.Write("L/m.txt", "first");
    auto ids = AddRows({{"m.txt", "", CAT_UNIQUE}});
    {
        // The two parts of the move are run by hand so that the test can write to the source
        // between them. Each scope has a block of its own, so the copy part is over before the
        // delete part begins.
        MovePartScope part(MovePartScope::Copy);
        EXPECT_TRUE(CopyEntry(Side::Left, ids[0].left, ACT_COPY_ONE));
    }
    // The source grows from 5 to 16 bytes, so the change shows in its size and does not hang on
    // how fine the file times are.
    tmp.Write("L/m.txt", "first, then more");
    {
        MovePartScope part(MovePartScope::Delete);
        DeleteEntry(Side::Left, ids[0].left, ACT_DELETE_ONE);
    }
    EXPECT_EQ(tmp.Read("L/m.txt"), "first, then more");
    EXPECT_EQ(tmp.Read("R/m.txt"), "first");
    EXPECT_TRUE(host.Boxes().empty());
    ASSERT_EQ(host.Reports().size(), 1u);
    EXPECT_NE(host.Reports()[0].first.find("changed while it was copied (a move keeps it"),
              std::string::npos)
        << host.Reports()[0].first;
    EXPECT_NE(host.Reports()[0].first.find("m.txt"), std::string::npos);
}

TEST_F(FileOpsTest, ReadOnlyDeleteAsksWithTheDeleteCode) {
    tmp.Write("R/d.txt", "x");
    tmp.SetMode("R/d.txt", 0444);
    tmp.Write("R/e.txt", "x");
    tmp.SetMode("R/e.txt", 0444);
    auto ids = AddRows({{"", "d.txt", CAT_UNIQUE}, {"", "e.txt", CAT_UNIQUE}});
    host.QueueAccessAnswer(DID_SKIP_THIS);
    // The answer is named for overwriting, but for a delete it means to go ahead and remove the
    // read-only file.
    host.QueueAccessAnswer(DID_OVERWRITE_THIS);
    DeleteEntry(Side::Right, ids[0].right, ACT_DELETE);
    EXPECT_TRUE(tmp.Exists("R/d.txt"));
    DeleteEntry(Side::Right, ids[1].right, ACT_DELETE);
    EXPECT_FALSE(tmp.Exists("R/e.txt"));
    auto prompts = host.AccessPrompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1], std::make_pair(R("e.txt"), static_cast<int>(ACT_DELETE)));
    EXPECT_EQ(App().S(Side::Right).Refresh, 1);
    EXPECT_EQ(App().S(Side::Left).Refresh, 0);
}

// A target the overwrite answers cannot make writable (read-only is outside
// the mask, so clearing the mask's bits does not help). The user's own
// overwrite answer that is refused again brings the dialog back; only a
// retry forced by a sticky answer ends as a skip without asking.
struct StillRefusedCase {
    const char* name;
    int ignoreReadOnly;  // OverwriteAllDenied at the start of the run
    std::vector<int> answers;
    std::size_t prompts;  // for the two copies
    // The reply to each prompt that comes after the queued answers are used up.
    int otherAnswers = DID_SKIP_THIS;
};

void PrintTo(const StillRefusedCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "ignoreReadOnly", c.ignoreReadOnly, "answers", c.answers, "prompts",
                    c.prompts, "otherAnswers", c.otherAnswers);
}

class StillRefusedTest : public test::ActionsTest,
                         public ::testing::WithParamInterface<StillRefusedCase> {};

TEST_P(StillRefusedTest, TheUsersAnswerIsAskedAgainTheStickyOneSkips) {
    const StillRefusedCase& c = GetParam();
    App().FileAttributesMask = FILE_ARCHIVED;
    App().OverwriteAllDenied = c.ignoreReadOnly;
    for (const char* n : {"1.txt", "2.txt"}) {
        tmp.Write(std::string("L/") + n, "new");
        tmp.Write(std::string("R/") + n, "old");
        tmp.SetMode(std::string("R/") + n, 0444);
    }
    auto ids = AddRows({{"1.txt", "1.txt", CAT_NEWER}, {"2.txt", "2.txt", CAT_NEWER}});
    for (int answer : c.answers) host.QueueAccessAnswer(answer);
    host.DefaultAccessAnswer = c.otherAnswers;
    EXPECT_FALSE(CopyEntry(Side::Left, ids[0].left, ACT_COPY));
    EXPECT_FALSE(CopyEntry(Side::Left, ids[1].left, ACT_COPY));
    auto prompts = host.AccessPrompts();
    ASSERT_EQ(prompts.size(), c.prompts);
    for (const auto& p : prompts) EXPECT_EQ(p.second, ACT_COPY);
    EXPECT_EQ(tmp.Read("R/1.txt"), "old");
    EXPECT_EQ(tmp.Read("R/2.txt"), "old");
    EXPECT_TRUE(ReadOnly(R("1.txt")));
    // Both files count as not done, whether the user skipped them or a sticky answer did, and a
    // skip does not cancel the run.
    EXPECT_EQ(Tally().NotDone, 2u);
    EXPECT_FALSE(App().CancelEvent.IsPosted());
}

// The counts add up over the two files. OverwriteThis gives 3: the first file asks, is refused,
// asks again and is skipped, then the second asks once. OverwriteThisTwice adds one more round to
// the first file, for 4. With OverwriteAll the first file asks twice, and the second is forced by
// the sticky answer and skipped without a prompt, for 2.
INSTANTIATE_TEST_SUITE_P(
    Answers, StillRefusedTest,
    ::testing::Values(
        // Asked again, then skipped; the second file is asked about afresh.
        StillRefusedCase{"OverwriteThis", 0, {DID_OVERWRITE_THIS}, 3},
        // Asked again for as long as the user insists.
        StillRefusedCase{"OverwriteThisTwice", 0, {DID_OVERWRITE_THIS, DID_OVERWRITE_THIS}, 4},
        StillRefusedCase{"OverwriteAll", 0, {DID_OVERWRITE_ALL}, 2},
        // An answerer that always overwrites (zorvcmp -Y) is asked a few
        // times, then the file is skipped; the second file is forced once.
        StillRefusedCase{"AlwaysOverwrite", 0, {}, 4, DID_OVERWRITE_ALL},
        // Ignoring read-only attributes forces every retry: no prompt at all.
        StillRefusedCase{"IgnoreReadOnly", 1, {}, 0}),
    [](const auto& row) { return std::string(row.param.name); });

struct PathCase {
    const char* name;
    int answer;
    bool done;
    bool cancelled;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "answer", c.answer, "done", c.done, "cancelled", c.cancelled);
}

class MissingPathTest : public test::ActionsTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(MissingPathTest, TheRightHandSubdirectoryIsOfferedAndCreated) {
    const PathCase& c = GetParam();
    tmp.Write("L/a/b/c/f.txt", "deep");
    // The row has no right file, so the target path is made from the right directory and the left
    // name. None of the folders a, a/b and a/b/c exists there yet.
    auto ids = AddRows({{"a/b/c/f.txt", "", CAT_UNIQUE}});
    host.QueueBoxAnswer(c.answer);
    EXPECT_EQ(CopyEntry(Side::Left, ids[0].left, ACT_COPY), c.done);
    // One question covers all three missing levels.
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text,
              "The path for " + R("a/b/c/f.txt") +
                  " does not exist.  Do you want it to be created and the action tried again?");
    EXPECT_EQ(host.Boxes()[0].style, MB_YESNOALLCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(tmp.Exists("R/a/b/c/f.txt"), c.done);
    // After No or Cancel the right side must still be empty, without even a part of the path.
    // After Yes the deepest folder holds the copied file and no leftover beside it.
    EXPECT_EQ(tmp.List(c.done ? "R/a/b/c" : "R"), c.done ? "f.txt" : "");
    // No gives up this one file and lets the run go on; Cancel posts the event that stops it.
    EXPECT_EQ(App().CancelEvent.IsPosted(), c.cancelled);
}

INSTANTIATE_TEST_SUITE_P(Answers, MissingPathTest,
                         ::testing::Values(PathCase{"Yes", MBID_YES, true, false},
                                           PathCase{"No", MBID_NO, false, false},
                                           PathCase{"Cancel", MBID_CANCEL, false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

struct ForAllCase {
    const char* name;
    std::vector<int> answers;
    std::size_t boxes;   // questions asked in the run
    std::size_t copied;  // of the three files
};

void PrintTo(const ForAllCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "answers", c.answers, "boxes", c.boxes, "copied", c.copied);
}

class MissingPathForAllTest : public test::ActionsTest,
                              public ::testing::WithParamInterface<ForAllCase> {};

// Three files in three folders the right side lacks, copied in one run:
// an answer "to all" is the answer for every folder after it, for this run
// only.
TEST_P(MissingPathForAllTest, AnAnswerToAllLastsTheRun) {
    const ForAllCase& c = GetParam();
    for (const char* f : {"a/1.txt", "b/2.txt", "c/3.txt"}) tmp.Write(std::string("L/") + f, "x");
    App().IncludeSubdirs = 1;
    Load();
    for (int answer : c.answers) host.QueueBoxAnswer(answer);
    // Only the left side is to be marked, so the files are copied from left to right.
    Context().MarkLeft = true;
    Context().MarkRight = false;
    host.SendBusy(true);
    ASSERT_TRUE(StartAction(ACT_MARK_ALL_COPY));
    // The action works on other threads, so neither the boxes nor the files may be looked at
    // before this returns.
    WaitForWorkers();
    EXPECT_EQ(host.Boxes().size(), c.boxes);
    std::size_t copied = 0;
    for (const char* f : {"a/1.txt", "b/2.txt", "c/3.txt"})
        copied += tmp.Exists(std::string("R/") + f);
    EXPECT_EQ(copied, c.copied);
    EXPECT_FALSE(App().CancelEvent.IsPosted());

    // The next run asks again.
    tmp.Write("L/d/4.txt", "x");
    Load();
    host.ClearLog();
    host.SendBusy(true);
    ASSERT_TRUE(StartAction(ACT_MARK_ALL_COPY));
    WaitForWorkers();
    // The new folder d brings one question, and so does each folder whose file was not copied in
    // the first run. After NoToAll that is 1 + 3 = 4, after NoThenYesToAll 1 + 1 = 2 and after
    // YesToAll just 1. A sticky answer that outlived its run would bring fewer.
    EXPECT_EQ(host.Boxes().size(), 1u + (3 - c.copied));
    EXPECT_TRUE(tmp.Exists("R/d/4.txt"));
}

// In NoThenYesToAll the first folder is refused, the second question is answered for all, and the
// third folder is made without asking: two questions and two files.
INSTANTIATE_TEST_SUITE_P(
    Answers, MissingPathForAllTest,
    ::testing::Values(ForAllCase{"YesToAll", {MBID_YESALL}, 1, 3},
                      ForAllCase{"NoToAll", {MBID_NOALL}, 1, 0},
                      ForAllCase{"NoThenYesToAll", {MBID_NO, MBID_YESALL}, 2, 2},
                      ForAllCase{"YesEachTime", {MBID_YES, MBID_YES, MBID_YES}, 3, 3}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FileOpsTest, AMoveToAnotherFileSystemShowsTheSystemBox) {
    test::TempDir other("/dev/shm/");
    // On a single mount a rename would simply succeed, so without a second file system there is
    // nothing to test.
    if (fs::MountPointOf(other.path()) == fs::MountPointOf(tmp.path())) {
        GTEST_SKIP() << "no second file system";
    }
    App().S(Side::Right).SetDir(other.path());
    // Zero makes the move a plain rename, which cannot cross file systems. It must end in the box
    // for system errors and not turn into a copy and delete.
    App().MoveIsCopyDelete = 0;
    tmp.Write("L/m.txt", "m");
    auto ids = AddRows({{"m.txt", "", CAT_UNIQUE}});
    MoveEntry(Side::Left, ids[0].left, ACT_MOVE);
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].style & MB_BUTTONMASK, MB_ABORTRETRYIGNORE);
    // The failed move leaves the source in place and nothing at the target.
    EXPECT_TRUE(tmp.Exists("L/m.txt"));
    EXPECT_FALSE(other.Exists("m.txt"));
}

TEST_F(FileOpsTest, ASnapshotSideRefusesWithTheNoteAlarm) {
    tmp.Write("L/a.txt", "x");
    tmp.Write("R/a.txt", "y");
    auto ids = AddRows({{"a.txt", "a.txt", CAT_NEWER}});
    // From here on the right side stands for a snapshot, so no action may change it, even though
    // R/a.txt is really there on disk.
    App().S(Side::Right).SnapshotFile = tmp.Path("snap.zvl");
    EXPECT_FALSE(CopyEntry(Side::Left, ids[0].left, ACT_COPY));
    MoveEntry(Side::Left, ids[0].left, ACT_MOVE);
    // Delete looks only at its own side.
    DeleteEntry(Side::Right, ids[0].right, ACT_DELETE);
    DeleteEntry(Side::Left, ids[0].left, ACT_DELETE);
    // The copy and the move are refused because their target is the snapshot side, and the right
    // delete because it acts on that side. The left delete goes through, so there are three alarms
    // for four actions.
    EXPECT_EQ(host.Alarms(), std::vector<AlarmKind>(3, AlarmKind::Note));
    EXPECT_EQ(tmp.Read("R/a.txt"), "y");
    EXPECT_FALSE(tmp.Exists("L/a.txt"));
    EXPECT_EQ(Tally().Refused, 3u);
}

TEST_F(FileOpsTest, TheThreadMarksTheRecordDoneAndAlwaysPostsItsEvent) {
    tmp.Write("L/a.txt", "x");
    tmp.Write("L/b.txt", "x");
    auto ids = AddRows({{"a.txt", "", CAT_UNIQUE}, {"b.txt", "", CAT_UNIQUE}});
    // Set beforehand, so that the check below shows the mark being taken off. That check masks
    // both bits and expects CRA_DISABLED alone: disabled is on and in use is off.
    Cnr().SetEmphasis(Side::Left, ids[0].left, CRA_INUSE, true);
    auto done = std::make_shared<Event>();
    // Called directly, the function runs on the test's own thread, so its work is finished when it
    // returns. The event must be posted on every path, or whoever waits for it would hang.
    FileOperationThread({done, Side::Left, ACT_COPY, ids[0].left, {}});
    EXPECT_TRUE(done->IsPosted());
    EXPECT_EQ(Cnr().QueryEmphasis(ids[0].left) & (CRA_DISABLED | CRA_INUSE), CRA_DISABLED);
    EXPECT_TRUE(tmp.Exists("R/a.txt"));

    // No record (a menu opened on empty space): nothing is marked.
    auto none = std::make_shared<Event>();
    FileOperationThread({none, Side::Left, ACT_COPY_ONE, kNoRecord, {}});
    EXPECT_TRUE(none->IsPosted());
    EXPECT_EQ(Cnr().QueryEmphasis(ids[1].left) & CRA_DISABLED, 0u);

    // A record of the other container is never taken for one of this side.
    tmp.Write("L/c.txt", "keep");
    tmp.Write("R/c.txt", "keep");
    auto pair = AddRows({{"c.txt", "c.txt", CAT_ALIKE}});
    auto wrong = std::make_shared<Event>();
    // The side says left but the record belongs to the right container. Going by the record alone
    // would delete the right file, and going by the name alone the left one, so both are checked
    // to be there still.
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
    // A row the cancelled call did not work on must not be marked as done.
    EXPECT_EQ(Cnr().QueryEmphasis(ids[1].left) & CRA_DISABLED, 0u);
}

TEST_F(FileOpsTest, GeneratingMarksNothingAndSetsNoRefresh) {
    tmp.Write("L/a.txt", "x");
    auto ids = AddRows({{"a.txt", "", CAT_UNIQUE}});
    App().GenerateCmdFile = 1;
    // OpenCommandFile asks for a file name, so the answer has to be waiting before the call.
    host.QueueFileAnswer(tmp.Path("g.cmd"));
    ASSERT_TRUE(OpenCommandFile());
    auto done = std::make_shared<Event>();
    FileOperationThread({done, Side::Left, ACT_MOVE, ids[0].left, {}});
    // Closed before it is read below, so that all of its text is on disk.
    CommandFile::Close();
    EXPECT_TRUE(done->IsPosted());
    // The move was only written down as commands, among them a delete call. The row is not marked
    // done, because its files have not been touched.
    EXPECT_EQ(Cnr().QueryEmphasis(ids[0].left) & CRA_DISABLED, 0u);
    EXPECT_TRUE(tmp.Exists("L/a.txt"));
    EXPECT_FALSE(tmp.Exists("R/a.txt"));
    EXPECT_EQ(App().S(Side::Left).Refresh, 0);
    EXPECT_EQ(App().S(Side::Right).Refresh, 0);
    EXPECT_NE(tmp.Read("g.cmd").find("  Call Del "), std::string::npos);
}

// A directory of a side became a link to outside both trees after the
// comparison, to a file that looks like the one compared. Every action on a
// row below it is refused with a report that names the file on that side,
// and nothing outside is touched.
struct LinkedCase {
    const char* name;
    const char* linkedSide;  // "L" or "R"
    ActionCode code;
    // The side whose record is acted on. It can differ from the linked side, as when a copy from
    // the left meets the link at its target on the right.
    Side actingSide;
    int moveIsCopyDelete;
};

void PrintTo(const LinkedCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "linkedSide", c.linkedSide, "code", c.code, "actingSide",
                    c.actingSide, "moveIsCopyDelete", c.moveIsCopyDelete);
}

class LinkedDirectoryTest : public test::ActionsTest,
                            public ::testing::WithParamInterface<LinkedCase> {};

TEST_P(LinkedDirectoryTest, IsRefusedWithAReportAndNothingOutsideChanges) {
    const LinkedCase& c = GetParam();
    tmp.Write("L/sub/f.txt", "left");
    tmp.Write("R/sub/f.txt", "right");
    tmp.Write("outside/f.txt", "SECRT");
    // SECRT is as long as the right file's text, 5 bytes, and both get the same time. A comparison
    // of size and time would take the outside file for the right one, so the link itself has to be
    // noticed.
    for (const char* f : {"R/sub/f.txt", "outside/f.txt"}) tmp.SetMTime(f, 1600000000);
    auto ids = AddRows({{"sub/f.txt", "sub/f.txt", CAT_NEWER}});
    const std::string side = c.linkedSide;
    // Done after the rows were added, so they still describe the real directory. That one lives on
    // as kept, where its file can be checked afterwards.
    ASSERT_EQ(rename(tmp.Path(side + "/sub").c_str(), tmp.Path(side + "/kept").c_str()), 0);
    tmp.Symlink(side + "/sub", tmp.Path("outside"));
    App().MoveIsCopyDelete = c.moveIsCopyDelete;

    RecordId id = c.actingSide == Side::Left ? ids[0].left : ids[0].right;
    if (IsCopyCode(c.code)) {
        EXPECT_FALSE(CopyEntry(c.actingSide, id, c.code));
    }
    if (IsMoveCode(c.code)) MoveEntry(c.actingSide, id, c.code);
    if (IsDeleteCode(c.code)) DeleteEntry(c.actingSide, id, c.code);

    auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The report must begin with the path as the row knows it, not with the place outside that the
    // link leads to.
    EXPECT_EQ(boxes[0].text.rfind(tmp.Path(side + "/sub/f.txt") + ": ", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("link on its path is not followed"), std::string::npos);
    EXPECT_EQ(boxes[0].style & MB_BUTTONMASK, MB_ABORTRETRYIGNORE);
    EXPECT_TRUE(host.AccessPrompts().empty());
    EXPECT_EQ(tmp.List("outside"), "f.txt");
    EXPECT_EQ(tmp.Read("outside/f.txt"), "SECRT");
    // On the linked side the original file is found under kept, on the other side still under sub.
    // For MoveByCopyAndDelete this also shows that the move stopped at the refused copy: a delete
    // step after it would have taken L/sub/f.txt away.
    EXPECT_EQ(tmp.Read(side == "L" ? "L/kept/f.txt" : "L/sub/f.txt"), "left");
    EXPECT_EQ(tmp.Read(side == "R" ? "R/kept/f.txt" : "R/sub/f.txt"), "right");
    EXPECT_EQ(Tally().NotDone, 1u);
}

INSTANTIATE_TEST_SUITE_P(Actions, LinkedDirectoryTest,
                         ::testing::Values(LinkedCase{"CopyTarget", "R", ACT_COPY, Side::Left, 1},
                                           LinkedCase{"CopySource", "L", ACT_COPY, Side::Left, 1},
                                           LinkedCase{"MoveByRename", "R", ACT_MOVE, Side::Left, 0},
                                           LinkedCase{"MoveByCopyAndDelete", "R", ACT_MOVE,
                                                      Side::Left, 1},
                                           LinkedCase{"Delete", "R", ACT_DELETE, Side::Right, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

// The same while another program exchanges the directory and the link over
// and over: across many copies and deletes nothing outside is touched.
TEST_F(FileOpsTest, ADirectorySwappedDuringActionsNeverLeadsOutside) {
    std::vector<test::RowPlan> rows;
    for (int i = 0; i < 20; ++i) {
        std::string n = "sub/f" + std::to_string(i);
        tmp.Write("L/" + n, "left");
        tmp.Write("R/" + n, "right");
        tmp.Write("outside/f" + std::to_string(i), "secret");
        rows.push_back({n, n, CAT_NEWER});
    }
    auto ids = AddRows(rows);
    // Taken before the actions, so that a file created outside shows up as well as one removed.
    const std::string outside = tmp.List("outside");
    tmp.Symlink("R/swap", tmp.Path("outside"));
    // Hundreds of refusals are reported; their text is not what this looks at.
    std::FILE* quiet = std::fopen("/dev/null", "w");
    SetDosMessageStream(quiet);
    test::PathSwapper swapper(tmp.Path("R/sub"), tmp.Path("R/swap"));
    // The deletes of one round take right files away and the copies of the next bring them back,
    // so both kinds of action keep meeting the exchange. With 20 rows that makes 400 actions, and
    // which of them succeed is a matter of timing.
    for (int round = 0; round < 10; ++round) {
        for (const auto& id : ids) CopyEntry(Side::Left, id.left, ACT_COPY);
        for (const auto& id : ids) DeleteEntry(Side::Right, id.right, ACT_DELETE);
    }
    swapper.Stop();
    // The message stream is shared by the whole program and must be switched back before the file
    // is closed, or a later report would be written to a closed stream.
    SetDosMessageStream(stderr);
    std::fclose(quiet);
    // As timing decides the fate of the files on the right, only what must hold in any order is
    // checked: the outside files keep their names and contents.
    EXPECT_EQ(tmp.List("outside"), outside);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(tmp.Read("outside/f" + std::to_string(i)), "secret");
    // A refusal concerns one file only. Had one of them cancelled the run, the rounds after it
    // would have shown nothing.
    EXPECT_FALSE(App().CancelEvent.IsPosted());
}

}  // namespace
}  // namespace zv
