/*
 * Builds a temporary tree of files, directories, a link and a FIFO, then checks that nothing of it
 * outlives its owner.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace zv::test {
namespace {

TEST(TempDirFixture, BuildsTreeAndRemovesItAll) {
    std::string top;
    {
        TempDir tmp;
        top = tmp.path();
        ASSERT_EQ(top.back(), '/');
        tmp.Write("a/b/c.txt", "hello");
        tmp.MkDir("empty/deeper");
        tmp.Symlink("a/link", "b/c.txt");
        tmp.MkFifo("a/pipe");
        // 0555 takes the owner's write permission away, yet the removal must still empty a/b.
        tmp.SetMode("a/b", 0555);
        tmp.SetMTime("a/b/c.txt", 2001, 2, 3, 4, 5, 6);
        EXPECT_EQ(tmp.Read("a/link"), "hello");
        EXPECT_EQ(tmp.List("a"), "b link pipe");
        struct stat st;
        ASSERT_EQ(stat(tmp.Path("a/b/c.txt").c_str(), &st), 0);
        struct tm tm;
        localtime_r(&st.st_mtime, &tm);
        // tm_year counts from 1900, so 2001 reads as 101.
        EXPECT_EQ(tm.tm_year, 101);
        EXPECT_EQ(tm.tm_sec, 6);
    }
    struct stat st;
    EXPECT_NE(lstat(top.c_str(), &st), 0);
}

}  // namespace
}  // namespace zv::test
