// What a copy may remove of what it finds in a target directory: only the
// temporary files of the program's own writers that are no longer running.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "core/platform/beneath.h"
#include "core/platform/files.h"
#include "core/platform/leftovers.h"
#include "support/child_wait.h"
#include "support/temp_dir.h"

namespace zv::fs {
namespace {

using test::TempDir;

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// A child process that tells its own mark and then waits to be ended.
class MarkingChild {
public:
    MarkingChild() {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        pid_ = fork();
        if (pid_ == 0) {
            std::string mark = detail::OwnMark();
            (void)!write(fds[1], mark.data(), mark.size());
            close(fds[1]);
            pause();
            _exit(0);
        }
        close(fds[1]);
        char buf[256];
        ssize_t n = read(fds[0], buf, sizeof buf);
        close(fds[0]);
        if (n > 0) mark_.assign(buf, static_cast<std::size_t>(n));
    }
    ~MarkingChild() { End(); }
    void End() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        int status;
        test::WaitChild(pid_, &status);
        pid_ = 0;
    }
    const std::string& mark() const { return mark_; }

private:
    pid_t pid_ = 0;
    std::string mark_;
};

enum class Mark { None, Gone, Running, Own, OtherBoot, OtherMachineAndBoot, OtherPidNs, Garbage };

struct LeftoverCase {
    const char* name;
    Mark mark;
    bool locked;
    bool removed;
};

class LeftoverSweepTest : public ::testing::Test {
protected:
    void SetUp() override {
        own = Words(detail::OwnMark());
        if (own.size() != 6) GTEST_SKIP() << "no identity to mark with here";
        gone.End();
    }
    void TearDown() override { detail::ForceNamedTemporaries(false); }

    std::string MarkText(Mark m) {
        std::vector<std::string> w = own;
        switch (m) {
            case Mark::None:
                return {};
            case Mark::Gone:
                return gone.mark();
            case Mark::Running:
                return running.mark();
            case Mark::Own:
                return Joined(own);
            case Mark::OtherBoot:
                w[2] = "00000000-0000-4000-8000-000000000000";
                break;
            case Mark::OtherMachineAndBoot:
                w[1] = "0123456789abcdef0123456789abcdef";
                w[2] = "00000000-0000-4000-8000-000000000000";
                break;
            case Mark::OtherPidNs:
                w[3] = "pid:[1]";
                break;
            case Mark::Garbage:
                return "written by hand";
        }
        return Joined(w);
    }

    std::vector<std::string> own;
    MarkingChild gone, running;
};

// Every kind of thing that looks like a leftover beside a copy into its
// directory: only what a mark proves a gone writer's goes, and a file some
// copy still holds stays whatever its mark says.
TEST_F(LeftoverSweepTest, OnlyProvenLeftoversOfGoneWritersGo) {
    const LeftoverCase rows[] = {
        {".a.txt.zv-partial-0", Mark::Gone, false, true},
        {".snap.zvl.zvtmp4242-0", Mark::Gone, false, true},
        {".b.txt.zv-partial-7", Mark::OtherBoot, false, true},
        {".thesis.odt.zv-partial-0", Mark::None, false, false},
        {".snap.zvl.zvtmp17-3", Mark::None, false, false},
        {".c.txt.zv-partial-1", Mark::Running, false, false},
        {".d.txt.zv-partial-2", Mark::Own, false, false},
        {".e.txt.zv-partial-3", Mark::Gone, true, false},
        {".f.txt.zv-partial-4", Mark::OtherMachineAndBoot, false, false},
        {".g.txt.zv-partial-5", Mark::OtherPidNs, false, false},
        {".h.txt.zv-partial-6", Mark::Garbage, false, false},
        // Names only like the program's.
        {".zv-partial-1", Mark::Gone, false, false},
        {"a.zv-partial-2", Mark::Gone, false, false},
        {".b.zv-partial-", Mark::Gone, false, false},
        {".c.zv-partial-x", Mark::Gone, false, false},
        {"d.zvtmp1-0", Mark::Gone, false, false},
        {".e.zvtmp-0", Mark::Gone, false, false},
        {".f.zvtmp1-", Mark::Gone, false, false},
    };
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "nameless temporary");
        TempDir tmp;
        tmp.Write("in/src", "new");
        std::vector<int> held;
        std::string kept;
        for (const LeftoverCase& row : rows) {
            tmp.Write(std::string("out/") + row.name, "someone's data");
            std::string mark = MarkText(row.mark);
            if (!mark.empty())
                tmp.SetXattr(std::string("out/") + row.name, detail::kWriterMark, mark);
            if (row.locked) {
                int fd = open(tmp.Path(std::string("out/") + row.name).c_str(), O_RDWR);
                struct flock fl {};
                fl.l_type = F_WRLCK;
                ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
                held.push_back(fd);
            }
            if (!row.removed) kept += std::string(row.name) + " ";
        }
        // A directory and a link of such a name are never anyone's leftover
        // file, nor is the work directory of an old command file's step,
        // which carries no mark.
        tmp.Write("out/.zv-AbCdEfGh/f", "a step's copy");
        tmp.MkDir("out/.k.zv-partial-8");
        tmp.SetXattr("out/.k.zv-partial-8", detail::kWriterMark, gone.mark());
        tmp.Symlink("out/.l.zv-partial-9", "../in/src");
        detail::ForceNamedTemporaries(named);
        ASSERT_TRUE(CopyFile({tmp.Path("in/"), "src"}, {tmp.Path("out/"), "t"}).ok());
        detail::ForceNamedTemporaries(false);
        EXPECT_EQ(tmp.Read("out/t"), "new");
        for (const LeftoverCase& row : rows) {
            EXPECT_EQ(tmp.Exists(std::string("out/") + row.name), !row.removed) << row.name;
            if (!row.removed) {
                EXPECT_EQ(tmp.Read(std::string("out/") + row.name), "someone's data");
            }
        }
        EXPECT_TRUE(tmp.Exists("out/.k.zv-partial-8"));
        EXPECT_TRUE(tmp.Exists("out/.l.zv-partial-9"));
        EXPECT_EQ(tmp.Read("out/.zv-AbCdEfGh/f"), "a step's copy");
        for (int fd : held) close(fd);
    }
}

