// What a copy writes: one version of its source or nothing, holes kept as
// holes, and blocks shared where the file system can clone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "core/platform/files.h"
#include "core/platform/temp_copy.h"
#include "support/temp_dir.h"

namespace zv::fs {
namespace {

using test::TempDir;

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

void WriteAt(const std::string& path, off_t at, const std::string& data) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(pwrite(fd, data.data(), data.size(), at), static_cast<ssize_t>(data.size()));
    close(fd);
}

std::string ReadAt(const std::string& path, off_t at, std::size_t size) {
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    std::string data(size, '\0');
    ssize_t n = pread(fd, data.data(), size, at);
    close(fd);
    data.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return data;
}

class HookScope {
public:
    explicit HookScope(std::function<void(const std::string&)> hook) {
        detail::SetCopyWrittenHook(std::move(hook));
    }
    ~HookScope() { detail::SetCopyWrittenHook(nullptr); }
};

// Another program writes to the source while it is copied, or puts another
// file in its place: the copy does not take the name of its target, the
// target stays as it was, the source as the other program left it.
struct ChangeCase {
    const char* name;
    std::function<void(const TempDir&)> change;
    bool changed;
};

TEST(CopyFile, ASourceChangedWhileItWasCopiedLeavesTheTargetAsItWas) {
    const std::string v1(1 << 20, 'a');
    const ChangeCase rows[] = {
        {"grown", [](const TempDir& d) { WriteAt(d.Path("in/f"), 1 << 20, "more"); }, true},
        {"truncated",
         [](const TempDir& d) { ASSERT_EQ(truncate(d.Path("in/f").c_str(), 1000), 0); }, true},
        {"rewritten in place", [](const TempDir& d) { WriteAt(d.Path("in/f"), 10, "b"); }, true},
        {"replaced under its name",
         [](const TempDir& d) {
             WriteAt(d.Path("in/g"), 0, "other");
             ASSERT_EQ(rename(d.Path("in/g").c_str(), d.Path("in/f").c_str()), 0);
         },
         true},
        {"removed", [](const TempDir& d) { ASSERT_EQ(unlink(d.Path("in/f").c_str()), 0); }, true},
        {"only read meanwhile", [](const TempDir& d) { (void)d.Read("in/f"); }, false},
    };
    for (const ChangeCase& row : rows) {
        for (bool existing : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (existing ? ", onto a target" : ", a new target"));
            TempDir tmp;
            tmp.Write("in/f", v1);
            tmp.MkDir("out");
            if (existing) tmp.Write("out/f", "old");
            std::string after;
            HookScope hook([&](const std::string& name) {
                if (name == "f") row.change(tmp);
                after = tmp.Exists("in/f") ? tmp.Read("in/f") : "<gone>";
            });
            FileState copied;
            Status st = CopyFile({tmp.Path("in/"), "f"}, {tmp.Path("out/"), "f"}, true, &copied);
            if (!row.changed) {
                EXPECT_TRUE(st.ok()) << st.rc;
                EXPECT_EQ(tmp.Read("out/f"), v1);
                continue;
            }
            EXPECT_TRUE(ChangedWhileCopied(st)) << st.rc << " " << st.hostErrno;
            EXPECT_EQ(ErrorMessage(st.rc, st.hostErrno), "changed while it was copied");
            EXPECT_EQ(tmp.List("out"), existing ? "f" : "");
            if (existing) {
                EXPECT_EQ(tmp.Read("out/f"), "old");
            }
            if (after != "<gone>") {
                EXPECT_EQ(tmp.Read("in/f"), after);
            }
        }
    }
}

// A move made of copy and delete takes its source only while it is the file
// in the state the copy read; a change of its protection alone is no change.
TEST(DeleteCopiedSource, DeletesOnlyTheSourceTheCopyRead) {
    TempDir tmp;
    struct Row {
        const char* name;
        std::function<void()> change;
        bool deleted;
    };
    const Row rows[] = {
        {"unchanged", [] {}, true},
        {"appended to", [&] { WriteAt(tmp.Path("in/f"), 3, "!"); }, false},
        {"replaced", [&] { tmp.Write("in/f", "abc"); }, false},
        {"times set", [&] { tmp.SetMTime("in/f", 1500000000); }, false},
    };
    tmp.MkDir("out");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tmp.Write("in/f", "abc");
        FileState copied;
        ASSERT_TRUE(CopyFile({tmp.Path("in/"), "f"}, {tmp.Path("out/"), "f"}, true, &copied).ok());
        row.change();
        Status st = DeleteCopiedSource({tmp.Path("in/"), "f"}, copied);
        EXPECT_EQ(st.ok(), row.deleted);
        EXPECT_EQ(ChangedWhileCopied(st), !row.deleted);
        EXPECT_EQ(tmp.Exists("in/f"), !row.deleted);
    }
    tmp.Write("in/f", "abc");
    FileState copied, now;
    ASSERT_TRUE(CopyFile({tmp.Path("in/"), "f"}, {tmp.Path("out/"), "f"}, true, &copied).ok());
    tmp.SetMode("in/f", 0444);
    EXPECT_EQ(DeleteCopiedSource({tmp.Path("in/"), "f"}, copied).hostErrno, kChangedWhileCopied);
    ASSERT_TRUE(QueryFileState({tmp.Path("in/"), "f"}, now).ok());
    EXPECT_TRUE(now.SameContents(copied));
    EXPECT_EQ(DeleteCopiedSource({tmp.Path("in/"), "f"}, now).rc, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(tmp.Exists("in/f"));
}

