#include "cli/unattended.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "core/app_state.h"
#include "files/snapshot_file.h"
#include "support/actions_fixture.h"
#include "support/case_print.h"
#include "support/programs.h"

namespace zv {
namespace {

class UnattendedTest : public test::ActionsTest {
protected:
    // The base SetUp has to run first, as the lines after it use the scratch tree and the
    // application state. The right side gets a file of its own so that a test can tell if it slips
    // into the snapshot.
    void SetUp() override {
        ActionsTest::SetUp();
        tmp.Write("L/one.txt", "1");
        tmp.Write("L/two.txt", "22");
        tmp.Write("R/right.txt", "r");
        App().UnattendedMode = 1;
        App().SingleDirMode = 1;
        App().UnattendedSnapshotFile = tmp.Path("snap.zvl");
    }
};

TEST_F(UnattendedTest, WritesTheSnapshotOfTheLeftDirectoryAndSucceeds) {
    EXPECT_EQ(RunUnattended(), 0);
    std::string text = tmp.Read("snap.zvl");
    // The snapshot opens with the left directory in double quotes, ended by CR and LF.
    std::string dirLine = "\"" + L("") + "\"\r\n";
    // rfind with start position 0 can match at the very beginning only, so this is a prefix test.
    EXPECT_EQ(text.rfind(dirLine, 0), 0u) << text;
    EXPECT_NE(text.find(L("one.txt")), std::string::npos);
    EXPECT_NE(text.find(L("two.txt")), std::string::npos);
    EXPECT_EQ(text.find("right.txt"), std::string::npos);
    // A finished run leaves the program asking to close, with no work counted as running.
    EXPECT_EQ(App().CloseRequested, 1);
    EXPECT_EQ(App().BusyCount, 0);
}

TEST_F(UnattendedTest, AnExistingSnapshotIsReplaced) {
    tmp.Write("snap.zvl", "old contents");
    EXPECT_EQ(RunUnattended(), 0);
    EXPECT_EQ(tmp.Read("snap.zvl").find("old contents"), std::string::npos);
}

// One cause of failure per row; the other settings stay as UnattendedTest made them.
struct FailCase {
    const char* name;
    const char* file;  // relative to the scratch tree; "" for none
    const char* dir;   // the left directory, relative; nullptr: L/
    bool dosBox;       // the directory argument already met a system error
};

void PrintTo(const FailCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "file", c.file, "dir", c.dir, "dosBox", c.dosBox);
}

class UnattendedFailureTest : public UnattendedTest,
                              public ::testing::WithParamInterface<FailCase> {};

TEST_P(UnattendedFailureTest, ExitsWithTwo) {
    const FailCase& c = GetParam();
    // An empty name must stay empty: passing it through tmp.Path would turn it into a path and the
    // missing-name case would not be tested.
    App().UnattendedSnapshotFile = *c.file ? tmp.Path(c.file) : "";
    if (c.dir) App().S(Side::Left).SetDir(tmp.Path(c.dir));
    // Reporting an error through the host before the run stands for a directory argument that
    // failed earlier. The run must then end with 2 although the directory and file name are
    // usable.
    if (c.dosBox) host.MessageBox("x - No such file or directory", "DOS API Error", MB_OK);
    EXPECT_EQ(RunUnattended(), 2);
    EXPECT_FALSE(tmp.Exists("snap.zvl"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedFailureTest,
    ::testing::Values(FailCase{"NoFileName", "", nullptr, false},
                      FailCase{"FileCannotBeCreated", "missing/dir/snap.zvl", nullptr, false},
                      FailCase{"DirectoryMissing", "snap.zvl", "gone/", false},
                      FailCase{"DirectoryArgumentFailed", "snap.zvl", nullptr, true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The real program, as a scheduled job would start it: no display at all.
class UnattendedProgramTest : public test::ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        if (!test::kHaveDesktopProgram) GTEST_SKIP() << "this build has no desktop program";
        program = test::ProgramPath("zorvalen");
        tmp.Write("L/one.txt", "1");
        tmp.MkDir("cfg");
        // The old values are kept before the variables are cleared, because the changes apply to
        // the whole test process and are inherited by the program it starts.
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME"}) {
            if (const char* old = std::getenv(v)) saved.emplace_back(v, old);
            unsetenv(v);
        }
        // Any attempt to open a display would fail with this.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // An empty configuration directory keeps the settings of the user running the tests out of
        // the result.
        setenv("XDG_CONFIG_HOME", tmp.Path("cfg").c_str(), 1);
    }
    void TearDown() override {
        // The two variables set for the test are removed first, because one that had no value
        // before has no entry in saved to overwrite it.
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("XDG_CONFIG_HOME");
        for (auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
        ActionsTest::TearDown();
    }
    std::string program;
    std::string output;
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(UnattendedProgramTest, WritesTheSnapshotAndExitsWithZero) {
    // The relative file name resolves in the scratch directory, where the next check reads it.
    EXPECT_EQ(test::RunProgram({program, "-C", "snap.zvl", L("")}, tmp.path(), &output), 0)
        << output;
    EXPECT_NE(tmp.Read("snap.zvl").find(L("one.txt")), std::string::npos);
    EXPECT_FALSE(tmp.Exists("ZORVALEN.ERR"));
}

TEST_F(UnattendedProgramTest, AFileThatCannotBeWrittenExitsWithTwoAndSaysSo) {
    EXPECT_EQ(
        test::RunProgram({program, "-C", tmp.Path("no/dir/snap.zvl"), L("")}, tmp.path(), &output),
        2);
    EXPECT_NE(output.find("no snapshot file could be written"), std::string::npos) << output;
    // The missing parent directories must not be created on the way to the failure.
    EXPECT_FALSE(tmp.Exists("no"));
}

// An include list that cannot be read keeps the snapshot of the last run
// as it was: status 2, and the reason on the standard error of the job.
TEST_F(UnattendedProgramTest, AnIncludeListThatCannotBeReadKeepsTheOldSnapshot) {
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0777), 0);
    tmp.Write("old.zvl", "\"" + L("") + "\"\r\n");
    tmp.Write("unreadable.lst", "ONE.TXT\n");
    tmp.SetMode("unreadable.lst", 0);
    tmp.MkDir("folder.lst");
    for (const char* list : {"missing.lst", "unreadable.lst", "folder.lst"}) {
        SCOPED_TRACE(list);
        tmp.Write("snap.zvl", tmp.Read("old.zvl"));
        tmp.SetMode("snap.zvl", 0666);
        const std::vector<std::string> argv = {"/usr/bin/setpriv",
                                               "--reuid=65534",
                                               "--regid=65534",
                                               "--clear-groups",
                                               program,
                                               "-C",
                                               "snap.zvl",
                                               "-F",
                                               list,
                                               L("")};
        EXPECT_EQ(test::RunProgram(argv, tmp.path(), &output), 2) << output;
        EXPECT_EQ(tmp.Read("snap.zvl"), tmp.Read("old.zvl"));
        EXPECT_NE(output.find(std::string("Include-list file '") + list + "'"), std::string::npos)
            << output;
        EXPECT_NE(output.find("no snapshot was written"), std::string::npos) << output;
    }
    // A list that can be read is used.
    tmp.Write("good.lst", "ONE.TXT\n");
    EXPECT_EQ(
        test::RunProgram({program, "-C", "snap.zvl", "-F", "good.lst", L("")}, tmp.path(), &output),
        0)
        << output;
    EXPECT_NE(tmp.Read("snap.zvl").find(L("one.txt")), std::string::npos);
}

// A file, even a valid snapshot, in place of the directory is refused: an
// unattended run never takes the folder it lies in instead.
TEST_F(UnattendedProgramTest, AFileInPlaceOfTheDirectoryIsRefused) {
    tmp.Write("L/side.zvl", "\"" + L("") + "\"\r\n");
    EXPECT_EQ(test::RunProgram({program, "-C", "snap.zvl", L("side.zvl")}, tmp.path(), &output), 2)
        << output;
    EXPECT_FALSE(tmp.Exists("snap.zvl"));
    EXPECT_NE(output.find("could not be entered"), std::string::npos) << output;
}

// A side written as a remote one that names no usable one is refused: the
// run never takes the folder it was started in instead.
TEST_F(UnattendedProgramTest, AnUnusableRemoteNameIsRefused) {
    EXPECT_EQ(test::RunProgram({program, "-C", "snap.zvl", "no host:/x"}, tmp.path(), &output), 2)
        << output;
    EXPECT_FALSE(tmp.Exists("snap.zvl"));
    EXPECT_NE(output.find("'no host:/x' names no usable remote directory"), std::string::npos)
        << output;
}

// The logs live in the state directory: a file of the log's name in the
// directory is the user's, and is in its snapshot.
TEST_F(UnattendedProgramTest, AFileNamedLikeTheLogIsInTheSnapshot) {
    tmp.Write("L/ZORVALEN.ERR", "mine");
    EXPECT_EQ(test::RunProgram({program, "-C", "snap.zvl", L("")}, tmp.path(), &output), 0)
        << output;
    EXPECT_NE(tmp.Read("snap.zvl").find(L("ZORVALEN.ERR")), std::string::npos);
}

// Run as an unprivileged user (root reads everything): a directory whose
// names can be read but not examined.
TEST_F(UnattendedProgramTest, MissingWhatCouldNotBeReadExitsWithTwo) {
    // The program runs under another user id below, which needs write permission here to create
    // the snapshot.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0777), 0);
    tmp.Write("L/closed/inside.txt", "x");
    // Mode 0644 on a directory gives read without search permission: its names can be listed, but
    // looking at inside.txt fails.
    tmp.SetMode("L/closed", 0644);
    const std::vector<std::string> asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                             "--clear-groups"};
    std::vector<std::string> argv = asUser;
    for (const std::string& w :
         {program, std::string("-R"), std::string("-C"), std::string("snap.zvl"), L("")})
        argv.push_back(w);
    EXPECT_EQ(test::RunProgram(argv, tmp.path(), &output), 2) << output;
    // The mode is restored for the second run, which differs from the first in nothing else.
    tmp.SetMode("L/closed", 0755);
    EXPECT_NE(output.find(L("closed/inside.txt") + " - Permission denied"), std::string::npos)
        << output;
    EXPECT_NE(output.find("misses what could not be read"), std::string::npos) << output;
    // What could be read is still written.
    EXPECT_NE(tmp.Read("snap.zvl").find(L("one.txt")), std::string::npos);

    // The same tree, readable: a clean run.
    EXPECT_EQ(test::RunProgram(argv, tmp.path(), &output), 0) << output;
    // The same output file is used again, so this entry shows that the incomplete snapshot was
    // replaced.
    EXPECT_NE(tmp.Read("snap.zvl").find(L("closed/inside.txt")), std::string::npos);
}

}  // namespace
}  // namespace zv
