/*
 * Checks generated REXX scripts by running them, and the choice of an output file by answering its
 * boxes and dialogs from a queue. While a script is open and GenerateCmdFile is set, copies, moves
 * and deletes add lines to it and leave the files in place. A test therefore opens the script,
 * performs the operations, closes it, and only then reads or runs it and looks at the tree. The
 * open script is state of CommandFile itself, shared by all callers, so it must be closed before
 * the next test.
 */
#include "files/command_file.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "files/file_ops.h"
#include "support/actions_fixture.h"

namespace zv {
namespace {

using test::RowPlan;

// Names the shell would expand or split if they were not quoted for it.
const std::vector<std::string> kHostileNames = {
    "two words.txt",
    "it's.txt",
    "say \"hi\".txt",
    "back\\slash.txt",
    "$(touch PWNED).txt",
    "`touch PWNED2`.txt",
    "$HOME.txt",
    "semi;colon&amp.txt",
    "'; touch PWNED3; '",
    "star*?.txt",
    "-dash-first.txt",
    "tab\tname.txt",
    "*",
    "?",
    "--",
    "\xff\xfe not utf-8 \x80.txt",
    "ctl\x01\x1a\x1b[0m.txt",
    "x;exit 1",
    "~tilde",
    std::string(240, 'n'),
};

// Puts the engine into generating mode but opens no script: each test calls CommandFile::Open
// itself, after its files and rows are in place.
class CommandFileTest : public test::ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        App().GenerateCmdFile = 1;
        script = tmp.Path("run.cmd");
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT leaves its script open, and the next test would
        // inherit it. After a test that ran to its end this is a second Close, which must do no
        // harm.
        CommandFile::Close();
        ActionsTest::TearDown();
    }
    // Runs the script under Regina in the scratch directory; the exit status.
    int RunScript(const std::vector<std::string>& roots = {}) {
        // The roots become the script's arguments LeftDisk and RightDisk, in that order; with none
        // given the script falls back on the defaults in its header.
        std::vector<std::string> argv{"rexx", script};
        argv.insert(argv.end(), roots.begin(), roots.end());
        return test::RunProgram(argv, tmp.path(), &output);
    }
    // The path below the mount point of the scratch tree.
    static std::string Below(const std::string& full) {
        // Cuts the mount point off by its length, without a comparison. What remains is the part
        // that the script stores as a literal and joins to LeftDisk or RightDisk when it runs.
        return full.substr(fs::MountPointOf(full).size());
    }
    std::string script;
    std::string output;
};

TEST_F(CommandFileTest, HeaderDefaultsToTheMountPointsOfBothSides) {
    ASSERT_TRUE(CommandFile::Open(script));
    CommandFile::Close();
    std::string text = tmp.Read("run.cmd");
    std::string mount = fs::MountPointOf(tmp.path());
    EXPECT_EQ(text.rfind("/* Created by Zorvalen to perform deferred actions */\n"
                         "Parse Arg LeftDisk RightDisk\n"
                         "If LeftDisk = '' Then\n"
                         "  LeftDisk = '" +
                             mount +
                             "'\n"
                             "Else\n",
                         0),
              0u)
        << text;
    // A script with a header and no actions must still be valid REXX and end with 0.
    EXPECT_EQ(RunScript(), 0) << output;
}

TEST_F(CommandFileTest, HostileNamesReachTheCommandsUnchangedAndRunNothing) {
    std::vector<RowPlan> rows;
    for (const std::string& n : kHostileNames) {
        tmp.Write("L/sub dir/" + n, "content of " + n);
        // The longest name has 240 characters and becomes 244 with .old, which still fits the 255
        // bytes that Linux file systems usually allow for a name.
        tmp.Write("R/" + n + ".old", "delete me");
        rows.push_back({"sub dir/" + n, ""});
    }
    auto ids = AddRows(rows);
    // Serves twice: its emptiness shows below that generating copied nothing, and it is the
    // directory the script's copies go into.
    tmp.MkDir("R/sub dir");
    ASSERT_TRUE(CommandFile::Open(script));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_TRUE(CopyEntry(Side::Left, ids[i].left, ACT_COPY)) << kHostileNames[i];
        OperationRequest del{R(kHostileNames[i] + ".old"), "", false};
        EXPECT_TRUE(PerformFileOperation(del, ACT_DELETE));
    }
    // Nothing on disk changed while generating.
    EXPECT_EQ(tmp.List("R/sub dir"), "");
    CommandFile::Close();

    // Closing comes first, so that the interpreter reads a complete script.
    ASSERT_EQ(RunScript(), 0) << output;
    for (const std::string& n : kHostileNames) {
        EXPECT_EQ(tmp.Read("R/sub dir/" + n), "content of " + n) << n;
        EXPECT_FALSE(tmp.Exists("R/" + n + ".old")) << n;
        EXPECT_TRUE(tmp.Exists("L/sub dir/" + n)) << n;
    }
    // Had a shell expanded one of the names, its touch would have left a file in the script's
    // working directory, which is the scratch directory, or in a side directory.
    for (const char* trap : {"PWNED", "PWNED2", "PWNED3", "R/PWNED", "L/sub dir/PWNED"}) {
        EXPECT_FALSE(tmp.Exists(trap)) << trap << "\n" << output;
    }
}

