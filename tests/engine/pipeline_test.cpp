#include "engine/pipeline.h"

#include <cstdio>

#include "engine/engine_state.h"
#include "engine/snapshot_side.h"
#include "engine_fixture.h"
#include "files/snapshot_file.h"
#include "support/temp_dir.h"

namespace zv::test {
namespace {

class PipelineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        left.Write("a.txt", "aaa");
        left.Write("b.txt", "bb");
        right.Write("a.txt", "aaa");
        right.Write("c.txt", "c");
        for (const char* n : {"a.txt", "b.txt"}) left.SetMTime(n, 2024, 3, 1, 10, 0, 0);
        for (const char* n : {"a.txt", "c.txt"}) right.SetMTime(n, 2024, 3, 1, 10, 0, 0);
        App().S(Side::Left).SetDir(left.path());
        App().S(Side::Right).SetDir(right.path());
    }

    // One whole pass; true when it ended with the fill.
    bool Pass(bool leftFlag = true, bool rightFlag = true) {
        App().S(Side::Left).Refresh = leftFlag;
        App().S(Side::Right).Refresh = rightFlag;
        int before = host.ProcessingDoneCount();
        EXPECT_TRUE(StartDirectoryProcessing());
        WaitForWorkers();
        EXPECT_EQ(App().BusyCount, 0);
        return host.ProcessingDoneCount() == before + 1;
    }

    // A snapshot of `count` files below `dir`, with an invalid line after
    // `validLines` of them when asked.
    std::string WriteSnapshot(const std::string& dir, int count, int validLines = -1) {
        std::string path = snaps.Path("side.zvl");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(WriteSnapshotHeader(f, "", dir));
        for (int i = 0; i < count; ++i) {
            if (i == validLines) std::fputs("this is no file line\r\n", f);
            FileEntry e;
            e.Name = dir + "snap" + std::to_string(i) + ".txt";
            e.NameOffset = static_cast<uint16_t>(dir.size());
            e.Size = 5;
            e.Date = CDate{1, 3, 124};
            e.Time = CTime{10, 0, 0, 0};
            EXPECT_TRUE(WriteSnapshotLine(f, e, false));
        }
        std::fclose(f);
        return path;
    }

    TempDir left;
    TempDir right;
    TempDir snaps;
};

TEST_F(PipelineTest, BothSidesLoadedAndPaired) {
    ASSERT_TRUE(Pass());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt|a.txt", "b.txt|", "|c.txt"}));
    EXPECT_EQ(App().S(Side::Left).FileCount, 2u);
    EXPECT_EQ(App().S(Side::Left).TotalBytes, 5u);
    EXPECT_EQ(App().S(Side::Left).Refresh, 0);
    EXPECT_EQ(App().S(Side::Right).Refresh, 0);
    auto texts = host.ProgressTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Processing directories");
    EXPECT_TRUE(host.CopyMoveEnabled());
}

// What a fresh program state compares before any profile or option is
// read (the fixture names the directories and the filter start-up makes of
// none): the first pass reads both sides and shows every file whatever its
// name (one named like the program's log too: the logs live elsewhere),
// but no hidden (dot) file.
TEST_F(PipelineTest, AFreshStateReadsBothSidesAndEveryPlainFile) {
    left.Write("noext", "n");
    left.Write(".hidden", "h");
    left.Write("ZORVALEN.ERR", "log");
    const int before = host.ProcessingDoneCount();
    ASSERT_TRUE(StartDirectoryProcessing());
    WaitForWorkers();
    EXPECT_EQ(host.ProcessingDoneCount(), before + 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt|a.txt", "b.txt|", "|c.txt", "noext|",
                                                "ZORVALEN.ERR|"}));
}

TEST_F(PipelineTest, OneSidedRefreshKeepsTheOtherSet) {
    ASSERT_TRUE(Pass());
    left.Write("d.txt", "d");
    right.Write("e.txt", "e");
    ASSERT_TRUE(Pass(true, false));
    // The new left file shows; the right side is still the one loaded before.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt|a.txt", "b.txt|", "|c.txt", "d.txt|"}));
    EXPECT_EQ(App().S(Side::Right).FileCount, 2u);
    EXPECT_EQ(App().S(Side::Left).FileCount, 3u);
}

TEST_F(PipelineTest, SubdirectoriesAreEnteredButNeverShown) {
    left.Write("sub/x.txt", "x");
    right.MkDir("sub");
    App().IncludeSubdirs = 1;
    ASSERT_TRUE(Pass());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt|a.txt", "b.txt|", "|c.txt", "sub/x.txt|"}));
}

TEST_F(PipelineTest, SingleDirectoryModeNeverLoadsTheRight) {
    ASSERT_TRUE(Pass());
    App().SingleDirMode = 1;
    ASSERT_TRUE(Pass(true, true));
    EXPECT_EQ(Set(Side::Right).Size(), 0u);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt|", "b.txt|"}));
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Cnr().Get(Cnr().RecordAt(Side::Left, i))->Category, CAT_UNIQUE);
    }
}

