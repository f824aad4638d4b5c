// zorvcmp run as the real program on trees where files meet directories of
// the same name, with include lists over subdirectories, and with byte
// totals of trees on two file systems.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/zorvcmp_fixture.h"
#include "files/snapshot_file.h"
#include "model/file_entry.h"
#include "support/captured_run.h"
#include "support/child_wait.h"
#include "support/programs.h"
#include "support/temp_dir.h"

namespace zv::test {
namespace {

using Result = CapturedRun;

class ZorvcmpMatchTest : public ZorvcmpFixture {
protected:
    void SetUp() override {
        ZorvcmpFixture::SetUp();
        tmp.MkDir("L");
        tmp.MkDir("R");
    }

    // Files of both trees with one last-write time, so that equal content
    // compares alike.
    void Files(const std::vector<std::string>& rels) {
        for (const std::string& rel : rels) {
            tmp.Write(rel, "same");
            tmp.SetMTime(rel, 2024, 3, 1, 10, 0, 4);
        }
    }
};

// Trees alike in every file pair but for a file opposite a directory of its
// name: they differ, and the file is listed.
TEST_F(ZorvcmpMatchTest, FileOppositeDirectoryDiffers) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string out;
    };
    Files({"L/same.txt", "R/same.txt", "L/x", "R/Y/in"});
    tmp.MkDir("R/X");
    tmp.MkDir("L/y");
    const Case cases[] = {
        {"all rows", {"-R"}, "alike\tsame.txt\tsame.txt\nunique\tx\t\nunique\t\tY/in\n"},
        {"unique rows", {"-RU"}, "unique\tx\t\nunique\t\tY/in\n"},
        {"differing rows", {"-RD", "-X", "in"}, "unique\tx\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = RunOnSides(c.options);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 1) << r.err;
    }
}

// A recursive comparison keeps every file an include list names: bare names
// in every directory, and a recursive snapshot's files at their own paths,
// whatever the order of their bare names.
TEST_F(ZorvcmpMatchTest, IncludeListOverSubdirectories) {
    Files({"L/a.txt", "R/a.txt", "L/sub/a.txt", "R/SUB/A.txt", "L/sub/b.txt", "L/z/a.c", "R/z/b.c",
           "L/m/deep/Q.c", "R/m/deep/q.c", "R/m/q.c"});
    tmp.Write("bare.lst", "A.TXT\r\nQ.C\n");

    std::string snap = tmp.Path("left.zvl");
    std::FILE* f = std::fopen(snap.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_TRUE(WriteSnapshotHeader(f, "a comment", L));
    for (std::string rel : {"z/a.c", "a.txt", "m/deep/Q.c", "sub/b.txt"}) {
        FileEntry e;
        e.Name = L + rel;
        e.NameOffset = static_cast<uint16_t>(L.size() + rel.rfind('/') + 1);
        ASSERT_TRUE(WriteSnapshotLine(f, e, false));
    }
    std::fclose(f);

    struct Case {
        const char* name;
        std::string list;
        std::string out;
    };
    const Case cases[] = {
        {"bare names", tmp.Path("bare.lst"),
         "alike\ta.txt\ta.txt\nalike\tm/deep/Q.c\tm/deep/q.c\nunique\t\tm/q.c\n"
         "alike\tsub/a.txt\tSUB/A.txt\n"},
        {"recursive snapshot", snap,
         "alike\ta.txt\ta.txt\nalike\tm/deep/Q.c\tm/deep/q.c\nunique\tsub/b.txt\t\n"
         "unique\tz/a.c\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = Run({"-R", "-F", c.list, L, R});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 1) << r.err;
    }
}

// The same tree on ext4 and on tmpfs gives the same totals: directories'
// own sizes differ between them and count nothing.
TEST_F(ZorvcmpMatchTest, TotalsAgreeAcrossFileSystems) {
    TempDir shm("/dev/shm/");
    for (std::string rel : {"a/b/c/f1", "a/f2", "d/f3", "f4"}) {
        tmp.Write("L/" + rel, "12345");
        shm.Write(rel, "12345");
        tmp.SetMTime("L/" + rel, 2024, 3, 1, 10, 0, 4);
        shm.SetMTime(rel, 2024, 3, 1, 10, 0, 4);
    }
    tmp.MkDir("L/empty");
    shm.MkDir("empty");
    Result r = Run({"-RT", L, shm.path()});
    // The file count includes the directories met, alike on both sides.
    unsigned leftFiles = 0, rightFiles = 0;
    unsigned long long leftBytes = 0, rightBytes = 0;
    auto totals = r.out.find("# left ");
    ASSERT_NE(totals, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + totals, "# left %u files %llu bytes, right %u files %llu",
                          &leftFiles, &leftBytes, &rightFiles, &rightBytes),
              4)
        << r.out;
    EXPECT_EQ(leftBytes, 20u);
    EXPECT_EQ(rightBytes, 20u);
    EXPECT_EQ(leftFiles, rightFiles);
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace zv::test
