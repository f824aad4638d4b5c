#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <optional>

#include "core/app_state.h"
#include "core/platform/beneath.h"
#include "core/platform/files.h"
#include "core/platform/temp_copy.h"
#include "support/case_print.h"
#include "support/child_wait.h"
#include "support/deep_tree.h"
#include "support/path_swapper.h"
#include "support/temp_dir.h"

namespace zv::fs {
namespace {

using test::TempDir;

SidePath In(const TempDir& tmp, const std::string& rel) {
    return SidePath{tmp.path(), rel};
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::string XattrOf(const std::string& path, const std::string& name) {
    char buf[256];
    ssize_t n = lgetxattr(path.c_str(), name.c_str(), buf, sizeof buf);
    return n < 0 ? "<none>" : std::string(buf, static_cast<std::size_t>(n));
}

// What a refresh compares of two entries.
void ExpectClassifiesAlike(const std::string& a, const std::string& b) {
    PathInfo ia, ib;
    ASSERT_TRUE(QueryPathInfo(a, ia).ok());
    ASSERT_TRUE(QueryPathInfo(b, ib).ok());
    EXPECT_EQ(ia.size, ib.size);
    EXPECT_EQ(ia.attributes, ib.attributes);
    EXPECT_EQ(ia.date, ib.date);
    EXPECT_EQ(ia.time, ib.time);
    EXPECT_EQ(EaListSize(a), EaListSize(b));
}

TEST(CopyFile, KeepsBytesTimesModeAndUserXattrs) {
    TempDir src;
    TempDir shm("/dev/shm/");
    src.Write("data.bin", std::string(300000, 'z') + "end");
    src.SetMode("data.bin", 0640);
    src.SetXattr("data.bin", "user.tag", "blue");
    src.SetXattr("data.bin", "user.empty", "");
    src.SetMTime("data.bin", 1700000000, 123456789);
    // As root the copy also keeps the owner, as cp -p would.
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(lchown(src.Path("data.bin").c_str(), 1234, 4321), 0);
    }
    struct Row {
        const char* label;
        SidePath target;
    };
    const Row rows[] = {
        {"same file system", In(src, "copy.bin")},
        {"other file system", In(shm, "copy.bin")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_TRUE(CopyFile(In(src, "data.bin"), row.target).ok());
        struct stat a = StatOf(src.Path("data.bin"));
        struct stat b = StatOf(row.target.Full());
        EXPECT_EQ(b.st_size, a.st_size);
        EXPECT_EQ(b.st_mode, a.st_mode);
        if (root) {
            EXPECT_EQ(b.st_uid, 1234u);
            EXPECT_EQ(b.st_gid, 4321u);
        }
        EXPECT_EQ(b.st_mtim.tv_sec, a.st_mtim.tv_sec);
        EXPECT_EQ(b.st_mtim.tv_nsec, a.st_mtim.tv_nsec);
        EXPECT_EQ(XattrOf(row.target.Full(), "user.tag"), "blue");
        EXPECT_EQ(XattrOf(row.target.Full(), "user.empty"), "");
        ExpectClassifiesAlike(src.Path("data.bin"), row.target.Full());
    }
    EXPECT_EQ(shm.Read("copy.bin"), src.Read("data.bin"));
    EXPECT_EQ(shm.List(), "copy.bin");
}

TEST(CopyFile, ReplacesWritableTargetWholesale) {
    TempDir tmp;
    tmp.Write("src", "new content");
    tmp.Write("dst", "old content that was longer");
    tmp.SetXattr("dst", "user.stale", "gone after the copy");
    ino_t oldInode = StatOf(tmp.Path("dst")).st_ino;
    ASSERT_TRUE(CopyFile(In(tmp, "src"), In(tmp, "dst")).ok());
    EXPECT_EQ(tmp.Read("dst"), "new content");
    EXPECT_EQ(XattrOf(tmp.Path("dst"), "user.stale"), "<none>");
    // A new file renamed into place: a reader of the old one never sees a mix.
    EXPECT_NE(StatOf(tmp.Path("dst")).st_ino, oldInode);
    EXPECT_EQ(tmp.List(), "dst src");
}

TEST(CopyFile, FailureLeavesOldTargetAndNoTemporaryFile) {
    TempDir tmp;
    tmp.Write("target", "precious");
    tmp.MkDir("adir");
    tmp.Write("adir/inside", "x");
    tmp.Write("src", "copy me");
    struct Row {
        const char* label;
        SidePath source;
        SidePath target;
        int rc;
    };
    const Row rows[] = {
        {"source missing", In(tmp, "nothing"), In(tmp, "target"), ERROR_FILE_NOT_FOUND},
        {"source directory missing", In(tmp, "no/such"), In(tmp, "target"), ERROR_FILE_NOT_FOUND},
        // Reading fails only after the temporary file was made.
        {"source unreadable", {"/proc/self/", "mem"}, In(tmp, "target"), ERROR_GEN_FAILURE},
        {"target is a directory", In(tmp, "src"), In(tmp, "adir"), ERROR_GEN_FAILURE},
        {"target directory missing", In(tmp, "src"), In(tmp, "new/sub/target"),
         ERROR_PATH_NOT_FOUND},
        {"target below a file", In(tmp, "src"), In(tmp, "target/x"), ERROR_PATH_NOT_FOUND},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CopyFile(row.source, row.target).rc, row.rc) << row.label;
        EXPECT_EQ(tmp.Read("target"), "precious") << row.label;
        EXPECT_EQ(tmp.List(), "adir src target") << row.label;
        EXPECT_EQ(tmp.List("adir"), "inside") << row.label;
    }
}

TEST(CopyFile, SymbolicLinkIsRecreatedNotFollowed) {
    TempDir tmp;
    tmp.Symlink("dangling", "../nowhere/at all");
    tmp.SetMTime("dangling", 1600000000, 5);
    tmp.MkDir("out");
    ASSERT_TRUE(CopyFile(In(tmp, "dangling"), In(tmp, "out/dangling")).ok());
    char text[64] = {};
    ASSERT_GT(readlink(tmp.Path("out/dangling").c_str(), text, sizeof text - 1), 0);
    EXPECT_STREQ(text, "../nowhere/at all");
    ExpectClassifiesAlike(tmp.Path("dangling"), tmp.Path("out/dangling"));
    EXPECT_EQ(StatOf(tmp.Path("out/dangling")).st_mtim.tv_nsec, 5);
}

// A socket bound at path, closed again: the entry stays.
void MakeSocket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    path.copy(addr.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    close(fd);
}

// Device nodes, FIFOs and sockets have no contents to copy, and a device
// node recreated from a tree someone else can write is a hazard: neither a
// copy nor a move takes one, onto a new or an existing target; deleting one
// goes on as before.
TEST(CopyAndMove, SpecialFilesAreRefusedAsNotRegular) {
    TempDir tmp;
    struct Row {
        const char* name;
        mode_t type;
        dev_t device;
    };
    const Row rows[] = {
        {"pipe", S_IFIFO, 0},
        {"sock", S_IFSOCK, 0},
        {"chardev", S_IFCHR, makedev(1, 3)},
        {"blockdev", S_IFBLK, makedev(7, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string rel = std::string("in/") + row.name;
        tmp.MkDir("in");
        tmp.MkDir("out");
        if (row.type == S_IFSOCK) {
            MakeSocket(tmp.Path(rel));
        } else if (mknod(tmp.Path(rel).c_str(), row.type | 0644, row.device) != 0) {
            ASSERT_EQ(errno, EPERM) << "only a device node needs root";
            continue;
        }
        tmp.Write(std::string("out/old-") + row.name, "old");
        for (const std::string& target : {std::string(row.name), std::string("old-") + row.name}) {
            SCOPED_TRACE(target);
            const SidePath to = In(tmp, "out/" + target);
            Status copy = CopyFile(In(tmp, rel), to);
            EXPECT_TRUE(NotRegularFile(copy)) << copy.rc << " " << copy.hostErrno;
            EXPECT_EQ(ErrorMessage(copy.rc, copy.hostErrno), "not a regular file");
            EXPECT_TRUE(NotRegularFile(CopyFile(In(tmp, rel), to, true)));
            EXPECT_TRUE(NotRegularFile(MoveFile(In(tmp, rel), to)));
        }
        EXPECT_EQ(tmp.List("out"), std::string("old-") + row.name);
        EXPECT_EQ(tmp.Read(std::string("out/old-") + row.name), "old");
        EXPECT_EQ(StatOf(tmp.Path(rel)).st_mode & S_IFMT, row.type);
        EXPECT_TRUE(DeleteFile(In(tmp, rel)).ok());
        EXPECT_FALSE(tmp.Exists(rel));
        ASSERT_EQ(system(("rm -rf " + tmp.Path("out")).c_str()), 0);
    }
}

// The read-only attribute guards a file even from a process that could
// write it anyway (these tests run as root).
TEST(ReadOnlyTarget, RefusedForCopyMoveAndDelete) {
    TempDir tmp;
    tmp.Write("src", "new");
    tmp.Write("guarded", "keep");
    tmp.SetMode("guarded", 0444);
    EXPECT_EQ(CopyFile(In(tmp, "src"), In(tmp, "guarded")).rc, ERROR_ACCESS_DENIED);
    EXPECT_EQ(MoveFile(In(tmp, "src"), In(tmp, "guarded")).rc, ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeleteFile(In(tmp, "guarded")).rc, ERROR_ACCESS_DENIED);
    EXPECT_EQ(tmp.Read("guarded"), "keep");
    EXPECT_EQ(tmp.List(), "guarded src");

    // Clearing the attribute is what lets the user's "overwrite" through.
    ASSERT_TRUE(SetAttributes(In(tmp, "guarded"), 0).ok());
    PathInfo info;
    ASSERT_TRUE(QueryPathInfo(In(tmp, "guarded"), info).ok());
    EXPECT_EQ(info.attributes & FILE_READONLY, 0u);
    EXPECT_TRUE(CopyFile(In(tmp, "src"), In(tmp, "guarded")).ok());
    EXPECT_EQ(tmp.Read("guarded"), "new");
    ASSERT_TRUE(SetAttributes(In(tmp, "guarded"), FILE_READONLY | FILE_ARCHIVED).ok());
    EXPECT_EQ(StatOf(tmp.Path("guarded")).st_mode & 0777, 0444u);
    ASSERT_TRUE(SetAttributes(In(tmp, "guarded"), 0).ok());
    EXPECT_TRUE(DeleteFile(In(tmp, "guarded")).ok());
    EXPECT_FALSE(tmp.Exists("guarded"));
}

// Both ends as a caller looks them up right before a copy.
CopyEnds EndsOf(const SidePath& source, const SidePath& target) {
    CopyEnds ends;
    PathInfo info;
    EXPECT_TRUE(QueryPathInfo(source, info, &ends.source).ok());
    ends.targetThere = QueryPathInfo(target, info, &ends.target).ok();
    return ends;
}

// Ends handed over in place of the copy's own lookups meet the same rules,
// and the check of the source after its bytes are copied still runs.
TEST(CopyFile, EndsLookedUpJustBeforeMeetTheSameRules) {
    TempDir tmp;
    tmp.Write("src", "new");
    tmp.Write("guarded", "keep");
    tmp.SetMode("guarded", 0444);
    CopyEnds guarded = EndsOf(In(tmp, "src"), In(tmp, "guarded"));
    EXPECT_EQ(CopyFile(In(tmp, "src"), In(tmp, "guarded"), false, nullptr, &guarded).rc,
              ERROR_ACCESS_DENIED);
    CopyEnds itself = EndsOf(In(tmp, "src"), In(tmp, "src"));
    EXPECT_EQ(CopyFile(In(tmp, "src"), In(tmp, "src"), false, nullptr, &itself).rc,
              ERROR_SHARING_VIOLATION);
    EXPECT_EQ(tmp.Read("guarded"), "keep");
    EXPECT_EQ(tmp.Read("src"), "new");

    CopyEnds fresh = EndsOf(In(tmp, "src"), In(tmp, "copy"));
    EXPECT_FALSE(fresh.targetThere);
    FileState copied;
    ASSERT_TRUE(CopyFile(In(tmp, "src"), In(tmp, "copy"), false, &copied, &fresh).ok());
    EXPECT_EQ(tmp.Read("copy"), "new");
    EXPECT_EQ(copied.inode, StatOf(tmp.Path("src")).st_ino);

    // The source written to while it is copied: the copy is not given its name.
    CopyEnds changing = EndsOf(In(tmp, "src"), In(tmp, "second"));
    detail::SetCopyWrittenHook([&](const std::string&) { tmp.Write("src", "newer"); });
    EXPECT_EQ(CopyFile(In(tmp, "src"), In(tmp, "second"), false, nullptr, &changing).rc,
              ERROR_SHARING_VIOLATION);
    detail::SetCopyWrittenHook(nullptr);
    EXPECT_FALSE(tmp.Exists("second"));
}

TEST(MoveFile, RenamesWithinOneFileSystem) {
    TempDir tmp;
    tmp.Write("a", "A");
    tmp.Write("b", "B");
    tmp.MkDir("sub");
    EXPECT_TRUE(MoveFile(In(tmp, "a"), In(tmp, "sub/a")).ok());
    EXPECT_EQ(tmp.Read("sub/a"), "A");
    EXPECT_TRUE(MoveFile(In(tmp, "b"), In(tmp, "sub/a")).ok());  // writable target replaced
    EXPECT_EQ(tmp.Read("sub/a"), "B");
    EXPECT_EQ(tmp.List(), "sub");
    EXPECT_EQ(MoveFile(In(tmp, "gone"), In(tmp, "sub/x")).rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(MoveFile(In(tmp, "sub/a"), In(tmp, "nodir/a")).rc, ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(tmp.Read("sub/a"), "B");
}

TEST(MoveFile, OtherFileSystemAnswersNotSameDevice) {
    TempDir work;
    TempDir shm("/dev/shm/");
    if (StatOf(work.path()).st_dev == StatOf(shm.path()).st_dev)
        GTEST_SKIP() << "/tmp and /dev/shm are one file system here";
    work.Write("here", "1");
    shm.Write("there", "2");
    Status there = MoveFile(In(work, "here"), In(shm, "here"));
    EXPECT_EQ(there.rc, ERROR_NOT_SAME_DEVICE);
    EXPECT_EQ(there.hostErrno, EXDEV);
    EXPECT_EQ(MoveFile(In(shm, "there"), In(work, "there")).rc, ERROR_NOT_SAME_DEVICE);
    EXPECT_EQ(work.List(), "here");
    EXPECT_EQ(shm.List(), "there");
}

// One directory reached by two paths (the same directory on both sides, a
// side named through a link to it): a copy onto itself must not count as done, since a move made
// of copy and delete would then delete the only copy; a move must not
// unlink it either.
TEST(CopyAndMove, OneFileUnderTwoPathsIsRefusedAndKept) {
    TempDir tmp;
    tmp.MkDir("real");
    tmp.Write("real/only", "the one copy");
    tmp.Symlink("alias", "real");
    struct Row {
        const char* label;
        SidePath source;
        SidePath target;
    };
    const Row rows[] = {
        {"one path", In(tmp, "real/only"), In(tmp, "real/only")},
        {"a side named through a link", In(tmp, "real/only"), {tmp.Path("alias/"), "only"}},
        {"the other way round", {tmp.Path("alias/"), "only"}, In(tmp, "real/only")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Status copy = CopyFile(row.source, row.target);
        EXPECT_EQ(copy.rc, ERROR_SHARING_VIOLATION);
        EXPECT_EQ(ErrorMessage(copy.rc, copy.hostErrno), "Source and target are the same file");
        EXPECT_EQ(MoveFile(row.source, row.target).rc, ERROR_SHARING_VIOLATION);
        EXPECT_EQ(tmp.Read("real/only"), "the one copy");
        EXPECT_EQ(tmp.List("real"), "only");
    }
    // Read-only, it is still the same file, not a protected target: an
    // answer of "overwrite" to that would delete the target, the only copy.
    tmp.SetMode("real/only", 0444);
    const SidePath alias{tmp.Path("alias/"), "only"};
    EXPECT_EQ(CopyFile(In(tmp, "real/only"), alias).rc, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(MoveFile(In(tmp, "real/only"), alias).rc, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(tmp.Read("real/only"), "the one copy");
}

TEST(CopyAndMove, HardLinksAreTwoEntries) {
    TempDir tmp;
    tmp.MkDir("a");
    tmp.MkDir("b");
    tmp.Write("a/f", "shared");
    ASSERT_EQ(link(tmp.Path("a/f").c_str(), tmp.Path("b/f").c_str()), 0);
    // The target already holds the bytes: done, and deleting the source
    // afterwards leaves the file.
    EXPECT_TRUE(CopyFile(In(tmp, "a/f"), In(tmp, "b/f")).ok());
    EXPECT_TRUE(MoveFile(In(tmp, "a/f"), In(tmp, "b/f")).ok());
    EXPECT_EQ(tmp.List("a"), "");
    EXPECT_EQ(tmp.Read("b/f"), "shared");
}

TEST(DeleteFile, RemovesFilesAndLinksButNeverDirectories) {
    TempDir tmp;
    tmp.Write("f", "x");
    tmp.Symlink("l", "f");
    tmp.MkDir("d");
    EXPECT_TRUE(DeleteFile(In(tmp, "l")).ok());
    EXPECT_TRUE(tmp.Exists("f"));  // the link went, not its target
    EXPECT_TRUE(DeleteFile(In(tmp, "f")).ok());
    EXPECT_EQ(DeleteFile(In(tmp, "d")).rc, ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeleteFile(In(tmp, "f")).rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteFile(In(tmp, "x/f")).rc, ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(tmp.List(), "d");
}

// Both ways of resolving beneath a side's directory: the kernel's openat2
// and the component walk used where it is missing.
class BeneathTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { detail::ForceComponentWalk(GetParam()); }
    void TearDown() override { detail::ForceComponentWalk(false); }

    // base/ is a side; outside/ lies beyond it and must never be touched.
    void MakeTrees() {
        tmp.Write("base/real/f", "mine");
        tmp.Write("outside/f", "secret");
        tmp.Symlink("base/lnk", tmp.Path("outside"));
        tmp.Symlink("base/real/up", "../..");
        tmp.Write("src", "new");
    }
    void ExpectOutsideUntouched() {
        EXPECT_EQ(tmp.List("outside"), "f");
        EXPECT_EQ(tmp.Read("outside/f"), "secret");
        EXPECT_EQ(StatOf(tmp.Path("outside/f")).st_mode & 0777, 0644u);
    }
    SidePath Side(const std::string& rel) const { return {tmp.Path("base/"), rel}; }
    void SwapWhileActing(bool keepOpen);

    TempDir tmp;
};

std::string RouteName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "ComponentWalk" : "Openat2";
}

TEST_P(BeneathTest, ALinkInAnyDirectoryOfThePathIsRefused) {
    MakeTrees();
    tmp.SetMode("outside/f", 0644);
    const SidePath src{tmp.path(), "src"};
    for (const char* rel : {"lnk/f", "real/up/outside/f", "real/../../outside/f", "lnk/new/f"}) {
        SCOPED_TRACE(rel);
        EXPECT_TRUE(MetLink(CopyFile(src, Side(rel))));
        EXPECT_TRUE(MetLink(CopyFile(Side(rel), {tmp.path(), "copied"})));
        EXPECT_TRUE(MetLink(MoveFile(src, Side(rel))));
        EXPECT_TRUE(MetLink(MoveFile(Side(rel), {tmp.path(), "moved"})));
        EXPECT_TRUE(MetLink(DeleteFile(Side(rel))));
        EXPECT_TRUE(MetLink(SetAttributes(Side(rel), FILE_READONLY)));
        EXPECT_TRUE(MetLink(CreateDir(Side(std::string(rel) + "/d"))));
        EXPECT_FALSE(IsDirectoryBeneath(Side(rel).rel == "lnk/f" ? Side("lnk") : Side(rel)));
        ExpectOutsideUntouched();
    }
    EXPECT_FALSE(tmp.Exists("copied"));
    EXPECT_FALSE(tmp.Exists("moved"));
    // The links themselves are entries like any other: a copy recreates a
    // link, a delete removes the link, never what it names.
    ASSERT_TRUE(CopyFile(Side("lnk"), Side("real/lnk-copy")).ok());
    EXPECT_EQ(StatOf(tmp.Path("base/real/lnk-copy")).st_mode & S_IFMT, unsigned{S_IFLNK});
    ASSERT_TRUE(DeleteFile(Side("lnk")).ok());
    ExpectOutsideUntouched();
    // A side's own directory may be named through a link: the user chose it.
    EXPECT_TRUE(CopyFile(src, {tmp.Path("base/real/up/base/real/"), "g"}).ok());
    EXPECT_EQ(tmp.Read("base/real/g"), "new");
}

// Another program exchanges a directory of the side with a link to
// outside, over and over, while copies, moves, deletes and directory
// creations run: each either acts inside the tree or is refused. Also
// while a thread keeps its directories open, each operation checking them
// again.
void BeneathTest::SwapWhileActing(bool keepOpen) {
    MakeTrees();
    tmp.MkDir("other");
    std::optional<KeepDirsOpen> kept;
    if (keepOpen) kept.emplace();
    test::PathSwapper swapper(tmp.Path("base/real"), tmp.Path("base/lnk"));
    while (swapper.Swaps() == 0) sched_yield();
    const SidePath src{tmp.path(), "src"};
    const SidePath inside = Side("real/f");
    for (int i = 0; i < 300; ++i) {
        RecheckKeptDirs();
        for (Status st : {CopyFile(src, inside), CopyFile(inside, {tmp.Path("other/"), "f"}),
                          MoveFile(inside, {tmp.Path("other/"), "m"}), DeleteFile(inside),
                          CreateDir(Side("real/d")), SetAttributes(inside, FILE_READONLY),
                          SetAttributes(inside, 0)}) {
            EXPECT_TRUE(st.ok() || MetLink(st) || st.rc == ERROR_FILE_NOT_FOUND ||
                        st.rc == ERROR_ACCESS_DENIED)
                << st.rc << " " << st.hostErrno;
        }
    }
    swapper.Stop();
    ExpectOutsideUntouched();
    for (const char* copied : {"other/f", "other/m"}) {
        if (tmp.Exists(copied)) {
            EXPECT_NE(tmp.Read(copied), "secret") << copied;
        }
    }
}

TEST_P(BeneathTest, ADirectorySwappedForALinkNeverLeadsOutside) {
    SwapWhileActing(false);
}

TEST_P(BeneathTest, ADirectorySwappedForALinkNeverLeadsOutsideWhileKeptOpen) {
    SwapWhileActing(true);
}

// A thread that keeps its directories open looks a directory up once for
// many operations, and an operation after a swap of that directory for a
// link is refused: nothing is written through the link. Within one
// operation the calls act in the directory held, which was reached
// without a link, wherever it went since.
TEST_P(BeneathTest, AKeptDirectorySwappedForALinkBetweenTwoCopiesIsRefused) {
    MakeTrees();
    const SidePath src{tmp.path(), "src"};
    KeepDirsOpen kept;
    RecheckKeptDirs();
    ASSERT_TRUE(CopyFile(src, Side("real/a")).ok());
    ASSERT_EQ(::rename(tmp.Path("base/real").c_str(), tmp.Path("base/moved").c_str()), 0);
    tmp.Symlink("base/real", tmp.Path("outside"));
    // The same operation goes on in the directory it holds.
    ASSERT_TRUE(CopyFile(src, Side("real/b")).ok());
    EXPECT_EQ(tmp.List("base/moved"), "a b f up");
    ExpectOutsideUntouched();
    // The next operation finds the link and refuses it, in every call.
    RecheckKeptDirs();
    EXPECT_TRUE(MetLink(CopyFile(src, Side("real/c"))));
    EXPECT_TRUE(MetLink(DeleteFile(Side("real/f"))));
    EXPECT_TRUE(MetLink(SetAttributes(Side("real/f"), FILE_READONLY)));
    PathInfo info;
    EXPECT_TRUE(MetLink(QueryPathInfo(Side("real/f"), info)));
    ExpectOutsideUntouched();
    EXPECT_EQ(tmp.List("base/moved"), "a b f up");
    // A directory made anew under the old name is the one acted in.
    ASSERT_EQ(::unlink(tmp.Path("base/real").c_str()), 0);
    tmp.MkDir("base/real");
    RecheckKeptDirs();
    ASSERT_TRUE(CopyFile(src, Side("real/d")).ok());
    EXPECT_EQ(tmp.List("base/real"), "d");
    EXPECT_EQ(tmp.List("base/moved"), "a b f up");
}

// A path far longer than one lookup may take (6,000 bytes of directories)
// is acted on like any other, a stretch at a time; a link in a directory
// the first stretch does not reach is refused all the same.
TEST_P(BeneathTest, PathsLongerThanOneLookupAreActedOn) {
    MakeTrees();
    tmp.MkDir("other");
    const std::string chain = test::MakeDeepChain(tmp.Path("base/"), 6000);
    ASSERT_GE(chain.size(), 6000u);
    ASSERT_EQ(test::MakeDeepChain(tmp.Path("other/"), 6000), chain);
    ASSERT_TRUE(test::WriteDeep(tmp.Path("base/"), chain + "f", "deep"));
    const SidePath other{tmp.Path("other/"), chain + "f"};

    ASSERT_TRUE(CopyFile(Side(chain + "f"), other).ok());
    EXPECT_EQ(test::ReadDeep(tmp.Path("other/"), chain + "f"), "deep");
    PathInfo info;
    ASSERT_TRUE(QueryPathInfo(other, info).ok());
    EXPECT_EQ(info.size, 4u);
    EXPECT_TRUE(IsDirectoryBeneath(Side(chain)));
    ASSERT_TRUE(CreateDir(Side(chain + "sub")).ok());
    ASSERT_TRUE(MoveFile(Side(chain + "f"), Side(chain + "sub/g")).ok());
    EXPECT_EQ(test::ReadDeep(tmp.Path("base/"), chain + "sub/g"), "deep");
    ASSERT_TRUE(DeleteFile(other).ok());
    EXPECT_FALSE(test::ExistsDeep(tmp.Path("other/"), chain + "f"));

    // The directory that begins the second stretch becomes a link out.
    const std::size_t firstEnd = chain.rfind('/', 4095);
    const std::string holder = chain.substr(0, firstEnd + 1);
    const std::string name =
        chain.substr(holder.size(), chain.find('/', holder.size()) - holder.size());
    detail::Fd dir;
    ASSERT_TRUE(detail::OpenDirBeneath(tmp.Path("base/"), holder, dir).ok());
    ASSERT_EQ(::renameat(dir.get(), name.c_str(), dir.get(), "kept"), 0);
    ASSERT_EQ(::symlinkat(tmp.Path("outside").c_str(), dir.get(), name.c_str()), 0);
    EXPECT_TRUE(MetLink(CopyFile({tmp.path(), "src"}, Side(chain + "f"))));
    EXPECT_TRUE(MetLink(DeleteFile(Side(chain + "sub/g"))));
    ExpectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(Routes, BeneathTest, ::testing::Bool(), RouteName);

// A FIFO put in the source's place between the look and the open never
// blocks the copy and is never copied: it is refused as not a regular file
// (or, swapped while the copy ran, as a source that changed).
// Run in a child so that a hang fails the test instead of stopping the run.
TEST(CopyFile, AFifoSwappedInNeverHangs) {
    TempDir tmp;
    tmp.Write("side/f", "regular");
    tmp.MkFifo("side/pipe");
    tmp.MkDir("out");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        test::PathSwapper swapper(tmp.Path("side/f"), tmp.Path("side/pipe"));
        int bad = 0;
        for (int i = 0; i < 500; ++i) {
            Status st = CopyFile({tmp.Path("side/"), "f"}, {tmp.Path("out/"), "f"});
            if (!st.ok() && st.rc != ERROR_FILE_NOT_FOUND && !NotRegularFile(st) &&
                !ChangedWhileCopied(st))
                ++bad;
        }
        swapper.Stop();
        // On a busy machine every try may have met the FIFO: once the file
        // is back in its place, a copy must succeed.
        if (!swapper.InPlace() && ::renameat2(AT_FDCWD, tmp.Path("side/f").c_str(), AT_FDCWD,
                                              tmp.Path("side/pipe").c_str(), RENAME_EXCHANGE) != 0)
            ++bad;
        if (!CopyFile({tmp.Path("side/"), "f"}, {tmp.Path("out/"), "f"}).ok()) ++bad;
        _exit(bad == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(test::WaitChild(pid, &status, std::chrono::seconds(60)), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(S_ISREG(StatOf(tmp.Path("out/f")).st_mode));
    EXPECT_EQ(tmp.Read("out/f"), "regular");
    EXPECT_EQ(tmp.List("out"), "f");
}

// A copy killed part-way leaves no temporary file: none at all where the
// file system makes nameless files; else one marked by its name, which the
// next copy to that target removes. The old target is whole throughout.
struct KillCase {
    const char* name;
    bool named;
    int signal;
};

void PrintTo(const KillCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "named", c.named, "signal", c.signal);
}

class KilledCopyTest : public ::testing::TestWithParam<KillCase> {
protected:
    void TearDown() override { detail::ForceNamedTemporaries(false); }

    void WriteBig(const std::string& path, std::size_t bytes) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::string chunk(1 << 20, 'x');
        for (std::size_t done = 0; done < bytes; done += chunk.size()) {
            chunk[0] = static_cast<char>('a' + done / chunk.size() % 26);
            ASSERT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
        }
        close(fd);
    }

    // Whether the child's copy is under way: it holds a nameless file of the
    // target directory open, or a temporary name is there with its writer's
    // mark (a copy killed between making the name and marking it leaves a
    // file nothing can tell from a user's: it stays).
    static bool UnderWay(pid_t pid, const TempDir& out) {
        if (XattrOf(out.Path(".big.zv-partial-0"), "user.zorvalen.writer") != "<none>") return true;
        std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
        DIR* d = opendir(fds.c_str());
        if (!d) return false;
        bool found = false;
        while (struct dirent* e = readdir(d)) {
            char target[4096];
            ssize_t n = readlink((fds + e->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            std::string t(target, static_cast<std::size_t>(n));
            if (t.rfind(out.path(), 0) == 0 && t.find("(deleted)") != std::string::npos)
                found = true;
        }
        closedir(d);
        return found;
    }
};

TEST_P(KilledCopyTest, LeavesNoTemporaryFileAndTheOldTargetWhole) {
    const KillCase& c = GetParam();
    TempDir src;
    TempDir out;
    WriteBig(src.Path("big"), std::size_t{96} << 20);
    const struct stat full = StatOf(src.Path("big"));
    bool killedMidway = false;
    for (int run = 0; run < 5 && !killedMidway; ++run) {
        out.Write("big", "old version");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            detail::ForceNamedTemporaries(c.named);
            _exit(CopyFile({src.path(), "big"}, {out.path(), "big"}).ok() ? 0 : 1);
        }
        int status = 0;
        bool ended = false;
        while (!ended && !UnderWay(pid, out)) ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) {
            killedMidway = true;
            kill(pid, c.signal);
            ASSERT_EQ(test::WaitChild(pid, &status), pid);
        }
        // Old or new, never a part: the new one only once complete.
        struct stat now = StatOf(out.Path("big"));
        if (now.st_size != full.st_size) {
            EXPECT_EQ(out.Read("big"), "old version");
        }
        std::string left = out.List();
        // A nameless copy gets a name only once complete (and, to replace
        // the old target in one step, for the moment before the rename).
        bool completeTemp = left == ".big.zv-partial-0 big" &&
                            StatOf(out.Path(".big.zv-partial-0")).st_size == full.st_size;
        if (c.named) {
            EXPECT_TRUE(left == "big" || left == ".big.zv-partial-0 big") << left;
        } else {
            EXPECT_TRUE(left == "big" || completeTemp) << left;
        }
    }
    EXPECT_TRUE(killedMidway) << "every copy ended before it could be killed";

    // The next copy to the target meets what a killed one left and removes it.
    detail::ForceNamedTemporaries(c.named);
    ASSERT_TRUE(CopyFile({src.path(), "big"}, {out.path(), "big"}).ok());
    EXPECT_EQ(out.List(), "big");
    EXPECT_EQ(StatOf(out.Path("big")).st_size, full.st_size);
}

INSTANTIATE_TEST_SUITE_P(Ways, KilledCopyTest,
                         ::testing::Values(KillCase{"NamelessKill", false, SIGKILL},
                                           KillCase{"NamelessTerm", false, SIGTERM},
                                           KillCase{"NamelessInterrupt", false, SIGINT},
                                           KillCase{"NamedKill", true, SIGKILL},
                                           KillCase{"NamedTerm", true, SIGTERM}),
                         [](const auto& row) { return std::string(row.param.name); });

// Without the privilege to link a nameless file directly, a copy goes
// through /proc, and a read-only target still refuses.
TEST(CopyFile, AnUnprivilegedUserCopiesAndIsRefusedByReadOnlyTargets) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    TempDir tmp;
    tmp.Write("in/f", "data");
    tmp.Write("out/guarded", "keep");
    tmp.SetMode("out/guarded", 0444);
    ASSERT_EQ(chown(tmp.Path("out").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(tmp.Path("out/guarded").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 65534) != 0)
            _exit(3);
        bool copied = CopyFile({tmp.Path("in/"), "f"}, {tmp.Path("out/"), "f"}).ok();
        bool refused = CopyFile({tmp.Path("in/"), "f"}, {tmp.Path("out/"), "guarded"}).rc ==
                       ERROR_ACCESS_DENIED;
        _exit(copied && refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(test::WaitChild(pid, &status), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(tmp.List("out"), "f guarded");
    EXPECT_EQ(tmp.Read("out/f"), "data");
    EXPECT_EQ(tmp.Read("out/guarded"), "keep");
}

}  // namespace
}  // namespace zv::fs
