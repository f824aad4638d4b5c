// Deletes of the desktop program's engine on real trees, with the Trash on:
// the file and its .trashinfo land in the trash of the file's own file
// system, read back as a file manager reads them.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <memory>

#include "core/app_state.h"
#include "core/worker.h"
#include "engine/action_context.h"
#include "engine/dispatcher.h"
#include "support/actions_fixture.h"
#include "support/zorvcmp_runner.h"

namespace zv {
namespace {

const std::string kUid = std::to_string(::getuid());

// The Path= of an info file, percent-decoded; "" (and a failure) when the
// file is not what a file manager parses.
std::string InfoPath(const std::string& infoFile) {
    std::FILE* f = std::fopen(infoFile.c_str(), "r");
    if (!f) {
        ADD_FAILURE() << "no info file " << infoFile;
        return "";
    }
    char buf[8192];
    const std::string text(buf, std::fread(buf, 1, sizeof buf, f));
    std::fclose(f);
    const std::string head = "[Trash Info]\nPath=";
    const std::size_t dateAt = text.find("\nDeletionDate=");
    // YYYY-MM-DDThh:mm:ss and the line end, nothing more.
    const std::string form = "dddd-dd-ddTdd:dd:dd\n";
    const std::string date = dateAt == std::string::npos ? "" : text.substr(dateAt + 14);
    bool ok = text.rfind(head, 0) == 0 && date.size() == form.size();
    for (std::size_t i = 0; ok && i < form.size(); ++i)
        ok = form[i] == 'd' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0
                            : date[i] == form[i];
    if (!ok) {
        ADD_FAILURE() << "not a trash info file: " << text;
        return "";
    }
    const std::string encoded = text.substr(head.size(), dateAt - head.size());
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            out += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

bool ExistsAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class TrashDeleteTest : public test::ZorvcmpTestOn<test::ActionsTest> {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        if (const char* old = std::getenv("XDG_DATA_HOME")) oldData_ = old;
        ::setenv("XDG_DATA_HOME", tmp.Path("data").c_str(), 1);
        homeTrash = tmp.Path("data/Trash/");
    }
    void TearDown() override {
        ActionsTest::TearDown();
        ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
        if (shm_) {
            // What this test put into the shared /dev/shm trash goes again;
            // the trash itself stays when others use it.
            for (const std::string& f : shmLeft_) ::unlink(f.c_str());
            const std::string trash = "/dev/shm/.Trash-" + kUid;
            for (const char* d : {"/files", "/info", ""}) ::rmdir((trash + d).c_str());
        }
    }

    // A second file system: a tmpfs mounted here when the test may mount,
    // else /dev/shm. Returns its top directory, ending with '/'.
    std::string SecondFileSystem() {
        tmp.MkDir("mnt");
        mnt_ = tmp.Path("mnt/");
        if (::mount("tmpfs", mnt_.c_str(), "tmpfs", 0, "size=4m") == 0) {
            mounted_ = true;
            return mnt_;
        }
        shm_ = std::make_unique<test::TempDir>("/dev/shm/");
        return "/dev/shm/";
    }
    bool Mounted() const { return mounted_; }
    // Where a side directory on the second file system lies.
    std::string SecondSideDir() const { return mounted_ ? mnt_ + "L/" : shm_->Path("L/"); }

    // Marks every file of the left side and deletes them, as the context
    // menu's "All and Delete" does: through the dispatcher and side worker.
    void DeleteAllOnLeft() {
        Context().MarkLeft = true;
        Context().MarkRight = false;
        host.SendBusy(true);
        ASSERT_TRUE(StartAction(ACT_MARK_ALL_DELETE));
        WaitForWorkers();
        EXPECT_EQ(App().BusyCount, 0);
    }

    void Unmount() {
        if (mounted_) ::umount2(mnt_.c_str(), MNT_DETACH);
        mounted_ = false;
    }
    ~TrashDeleteTest() override { Unmount(); }

    std::string homeTrash;
    std::vector<std::string> shmLeft_;

private:
    std::string oldData_;
    std::string mnt_;
    bool mounted_ = false;
    std::unique_ptr<test::TempDir> shm_;
};

TEST_F(TrashDeleteTest, TheOptionIsOnByDefault) {
    EXPECT_EQ(App().DeleteToTrash, 1);
}

TEST_F(TrashDeleteTest, AFileOnTheHomeFileSystemGoesToTheHomeTrashWithItsInfo) {
    tmp.Write("L/two words%.txt", "one");
    tmp.Write("L/b.txt", "bee");
    tmp.Write("R/keep.txt", "k");
    Load();
    DeleteAllOnLeft();
    EXPECT_EQ(tmp.List("L"), "");
    EXPECT_EQ(tmp.List("R"), "keep.txt");
    EXPECT_EQ(tmp.List("data/Trash/files"), "b.txt two words%.txt");
    EXPECT_EQ(tmp.Read("data/Trash/files/two words%.txt"), "one");
    EXPECT_EQ(InfoPath(homeTrash + "info/two words%.txt.trashinfo"), L("two words%.txt"));
    EXPECT_EQ(InfoPath(homeTrash + "info/b.txt.trashinfo"), L("b.txt"));
    EXPECT_TRUE(host.Boxes().empty());
    EXPECT_TRUE(host.Reports().empty());
}

TEST_F(TrashDeleteTest, AFileOnAnotherFileSystemGoesToThatFileSystemsOwnTrash) {
    const std::string top = SecondFileSystem();
    const std::string dir = SecondSideDir();
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    {
        std::FILE* f = std::fopen((dir + "far.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("far", f);
        std::fclose(f);
    }
    App().S(Side::Left).SetDir(dir);
    Load();
    DeleteAllOnLeft();
    const std::string trash = top + ".Trash-" + kUid + "/";
    shmLeft_ = {trash + "files/far.txt", trash + "info/far.txt.trashinfo"};
    EXPECT_FALSE(ExistsAt(dir + "far.txt"));
    EXPECT_TRUE(ExistsAt(trash + "files/far.txt"));
    // Relative to the top of its file system, as that trash records it.
    EXPECT_EQ(InfoPath(trash + "info/far.txt.trashinfo"), dir.substr(top.size()) + "far.txt");
    struct stat st {};
    ASSERT_EQ(::stat(trash.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_FALSE(tmp.Exists("data/Trash/files/far.txt"));
}

// The read-only attribute protects a file from the Trash as from a delete,
// also for root; the user's "Delete this file" lets it go, and it keeps its
// protection in the Trash for the restore.
TEST_F(TrashDeleteTest, AReadOnlyFileIsRefusedUntilTheUserLetsItGo) {
    tmp.Write("L/ro.txt", "protected");
    tmp.SetMode("L/ro.txt", 0444);
    Load();
    DeleteAllOnLeft();
    EXPECT_TRUE(tmp.Exists("L/ro.txt"));
    ASSERT_EQ(host.AccessPrompts().size(), 1u);
    EXPECT_EQ(host.AccessPrompts()[0].first, L("ro.txt"));
    EXPECT_FALSE(tmp.Exists("data/Trash/files/ro.txt"));

    Load();
    host.QueueAccessAnswer(DID_OVERWRITE_THIS);
    DeleteAllOnLeft();
    EXPECT_FALSE(tmp.Exists("L/ro.txt"));
    ASSERT_TRUE(tmp.Exists("data/Trash/files/ro.txt"));
    struct stat st {};
    ASSERT_EQ(::lstat(tmp.Path("data/Trash/files/ro.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
    EXPECT_EQ(InfoPath(homeTrash + "info/ro.txt.trashinfo"), L("ro.txt"));
}

TEST_F(TrashDeleteTest, WithTheOptionOffADeleteIsPermanent) {
    App().DeleteToTrash = 0;
    tmp.Write("L/gone.txt", "x");
    Load();
    DeleteAllOnLeft();
    EXPECT_FALSE(tmp.Exists("L/gone.txt"));
    EXPECT_FALSE(tmp.Exists("data/Trash/files/gone.txt"));
}

// The source of a move lives on at its target: it is not put in the Trash.
TEST_F(TrashDeleteTest, AMoveDoesNotFillTheTrash) {
    App().MoveIsCopyDelete = 1;
    tmp.Write("L/m.txt", "moved");
    Load();
    Context().MarkLeft = true;
    Context().MarkRight = false;
    host.SendBusy(true);
    ASSERT_TRUE(StartAction(ACT_MARK_ALL_MOVE));
    WaitForWorkers();
    EXPECT_FALSE(tmp.Exists("L/m.txt"));
    EXPECT_EQ(tmp.Read("R/m.txt"), "moved");
    EXPECT_FALSE(tmp.Exists("data/Trash/files/m.txt"));
}

// No trash can take a file where the top of its file system has no room
// for one (here: its .Trash-UID is a plain file); the user decides.
TEST_F(TrashDeleteTest, WhereNoTrashCanTakeAFileTheUserIsAsked) {
    struct Case {
        const char* name;
        std::vector<int> answers;
        std::size_t boxes;
        std::string left;  // what stays
    } cases[] = {
        {"no keeps each file", {MBID_NO, MBID_NO, MBID_NO}, 3, "a.txt b.txt c.txt"},
        {"yes deletes each for good", {MBID_YES, MBID_YES, MBID_YES}, 3, ""},
        {"yes to all asks once", {MBID_YESALL}, 1, ""},
        {"no to all asks once", {MBID_NOALL}, 1, "a.txt b.txt c.txt"},
        {"the default keeps it", {}, 3, "a.txt b.txt c.txt"},
    };
    const std::string top = SecondFileSystem();
    if (!Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string dir = SecondSideDir();
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    std::FILE* blocker = std::fopen((top + ".Trash-" + kUid).c_str(), "w");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    App().S(Side::Left).SetDir(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* n : {"a.txt", "b.txt", "c.txt"}) {
            std::FILE* f = std::fopen((dir + n).c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
        }
        Load();
        for (int a : c.answers) host.QueueBoxAnswer(a);
        DeleteAllOnLeft();
        const auto boxes = host.Boxes();
        ASSERT_EQ(boxes.size(), c.boxes);
        for (const auto& b : boxes) {
            EXPECT_EQ(b.style, MB_YESNOALL | MB_WARNING | MB_DEFBUTTON3 | MB_MOVEABLE);
            EXPECT_EQ(b.title, "Zorvalen");
            const std::string tail =
                " cannot be moved to the Trash: no trash on its file system can take it.  Do "
                "you want to delete it permanently?";
            const bool named = b.text == dir + "a.txt" + tail || b.text == dir + "b.txt" + tail ||
                               b.text == dir + "c.txt" + tail;
            EXPECT_TRUE(named) << b.text;
        }
        std::string left;
        for (const char* n : {"a.txt", "b.txt", "c.txt"})
            if (ExistsAt(dir + n)) left += std::string(left.empty() ? "" : " ") + n;
        EXPECT_EQ(left, c.left);
        EXPECT_TRUE(host.Reports().empty());
    }
}

// zorvcmp deletes for good unless --trash; where no trash can take a file,
// it skips the file (nobody is there to agree) and says so.
TEST_F(TrashDeleteTest, ZorvcmpUsesTheTrashOnlyWithTrash) {
    tmp.Write("L/a.txt", "a");
    EXPECT_EQ(Cmp({"-K", "4240", L(""), R("")}), 0) << output;
    EXPECT_FALSE(tmp.Exists("L/a.txt"));
    EXPECT_FALSE(tmp.Exists("data/Trash"));

    tmp.Write("L/a.txt", "a");
    EXPECT_EQ(Cmp({"--trash", "-K", "4240", L(""), R("")}), 0) << output;
    EXPECT_FALSE(tmp.Exists("L/a.txt"));
    EXPECT_EQ(tmp.Read("data/Trash/files/a.txt"), "a");
    EXPECT_EQ(InfoPath(homeTrash + "info/a.txt.trashinfo"), L("a.txt"));

    const std::string top = SecondFileSystem();
    if (!Mounted()) return;
    const std::string dir = SecondSideDir();
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    std::FILE* blocker = std::fopen((top + ".Trash-" + kUid).c_str(), "w");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    std::FILE* f = std::fopen((dir + "kept.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(Cmp({"--trash", "-K", "4240", dir, R("")}), 2);
    EXPECT_TRUE(ExistsAt(dir + "kept.txt"));
    EXPECT_NE(output.find("cannot be moved to the Trash"), std::string::npos) << output;
    EXPECT_NE(output.find("1 file(s) skipped"), std::string::npos) << output;
}

}  // namespace
}  // namespace zv
