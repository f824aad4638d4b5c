// Deleting to the Trash on real file systems, read back as a file manager
// would: the file under files/, its .trashinfo under info/.
#include "files/trash.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace zv {
namespace {

using test::TempDir;

// A home trash of the test's own: XDG_DATA_HOME points into a scratch tree.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
        ::setenv("XDG_DATA_HOME", home.Path("data").c_str(), 1);
    }
    void TearDown() override {
        if (old_.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
    }

    // The whole .trashinfo must be what a file manager parses.
    void ExpectInfo(const TrashResult& r, const std::string& path) {
        ASSERT_TRUE(r.status.ok()) << r.status.rc;
        std::FILE* f = std::fopen(r.infoFile.c_str(), "r");
        ASSERT_NE(f, nullptr) << r.infoFile;
        char buf[4096];
        std::string info(buf, std::fread(buf, 1, sizeof buf, f));
        std::fclose(f);
        const std::string head = "[Trash Info]\nPath=";
        const std::size_t dateAt = info.find("\nDeletionDate=");
        ASSERT_EQ(info.rfind(head, 0), 0u) << info;
        ASSERT_NE(dateAt, std::string::npos) << info;
        EXPECT_EQ(info.substr(head.size(), dateAt - head.size()), TrashInfoPath(path));
        // YYYY-MM-DDThh:mm:ss and the line end, nothing more.
        const std::string date = info.substr(dateAt + 14);
        const std::string form = "dddd-dd-ddTdd:dd:dd\n";
        ASSERT_EQ(date.size(), form.size()) << info;
        for (std::size_t i = 0; i < form.size(); ++i)
            EXPECT_TRUE(form[i] == 'd' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0
                                       : date[i] == form[i])
                << info;
    }

    TempDir home;  // on /tmp
    std::string old_;
};

TEST_F(TrashTest, AFileOnTheHomeFileSystemGoesToTheHomeTrash) {
    TempDir tmp;  // /tmp too
    tmp.Write("dir/my file.txt", "content");
    const std::string path = tmp.Path("dir/my file.txt");
    TrashResult r = MoveToTrash(path);
    ExpectInfo(r, path);
    EXPECT_FALSE(tmp.Exists("dir/my file.txt"));
    EXPECT_EQ(r.trashedAs, home.Path("data/Trash/files/my file.txt"));
    EXPECT_EQ(home.Read("data/Trash/files/my file.txt"), "content");
    EXPECT_EQ(r.infoFile, home.Path("data/Trash/info/my file.txt.trashinfo"));

    // A second file of the same name gets a name of its own.
    tmp.Write("dir/my file.txt", "second");
    TrashResult again = MoveToTrash(path);
    ExpectInfo(again, path);
    EXPECT_NE(again.trashedAs, r.trashedAs);
    EXPECT_EQ(home.Read("data/Trash/files/my file.txt"), "content");
}

// On a second file system the file goes to that file system's own
// .Trash-UID at its top, with a Path= relative to that top.
TEST_F(TrashTest, AFileOnAnotherFileSystemGoesToItsTopDirTrash) {
    TempDir tmp;
    tmp.MkDir("mnt");
    const std::string top = tmp.Path("mnt/");
    const bool mounted = ::mount("tmpfs", top.c_str(), "tmpfs", 0, "size=1m") == 0;
    std::unique_ptr<TempDir> shm;
    std::string base = top;
    if (!mounted) {
        shm = std::make_unique<TempDir>("/dev/shm/");
        base = shm->path();
    }
    struct Unmount {
        std::string dir;
        bool on;
        ~Unmount() {
            if (on) ::umount(dir.c_str());
        }
    } unmount{top, mounted};
    const std::string file = base + "a%b.txt";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("x", f);
        std::fclose(f);
    }
    TrashResult r = MoveToTrash(file);
    ASSERT_TRUE(r.status.ok()) << r.status.rc;
    const std::string mountTop = mounted ? top : "/dev/shm/";
    const std::string trash = mountTop + ".Trash-" + std::to_string(::getuid()) + "/";
    EXPECT_EQ(r.trashedAs, trash + "files/a%b.txt");
    EXPECT_EQ(::access(file.c_str(), F_OK), -1);
    ExpectInfo(r, file.substr(mountTop.size()));
    if (!mounted) {
        ::unlink(r.trashedAs.c_str());
        ::unlink(r.infoFile.c_str());
    }
}

