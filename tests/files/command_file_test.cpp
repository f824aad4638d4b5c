/*
 * Checks the script of deferred file steps and the choice of the file it goes to. The tests open a
 * command file, have steps written to it directly or through PerformFileOperation, close it, and
 * compare the text; some also run the script and look at the tree. CommandFile is reached through
 * static calls alone, so one open file is shared by all callers and a test reads the finished text
 * after Close. Answers to prompts and dialogs are queued in the host before the call that asks for
 * them.
 */
#include "files/command_file.h"

#include <sys/stat.h>

#include <thread>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "files/file_ops.h"
#include "support/case_print.h"
#include "support/programs.h"
#include "support/script_fixture.h"

namespace zv {
namespace {

using CommandFileTest = test::ScriptTest;

TEST_F(CommandFileTest, HeaderDefaultsToTheMountPointsOfBothSides) {
    ASSERT_TRUE(CommandFile::Open(script));
    CommandFile::Close();
    std::string text = tmp.Read("run.cmd");
    // The expected default is worked out from the temporary directory, since the mount point
    // differs from machine to machine.
    std::string mount = fs::MountPointOf(tmp.path());
    // With a start position of 0, rfind can match at the very beginning and nowhere else, so this
    // demands that the text opens with the line.
    EXPECT_EQ(text.rfind("/* Created by Zorvalen to perform deferred actions */\n", 0), 0u);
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
    // No step was written, so this shows that the bare frame of header and ending is a script that
    // runs and exits with 0.
    EXPECT_EQ(RunScript(), 0) << output;
}

struct AskCase {
    const char* name;
    ActionCode code;
    int answer;
    bool written;    // the step is in the file
    bool overwrite;  // with the overwrite answer
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the row in
// failure messages; without it a struct would be dumped as bytes.
void PrintTo(const AskCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "code", c.code, "answer", c.answer, "written", c.written,
                    "overwrite", c.overwrite);
}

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
    // The answer has to be waiting before PerformFileOperation runs, because the prompt comes up
    // inside that call.
    host.QueueAccessAnswer(c.answer);
    ASSERT_TRUE(CommandFile::Open(script));
    bool deleting = IsDeleteCode(c.code);
    // A delete names its target alone, so the source stays empty and the last member is false; a
    // copy or move fills in both paths.
    OperationRequest request{R("p.txt"), deleting ? "" : L("p.txt"), !deleting};
    EXPECT_EQ(PerformFileOperation(request, c.code), c.written);
    CommandFile::Close();
    ASSERT_EQ(host.AccessPrompts().size(), 1u);
    EXPECT_EQ(host.AccessPrompts()[0].first, R("p.txt"));
    // Cancel is the one answer in the table that leaves the step out, so the cancel event must be
    // posted in exactly the rows where nothing is written.
    EXPECT_EQ(App().CancelEvent.IsPosted(), !c.written);
    std::string text = tmp.Read("run.cmd");
    std::string word = deleting ? "Del" : IsMoveCode(c.code) ? "Move" : "Copy";
    std::string step = "  Call " + word + " ";
    if (!deleting) step += "LeftDisk || '" + Below(L("p.txt")) + "', ";
    step += "RightDisk || '" + Below(R("p.txt")) + "'";
    if (c.overwrite) step += ", 'overwrite'";
    // The line end makes the match exact: for SkipCopy the text must break right after the
    // target's closing quote, so a step that carries ", 'overwrite'" by mistake would not be
    // found.
    EXPECT_EQ(text.find(step + "\n") != std::string::npos, c.written) << text;
    // While a command file is open the operation is recorded and not carried out, so the target
    // still has its old contents here.
    EXPECT_EQ(tmp.Read("R/p.txt"), "old");

