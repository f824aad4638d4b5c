#include "files/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/app_state.h"
#include "core/report.h"
#include "core/scripted_ui_host.h"
#include "scan_fixture.h"
#include "support/deep_tree.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::TempDir;
using Names = std::vector<std::string>;

// Builds below `top` (which must exist) a chain of directories whose last
// one has a path too long for its entries to say where their names begin,
// so listing it fails as root too. Returns that directory's path with its
// trailing '/'.
std::string MakeUnopenable(const std::string& top) {
    std::string path = top;
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string component(200, 'd');
    while (path.size() + component.size() + 1 <= fs::kMaxListedDirPath) {
        mkdirat(fd, component.c_str(), 0755);
        int next = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        path += component + "/";
    }
    const std::string last(255, 'z');
    mkdirat(fd, last.c_str(), 0755);
    close(fd);
    path += last + "/";
    EXPECT_GT(path.size(), fs::kMaxListedDirPath);
    return path;
}

class ScanTest : public test::ScanFixture {
protected:
    // Names below the temp directory, in key order.
    std::vector<std::string> Listed() { return ListedBelow(tmp_.path()); }

    // Neither mask admits hidden or system entries. The second one adds directories, so they are
    // listed and counted as entries of their own.
    static constexpr uint32_t kDefaultMask = FILE_ARCHIVED | FILE_READONLY;
    static constexpr uint32_t kTreeMask = kDefaultMask | FILE_DIRECTORY;
};

TEST_P(ScanTest, EmptyDirectoryListsNothing) {
    EXPECT_TRUE(Scan(tmp_.path(), kTreeMask, true));
    EXPECT_EQ(Listed(), Names{});
    EXPECT_EQ(count_, 0u);
    EXPECT_EQ(bytes_, 0u);
    EXPECT_TRUE(host_.Boxes().empty());
}

TEST_P(ScanTest, EntryFieldsAndTrailingSlashAdded) {
    tmp_.Write("sub/Main.c", "12345");
    tmp_.SetMTime("sub/Main.c", 2003, 11, 5, 9, 7, 6);
    // In the figure worked out below, 2 is the length of "ab" without the "user." prefix and 3
    // that of "xyz".
    tmp_.SetXattr("sub/Main.c", "user.ab", "xyz");
    std::string dir = tmp_.Path("sub");  // no trailing slash
    ASSERT_TRUE(Scan(dir, kDefaultMask, false));
    ASSERT_EQ(set_.Entries().size(), 1u);
    const FileEntry& e = set_.Entries()[0];
    EXPECT_EQ(e.Name.str(), dir + "/Main.c");
    // The offset points just past the slash that the scan had to add, at the 'M' of Main.c.
    EXPECT_EQ(e.NameOffset, dir.size() + 1);
    EXPECT_EQ(e.Size, 5u);
    // Dates are day, month and years since 1900, so 2003 becomes 103. Times count seconds in steps
    // of two, so 6 seconds become 3.
    EXPECT_EQ(e.Date, (CDate{5, 11, 103}));
    EXPECT_EQ(e.Time, (CTime{9, 7, 3, 0}));
    // List figure 4 + round4(9 + 2 + 3) = 20, shown halved.
    EXPECT_EQ(e.EaSize, 10u);
    EXPECT_EQ(e.Attributes, 0u);
}