// A tmpfs mounted for the length of a test (root only).
struct TestMount {
    explicit TestMount(const std::string& at) : dir(at) {
        on = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~TestMount() {
        if (on) ::umount2(dir.c_str(), MNT_DETACH);
    }
    std::string dir;
    bool on;
};

void WriteFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// Which trash a file of a second file system goes to: an administrator's
// shared .Trash only when it is a real, sticky directory.
TEST_F(TrashTest, ASharedTrashAtTheTopIsUsedOnlyWhenSticky) {
    struct Case {
        const char* name;
        mode_t mode;  // of top/.Trash; 0: a link to a directory instead
        bool shared;
    } cases[] = {{"sticky", 01777, true}, {"not sticky", 0777, false}, {"a link", 0, false}};
    const std::string uid = std::to_string(::getuid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        tmp.MkDir("mnt");
        TestMount mount(tmp.Path("mnt/"));
        if (!mount.on) GTEST_SKIP() << "cannot mount a tmpfs here";
        const std::string top = mount.dir;
        if (c.mode) {
            ASSERT_EQ(::mkdir((top + ".Trash").c_str(), 0700), 0);
            ASSERT_EQ(::chmod((top + ".Trash").c_str(), c.mode), 0);
        } else {
            ASSERT_EQ(::mkdir((top + "elsewhere").c_str(), 01777), 0);
            ASSERT_EQ(::symlink("elsewhere", (top + ".Trash").c_str()), 0);
        }
        WriteFile(top + "f.txt", "f");
        TrashResult r = MoveToTrash(top + "f.txt");
        ExpectInfo(r, "f.txt");
        const std::string dir = c.shared ? ".Trash/" + uid + "/" : ".Trash-" + uid + "/";
        EXPECT_EQ(r.trashedAs, top + dir + "files/f.txt");
        EXPECT_EQ(::access((top + "elsewhere/" + uid).c_str(), F_OK), -1);
    }
}

// A bind mount shares the device of the home trash, yet a rename cannot
// leave it: the trash at the top of the mount takes the file.
TEST_F(TrashTest, ABindMountFallsBackToTheTrashAtItsTop) {
    TempDir tmp;  // on the home trash's file system
    tmp.MkDir("src");
    tmp.MkDir("bound");
    const std::string bound = tmp.Path("bound/");
    if (::mount(tmp.Path("src").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here";
    struct Unbind {
        std::string dir;
        ~Unbind() { ::umount2(dir.c_str(), MNT_DETACH); }
    } unbind{bound};
    WriteFile(bound + "b.txt", "b");
    TrashResult r = MoveToTrash(bound + "b.txt");
    ExpectInfo(r, "b.txt");
    EXPECT_EQ(r.trashedAs, bound + ".Trash-" + std::to_string(::getuid()) + "/files/b.txt");
    EXPECT_EQ(home.List("data/Trash/info"), "");
}

// A file left in files/ without its info file (a crash between the two)
// is never replaced by a new one of the same name.
TEST_F(TrashTest, ALeftoverInTheTrashIsNotReplaced) {
    TempDir tmp;
    home.Write("data/Trash/files/same.txt", "leftover");
    home.MkDir("data/Trash/info");
    tmp.Write("same.txt", "new");
    TrashResult r = MoveToTrash(tmp.Path("same.txt"));
    ExpectInfo(r, tmp.Path("same.txt"));
    EXPECT_EQ(r.trashedAs, home.Path("data/Trash/files/same.txt.2"));
    EXPECT_EQ(home.Read("data/Trash/files/same.txt"), "leftover");
    EXPECT_EQ(home.List("data/Trash/info"), "same.txt.2.trashinfo");
}

// A name that leaves no room for ".trashinfo" is cut, at a character
// boundary, for its place in the trash; the info file keeps the full path.
TEST_F(TrashTest, ALongNameIsCutForTheTrashButRecordedWhole) {
    TempDir tmp;
    std::string name = "x";
    while (name.size() < 253) name += "Ã©";  // 'é', two bytes each
    tmp.Write(name, "long");
    TrashResult r = MoveToTrash(tmp.Path(name));
    ExpectInfo(r, tmp.Path(name));
    const std::string kept = r.trashedAs.substr(r.trashedAs.rfind('/') + 1);
    EXPECT_LE(kept.size() + 10, 255u);
    EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
    EXPECT_EQ(kept.size() % 2, 1u);  // "x" and whole characters only
    EXPECT_EQ(home.Read("data/Trash/files/" + kept), "long");
}

// The delete of a side refuses what a delete refuses, before any trash is
// touched: a read-only file (also for root), a directory, a path through a
// link.
TEST_F(TrashTest, ASideFileIsRefusedAsADeleteRefusesIt) {
    TempDir tmp;
    tmp.Write("side/ro.txt", "r");
    tmp.SetMode("side/ro.txt", 0444);
    tmp.MkDir("side/dir");
    tmp.Write("real/x.txt", "x");
    tmp.Symlink("side/link", tmp.Path("real"));
    struct Case {
        const char* rel;
        int hostErrno;
    } cases[] = {{"ro.txt", EACCES}, {"dir", EISDIR}, {"link/x.txt", ELOOP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        TrashResult r = TrashSideFile(fs::SidePath{tmp.Path("side/"), c.rel});
        EXPECT_EQ(r.status.rc, fs::ERROR_ACCESS_DENIED);
        EXPECT_EQ(r.status.hostErrno, c.hostErrno);
        EXPECT_FALSE(r.noTrash);
    }
    EXPECT_TRUE(tmp.Exists("side/ro.txt"));
    EXPECT_TRUE(tmp.Exists("real/x.txt"));
    EXPECT_FALSE(home.Exists("data/Trash/info"));

    tmp.Write("side/ok.txt", "ok");
    TrashResult ok = TrashSideFile(fs::SidePath{tmp.Path("side/"), "ok.txt"});
    ExpectInfo(ok, tmp.Path("side/ok.txt"));
}

TEST(TrashInfoPath, EncodesEverythingButUnreservedBytes) {
    EXPECT_EQ(TrashInfoPath("/home/u/a b%c\xc3\xa9\n.txt"), "/home/u/a%20b%25c%C3%A9%0A.txt");
    EXPECT_EQ(TrashInfoPath("rel/A-Z_0.9~"), "rel/A-Z_0.9~");
}

TEST_F(TrashTest, AMissingFileIsAnErrorAndLeavesNoInfoFile) {
    TempDir tmp;
    TrashResult r = MoveToTrash(tmp.Path("gone.txt"));
    EXPECT_EQ(r.status.rc, fs::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(r.noTrash);
    EXPECT_EQ(home.List("data/Trash/info").find("gone"), std::string::npos);
}

}  // namespace
}  // namespace zv
