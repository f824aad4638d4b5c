// Deleting to the Trash on real file systems, read back as a file manager
// would: the file under files/, its .trashinfo under info/.
#include "files/trash.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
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

    // The whole .trashinfo must be what the specification's readers parse.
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
    TempDir tree;  // /tmp too
    tree.Write("dir/my file.txt", "content");
    const std::string path = tree.Path("dir/my file.txt");
    TrashResult r = MoveToTrash(path);
    ExpectInfo(r, path);
    EXPECT_FALSE(tree.Exists("dir/my file.txt"));
    EXPECT_EQ(r.trashedAs, home.Path("data/Trash/files/my file.txt"));
    EXPECT_EQ(home.Read("data/Trash/files/my file.txt"), "content");
    EXPECT_EQ(r.infoFile, home.Path("data/Trash/info/my file.txt.trashinfo"));

    // A second file of the same name gets a name of its own.
    tree.Write("dir/my file.txt", "second");
    TrashResult again = MoveToTrash(path);
    ExpectInfo(again, path);
    EXPECT_NE(again.trashedAs, r.trashedAs);
    EXPECT_EQ(home.Read("data/Trash/files/my file.txt"), "content");
}

// On a second file system the file goes to that file system's own
// .Trash-UID at its top, with a Path= relative to that top.
TEST_F(TrashTest, AFileOnAnotherFileSystemGoesToItsTopDirTrash) {
    TempDir scratch;
    scratch.MkDir("mnt");
    const std::string top = scratch.Path("mnt/");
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

TEST(TrashInfoPath, EncodesEverythingButUnreservedBytes) {
    EXPECT_EQ(TrashInfoPath("/home/u/a b%c\xc3\xa9\n.txt"), "/home/u/a%20b%25c%C3%A9%0A.txt");
    EXPECT_EQ(TrashInfoPath("rel/A-Z_0.9~"), "rel/A-Z_0.9~");
}

TEST_F(TrashTest, AMissingFileIsAnErrorAndLeavesNoInfoFile) {
    TempDir tree;
    TrashResult r = MoveToTrash(tree.Path("gone.txt"));
    EXPECT_EQ(r.status.rc, fs::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(r.noTrash);
    EXPECT_EQ(home.List("data/Trash/info").find("gone"), std::string::npos);
}

}  // namespace
}  // namespace zv