    // Gives the script a protected target to meet, whatever mode generating left behind.
    tmp.SetMode("R/p.txt", 0444);
    // The condition groups as (overwrite or not written). OverwriteCopy exits with 0 because the
    // step may replace the file, CancelCopy with 0 because the script has no step, and SkipCopy
    // with 1 because its step is refused.
    EXPECT_EQ(RunScript(), c.overwrite || !c.written ? 0 : 1) << output;
    const bool replaced = c.overwrite && !deleting;
    // The target disappears in one case, a delete written with the overwrite answer; a refused
    // delete leaves it with "old".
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

TEST_F(CommandFileTest, ConcurrentWritersLeaveWholeLines) {
    ASSERT_TRUE(CommandFile::Open(script));
    std::vector<std::thread> writers;
    for (int t = 0; t < 10; ++t) {
        // The thread number is captured by value, as the loop changes t while earlier threads are
        // still running.
        writers.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                CommandFile::WriteLine(CommandWord::Copy, L(name), Side::Left, R(name),
                                       Side::Right);
            }
        });
    }
    // All writers must be done before Close, or late lines would miss the file and the count below
    // would fall short.
    for (auto& w : writers) w.join();
    CommandFile::Close();
    std::string text = tmp.Read("run.cmd");
    int lines = 0;
    // Each match begins at the line end before a step, so the step itself starts at pos + 1; the
    // increment moves past that line end to reach the next match.
    for (std::size_t pos = 0; (pos = text.find("\n  Call Copy ", pos)) != std::string::npos;
         ++pos) {
        std::size_t end = text.find('\n', pos + 1);
        std::string line = text.substr(pos + 1, end - pos - 1);
        // The step's own "Call" sits at columns 2 to 5, so a second one from column 8 on means
        // that two writers' lines ran together. The closing quote at the end shows that the line
        // was not cut short.
        EXPECT_EQ(line.find("Call", 8), std::string::npos) << line;
        EXPECT_EQ(line.back(), '\'') << line;
        ++lines;
    }
    // Ten threads with 200 lines each; a lower count means lost or torn lines.
    EXPECT_EQ(lines, 2000);
}

// The file is written beside its name and takes the name only once complete.
TEST_F(CommandFileTest, AnUnfinishedFileNeverHasTheName) {
    tmp.Write("run.cmd", "older script");
    ASSERT_TRUE(CommandFile::Open(script));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Delete, R("x"), Side::Right));
    EXPECT_EQ(tmp.Read("run.cmd"), "older script");
    ASSERT_TRUE(CommandFile::Close());
    EXPECT_NE(tmp.Read("run.cmd").find("  Call Finish\nEnd\n"), std::string::npos);
    // The whole directory is listed to show that no temporary file stays beside the finished
    // script.
    EXPECT_EQ(tmp.List(), "L R run.cmd");
}

struct FullCase {
    const char* name;
    const char* older;  // what the name held before; nullptr: the empty file made for the run
};

void PrintTo(const FullCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "older", c.older);
}

class CommandFileFullTest : public test::ScriptTest,
                            public ::testing::WithParamInterface<FullCase> {};

TEST_P(CommandFileFullTest, AFileThatDoesNotFitIsReportedAndLeftOut) {
    tmp.MkDir("small");
    test::SmallMount mount(tmp.Path("small"), "16k");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const FullCase& c = GetParam();
    std::string name = tmp.Path("small/run.cmd");
    tmp.Write("small/run.cmd", c.older ? c.older : "");
    // The filler takes half of the 16 KiB. Each step below needs at least 44 bytes besides its
    // paths, so 200 of them come to over 8,800 bytes and cannot fit in the 8 KiB that remain.
    tmp.Write("small/filler", std::string(8 * 1024, 'f'));
    // The second argument says that the empty file at this name was made for this run, which lets
    // a failed Close remove it; an older script must survive instead.
    ASSERT_TRUE(CommandFile::Open(name, c.older == nullptr));
    for (int i = 0; i < 200; ++i) {
        CommandFile::WriteLine(CommandWord::Copy, L("f" + std::to_string(i)), Side::Left,
                               R("f" + std::to_string(i)), Side::Right);
    }
    // The results of the single writes are ignored above: the failure has to show at Close at the
    // latest, and as one report however many lines were lost.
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
    // The older script has to be in place first, as nothing can be created on the mount from here
    // on. A read-only mount also refuses root, which permission bits would not.
    ASSERT_TRUE(mount.MakeReadOnly());
    host.QueueFileAnswer(tmp.Path("ro/run.cmd"));
    host.QueueBoxAnswer(MBID_YES);  // overwrite the existing file
    EXPECT_FALSE(OpenCommandFile());
    EXPECT_FALSE(CommandFile::IsOpen());
    ASSERT_EQ(host.Reports().size(), 1u);
    EXPECT_NE(host.Reports()[0].first.find("Problem opening command file"), std::string::npos);
    EXPECT_EQ(tmp.Read("ro/run.cmd"), "older script");
}