// A sparse file of a few GiB with data at its start, its middle and its end
// (and one that ends in a hole) takes no more blocks as a copy than it
// does itself, within a block per run of data, on the same file system and
// on another.
TEST(CopyFile, SparseFilesStaySparse) {
    TempDir src;
    TempDir shm("/dev/shm/");
    const off_t gib = off_t{1} << 30;
    struct Layout {
        const char* name;
        off_t size;
        std::vector<off_t> data;
    };
    const Layout layouts[] = {
        {"data at both ends", 4 * gib, {0, 2 * gib + 12345, 4 * gib - 100}},
        {"a hole at the end", 3 * gib, {gib}},
        {"only a hole", 2 * gib, {}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const std::string path = src.Path("sparse");
        unlink(path.c_str());
        WriteAt(path, 0, "");
        ASSERT_EQ(truncate(path.c_str(), l.size), 0);
        for (off_t at : l.data) WriteAt(path, at, "data at " + std::to_string(at));
        const struct stat in = StatOf(path);
        for (const SidePath& target :
             {SidePath{src.path(), "copy"}, SidePath{shm.path(), "copy"}}) {
            SCOPED_TRACE(target.base);
            ASSERT_TRUE(CopyFile({src.path(), "sparse"}, target).ok());
            const struct stat out = StatOf(target.Full());
            EXPECT_EQ(out.st_size, l.size);
            const blkcnt_t slack = static_cast<blkcnt_t>(l.data.size()) * (out.st_blksize / 512);
            EXPECT_LE(out.st_blocks, in.st_blocks + slack);
            for (off_t at : l.data) {
                std::string expected = "data at " + std::to_string(at);
                EXPECT_EQ(ReadAt(target.Full(), at, expected.size()), expected);
            }
            EXPECT_EQ(ReadAt(target.Full(), gib / 2, 4), std::string(4, '\0'));
            ASSERT_EQ(unlink(target.Full().c_str()), 0);
        }
    }
}

// Where the file system shares blocks between files (XFS with reflink here,
// as root on a loop device), a copy takes next to no room of its own.
TEST(CopyFile, ClonesWhereTheFileSystemCan) {
    if (geteuid() != 0 || system("command -v mkfs.xfs >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and mkfs.xfs";
    TempDir tmp;
    const std::string image = tmp.Path("xfs.img"), mnt = tmp.Path("mnt");
    tmp.MkDir("mnt");
    WriteAt(image, 0, "");
    ASSERT_EQ(truncate(image.c_str(), off_t{512} << 20), 0);
    if (system(("mkfs.xfs -q -m reflink=1 " + image + " >/dev/null 2>&1 && mount -o loop " + image +
                " " + mnt + " 2>/dev/null")
                   .c_str()) != 0)
        GTEST_SKIP() << "no loop mount here";
    const off_t size = off_t{64} << 20;
    WriteAt(mnt + "/big", 0, std::string(static_cast<std::size_t>(size), 'x'));
    sync();
    auto freeBytes = [&] {
        struct statvfs vfs {};
        EXPECT_EQ(statvfs(mnt.c_str(), &vfs), 0);
        return static_cast<off_t>(vfs.f_bavail) * static_cast<off_t>(vfs.f_frsize);
    };
    const off_t before = freeBytes();
    EXPECT_TRUE(CopyFile({mnt + "/", "big"}, {mnt + "/", "copy"}, true).ok());
    sync();
    EXPECT_LT(before - freeBytes(), size / 16);
    EXPECT_EQ(StatOf(mnt + "/copy").st_size, size);
    EXPECT_EQ(ReadAt(mnt + "/copy", size - 8, 8), "xxxxxxxx");
    umount2(mnt.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace zv::fs