TEST_P(ScanTest, FiltersApplyToFilesOnly) {
    struct Case {
        const char* why;
        const char* include;
        const char* exclude;
        bool recurse;
        Names names;
    };
    const Case cases[] = {
        {"empty include keeps only the directories",
         "",
         "",
         true,
         {"LIB.OBJ", "LIB.OBJ/deeper", "src"}},
        {"empty exclude excludes nothing",
         "*.*",
         "",
         true,
         {"LIB.OBJ", "LIB.OBJ/a.c", "LIB.OBJ/a.obj", "LIB.OBJ/deeper", "LIB.OBJ/deeper/b.OBJ",
          "main.c", "main.obj", "README", "src", "src/x.h"}},
        {"a directory matching the exclude is still entered",
         "*.*",
         "*.obj",
         true,
         {"LIB.OBJ", "LIB.OBJ/a.c", "LIB.OBJ/deeper", "main.c", "README", "src", "src/x.h"}},
        {"without recursion only the top level",
         "*.c,*.h",
         "",
         false,
         {"LIB.OBJ", "main.c", "src"}},
        {"an exclude ending in / leaves the directory out at any depth",
         "*.*",
         "deeper/,SRC/",
         true,
         {"LIB.OBJ", "LIB.OBJ/a.c", "LIB.OBJ/a.obj", "main.c", "main.obj", "README"}},
        {"a wildcard directory exclude",
         "*.*",
         "*.obj/",
         true,
         {"main.c", "main.obj", "README", "src", "src/x.h"}},
        {"an include ending in / matches nothing, a directory is entered anyway",
         "src/,*.h",
         "",
         true,
         {"LIB.OBJ", "LIB.OBJ/deeper", "src", "src/x.h"}},
    };
    tmp_.Write("main.c");
    tmp_.Write("main.obj");
    tmp_.Write("README");
    tmp_.Write("src/x.h");
    tmp_.Write("LIB.OBJ/a.c");
    tmp_.Write("LIB.OBJ/a.obj");
    tmp_.Write("LIB.OBJ/deeper/b.OBJ");
    for (const auto& c : cases) {
        App().IncludeFilter = c.include;
        App().ExcludeFilter = c.exclude;
        EXPECT_TRUE(Scan(tmp_.path(), kTreeMask, c.recurse)) << c.why;
        EXPECT_EQ(Listed(), c.names) << c.why;
        EXPECT_EQ(count_, c.names.size()) << c.why;
    }
}

// The logs live in the state directory: a file named like this run's log
// in a scanned folder is the user's, listed like any other.
TEST_P(ScanTest, FilesNamedLikeTheRunsLogAreListed) {
    App().ErrorLogName = "ZORVALEB.ERR";
    tmp_.Write("ZORVALEB.ERR");
    tmp_.Write("sub/ZORVALEN.ERR");
    EXPECT_TRUE(Scan(tmp_.path(), kTreeMask, true));
    EXPECT_EQ(Listed(), (Names{"sub", "sub/ZORVALEN.ERR", "ZORVALEB.ERR"}));
}

TEST_P(ScanTest, DirectoriesCountLikeFiles) {
    tmp_.Write("a", std::string(100, 'x'));
    tmp_.Write("d1/b", std::string(20, 'x'));
    tmp_.Write("d1/d2/c", std::string(3, 'x'));
    EXPECT_TRUE(Scan(tmp_.path(), kTreeMask, true));
    // Three files and the directories d1 and d1/d2. The bytes are those of the files alone: 100 +
    // 20 + 3 = 123.
    EXPECT_EQ(count_, 5u);
    // A directory's own size depends on its file system, not on what it holds.
    EXPECT_EQ(bytes_, 123u);
}

TEST_P(ScanTest, MayHaveRuleFollowsTheMask) {
    tmp_.Write("plain");
    tmp_.Write("locked");
    tmp_.SetMode("locked", 0444);
    tmp_.Write(".hidden");
    tmp_.Symlink("link", "plain");
    tmp_.MkFifo("fifo");
    tmp_.Write("sub/inner");
    struct Case {
        const char* why;
        uint32_t mask;
        Names names;
        const char* exclude = "";
    };
    const Case cases[] = {
        {"default: no dot files, links, specials or directories",
         kDefaultMask,
         {"locked", "plain"}},
        {"hidden admitted", kDefaultMask | FILE_HIDDEN, {".hidden", "locked", "plain"}},
        {"system admitted", kDefaultMask | FILE_SYSTEM, {"fifo", "link", "locked", "plain"}},
        {"directories only", MUST_HAVE_DIRECTORY | FILE_DIRECTORY, {"sub"}},
        // The Select Directory lists: every directory, excluded or not.
        {"directories only, whatever the excludes",
         MUST_HAVE_DIRECTORY | FILE_DIRECTORY,
         {"sub"},
         "sub/"},
    };
    for (const auto& c : cases) {
        App().ExcludeFilter = c.exclude;
        EXPECT_TRUE(Scan(tmp_.path(), c.mask, false)) << c.why;
        EXPECT_EQ(Listed(), c.names) << c.why;
    }
}

