// Scans of trees that change or resist while they are read: directories
// swapped for links, directories removed, entries that cannot be examined.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/report.h"
#include "core/scripted_ui_host.h"
#include "files/scan.h"
#include "scan_fixture.h"
#include "support/child_wait.h"
#include "support/path_swapper.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::TempDir;
using Names = std::vector<std::string>;

constexpr uint32_t kEverything =
    FILE_ARCHIVED | FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;

class ScanHazards : public test::ScanFixture {
protected:
    bool Scan(const std::string& dir, uint32_t mask = kEverything) {
        return ScanFixture::Scan(dir, mask, true);
    }
    Names Listed(const std::string& below) { return ListedBelow(below); }
};

// Another program exchanges a directory of the tree and a link to outside
// it, again and again, while the tree is scanned: whatever each lookup
// meets, nothing outside is listed.
TEST_P(ScanHazards, DirectorySwappedForALinkNeverLeadsOutside) {
    tmp_.Write("tree/keep.txt");
    tmp_.Write("tree/swing/inner.txt");
    tmp_.Write("tree/swing/deeper/inner2.txt");
    tmp_.Write("outside/secret.txt");
    tmp_.Write("outside/hidden/secret2.txt");
    tmp_.Symlink("tree/gate", tmp_.Path("outside"));
    const std::string tree = tmp_.Path("tree/");
    test::PathSwapper swapper(tmp_.Path("tree/swing"), tmp_.Path("tree/gate"));
    int scans = 0;
    while (scans < 300 || swapper.Swaps() < 100) {
        Scan(tree);
        ++scans;
        for (const auto& e : set_.Entries())
            ASSERT_EQ(e.Name.str().find("secret"), std::string::npos)
                << "scan " << scans << " listed " << e.Name.str();
        ASSERT_LT(scans, 20000);
    }
    swapper.Stop();
    EXPECT_TRUE(host_.Reports().empty());
    // Refusals name the directory that had become a link.
    for (const auto& box : host_.Boxes())
        EXPECT_NE(box.text.find("Too many levels of symbolic links"), std::string::npos)
            << box.text;
}

// Directories appear and go while the tree is scanned: one that vanished
// is the end of that directory, never a failure of the scan.
TEST_P(ScanHazards, DirectoriesRemovedDuringTheScanEndQuietly) {
    for (int i = 0; i < 20; ++i) tmp_.Write("tree/stable/f" + std::to_string(i));
    const std::string tree = tmp_.Path("tree/");
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop.load()) {
            for (int i = 0; i < 8; ++i) {
                std::string d = tree + "d" + std::to_string(i);
                ::mkdir(d.c_str(), 0755);
                ::mkdir((d + "/e").c_str(), 0755);
            }
            for (int i = 0; i < 8; ++i) {
                std::string d = tree + "d" + std::to_string(i);
                ::rmdir((d + "/e").c_str());
                ::rmdir(d.c_str());
            }
        }
    });
    for (int scan = 0; scan < 400; ++scan) {
        bool listed = Scan(tree);
        if (!listed || !host_.Reports().empty() || !host_.Boxes().empty()) {
            stop = true;
            churn.join();
            FAIL() << "scan " << scan << " failed: " << host_.Reports().size() << " reports, "
                   << host_.Boxes().size() << " boxes";
        }
        std::size_t stable = 0;
        for (const auto& n : Listed(tree))
            if (n.rfind("stable/", 0) == 0) ++stable;
        ASSERT_EQ(stable, 20u) << "scan " << scan;
    }
    stop = true;
    churn.join();
}

INSTANTIATE_TEST_SUITE_P(Threads, ScanHazards, ::testing::Values(1u, 4u),
                         [](const auto& p) { return p.param == 1 ? "Serial" : "Pooled"; });

// --- Entries that cannot be examined -----------------------------------------
//
// Root examines anything, so these run in a child of this test program as
// an unprivileged user; the child makes its own tree there.

constexpr const char* kAsUserEnv = "ZORV_SCAN_AS_USER";

