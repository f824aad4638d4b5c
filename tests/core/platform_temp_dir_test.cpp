/*
 * Builds a small tree through the TempDir fixture, reads it back and checks that nothing is left
 * once the object goes out of scope.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace zv::test {
namespace {

TEST(TempDirFixture, BuildsTreeAndRemovesItAll) {
    std::string top;
    {
        TempDir dir;
        top = dir.path();
        ASSERT_EQ(top.back(), '/');
        dir.Write("a/b/c.txt", "hello");
        dir.MkDir("empty/deeper");
        dir.Symlink("a/link", "b/c.txt");
        dir.MkFifo("a/pipe");
        // An ordinary user cannot delete c.txt from a directory of this mode, so the removal has
        // to cope with it.
        dir.SetMode("a/b", 0555);
        dir.SetMTime("a/b/c.txt", 2001, 2, 3, 4, 5, 6);
        EXPECT_EQ(dir.Read("a/link"), "hello");
        EXPECT_EQ(dir.List("a"), "b link pipe");
        struct stat st;
        ASSERT_EQ(stat(dir.Path("a/b/c.txt").c_str(), &st), 0);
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
