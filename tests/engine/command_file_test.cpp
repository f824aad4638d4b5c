/*
 * Checks that file actions taken while a command file is open become steps of a REXX script, and
 * that running the script then does the work. The script tests share one order: open the file, act
 * or write lines, close it, then read the text or run it. Closing comes before either, because the
 * finished script gets its name only then. Further tests cover the questions asked while
 * generating, writers on several threads, and targets that are full, read-only or a device. The
 * last group covers how the output name is chosen, where a chosen new name leaves an empty file
 * behind.
 */
#include "files/command_file.h"

#include <sys/stat.h>

#include <thread>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "engine/row_operations.h"
#include "files/file_ops.h"
#include "script_fixture.h"
#include "support/programs.h"

namespace zv {
namespace {

using test::HostileNames;
using test::RowPlan;
using CommandFileTest = test::ScriptTest;

TEST_F(CommandFileTest, HeaderDefaultsToTheMountPointsOfBothSides) {
    ASSERT_TRUE(CommandFile::Open(script));
    CommandFile::Close();
    std::string text = tmp.Read("run.cmd");
    std::string mount = fs::MountPointOf(tmp.path());
    // rfind with position 0 can match only at the very start, so this demands that the comment is
    // the first thing in the file.
    EXPECT_EQ(text.rfind("/* Created by Zorvalen to perform deferred actions */\n", 0), 0u);
    // The mount point is only the fallback: it is assigned when TakeRoots has left LeftDisk empty,
    // as in a run without arguments.
    EXPECT_NE(text.find("*/\n"
                        "Call TakeRoots Arg(1)\n"
                        "If LeftDisk = '' Then\n"
                        "  LeftDisk = '" +
                        mount +
                        "'\n"
                        "Else\n"),
              std::string::npos)
        << text;
    // How to give a root that holds a blank is said in the file itself.
    EXPECT_NE(text.find("rexx FILE '\"/media/user/My Disk\"' /mnt/b"), std::string::npos);
    // The steps run the zorvcmp beside this program.
    EXPECT_NE(text.find("\nProgram = '" + test::ProgramPath("zorvcmp") + "'\n"), std::string::npos);
    // A script without a single step is still complete and ends with 0.
    EXPECT_EQ(RunScript(), 0) << output;
}

TEST_F(CommandFileTest, HostileNamesReachTheCommandsUnchangedAndRunNothing) {
    std::vector<RowPlan> rows;
    for (const std::string& n : HostileNames()) {
        tmp.Write("L/sub dir/" + n, "content of " + n);
        tmp.Write("R/" + n + ".old", "delete me");
        rows.push_back({"sub dir/" + n, ""});
    }
    auto ids = AddRows(rows);
    ASSERT_TRUE(CommandFile::Open(script));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_TRUE(CopyEntry(Side::Left, ids[i].left, ACT_COPY)) << HostileNames()[i];
        // The delete names its file in the first member and leaves the second empty. It needs no
        // row, so the .old files were never added to the list.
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
        // The steps are plain copies, so the sources must outlive the run.
        EXPECT_TRUE(tmp.Exists("L/sub dir/" + n)) << n;
    }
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
    // Only the root directory itself is made here. Whatever lies between it and a.txt has to be
    // created by the script, and the missing trailing slash must not fuse the root with the first
    // directory below it.
    std::string rightRoot = tmp.Path("rightroot");
    tmp.MkDir("rightroot");
    tmp.Write("-it's/" + Below(L("a.txt")), "other root");
    ASSERT_EQ(RunScript({leftRoot, rightRoot}), 0) << output;
    EXPECT_EQ(tmp.Read("rightroot/" + Below(R("a.txt"))), "other root");
    // The compared directory must stay untouched, or the second root was not used for the target.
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
    // With this set, the move is written as a Copy step followed by a Del step on the source,
    // instead of one Move step.
    App().MoveIsCopyDelete = 1;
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
    // Refresh stays 0 on both sides because writing steps changes neither directory.
    EXPECT_EQ(App().S(Side::Right).Refresh, 0);
    EXPECT_EQ(App().S(Side::Left).Refresh, 0);
    EXPECT_TRUE(host.AccessPrompts().empty());
    std::string text = tmp.Read("run.cmd");
    std::string copyM = "  Call Copy LeftDisk || '" + Below(L("m.txt")) + "', RightDisk || '" +
                        Below(R("m.txt")) + "', 'overwrite'\n";
    std::string delM = "  Call Del LeftDisk || '" + Below(L("m.txt")) + "', 'overwrite'\n";
    std::string copyP = "  Call Copy LeftDisk || '" + Below(L("p.txt")) + "', RightDisk || '" +
                        Below(R("p.txt")) + "', 'overwrite'\n";
    ASSERT_NE(text.find(copyM + delM + copyP + "  Call Finish\nEnd\n"), std::string::npos) << text;
    // Replacing p.txt must not show up as a separate delete on the right side; the 'overwrite'
    // word on the Copy step covers it.
    EXPECT_EQ(text.find("Call Del RightDisk"), std::string::npos) << text;