TEST_P(ScanTest, FailedStartAsksAbortRetryIgnore) {
    std::string missing = tmp_.Path("gone/");
    struct Case {
        const char* why;
        std::vector<int> answers;
        bool result;
    };
    // The directory never appears, so every retry fails again and brings up another box: three
    // queued answers make three boxes. With nothing queued there is still one box, answered by its
    // default, the third button, which is Ignore.
    const Case cases[] = {
        {"abort", {MBID_ABORT}, false},
        {"ignore", {MBID_IGNORE}, true},
        {"retry, then ignore", {MBID_RETRY, MBID_RETRY, MBID_IGNORE}, true},
        {"no answer queued: the default button", {}, true},
    };
    for (const auto& c : cases) {
        host_.ClearLog();
        for (int a : c.answers) host_.QueueBoxAnswer(a);
        EXPECT_EQ(Scan(missing, kTreeMask, true), c.result) << c.why;
        auto boxes = host_.Boxes();
        ASSERT_EQ(boxes.size(), std::max<std::size_t>(c.answers.size(), 1)) << c.why;
        for (const auto& b : boxes) {
            EXPECT_EQ(b.title, "DOS API Error");
            // rfind with position 0 matches at the start only, so this asks whether the text
            // begins with the path and "* - ".
            EXPECT_EQ(b.text.rfind(missing + "* - ", 0), 0u) << b.text;
            EXPECT_EQ(b.style, MB_ABORTRETRYIGNORE | MB_WARNING | MB_DEFBUTTON3 | MB_MOVEABLE);
        }
        EXPECT_EQ(boxes.back().answer, c.answers.empty() ? MBID_IGNORE : c.answers.back());
        EXPECT_TRUE(set_.Entries().empty());
    }
}

TEST_P(ScanTest, RetryAfterTheProblemWasFixedListsTheDirectory) {
    std::string late = tmp_.Path("late/");
    // The callback creates the directory while the box is up, so it is there when the Retry answer
    // takes effect. A single box shows that the second attempt succeeded.
    host_.onBox = [&] { tmp_.Write("late/sub/f.txt"); };
    host_.QueueBoxAnswer(MBID_RETRY);
    EXPECT_TRUE(Scan(late, kTreeMask, true));
    EXPECT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(Listed(), (Names{"late/sub", "late/sub/f.txt"}));
}

// A tree in which the directory "b/x" cannot be listed: its place in the
// depth-first order sits between "a" and "c".
class BrokenTree {
public:
    explicit BrokenTree(TempDir& tmp) : tmp_(tmp) {
        for (const char* f : {"a/1", "a/2", "a/aa/3", "b/4", "b/y/5", "c/6", "c/cc/7", "top"})
            tmp.Write(f, f);
        tmp.MkDir("b/x");
        broken_ = MakeUnopenable(tmp.Path("b/x/"));
    }
    ~BrokenTree() {
        int fd = open(tmp_.Path("b/").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        test::RemoveTreeAt(fd, "x");
        close(fd);
    }
    const std::string& broken() const { return broken_; }

private:
    TempDir& tmp_;
    std::string broken_;
};

TEST_P(ScanTest, UnlistableSubdirectoryAsksWithItsPath) {
    BrokenTree tree(tmp_);
    host_.QueueBoxAnswer(MBID_RETRY);
    host_.QueueBoxAnswer(MBID_IGNORE);
    EXPECT_TRUE(Scan(tmp_.path(), kTreeMask, true));
    auto boxes = host_.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The path loses its middle, never its end or the reason.
    const std::string& text = boxes[0].text;
    EXPECT_LE(text.size(), 127u);
    EXPECT_EQ(text.rfind(tmp_.Path("b/x/d"), 0), 0u) << text;
    EXPECT_NE(text.find("d...z"), std::string::npos) << text;
    EXPECT_NE(text.find("zzzz/* - " + std::string(std::strerror(ENAMETOOLONG))), std::string::npos)
        << text;
    // Everything but the broken directory's contents is there.
    EXPECT_EQ(count_, set_.Entries().size());
    std::size_t chain = 0;
    for (const auto& n : Listed())
        if (n.rfind("b/x", 0) == 0) ++chain;
    EXPECT_GT(chain, 5u);
    EXPECT_EQ(set_.Entries().size(), 14u + chain);
}

// A tree deeper than any path may name is listed whole, each directory
// opened from the one above it: deep directories of long names and a deep
// chain of one-letter ones.
TEST_P(ScanTest, TreesDeeperThanAPathMayNameAreListed) {
    struct Case {
        const char* name;
        std::size_t nameLength;
    };
    for (const Case& c : {Case{"long names", 200}, Case{"one-letter names", 1}}) {
        SCOPED_TRACE(c.name);
        const std::string side = tmp_.Path(std::string(c.name) + "/");
        tmp_.MkDir(c.name);
        const std::string chain = test::MakeDeepChain(side, 6000, c.nameLength);
        ASSERT_TRUE(test::WriteDeep(side, chain + "deep.txt", "bottom"));
        EXPECT_TRUE(Scan(side, kTreeMask, true));
        EXPECT_TRUE(host_.Boxes().empty());
        const std::size_t levels = chain.size() / (c.nameLength + 1);
        EXPECT_EQ(count_, levels + 1);
        EXPECT_EQ(bytes_, 6u);
        const auto names = ListedBelow(side);
        EXPECT_NE(std::find(names.begin(), names.end(), chain + "deep.txt"), names.end());
        for (const auto& e : set_.Entries()) {
            if (RelativeName(e, side.size()) == chain + "deep.txt") {
                EXPECT_EQ(BareName(e), "deep.txt");
                EXPECT_EQ(e.Size, 6u);
            }
        }
    }
}

// A chain of `levels` directories "d" below `top`, each holding a file "f"
// of one byte, made by descriptors as the paths grow long.
void MakeChain(const std::string& top, int levels) {
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        const int down = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(down, 0);
        const int file = openat(down, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_EQ(write(file, "x", 1), 1);
        close(file);
        close(fd);
        fd = down;
    }
    close(fd);
}

// Removes that chain from the bottom up, holding one descriptor at a time
// (the chain is deeper than a recursive removal can go).
void RemoveChain(const std::string& top, int levels) {
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        const int down = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = down;
    }
    for (int i = 0; i < levels && fd >= 0; ++i) {
        unlinkat(fd, "f", 0);
        const int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = up;
        if (fd >= 0) unlinkat(fd, "d", AT_REMOVEDIR);
    }
    if (fd >= 0) close(fd);
}