TEST_F(CommandFileTest, RootArgumentsReplaceTheMountPoints) {
    tmp.Write("L/a.txt", "left");
    auto ids = AddRows({{"a.txt", "", CAT_UNIQUE}});
    ASSERT_TRUE(CommandFile::Open(script));
    ASSERT_TRUE(CopyEntry(Side::Left, ids[0].left, ACT_COPY));
    CommandFile::Close();

    // The same paths below two other roots, one given with and one without
    // its trailing slash, one holding an apostrophe.
    std::string leftRoot = tmp.Path("it's/");
    std::string rightRoot = tmp.Path("rightroot");
    // The same relative path holds other text below the new root. Finding "other root" at the
    // target thus proves that the script read from LeftDisk and not from the directory that was
    // compared.
    tmp.Write("it's/" + Below(L("a.txt")), "other root");
    tmp.MkDir("rightroot/" + Below(R("")));
    ASSERT_EQ(RunScript({leftRoot, rightRoot}), 0) << output;
    EXPECT_EQ(tmp.Read("rightroot/" + Below(R("a.txt"))), "other root");
    // The compared right side stays empty, so the second argument redirected the target as well.
    EXPECT_FALSE(tmp.Exists("R/a.txt"));

    // Without arguments the compared directories are used.
    ASSERT_EQ(RunScript(), 0) << output;
    EXPECT_EQ(tmp.Read("R/a.txt"), "left");
}

TEST_F(CommandFileTest, MoveAsCopyAndDeleteAndOverwriteOfProtectedTargets) {
    tmp.Write("L/m.txt", "move me");
    tmp.Write("L/p.txt", "new");
    tmp.Write("R/p.txt", "old");
    tmp.SetMode("R/p.txt", 0444);
    auto ids = AddRows({{"m.txt", "", CAT_UNIQUE}, {"p.txt", "p.txt", CAT_NEWER}});
    App().MoveIsCopyDelete = 1;
    // Answers the read-only question for p.txt in advance, which is why no access prompt may
    // appear below.
    App().OverwriteAllDenied = 1;
    ASSERT_TRUE(CommandFile::Open(script));
    MoveEntry(Side::Left, ids[0].left, ACT_MOVE);
    EXPECT_TRUE(CopyEntry(Side::Left, ids[1].left, ACT_COPY));
    CommandFile::Close();

    // Only the attribute was changed at once; the delete line precedes the copy.
    EXPECT_EQ(tmp.Read("R/p.txt"), "old");
    fs::PathInfo info;
    ASSERT_TRUE(fs::QueryPathInfo(R("p.txt"), info).ok());
    EXPECT_EQ(info.attributes & FILE_READONLY, 0u);
    EXPECT_TRUE(tmp.Exists("L/m.txt"));
    // No refresh is due on either side, because the files will change only when the script runs.
    EXPECT_EQ(App().S(Side::Right).Refresh, 0);
    EXPECT_EQ(App().S(Side::Left).Refresh, 0);
    EXPECT_TRUE(host.AccessPrompts().empty());
    std::string text = tmp.Read("run.cmd");
    // The searched texts stop before the closing quote of the path, so they do not depend on what
    // follows it in the line.
    std::size_t cp =
        text.find("'cp -p --preserve=xattr -- ' || ShellQuote(LeftDisk || '" + Below(L("m.txt")));
    std::size_t rmSource = text.find("'rm -f -- ' || ShellQuote(LeftDisk || '" + Below(L("m.txt")));
    std::size_t rmTarget =
        text.find("'rm -f -- ' || ShellQuote(RightDisk || '" + Below(R("p.txt")));
    std::size_t cpTarget = text.find("ShellQuote(LeftDisk || '" + Below(L("p.txt")));
    ASSERT_NE(cp, std::string::npos) << text;
    ASSERT_NE(rmSource, std::string::npos) << text;
    ASSERT_NE(rmTarget, std::string::npos) << text;
    // Both orders protect data. The source of the move may go only after its copy has been made,
    // and the old target must go before the copy, since a delete after it would remove the new
    // file.
    EXPECT_LT(cp, rmSource);
    EXPECT_LT(rmTarget, cpTarget);

    ASSERT_EQ(RunScript(), 0) << output;
    EXPECT_FALSE(tmp.Exists("L/m.txt"));
    EXPECT_EQ(tmp.Read("R/m.txt"), "move me");
    EXPECT_EQ(tmp.Read("R/p.txt"), "new");
}

