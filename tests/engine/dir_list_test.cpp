#include "engine/dir_list.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/app_state.h"
#include "core/worker.h"
#include "support/deep_tree.h"
#include "support/file_access.h"
#include "support/temp_dir.h"

namespace zv::test {
namespace {

using Items = std::vector<std::string>;

class DirListTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"a/x/deep", "a-b", "B/y", "c", ".hidden/z"}) tmp.MkDir(d);
        tmp.Write("a/file.txt", "f");
        tmp.Write("top.txt", "t");
        tmp.Symlink("link", "c");
    }
    TempDir tmp;
};

// Items are written below the drive; the tree's own directory stands for a
// drive here, so its listing is a drive root's.
TEST_F(DirListTest, ListingRules) {
    const std::string drive = tmp.path();
    struct Case {
        const char* name;
        std::string drive;
        std::string path;
        bool recurse;
        Items items;
    };
    const std::string below = tmp.path();  // the tree as seen from the root drive "/"
    const Case cases[] = {
        {"drive root: no / and .., directories only, no hidden ones or links",
         drive,
         drive,
         false,
         {"/a/", "/a-b/", "/B/", "/c/"}},
        {"below the root: / and .. first", drive, tmp.Path("a"), false, {"/", "..", "/a/x/"}},
        {"whole subtree in full-path order without regard to case",
         drive,
         drive,
         true,
         {"/a/", "/a-b/", "/a/x/", "/a/x/deep/", "/B/", "/B/y/", "/c/"}},
        {"the same tree from the root drive",
         "/",
         tmp.Path("B/"),
         true,
         {"/", "..", below + "B/y/"}},
        {"a directory that cannot be read lists what was found",
         drive,
         tmp.Path("none/"),
         false,
         {"/", ".."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirListing l = ListDirectories(c.drive, c.path, c.recurse);
        EXPECT_EQ(l.items, c.items);
        EXPECT_FALSE(l.cancelled);
        EXPECT_EQ(l.path.back(), '/');
    }
}

TEST(DirPathsTest, DrivesAndPathsBelowThem) {
    const Items drives{"/", "/media/u/USB1/", "/media/u/USB2/"};
    // "/" also contains this path; the longest drive that fits wins.
    EXPECT_EQ(DriveOf("/media/u/USB1/photos/", drives), "/media/u/USB1/");
    EXPECT_EQ(DriveOf("/media/u/USB1", drives), "/media/u/USB1/");
    // USB10 begins with the letters of USB1 but is another directory, so only "/" is left.
    EXPECT_EQ(DriveOf("/media/u/USB10/", drives), "/");
    EXPECT_EQ(DriveOf("/home/u/", drives), "/");

    EXPECT_EQ(BelowDrive("/media/u/USB1/photos/2024/", "/media/u/USB1/"), "/photos/2024/");
    // The drive itself gives "/", never an empty string.
    EXPECT_EQ(BelowDrive("/media/u/USB1/", "/media/u/USB1/"), "/");
    EXPECT_EQ(BelowDrive("/home/u/", "/"), "/home/u/");

    struct Join {
        const char* drive;
        const char* below;
        const char* path;
    };
    // Joining leaves one slash between the parts and one at the end, whether or not the lower part
    // brings its own. An empty part or "/" gives the drive itself.
    for (const Join& j : {Join{"/media/u/USB2/", "/photos/2024/", "/media/u/USB2/photos/2024/"},
                          Join{"/media/u/USB2/", "photos", "/media/u/USB2/photos/"},
                          Join{"/media/u/USB2/", "", "/media/u/USB2/"},
                          Join{"/media/u/USB2/", "/", "/media/u/USB2/"},
                          Join{"/", "/home/u", "/home/u/"}, Join{"/", "", "/"}})
        EXPECT_EQ(OnDrive(j.drive, j.below), j.path) << j.drive << " + " << j.below;

    EXPECT_EQ(ParentOnDrive("/d/a/b/", "/d/"), "/d/a/");
    EXPECT_EQ(ParentOnDrive("/d/a/", "/d/"), "/d/");
    EXPECT_EQ(ParentOnDrive("/d/", "/d/"), "/d/");  // a drive root keeps its place
    EXPECT_EQ(ParentOnDrive("/home/", "/"), "/");
    EXPECT_EQ(ParentOnDrive("/", "/"), "/");
}

// The whole subtree of a directory that holds a kernel file system, another
// file system and a directory the user may not read: the listing stays on
// its own file system, never enters the kernel's, and leaves the unreadable
// one out, with no box. The mounts live in a mount namespace of the test's
// own thread, so nobody else sees them.
TEST_F(DirListTest, TheSubtreeStaysOnItsFileSystemAndLeavesOutWhatItCannotRead) {
    for (const char* d : {"proc", "other", "locked/inside"}) tmp.MkDir(d);
    ASSERT_EQ(::chmod(tmp.Path("locked").c_str(), 0), 0);
    bool mounted = false;
    DirListing whole, flat;
    std::thread t([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return;
        mounted = ::mount("proc", tmp.Path("proc").c_str(), "proc", 0, nullptr) == 0 &&
                  ::mount("tmpfs", tmp.Path("other").c_str(), "tmpfs", 0, "size=1m") == 0 &&
                  ::mkdir(tmp.Path("other/sub").c_str(), 0755) == 0;
        WithoutFileAccessOverride plainUser;
        whole = ListDirectories(tmp.path(), tmp.path(), true);
        flat = ListDirectories(tmp.path(), tmp.path(), false);
    });
    t.join();
    ::chmod(tmp.Path("locked").c_str(), 0755);
    if (!mounted) GTEST_SKIP() << "no mount namespace for the test (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(whole.items,
              (Items{"/a/", "/a-b/", "/a/x/", "/a/x/deep/", "/B/", "/B/y/", "/c/", "/other/"}));
    EXPECT_EQ(flat.items, (Items{"/a/", "/a-b/", "/B/", "/c/", "/other/"}));
    EXPECT_FALSE(whole.cancelled);
}

// A tree deeper than a path may name is walked all the same (each level is
// opened from the one above), and its deepest directory offered.
TEST_F(DirListTest, ATreeDeeperThanAPathMayNameIsListedWhole) {
    const std::string chain = MakeDeepChain(tmp.Path("B/y"), 5000);
    DirListing l = ListDirectories(tmp.path(), tmp.Path("B/y/"), true);
    ASSERT_FALSE(l.items.empty());
    EXPECT_EQ(l.items.back(), "/B/y/" + chain);
    EXPECT_GT(l.items.back().size(), 4096u);
}

// A listing that the user cancels ends early, says so, and keeps what it found.
TEST_F(DirListTest, ThreadAnswersAlsoWhenCancelled) {
    std::mutex m;
    std::condition_variable cv;
    std::vector<DirListing> got;
    auto done = [&](DirListing l) {
        std::lock_guard lock(m);
        got.push_back(std::move(l));
        cv.notify_all();
    };
    App().CancelEvent.Post();
    ASSERT_TRUE(StartDirectoryList(tmp.path(), tmp.path(), true, done));
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return !got.empty(); }));
    lock.unlock();
    WaitForWorkers();
    EXPECT_TRUE(got[0].cancelled);
    EXPECT_EQ(got[0].path, tmp.path());
    App().CancelEvent.Reset();
}

}  // namespace
}  // namespace zv::test