// A chain deeper than a walk on the stack could go, and than there may be
// descriptors open at once, is listed whole: every level holds only what
// its listing still needs.
TEST_P(ScanTest, AChainOfTensOfThousandsOfLevelsIsListed) {
    constexpr int kLevels = 25000;
    const std::string top = tmp_.Path("chain/");
    tmp_.MkDir("chain");
    MakeChain(top, kLevels);
    EXPECT_TRUE(Scan(top, kTreeMask, true));
    EXPECT_TRUE(host_.Boxes().empty());
    EXPECT_EQ(count_, 2u * kLevels);
    EXPECT_EQ(bytes_, uint64_t{kLevels});
    ASSERT_EQ(set_.Entries().size(), 2u * kLevels);
    // The deepest file is there, its bare name where its name says.
    std::size_t deepest = 0;
    for (const auto& e : set_.Entries()) {
        if (BareName(e) != "f") continue;
        deepest = std::max<std::size_t>(deepest, e.NameOffset);
    }
    EXPECT_EQ(deepest, top.size() + 2 * kLevels);
    set_.RemoveAll();
    RemoveChain(top, kLevels);
}

// The depth-first scan, taken as the reference, for a given box answer.
struct Snapshot {
    bool result;
    std::vector<std::tuple<std::string, uint64_t, uint32_t, uint16_t>> entries;
    uint32_t count;
    uint64_t bytes;
    // The comparison takes in the order of the entries as well, so a pooled scan that finds the
    // same entries but leaves them in another order does not pass.
    bool operator==(const Snapshot&) const = default;
};