TEST_F(CommandFileTest, ADeviceIsWrittenInPlaceAndItsErrorsReported) {
    // Linux lets /dev/full be opened, but every write to it fails for lack of space, so the error
    // appears when the text is flushed.
    ASSERT_TRUE(CommandFile::Open("/dev/full"));
    EXPECT_FALSE(CommandFile::Close());
    ASSERT_EQ(host.Reports().size(), 1u);
    EXPECT_NE(host.Reports()[0].first.find("incomplete"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    // Still a character device: the node was not replaced by a regular file taking its name. The
    // listing after it shows that nothing was left in the test's own directory either.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(tmp.List(), "L R");
}

struct ChooseCase {
    const char* name;
    bool exists;
    // Queued in order; empty where no question is expected.
    std::vector<int> boxAnswers;
    bool expected;
};

void PrintTo(const ChooseCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "exists", c.exists, "boxAnswers", c.boxAnswers, "expected",
                    c.expected);
}

class ChooseOutputFileTest : public test::SidesTest,
                             public ::testing::WithParamInterface<ChooseCase> {};

TEST_P(ChooseOutputFileTest, PresetNameIsTriedWithoutTheDialog) {
    const ChooseCase& c = GetParam();
    if (c.exists) tmp.Write("out.zvl", "old");
    for (int a : c.boxAnswers) host.QueueBoxAnswer(a);
    std::string name = tmp.Path("out.zvl");
    FileDialogRequest dialog;
    EXPECT_EQ(ChooseOutputFile(dialog, name), c.expected);
    EXPECT_TRUE(host.FileDialogs().empty());
    // Holds in every row: a new name is created as an empty file, and an existing one stays
    // whatever the answer.
    ASSERT_TRUE(tmp.Exists("out.zvl"));
    if (c.exists) {
        ASSERT_EQ(host.Boxes().size(), 1u);
        EXPECT_EQ(host.Boxes()[0].text,
                  "File '" + name + "' already exists.  Do you want to overwrite it?");
        // Yes only permits the overwrite. Choosing the name does not truncate the file, so the old
        // contents are there until a writer replaces them.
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

using OutputChoiceTest = test::SidesTest;

TEST_F(OutputChoiceTest, AnOpenProblemOffersAnotherName) {
    // The parent directory does not exist, so the file cannot be created. Yes leads to the dialog,
    // whose answer is then stored in name, which is both input and result.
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
    // An empty name has nothing to try, so the dialog is asked at once and its cancellation ends
    // the choice.
    std::string none;
    host.QueueFileAnswer(std::nullopt);
    EXPECT_FALSE(ChooseOutputFile(dialog, none));
}

TEST_F(OutputChoiceTest, OpenCommandFileShowsTheGenerateDialog) {
    host.QueueFileAnswer(tmp.Path("gen.cmd"));
    ASSERT_TRUE(OpenCommandFile());
    EXPECT_TRUE(CommandFile::IsOpen());
    // Closed before the second attempt, so that the last check on IsOpen speaks for the cancelled
    // dialog and not for this file.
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
