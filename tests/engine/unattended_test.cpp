/*
 * Runs RunUnattended() on a small scratch tree and checks its exit code, the snapshot it writes
 * and the flags it leaves in App(). The fixture switches on unattended and single-directory mode
 * and names the snapshot file, so that a test changes only the setting it is about before the
 * call. A good run returns 0; each failure case spoils one input and expects 2 and no snapshot.
 */
#include "engine/unattended.h"

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "files/snapshot_file.h"
#include "support/actions_fixture.h"

namespace zv {
namespace {

class UnattendedTest : public test::ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        tmp.Write("L/one.txt", "1");
        tmp.Write("L/two.txt", "22");
        // A right-hand file is present so that its absence from the snapshot means something: only
        // the left directory may be listed.
        tmp.Write("R/right.txt", "r");
        App().UnattendedMode = 1;
        App().SingleDirMode = 1;
        App().UnattendedSnapshotFile = tmp.Path("snap.zvl");
    }
};

TEST_F(UnattendedTest, WritesTheSnapshotOfTheLeftDirectoryAndSucceeds) {
    EXPECT_EQ(RunUnattended(), 0);
    std::string text = tmp.Read("snap.zvl");
    std::string dirLine = "\"" + L("") + "\"\r\n";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind(dirLine, 0), 0u) << text;
    EXPECT_NE(text.find(L("one.txt")), std::string::npos);
    EXPECT_NE(text.find(L("two.txt")), std::string::npos);
    EXPECT_EQ(text.find("right.txt"), std::string::npos);
    EXPECT_EQ(App().CloseRequested, 1);
    EXPECT_EQ(App().BusyCount, 0);
}

TEST_F(UnattendedTest, AnExistingSnapshotIsReplaced) {
    tmp.Write("snap.zvl", "old contents");
    EXPECT_EQ(RunUnattended(), 0);
    EXPECT_EQ(tmp.Read("snap.zvl").find("old contents"), std::string::npos);
}

struct FailCase {
    const char* name;
    const char* file;  // relative to the scratch tree; "" for none
    const char* dir;   // the left directory, relative; nullptr: L/
    bool dosBox;       // the directory argument already met a system error
};

class UnattendedFailureTest : public UnattendedTest,
                              public ::testing::WithParamInterface<FailCase> {};

TEST_P(UnattendedFailureTest, ExitsWithTwo) {
    const FailCase& c = GetParam();
    App().UnattendedSnapshotFile = *c.file ? tmp.Path(c.file) : "";
    if (c.dir) App().S(Side::Left).SetDir(tmp.Path(c.dir));
    // File name and directory are both good here; the error box shown before the run is alone what
    // must turn the result into 2.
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