// The copy made by this run carries no mark once it has its name, and a
// copy of a file that carries one (say a leftover a user copied with its
// attributes) does not take the mark along.
TEST_F(LeftoverSweepTest, ACopyNeverCarriesAMark) {
    TempDir tmp;
    tmp.Write("in/.x.zv-partial-0", "a user's file of such a name");
    tmp.SetXattr("in/.x.zv-partial-0", detail::kWriterMark, gone.mark());
    tmp.SetXattr("in/.x.zv-partial-0", "user.tag", "kept");
    tmp.MkDir("out");
    for (bool named : {false, true}) {
        detail::ForceNamedTemporaries(named);
        const std::string target = named ? "named" : "nameless";
        ASSERT_TRUE(
            CopyFile({tmp.Path("in/"), ".x.zv-partial-0"}, {tmp.Path("out/"), target}).ok());
        char buf[64];
        EXPECT_LT(getxattr(tmp.Path("out/" + target).c_str(), detail::kWriterMark, buf, sizeof buf),
                  0);
        EXPECT_EQ(getxattr(tmp.Path("out/" + target).c_str(), "user.tag", buf, sizeof buf), 4);
    }
    // Copied under its own name into a folder of its own, the file is the user's.
    detail::ForceNamedTemporaries(false);
    ASSERT_TRUE(
        CopyFile({tmp.Path("in/"), ".x.zv-partial-0"}, {tmp.Path("out/"), ".x.zv-partial-0"}).ok());
    ASSERT_TRUE(CopyFile({tmp.Path("in/"), ".x.zv-partial-0"}, {tmp.Path("out/"), "again"}).ok());
    EXPECT_EQ(tmp.Read("out/.x.zv-partial-0"), "a user's file of such a name");
}

TEST(LeftoverMark, TellsAWriterThatRunsFromOneThatIsGone) {
    const std::string self = detail::OwnMark();
    if (self.empty()) GTEST_SKIP() << "no identity to mark with here";
    MarkingChild child;
    EXPECT_EQ(detail::WriterOfMark(child.mark(), self), detail::Writer::Running);
    EXPECT_EQ(detail::WriterOfMark(self, self), detail::Writer::Running);
    child.End();
    EXPECT_EQ(detail::WriterOfMark(child.mark(), self), detail::Writer::Gone);
    // A process number used again by another process is not the writer.
    std::vector<std::string> w = Words(self);
    w[5] = std::to_string(std::stoull(w[5]) + 1);
    EXPECT_EQ(detail::WriterOfMark(Joined(w), self), detail::Writer::Gone);
    for (const char* bad : {"", "zorvalen-1", "zorvalen-1 a b c d", "zorvalen-2 a b c 1 2",
                            "zorvalen-1 a b c x1 2"}) {
        EXPECT_EQ(detail::WriterOfMark(bad, self), detail::Writer::Unproven) << bad;
    }
}

}  // namespace
}  // namespace zv::fs