TEST_F(PipelineTest, SnapshotStandsInForTheDirectory) {
    SideState& st = App().S(Side::Left);
    st.DirSaved = left.path();
    st.SnapshotFile = WriteSnapshot("/recorded/dir/", 3);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"|a.txt", "|c.txt", "snap0.txt|", "snap1.txt|",
                                                "snap2.txt|"}));
    EXPECT_FALSE(host.CopyMoveEnabled());
    EXPECT_EQ(st.DirLen, static_cast<int32_t>(std::string("/recorded/dir/").size()));
    EXPECT_EQ(st.Dir, "/recorded/dir/-side.zvl");
    EXPECT_FALSE(st.SnapshotFile.empty());
    EXPECT_EQ(st.FileCount, 3u);
}

TEST_F(PipelineTest, UnreadableSnapshotFallsBackToTheSavedDirectory) {
    struct Case {
        const char* name;
        bool missing;
    };
    for (const Case& c : {Case{"missing", true}, Case{"tenth line invalid", false}}) {
        SCOPED_TRACE(c.name);
        SideState& st = App().S(Side::Right);
        st.DirSaved = right.path();
        st.SnapshotFile = c.missing ? snaps.Path("gone.zvl") : WriteSnapshot(right.path(), 12, 9);
        host.ClearLog();
        ASSERT_TRUE(Pass());
        // Only the scanned files: none of the nine entries read before the bad line.
        EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt|a.txt", "b.txt|", "|c.txt"}));
        EXPECT_EQ(st.Dir, right.path());
        EXPECT_EQ(st.DirLen, static_cast<int32_t>(right.path().size()));
        EXPECT_TRUE(st.SnapshotFile.empty());
        EXPECT_EQ(st.FileCount, 2u);
        EXPECT_EQ(st.TotalBytes, 4u);
        EXPECT_TRUE(host.CopyMoveEnabled());
        EXPECT_FALSE(host.Reports().empty());
    }
}

// As the desktop program loads a snapshot: the side's directory is kept as
// it was, and a file that is no snapshot gives way to it, never to the
// folder the file lies in.
TEST_F(PipelineTest, ALoadedFileThatIsNoSnapshotGivesWayToTheSidesDirectory) {
    snaps.Write("in-the-snapshots-folder.txt", "x");
    snaps.Write("notes.txt", "just text\n");
    PrepareSnapshotLoad(Side::Right, snaps.Path("notes.txt"));
    ASSERT_TRUE(Pass());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt|a.txt", "b.txt|", "|c.txt"}));
    EXPECT_EQ(App().S(Side::Right).Dir, right.path());
    EXPECT_TRUE(App().S(Side::Right).SnapshotFile.empty());
}

// Without a directory of its own to go back to (zorvcmp given a file), a
// side whose snapshot cannot be read is refused: no fill, and never the
// folder the file lies in in its place.
TEST_F(PipelineTest, ASnapshotSideWithoutASavedDirectoryIsRefused) {
    ASSERT_TRUE(Pass());
    snaps.Write("a.txt", "in the snapshot's folder");
    SideState& st = App().S(Side::Right);
    st.DirSaved.clear();
    st.SnapshotFile = WriteSnapshot(right.path(), 12, 9);
    host.ClearLog();
    EXPECT_FALSE(Pass());
    EXPECT_EQ(Set(Side::Right).Size(), 0u);
    EXPECT_EQ(st.FileCount, 0u);
    EXPECT_EQ(st.TotalBytes, 0u);
    EXPECT_FALSE(host.Reports().empty());
    // The rows of the last fill stay; nothing of the snapshot's folder.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt|a.txt", "b.txt|", "|c.txt"}));
}

TEST_F(PipelineTest, CancelDuringLoadingKeepsTheRefreshFlags) {
    ASSERT_TRUE(Pass());
    // Posted before the pass: the scans stop at their first poll.
    App().CancelEvent.Post();
    EXPECT_FALSE(Pass());
    EXPECT_EQ(App().S(Side::Left).Refresh, 1);
    EXPECT_EQ(App().S(Side::Right).Refresh, 1);
    EXPECT_FALSE(App().CancelEvent.IsPosted());
    // The rows of the last fill stay; the next pass loads the same sides again.
    EXPECT_EQ(Rows().size(), 3u);
    left.Write("z.txt");
    ASSERT_TRUE(Pass());
    EXPECT_EQ(Rows().back(), "z.txt|");
}

TEST_F(PipelineTest, ReloadIncludeList) {
    std::string list = snaps.Path("include.lst");
    std::FILE* f = std::fopen(list.c_str(), "wb");
    std::fputs("C.TXT\r\n", f);
    std::fclose(f);
    ASSERT_TRUE(Pass());
    App().IncludeListFile = list;

    // From the command line: only the list is replaced, no pass starts.
    ReloadIncludeList(false);
    EXPECT_EQ(Includes().Size(), 1u);
    EXPECT_EQ(RunningWorkers(), 0);
    EXPECT_EQ(host.ProcessingDoneCount(), 1);

    ReloadIncludeList(true);
    WaitForWorkers();
    EXPECT_EQ(host.ProcessingDoneCount(), 2);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"|c.txt"}));

    // A list that cannot be read starts nothing and leaves an empty list.
    App().IncludeListFile = snaps.Path("gone.lst");
    ReloadIncludeList(true);
    WaitForWorkers();
    EXPECT_EQ(host.ProcessingDoneCount(), 2);
    EXPECT_EQ(Includes().Size(), 0u);
}

}  // namespace
}  // namespace zv::test
