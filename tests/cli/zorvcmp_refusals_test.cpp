// What zorvcmp refuses to answer, or to act on, and how it says so: sides
// that are not what they claim to be, comparisons that missed something,
// and command files, which change nothing on the disk.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli/zorvcmp_fixture.h"
#include "support/deep_tree.h"

namespace zv::test {
namespace {

using Result = CapturedRun;

class ZorvcmpRefusalsTest : public ZorvcmpFixture {
protected:
    void SetUp() override {
        ZorvcmpFixture::SetUp();
        tmp.Write("L/a.txt", "a");
        tmp.Write("R/b.txt", "b");
    }
    // The mode bits of a file of the tmp.
    mode_t Mode(const std::string& rel) const {
        struct stat st {};
        EXPECT_EQ(::lstat(tmp.Path(rel).c_str(), &st), 0) << rel;
        return st.st_mode & 07777;
    }
};

// A regular file that is no valid snapshot refuses its side, wherever it is
// given: no rows (the folder the file lies in is not compared in its
// place), status 2, and the reader's note naming the file and its line.
TEST_F(ZorvcmpRefusalsTest, AFileThatIsNoValidSnapshotRefusesItsSide) {
    const std::string line = ",1,95/03/07,14:05:12,32,0,N\r\n";
    const std::string dirLine = "\"" + L + "\"\r\n";
    const std::string good = "\"" + L + "a.txt\"," + std::to_string(L.size()) + line;
    struct Case {
        const char* name;
        std::string text;
        int line;
    };
    const std::vector<Case> cases = {
        {"a text file", "hello world\n", 1},
        {"month 13",
         dirLine + good + "\"" + L + "x\"," + std::to_string(L.size()) +
             ",1,95/13/07,14:05:12,32,0,N\r\n",
         3},
        {"a byte-order mark", "\xEF\xBB\xBF" + dirLine + good, 1},
        {"a path outside the recorded directory", dirLine + good + "\"/etc/passwd\",5" + line, 3},
        {"a directory line longer than its entries", "\"" + L + "deeper/\"\r\n" + good, 2},
    };
    const std::string snap = tmp.Path("side.zvl");
    for (const Case& c : cases) {
        tmp.Write("side.zvl", c.text);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{L, snap}, {"-T", snap, R}, {"-1", "-R", snap}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + args[0]);
            Result r = Run(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("zorvcmp: " + snap + ": Snapshot file "), std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("(line " + std::to_string(c.line) + ")"), std::string::npos)
                << r.err;
        }
    }
    // The same file made valid is compared.
    tmp.Write("side.zvl", dirLine + good);
    Result r = Run({snap, R});
    EXPECT_EQ(r.out, "unique\ta.txt\t\nunique\t\tb.txt\n");
    EXPECT_EQ(r.status, 1) << r.err;
}

// Run as an unprivileged user (root reads everything): a subdirectory that
// cannot be read makes the comparison incomplete, and an action on an
// incomplete comparison changes nothing, once said.
TEST_F(ZorvcmpRefusalsTest, AnIncompleteComparisonChangesNoFiles) {
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    tmp.Write("L/closed/c.txt", "c");
    tmp.Write("R/closed/c.txt", "old");
    tmp.SetMode("L", 0777);
    tmp.SetMode("R", 0777);
    const std::string said = "No files were changed: the comparison is incomplete";
    for (const char* code : {"4220", "4230", "4240", "4240:R", "4320:B"}) {
        SCOPED_TRACE(code);
        tmp.SetMode("L/closed", 0);
        Result r = Run({"-R", "-K", code, L, R}, {}, true);
        tmp.SetMode("L/closed", 0755);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(tmp.List("L"), "a.txt closed");
        EXPECT_EQ(tmp.List("R"), "b.txt closed");
        EXPECT_EQ(tmp.Read("R/closed/c.txt"), "old");
        const std::size_t at = r.err.find(said);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "said once: " << r.err;
    }
    // Readable again: the same run acts.
    Result r = Run({"-R", "-K", "4220", L, R}, {}, true);
    EXPECT_EQ(tmp.Read("R/a.txt"), "a");
    EXPECT_EQ(r.err.find(said), std::string::npos) << r.err;
}

// Writing a command file, even with the overwrite answer, changes nothing on
// the disk: read-only targets stay read-only; the steps carry the answer.
TEST_F(ZorvcmpRefusalsTest, ACommandFileLeavesProtectionAsItIs) {
    tmp.Write("L/p.txt", "new");
    tmp.Write("R/p.txt", "old");
    tmp.SetMTime("R/p.txt", 2020, 1, 1, 0, 0, 0);
    for (const char* code : {"4220", "4240", "4240:R", "4230"}) {
        SCOPED_TRACE(code);
        tmp.SetMode("L/p.txt", 0444);
        tmp.SetMode("R/p.txt", 0444);
        Result r = Run({"-Y", "-K", code, "-E", tmp.Path("run.cmd"), L, R});
        EXPECT_NE(r.status, 2) << r.err;
        EXPECT_EQ(Mode("L/p.txt"), 0444u);
        EXPECT_EQ(Mode("R/p.txt"), 0444u);
        EXPECT_EQ(tmp.Read("R/p.txt"), "old");
        EXPECT_NE(tmp.Read("run.cmd").find("'overwrite'"), std::string::npos);
    }
}

// A path of 6,000 bytes (deep directories of long names) is compared,
// copied and deleted like any other.
TEST_F(ZorvcmpRefusalsTest, PathsLongerThanTheSystemNamesAreComparedCopiedAndDeleted) {
    const std::string chain = MakeDeepChain(L, 6000);
    ASSERT_TRUE(WriteDeep(L, chain + "deep.txt", "deep"));
    const std::string row = chain + "deep.txt";

    Result r = Run({"-R", L, R});
    EXPECT_EQ(r.out, "unique\ta.txt\t\nunique\t\tb.txt\nunique\t" + row + "\t\n");
    EXPECT_EQ(r.status, 1) << r.err;

    r = Run({"-R", "-K", "4220", L, R});
    EXPECT_EQ(ReadDeep(R, row), "deep");
    EXPECT_NE(r.out.find("alike\t" + row + "\t" + row + "\n"), std::string::npos) << r.err;

    r = Run({"-R", "-K", "4240:R", L, R});
    EXPECT_FALSE(ExistsDeep(R, row));
    EXPECT_TRUE(ExistsDeep(L, row));
    EXPECT_EQ(r.status, 1) << r.err;
}

// A directory too deep for its entries to be held is reported by its path,
// shortened in the middle, with the system's reason whole; the rest of the
// tree is still compared.
TEST_F(ZorvcmpRefusalsTest, AnUnhandledPathIsNamedWithItsReason) {
    const std::string chain = MakeDeepChain(L, 70000, 250);
    ASSERT_TRUE(WriteDeep(L, chain.substr(0, 5 * 251) + "shallow.txt", "s"));
    Result r = Run({"-R", L, R});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("shallow.txt\t\n"), std::string::npos) << r.out;
    const std::string reason = "ddd/: File name too long\n";
    EXPECT_EQ(r.err.rfind("zorvcmp: " + L + "ddd", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("ddd...ddd"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zv::test