    ASSERT_EQ(RunScript(), 0) << output;
    EXPECT_FALSE(tmp.Exists("L/m.txt"));
    EXPECT_EQ(tmp.Read("R/m.txt"), "move me");
    EXPECT_EQ(tmp.Read("R/p.txt"), "new");
}

// One action on a read-only target, the answer given to the prompt, and what must then be found in
// the file. The two flags also decide the expected result of running the script.
struct AskCase {
    const char* name;
    ActionCode code;
    int answer;
    // False only for the cancel case: a skip answer still writes the step, just without the
    // overwrite word.
    bool written;    // the step is in the file
    bool overwrite;  // with the overwrite answer
};

class GeneratingAsksTest : public test::ScriptTest,
                           public ::testing::WithParamInterface<AskCase> {};

// A file protected now is asked about as when acting. An overwrite answer
// goes with the step; without one the step is written as it is, and the
// script refuses the file while it stays protected. Cancel ends the run.
TEST_P(GeneratingAsksTest, AboutAReadOnlyFile) {
    const AskCase& c = GetParam();
    tmp.Write("L/p.txt", "new");
    tmp.Write("R/p.txt", "old");
    tmp.SetMode("R/p.txt", 0444);
    // Queued ahead of the action, since the prompt comes up inside PerformFileOperation.
    host.QueueAccessAnswer(c.answer);
    ASSERT_TRUE(CommandFile::Open(script));
    bool deleting = IsDeleteCode(c.code);
    // A delete works on the right file alone, so it has no source and its last member is false.
    // Copy and move name the left file as source.
    OperationRequest request{R("p.txt"), deleting ? "" : L("p.txt"), !deleting};
    EXPECT_EQ(PerformFileOperation(request, c.code), c.written);
    CommandFile::Close();
    ASSERT_EQ(host.AccessPrompts().size(), 1u);
    EXPECT_EQ(host.AccessPrompts()[0].first, R("p.txt"));
    // Cancel posts the event that ends the whole run; skipping must not post it.
    EXPECT_EQ(App().CancelEvent.IsPosted(), !c.written);
    std::string text = tmp.Read("run.cmd");
    std::string word = deleting ? "Del" : IsMoveCode(c.code) ? "Move" : "Copy";
    std::string step = "  Call " + word + " ";
    if (!deleting) step += "LeftDisk || '" + Below(L("p.txt")) + "', ";
    step += "RightDisk || '" + Below(R("p.txt")) + "'";
    if (c.overwrite) step += ", 'overwrite'";
    // The line end is part of the search text. A step without the answer is the beginning of the
    // same step with it, so without the line end a wrongly added 'overwrite' would go unnoticed.
    EXPECT_EQ(text.find(step + "\n") != std::string::npos, c.written) << text;
    EXPECT_EQ(tmp.Read("R/p.txt"), "old");

    // The script has to meet a protected file, whatever generating did to its mode.
    tmp.SetMode("R/p.txt", 0444);
    // SkipCopy gives 1, as its step meets a protected file without leave to replace it.
    // OverwriteCopy gives 0 because the step may replace it, and CancelCopy gives 0 because there
    // is no step to fail.
    EXPECT_EQ(RunScript(), c.overwrite || !c.written ? 0 : 1) << output;
    const bool replaced = c.overwrite && !deleting;
    // Only DeleteThis removes the file. In the other cases it stays, with "new" in it after an
    // overwriting copy or move and "old" otherwise.
    EXPECT_EQ(tmp.Exists("R/p.txt"), !(c.overwrite && deleting));
    if (!(c.overwrite && deleting)) {
        EXPECT_EQ(tmp.Read("R/p.txt"), replaced ? "new" : "old");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GeneratingAsksTest,
    ::testing::Values(AskCase{"SkipCopy", ACT_COPY, DID_SKIP_THIS, true, false},
                      AskCase{"SkipAllMove", ACT_MOVE, DID_SKIP_ALL, true, false},
                      AskCase{"OverwriteCopy", ACT_COPY, DID_OVERWRITE_THIS, true, true},
                      AskCase{"OverwriteAllMove", ACT_MOVE, DID_OVERWRITE_ALL, true, true},
                      AskCase{"CancelCopy", ACT_COPY, DID_ACCESS_CANCEL, false, false},
                      AskCase{"SkipDelete", ACT_DELETE, DID_SKIP_THIS, true, false},
                      AskCase{"DeleteThis", ACT_DELETE, DID_OVERWRITE_THIS, true, true}),
    [](const auto& row) { return std::string(row.param.name); });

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
    // The failure is counted once, for the row whose name could not be written.
    EXPECT_EQ(Tally().NotDone, 1u);
    ASSERT_EQ(RunScript(), 0) << output;
    EXPECT_EQ(tmp.List("R"), "fine.txt");
}

// Ten threads write 200 steps apiece through the one open file. Two lines mixed together would
// show as a second "Call" within a line, as a line with a wrong ending, or as a total other than
// 2000.
TEST_F(CommandFileTest, ConcurrentWritersLeaveWholeLines) {
    ASSERT_TRUE(CommandFile::Open(script));
    std::vector<std::thread> writers;
    for (int t = 0; t < 10; ++t) {
        // t is captured by value because the loop changes it while the thread is already running.
        writers.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                CommandFile::WriteLine(CommandWord::Copy, L(name), Side::Left, R(name),
                                       Side::Right);
            }
        });
    }
    // Joined before Close, so that no thread is still writing when the file is finished.
    for (auto& w : writers) w.join();
    CommandFile::Close();
    std::string text = tmp.Read("run.cmd");
    int lines = 0;
    // pos rests on the line end before a step, which is also the end of the previous line. Moving
    // on by one character is enough to avoid finding the same step again and cannot jump over the
    // next.
    for (std::size_t pos = 0; (pos = text.find("\n  Call Copy ", pos)) != std::string::npos;
         ++pos) {
        std::size_t end = text.find('\n', pos + 1);
        std::string line = text.substr(pos + 1, end - pos - 1);
        // The line's own "Call" starts at index 2, so a search from index 8 finds only a second
        // one.
        EXPECT_EQ(line.find("Call", 8), std::string::npos) << line;
        // These steps carry no overwrite word, so a whole line ends with the apostrophe that
        // closes the target name.
        EXPECT_EQ(line.back(), '\'') << line;
        ++lines;
    }
    EXPECT_EQ(lines, 2000);
}

