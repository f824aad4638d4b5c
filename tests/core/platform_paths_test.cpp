/*
 * Checks the calls that work on a single path: translating errno values, querying and setting
 * attributes, creating directories and files, opening, changing the current directory and reading
 * free space. The first test fixes the general table from errno to program code, and later ones
 * show where a call answers differently from that table or needs the path to choose a code. Apart
 * from the table, the cases run against real entries in a temporary directory, and one makes a
 * directory immutable to provoke a refusal.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "support/temp_dir.h"

namespace zv::fs {
namespace {

using test::TempDir;

TEST(ErrorCodes, HostErrorsMapToProgramCodes) {
    struct Row {
        int err;
        bool missingComponent;
        int rc;
    };
    // ENOENT stands here twice because it alone is tried with both values of the flag: a missing
    // last name is a missing file, a missing directory before it a missing path. EIO and EISDIR
    // both end in the general failure code.
    const Row rows[] = {
        {0, false, NO_ERROR},
        {ENOENT, false, ERROR_FILE_NOT_FOUND},
        {ENOENT, true, ERROR_PATH_NOT_FOUND},
        {ENOTDIR, false, ERROR_PATH_NOT_FOUND},
        {EACCES, false, ERROR_ACCESS_DENIED},
        {EPERM, false, ERROR_ACCESS_DENIED},
        {EXDEV, false, ERROR_NOT_SAME_DEVICE},
        {EROFS, false, ERROR_WRITE_PROTECT},
        {ENODEV, false, ERROR_NOT_READY},
        {ENXIO, false, ERROR_NOT_READY},
        {ENOMEDIUM, false, ERROR_NOT_READY},
        {EBUSY, false, ERROR_SHARING_VIOLATION},
        {ETXTBSY, false, ERROR_SHARING_VIOLATION},
        {EEXIST, false, ERROR_OPEN_FAILED},
        {ENOSPC, false, ERROR_DISK_FULL},
        {ENAMETOOLONG, false, ERROR_FILENAME_EXCED_RANGE},
        {EIO, false, ERROR_GEN_FAILURE},
        {EISDIR, false, ERROR_GEN_FAILURE},
    };
    for (const Row& row : rows) {
        Status st = FromErrno(row.err, row.missingComponent);
        EXPECT_EQ(st.rc, row.rc) << std::strerror(row.err);
        EXPECT_EQ(st.hostErrno, row.err);
    }
    // The message is the host's own text for the errno behind the code.
    EXPECT_EQ(ErrorMessage(ERROR_ACCESS_DENIED, EPERM), std::strerror(EPERM));
    // Without an errno the text comes from the program code itself.
    EXPECT_EQ(ErrorMessage(ERROR_NO_MORE_FILES), "No more files");
}

TEST(ErrorCodes, MissingNameOrMissingDirectory) {
    TempDir tmp;
    // The errno is handed in, so the code depends on what is on disk: the parent of "absent"
    // exists, that of "no/absent" does not. A trailing slash does not turn the last name into a
    // missing directory.
    EXPECT_EQ(FromErrnoAt(ENOENT, tmp.Path("absent")).rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FromErrnoAt(ENOENT, tmp.Path("absent/")).rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FromErrnoAt(ENOENT, tmp.Path("no/absent")).rc, ERROR_PATH_NOT_FOUND);
    PathInfo info;
    EXPECT_EQ(QueryPathInfo(tmp.Path("absent"), info).rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(QueryPathInfo(tmp.Path("no/absent"), info).rc, ERROR_PATH_NOT_FOUND);
}

TEST(PathInfo, AttributesSizeAndLinksNotFollowed) {
    TempDir tmp;
    tmp.Write("f", "12345");
    tmp.Symlink(".l", "f");
    tmp.MkDir("d");
    PathInfo info;
    ASSERT_TRUE(QueryPathInfo(tmp.Path("f"), info).ok());
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.attributes, 0u);
    ASSERT_TRUE(QueryPathInfo(tmp.Path(".l"), info).ok());
    // The two bits have separate causes: the leading dot makes the entry hidden, and being a link
    // makes it system.
    EXPECT_EQ(info.attributes, FILE_HIDDEN | FILE_SYSTEM);
    ASSERT_TRUE(QueryPathInfo(tmp.Path("d/"), info).ok());
    EXPECT_EQ(info.attributes, FILE_DIRECTORY);
    // Hidden and system describe what the entry is and cannot be cleared.
    ASSERT_TRUE(SetAttributes(tmp.Path(".l"), 0).ok());
    ASSERT_TRUE(QueryPathInfo(tmp.Path(".l"), info).ok());
    EXPECT_EQ(info.attributes, FILE_HIDDEN | FILE_SYSTEM);
    EXPECT_EQ(SetAttributes(tmp.Path("gone"), FILE_READONLY).rc, ERROR_FILE_NOT_FOUND);
}

TEST(CreateDir, OneLevelAndExistingIsAccessDenied) {
    TempDir tmp;
    tmp.Write("file");
    EXPECT_TRUE(CreateDir(tmp.Path("new/")).ok());
    EXPECT_TRUE(IsDirectory(tmp.Path("new/")));
    // An existing name is refused as access denied, whether it is a directory or a file, although
    // the general table turns EEXIST into ERROR_OPEN_FAILED.
    EXPECT_EQ(CreateDir(tmp.Path("new/")).rc, ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateDir(tmp.Path("file")).rc, ERROR_ACCESS_DENIED);
    // Parents are not created along the way, so nothing called "a" may be left behind.
    EXPECT_EQ(CreateDir(tmp.Path("a/b")).rc, ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(tmp.Exists("a"));
}

// An immutable directory refuses new names even to root, as a read-only
// medium would.
class ImmutableDir {
public:
    // Setting the flag needs both a privilege and a file system that supports it. If any step
    // fails, ok() stays false and the caller has to skip what depends on it.
    explicit ImmutableDir(const std::string& path)
        : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY)) {
        if (fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags_) == 0) {
            // The flag goes into a copy, so flags_ keeps what was read and the destructor can
            // write exactly that back.
            int set = flags_ | FS_IMMUTABLE_FL;
            ok_ = ioctl(fd_, FS_IOC_SETFLAGS, &set) == 0;
        }
    }
    ~ImmutableDir() {
        if (ok_) ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return ok_; }

private:
    int fd_;
    int flags_ = 0;
    bool ok_ = false;
};

TEST(CreateExclusive, NewExistingMissingAndProtected) {
    TempDir tmp;
    EXPECT_TRUE(CreateExclusive(tmp.Path("log")).ok());
    EXPECT_EQ(tmp.Read("log"), "");
    tmp.Write("log", "kept");
    // The existing file must be neither opened nor emptied, which the unchanged content below
    // confirms.
    EXPECT_EQ(CreateExclusive(tmp.Path("log")).rc, ERROR_OPEN_FAILED);
    EXPECT_EQ(tmp.Read("log"), "kept");
    EXPECT_EQ(CreateExclusive(tmp.Path("no/log")).rc, ERROR_PATH_NOT_FOUND);

    tmp.MkDir("locked");
    // Declared after tmp and so destroyed before it: the flag has to be off again before the
    // temporary directory can be removed.
    ImmutableDir locked(tmp.Path("locked"));
    if (!locked.ok()) GTEST_SKIP() << "this file system cannot make a directory immutable";
    // The kernel refuses with EPERM, which the general table calls access denied. Here it must be
    // reported as write protection, with the errno kept.
    Status st = CreateExclusive(tmp.Path("locked/log"));
    EXPECT_EQ(st.rc, ERROR_WRITE_PROTECT);
    EXPECT_EQ(st.hostErrno, EPERM);
}

TEST(OpenExisting, OnlyAnExistingFile) {
    TempDir tmp;
    tmp.Write("Zorvalen.ini", "x");
    tmp.MkDir("dir");
    EXPECT_TRUE(OpenExisting(tmp.Path("Zorvalen.ini")).ok());
    EXPECT_EQ(OpenExisting(tmp.Path("missing.ini")).rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenExisting(tmp.Path("dir")).rc, ERROR_ACCESS_DENIED);
    tmp.Symlink("dangling", "nowhere");
    // Exists answers for the link itself, while IsDirectory looks at what it points to: a dangling
    // link exists but is no directory, and a link to a directory counts as one.
    EXPECT_TRUE(Exists(tmp.Path("dangling")));
    EXPECT_FALSE(IsDirectory(tmp.Path("dangling")));
    tmp.Symlink("dirlink", "dir");
    EXPECT_TRUE(IsDirectory(tmp.Path("dirlink/")));
}

TEST(CurrentDir, ChangeAndReadBack) {
    TempDir tmp;
    tmp.MkDir("sub");
    std::string before = CurrentDir();
    ASSERT_EQ(before.back(), '/');
    ASSERT_TRUE(ChangeDir(tmp.Path("sub/")).ok());
    char real[4096];
    // The temporary path may itself lead through a link, while the current directory is reported
    // resolved, so the expected text is resolved too.
    ASSERT_NE(realpath(tmp.Path("sub").c_str(), real), nullptr);
    EXPECT_EQ(CurrentDir(), std::string(real) + "/");
    EXPECT_EQ(ChangeDir(tmp.Path("missing/")).rc, ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(ChangeDir("/").ok());
    // The result ends in a slash, but the root must stay a single one.
    EXPECT_EQ(CurrentDir(), "/");
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow.
    ASSERT_TRUE(ChangeDir(before).ok());
}

TEST(FreeSpace, OfPathOrNearestExistingAncestor) {
    TempDir tmp;
    uint64_t here = FreeSpace(tmp.path());
    EXPECT_GT(here, 0u);
    // The same file system: the reading for the missing path lies between two
    // readings of the existing directory taken around it. Other programs
    // writing meanwhile can move the figure between the readings, so a
    // disturbed round is taken again.
    bool bracketed = false;
    uint64_t before = 0, below = 0, after = 0;
    for (int round = 0; round < 100 && !bracketed; ++round) {
        before = FreeSpace(tmp.path());
        // None of the three parts exists, so the reading has to come from the temporary directory
        // above them.
        below = FreeSpace(tmp.Path("not/yet/made/"));
        after = FreeSpace(tmp.path());
        // Free space can move either way between the readings, so the bounds are the smaller and
        // the larger of the two. Readings of 100 and 90 accept 95 but not 101.
        bracketed = std::min(before, after) <= below && below <= std::max(before, after);
    }
    EXPECT_TRUE(bracketed) << before << " " << below << " " << after;
    EXPECT_GT(FreeSpace("/dev/shm/"), 0u);
}

}  // namespace
}  // namespace zv::fs