bool RunAsUnprivilegedChild(const std::string& filter, std::string& output) {
    TempDir logDir;
    ::chmod(logDir.path().c_str(), 0777);
    const std::string log = logDir.Path("out");
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = 0;
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv(kAsUserEnv, "1", 1);
        std::string filterArg = "--gtest_filter=" + filter;
        execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
              self, filterArg.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    test::WaitChild(pid, &status);
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    output = ss.str();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class UnexaminableEntries : public ScanHazards {
protected:
    void SetUp() override {
        if (geteuid() == 0) return;  // the body runs this again as another user
        ScanHazards::SetUp();
        tmp_.Write("tree/a.txt");
        tmp_.Write("tree/closed/x.txt");
        tmp_.Write("tree/closed/y.txt");
        tmp_.Write("tree/z.txt");
        // Readable, so its names are listed, but not searchable, so none of
        // them can be examined.
        tmp_.SetMode("tree/closed", 0644);
        tree_ = tmp_.Path("tree/");
    }
    void TearDown() override {
        if (geteuid() == 0) return;
        ::chmod(tmp_.Path("tree/closed").c_str(), 0755);
        ScanHazards::TearDown();
    }
    // True when this run is the root parent: it has run the case as a child.
    bool RanAsChild() {
        if (geteuid() != 0) return false;
        if (std::getenv(kAsUserEnv)) {
            ADD_FAILURE() << "setpriv did not drop root";
            return true;
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string output;
        EXPECT_TRUE(RunAsUnprivilegedChild(
            std::string(info->test_suite_name()) + "." + info->name(), output))
            << output;
        return true;
    }
    std::string tree_;
};

TEST_P(UnexaminableEntries, EachAsksAndIgnoreGoesOnWithoutIt) {
    if (RanAsChild()) return;
    EXPECT_TRUE(Scan(tree_));
    EXPECT_EQ(Listed(tree_), (Names{"a.txt", "closed", "z.txt"}));
    auto boxes = host_.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    Names texts;
    for (const auto& b : boxes) {
        EXPECT_EQ(b.title, "DOS API Error");
        EXPECT_EQ(b.style, MB_ABORTRETRYIGNORE | MB_WARNING | MB_DEFBUTTON3 | MB_MOVEABLE);
        texts.push_back(b.text);
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (Names{tree_ + "closed/x.txt - Permission denied",
                            tree_ + "closed/y.txt - Permission denied"}));
    EXPECT_EQ(count_, 3u);
}

TEST_P(UnexaminableEntries, AbortStopsTheScan) {
    if (RanAsChild()) return;
    host_.QueueBoxAnswer(MBID_ABORT);
    EXPECT_FALSE(Scan(tree_));
    EXPECT_EQ(host_.Boxes().size(), 1u);
    for (const auto& n : Listed(tree_)) EXPECT_EQ(n.rfind("closed/", 0), std::string::npos) << n;
    EXPECT_EQ(count_, set_.Entries().size());
}

TEST_P(UnexaminableEntries, RetryAfterTheFixListsThem) {
    if (RanAsChild()) return;
    host_.onBox = [&] { ::chmod(tmp_.Path("tree/closed").c_str(), 0755); };
    host_.QueueBoxAnswer(MBID_RETRY);
    EXPECT_TRUE(Scan(tree_));
    EXPECT_EQ(Listed(tree_), (Names{"a.txt", "closed", "closed/x.txt", "closed/y.txt", "z.txt"}));
    EXPECT_EQ(host_.Boxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Threads, UnexaminableEntries, ::testing::Values(1u, 4u),
                         [](const auto& p) { return p.param == 1 ? "Serial" : "Pooled"; });

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// A chain of directories below `top` whose full paths grow past what a
// listing can hold, made relative to each parent's descriptor.
void MakeTooDeepChain(const std::string& top) {
    const std::string name(250, 'd');
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (std::size_t depth = 0; depth <= fs::kMaxListedDirPath / (name.size() + 1); ++depth) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
}

// Removes that chain again, deepest first, by descriptors (its paths are too
// long for a plain removal).
void RemoveTooDeepChain(const std::string& top) {
    const std::string name(250, 'd');
    std::vector<int> fds{::open(top.c_str(), O_RDONLY | O_DIRECTORY)};
    while (fds.back() >= 0)
        fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
    fds.pop_back();
    for (auto it = fds.rbegin(); it != fds.rend(); ++it) {
        if (it + 1 != fds.rend()) ::unlinkat(*(it + 1), name.c_str(), AT_REMOVEDIR);
        ::close(*it);
    }
}

// Two scans share the pool. One meets a directory it cannot list and waits
// in its box; the other, started meanwhile, runs to its end all the same and
// lists its whole tree; the first then goes on without the failing part.
TEST(SharedScanPool, OneScansFailureStaysItsOwn) {
    test::ActingHost host;
    SetHost(&host);
    SetDosMessageStream(stderr);
    SetScanThreads(4);
    TempDir tmp;
    for (int d = 0; d < 20; ++d)
        for (int f = 0; f < 20; ++f)
            tmp.Write("B/d" + std::to_string(d) + "/f" + std::to_string(f));
    tmp.Write("A/ok.txt");
    MakeTooDeepChain(tmp.Path("A/"));

    SideSet setB;
    std::atomic<uint32_t> countB{0};
    std::atomic<uint64_t> bytesB{0};
    bool otherFinished = false;
    int boxes = 0;
    host.onBox = [&] {
        if (boxes++ > 0) return;
        std::packaged_task<bool()> scanB(
            [&] { return ScanDirectory(tmp.Path("B/"), kEverything, true, setB, countB, bytesB); });
        std::future<bool> done = scanB.get_future();
        std::thread worker(std::move(scanB));
        // A bound, not a measure: a pool held up by the waiting scan would
        // never finish the other one.
        otherFinished =
            done.wait_for(std::chrono::seconds(120)) == std::future_status::ready && done.get();
        worker.join();
    };
    SideSet setA;
    std::atomic<uint32_t> countA{0};
    std::atomic<uint64_t> bytesA{0};
    EXPECT_TRUE(ScanDirectory(tmp.Path("A/"), kEverything, true, setA, countA, bytesA));
    EXPECT_TRUE(otherFinished);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(setB.Entries().size(), 20u * 21u) << "every directory and file of the other tree";
    bool sawOk = false;
    for (const auto& e : setA.Entries()) sawOk |= BareName(e) == "ok.txt";
    EXPECT_TRUE(sawOk);
    RemoveTooDeepChain(tmp.Path("A/"));
    SetScanThreads(0);
    SetDosMessageStream(nullptr);
    SetHost(nullptr);
}

}  // namespace
}  // namespace zv