// The file is written beside its name and takes the name only once complete.
TEST_F(CommandFileTest, AnUnfinishedFileNeverHasTheName) {
    tmp.Write("run.cmd", "older script");
    ASSERT_TRUE(CommandFile::Open(script));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Delete, R("x"), Side::Right));
    // Between Open and Close a reader still sees the older script, even though a step has already
    // been accepted.
    EXPECT_EQ(tmp.Read("run.cmd"), "older script");
    ASSERT_TRUE(CommandFile::Close());
    EXPECT_NE(tmp.Read("run.cmd").find("  Call Finish\nEnd\n"), std::string::npos);
    // The list holds no further entry, so the temporary file is gone after Close.
    EXPECT_EQ(tmp.List(), "L R run.cmd");
}

struct FullCase {
    const char* name;
    const char* older;  // what the name held before; nullptr: the empty file made for the run
};

class CommandFileFullTest : public test::ScriptTest,
                            public ::testing::WithParamInterface<FullCase> {};

// A tiny tmpfs makes the writing fail for lack of space. The outcome depends on what the name held
// before: an older script survives, while the empty file made for the run is removed.
TEST_P(CommandFileFullTest, AFileThatDoesNotFitIsReportedAndLeftOut) {
    tmp.MkDir("small");
    test::SmallMount mount(tmp.Path("small"), "16k");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const FullCase& c = GetParam();
    std::string name = tmp.Path("small/run.cmd");
    tmp.Write("small/run.cmd", c.older ? c.older : "");
    // This leaves at most 8 KiB of the 16 KiB. The fixed text of a copy step alone takes 44 bytes
    // with its line end, so 200 steps need over 8800 bytes and cannot fit.
    tmp.Write("small/filler", std::string(8 * 1024, 'f'));
    // The second argument tells Open that the existing file is merely the empty one made for this
    // run, which allows its removal on failure.
    ASSERT_TRUE(CommandFile::Open(name, c.older == nullptr));
    for (int i = 0; i < 200; ++i) {
        CommandFile::WriteLine(CommandWord::Copy, L("f" + std::to_string(i)), Side::Left,
                               R("f" + std::to_string(i)), Side::Right);
    }
    // The results of WriteLine are ignored above; Close is what must tell that the file is not
    // complete. However many lines were lost, there is one report.
    EXPECT_FALSE(CommandFile::Close());
    ASSERT_EQ(host.Reports().size(), 1u);
    EXPECT_NE(host.Reports()[0].first.find("Problem writing command file '" + name + "'"),
              std::string::npos)
        << host.Reports()[0].first;
    if (c.older) {
        EXPECT_EQ(tmp.List("small"), "filler run.cmd");
        EXPECT_EQ(tmp.Read("small/run.cmd"), c.older);
    } else {
        EXPECT_EQ(tmp.List("small"), "filler");
    }
}