TEST_F(CommandFileTest, ANameWithALineEndIsReportedNotWritten) {
    tmp.Write("L/line\nend.txt", "x");
    tmp.Write("L/fine.txt", "y");
    auto ids = AddRows({{"line\nend.txt", ""}, {"fine.txt", ""}});
    ASSERT_TRUE(CommandFile::Open(script));
    // A REXX string literal cannot run over a line end, so this name has no form the script could
    // hold. The entry fails with one report and counts as not done, while the entry after it is
    // still written.
    EXPECT_FALSE(CopyEntry(Side::Left, ids[0].left, ACT_COPY));
    EXPECT_TRUE(CopyEntry(Side::Left, ids[1].left, ACT_COPY));
    CommandFile::Close();
    ASSERT_EQ(host.Reports().size(), 1u);
    EXPECT_NE(host.Reports()[0].first.find("line end"), std::string::npos);
    EXPECT_EQ(Tally().NotDone, 1u);
    ASSERT_EQ(RunScript(), 0) << output;
    EXPECT_EQ(tmp.List("R"), "fine.txt");
}

TEST_F(CommandFileTest, ConcurrentWritersLeaveWholeLines) {
    ASSERT_TRUE(CommandFile::Open(script));
    std::vector<std::thread> writers;
    for (int t = 0; t < 10; ++t) {
        writers.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                // Calls the writer directly, without rows or files: only the text matters here,
                // and the script is never run.
                CommandFile::WriteLine(CommandWord::Copy, L(name), Side::Left, R(name),
                                       Side::Right);
            }
        });
    }
    for (auto& w : writers) w.join();
    CommandFile::Close();
    std::string text = tmp.Read("run.cmd");
    int lines = 0;
    // A match starts at the line end before a command, so the command itself begins at pos + 1.
    // Stepping on by one character is enough, as the line end that closes this command is also the
    // start of the next match.
    for (std::size_t pos = 0; (pos = text.find("\n'cp ", pos)) != std::string::npos; ++pos) {
        std::size_t end = text.find('\n', pos + 1);
        std::string line = text.substr(pos + 1, end - pos - 1);
        // A second 'cp in the same line would mean that two threads' output ran together. The
        // closing parenthesis checked next shows that the line was not cut short.
        EXPECT_EQ(line.find("'cp", 1), std::string::npos) << line;
        EXPECT_EQ(line.back(), ')') << line;
        ++lines;
    }
    // 10 threads with 200 lines each give 2000; a smaller count means lost or damaged lines.
    EXPECT_EQ(lines, 2000);
}

struct ChooseCase {
    const char* name;
    bool exists;
    // Queued in order for the overwrite question; empty where no box is expected.
    std::vector<int> boxAnswers;
    bool expected;
};

class ChooseOutputFileTest : public test::ActionsTest,
                             public ::testing::WithParamInterface<ChooseCase> {};

// A name that is already filled in is tried as it is. A new one comes back as an empty file, an
// existing one needs a Yes first, and neither way opens the file dialog.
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
        // The old contents survive a Yes as well as a No: choosing the file does not empty it.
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

TEST_F(OutputChoiceTest, AnOpenProblemOffersAnotherName) {
    std::string name = tmp.Path("missing/dir/out.cmd");
    // The answers follow the order of the questions: Yes to the offer of another name, then the
    // name for the dialog that this opens.
    host.QueueBoxAnswer(MBID_YES);
    host.QueueFileAnswer(tmp.Path("good.cmd"));
    FileDialogRequest dialog;
    dialog.title = "Generate .CMD file";
    EXPECT_TRUE(ChooseOutputFile(dialog, name));
    // The name is also an output: it now holds the choice from the dialog, not the path that
    // failed.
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
    std::string none;
    // An empty name leaves nothing to try, so the dialog comes up; std::nullopt is its cancelled
    // answer.
    host.QueueFileAnswer(std::nullopt);
    EXPECT_FALSE(ChooseOutputFile(dialog, none));
}

TEST_F(OutputChoiceTest, OpenCommandFileShowsTheGenerateDialog) {
    host.QueueFileAnswer(tmp.Path("gen.cmd"));
    ASSERT_TRUE(OpenCommandFile());
    EXPECT_TRUE(CommandFile::IsOpen());
    // This fixture has no TearDown that closes the script. Closing it here also makes the last
    // check meaningful: the cancelled call must not have opened one.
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