TEST_P(ScanTest, PooledScanEqualsDepthFirstScan) {
    if (GetParam() == 1) GTEST_SKIP() << "runs both ways itself";
    for (int d = 0; d < 12; ++d)
        for (int f = 0; f < 30; ++f)
            tmp_.Write(
                "t/d" + std::to_string(d) + "/s" + std::to_string(d % 3) + "/f" + std::to_string(f),
                std::string(static_cast<std::size_t>(f), 'x'));
    BrokenTree tree(tmp_);
    // The tree has one directory that cannot be listed, so one queued answer serves one run.
    auto run = [&](unsigned threads, int answer) {
        SetScanThreads(threads);
        host_.QueueBoxAnswer(answer);
        Snapshot s;
        s.result = Scan(tmp_.path(), kTreeMask, true);
        for (const auto& e : set_.Entries())
            s.entries.emplace_back(e.Name.str(), e.Size, e.Attributes, e.NameOffset);
        s.count = count_;
        s.bytes = bytes_;
        return s;
    };
    std::vector<std::size_t> serialSizes;
    for (int answer : {MBID_IGNORE, MBID_ABORT}) {
        Snapshot serial = run(1, answer);
        Snapshot pooled = run(GetParam(), answer);
        EXPECT_EQ(serial.result, answer == MBID_IGNORE);
        EXPECT_EQ(serial.count, serial.entries.size());
        serialSizes.push_back(serial.entries.size());
        // For the abort answer this means that whatever other threads gathered from beyond the
        // broken directory must not show in the result.
        EXPECT_TRUE(serial == pooled)
            << "answer " << answer << ": " << serial.entries.size() << " entries serially, "
            << pooled.entries.size() << " pooled";
    }
    // Abort keeps only what came before the broken directory.
    EXPECT_LT(serialSizes[1], serialSizes[0]);
    EXPECT_GT(serialSizes[1], 0u);
}

// Names of a directory in the order the system lists them.
std::vector<std::string> ListingOrder(int fd) {
    // Opening "." again gives a descriptor with its own read position, starting at the first
    // entry. closedir then closes that one, and the caller's fd stays open and unmoved.
    int dup = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fdopendir(dup);
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

TEST_P(ScanTest, CancelDuringADeepScanStopsEveryLevel) {
    tmp_.MkDir("deep");
    std::string broken = MakeUnopenable(tmp_.Path("deep/"));
    // Files beside the unlistable directory, so that its parent has a batch
    // left to fetch after the box about it: that is where a cancel is seen.
    std::string parent = broken.substr(0, broken.rfind('/', broken.size() - 2) + 1);
    std::string leaf = broken.substr(parent.size(), broken.size() - parent.size() - 1);
    int fd = open(tmp_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::string rel = parent.substr(tmp_.path().size()); !rel.empty();) {
        auto slash = rel.find('/');
        int next = openat(fd, rel.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        rel.erase(0, slash + 1);
    }
    ASSERT_GE(fd, 0);
    int files = 0;
    auto laterBatch = [&] {
        auto order = ListingOrder(fd);
        std::size_t at = std::find(order.begin(), order.end(), leaf) - order.begin();
        return at / kScanBatch < (order.size() - 1) / kScanBatch;
    };
    while (files < 2 * static_cast<int>(kScanBatch) || !laterBatch()) {
        close(openat(fd, ("f" + std::to_string(files++)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC,
                     0644));
        ASSERT_LT(files, 5000);
    }
    close(fd);

    // The user cancels while the box about the deep directory is up.
    host_.onBox = [] { App().CancelEvent.Post(); };
    host_.QueueBoxAnswer(MBID_IGNORE);
    EXPECT_FALSE(Scan(tmp_.path(), kTreeMask, true));
    EXPECT_EQ(host_.Boxes().size(), 1u);
    // What was gathered is left as it lies, in key order once walked.
    EXPECT_TRUE(std::is_sorted(set_.Entries().begin(), set_.Entries().end(), KeyLess{}));
    EXPECT_FALSE(set_.Entries().empty());
    if (GetParam() == 1) {
        // The parent stopped before its next batch.
        std::size_t besideLeaf = 0;
        for (const auto& e : set_.Entries())
            if (e.Name.str().substr(0, e.NameOffset) == parent) ++besideLeaf;
        EXPECT_LT(besideLeaf, static_cast<std::size_t>(files));
    }
    App().CancelEvent.Reset();
    test::RemoveTreeAt(AT_FDCWD, tmp_.Path("deep"));
}

TEST_P(ScanTest, CancelBeforeTheFirstBatch) {
    tmp_.Write("a/b/c");
    App().CancelEvent.Post();
    // Not even the top-level directory "a" is listed when the cancel is there before the scan
    // begins.
    EXPECT_FALSE(Scan(tmp_.path(), kTreeMask, true));
    EXPECT_TRUE(set_.Entries().empty());
    App().CancelEvent.Reset();
}

// The names must stay unique within the suite, so a third thread count would need a name of its
// own besides "Pooled".
INSTANTIATE_TEST_SUITE_P(Threads, ScanTest, ::testing::Values(1u, 4u),
                         [](const auto& p) { return p.param == 1 ? "Serial" : "Pooled"; });

}  // namespace
}  // namespace zv