INSTANTIATE_TEST_SUITE_P(Names, CommandFileFullTest,
                         ::testing::Values(FullCase{"NewName", nullptr},
                                           FullCase{"OlderFileIsKept", "older script"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A directory that refuses the temporary file refuses the run, even when
// the chosen file itself could be written: reported, and the old file kept.
TEST_F(CommandFileTest, ADirectoryThatTakesNoNewFileIsReported) {
    tmp.MkDir("ro");
    test::SmallMount mount(tmp.Path("ro"), "64k");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    tmp.Write("ro/run.cmd", "older script");
    // Done after the older script is in place, since nothing can be created on the mount from here
    // on.
    ASSERT_TRUE(mount.MakeReadOnly());
    host.QueueFileAnswer(tmp.Path("ro/run.cmd"));
    host.QueueBoxAnswer(MBID_YES);  // overwrite the existing file
    EXPECT_FALSE(OpenCommandFile());
    // A failed open must not leave the command file counted as open.
    EXPECT_FALSE(CommandFile::IsOpen());
    ASSERT_EQ(host.Reports().size(), 1u);
    EXPECT_NE(host.Reports()[0].first.find("Problem opening command file"), std::string::npos);
    EXPECT_EQ(tmp.Read("ro/run.cmd"), "older script");
}

// On Linux, /dev/full can be opened but refuses written data with "no space left", so the problem
// shows by the time of Close.
TEST_F(CommandFileTest, ADeviceIsWrittenInPlaceAndItsErrorsReported) {
    ASSERT_TRUE(CommandFile::Open("/dev/full"));
    EXPECT_FALSE(CommandFile::Close());
    ASSERT_EQ(host.Reports().size(), 1u);
    EXPECT_NE(host.Reports()[0].first.find("incomplete"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    // Still a character device: the usual way of writing a new file and giving it the name would
    // have put a regular file in its place.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(tmp.List(), "L R");
}

struct ChooseCase {
    const char* name;
    bool exists;
    // Answers to message boxes, used up in this order; empty when no question may come up.
    std::vector<int> boxAnswers;
    bool expected;
};

class ChooseOutputFileTest : public test::ActionsTest,
                             public ::testing::WithParamInterface<ChooseCase> {};

// A name that is already filled in skips the file dialog. A new name is claimed by creating an
// empty file, and an existing one leads to a question.
TEST_P(ChooseOutputFileTest, PresetNameIsTriedWithoutTheDialog) {
    const ChooseCase& c = GetParam();
    if (c.exists) tmp.Write("out.zvl", "old");
    for (int a : c.boxAnswers) host.QueueBoxAnswer(a);
    std::string name = tmp.Path("out.zvl");
    FileDialogRequest dialog;
    EXPECT_EQ(ChooseOutputFile(dialog, name), c.expected);
    EXPECT_TRUE(host.FileDialogs().empty());
    ASSERT_TRUE(tmp.Exists("out.zvl"));
    if (c.exists) {
        ASSERT_EQ(host.Boxes().size(), 1u);
        EXPECT_EQ(host.Boxes()[0].text,
                  "File '" + name + "' already exists.  Do you want to overwrite it?");
        // Even a Yes leaves the old content alone: choosing the name only gives permission, and
        // replacing the file is left to whoever writes it.
        EXPECT_EQ(tmp.Read("out.zvl"), "old");
    } else {
        EXPECT_EQ(tmp.Read("out.zvl"), "");
        EXPECT_TRUE(host.Boxes().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChooseOutputFileTest,
                         ::testing::Values(ChooseCase{"NewNameLeavesEmptyFile", false, {}, true},
                                           ChooseCase{"ExistingYes", true, {MBID_YES}, true},
                                           ChooseCase{"ExistingNo", true, {MBID_NO}, false}),
                         [](const auto& row) { return std::string(row.param.name); });

using OutputChoiceTest = test::ActionsTest;

// The name is both input and output: when the first one cannot be opened and the user agrees to
// give another, the dialog's answer replaces it.
TEST_F(OutputChoiceTest, AnOpenProblemOffersAnotherName) {
    std::string name = tmp.Path("missing/dir/out.cmd");
    host.QueueBoxAnswer(MBID_YES);
    host.QueueFileAnswer(tmp.Path("good.cmd"));
    FileDialogRequest dialog;
    dialog.title = "Generate .CMD file";
    EXPECT_TRUE(ChooseOutputFile(dialog, name));
    EXPECT_EQ(name, tmp.Path("good.cmd"));
    ASSERT_FALSE(host.Boxes().empty());
    EXPECT_NE(host.Boxes()[0].text.find("Problem opening file '" + tmp.Path("missing/dir/out.cmd") +
                                        "'.  Do you want to specify another?"),
              std::string::npos)
        << host.Boxes()[0].text;
    ASSERT_EQ(host.FileDialogs().size(), 1u);

    // No gives up; so does a cancelled dialog.
    std::string again = tmp.Path("missing/out.cmd");
    host.QueueBoxAnswer(MBID_NO);
    EXPECT_FALSE(ChooseOutputFile(dialog, again));
    // An empty name leads straight to the dialog, and the empty answer stands for cancelling it.
    std::string none;
    host.QueueFileAnswer(std::nullopt);
    EXPECT_FALSE(ChooseOutputFile(dialog, none));
}

TEST_F(OutputChoiceTest, OpenCommandFileShowsTheGenerateDialog) {
    host.QueueFileAnswer(tmp.Path("gen.cmd"));
    ASSERT_TRUE(OpenCommandFile());
    EXPECT_TRUE(CommandFile::IsOpen());
    // Closed before the second call, so that IsOpen at the end speaks only of the cancelled one.
    CommandFile::Close();
    ASSERT_EQ(host.FileDialogs().size(), 1u);
    EXPECT_EQ(host.FileDialogs()[0].title, "Generate .CMD file");
    EXPECT_EQ(host.FileDialogs()[0].okText, "~Generate");
    EXPECT_EQ(host.FileDialogs()[0].filter, "*.cmd");
    host.QueueFileAnswer(std::nullopt);
    EXPECT_FALSE(OpenCommandFile());
    EXPECT_FALSE(CommandFile::IsOpen());
}

}  // namespace
}  // namespace zv
