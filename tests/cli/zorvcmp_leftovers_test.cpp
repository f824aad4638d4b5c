// What zorvcmp's copies and moves do beside files that only look like the
// program's temporary files, and with files that are not regular files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/zorvcmp_fixture.h"
#include "core/platform/leftovers.h"
#include "support/captured_run.h"
#include "support/case_print.h"
#include "support/programs.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::TempDir;

// A file as a run of the program that was killed while it wrote it leaves
// it: written and marked by a process that has ended since.
void LeaveAsAGoneRunWould(const std::string& path) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        bool ok = fd >= 0 && write(fd, "part", 4) == 4 && fs::detail::MarkAsOurs(fd);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << path;
}

struct KindCase {
    const char* name;
    const char* code;
    bool otherFileSystem;  // the right side on /dev/shm
    bool replacing;        // the right side already has the copied file
};

void PrintTo(const KindCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "code", c.code, "otherFileSystem", c.otherFileSystem, "replacing",
                    c.replacing);
}

class ZorvcmpLeftoversTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(ZorvcmpLeftoversTest, UserFilesOfTemporaryLookingNamesSurviveLeftoversGo) {
    const KindCase& c = GetParam();
    TempDir left;
    TempDir shm("/dev/shm/");
    TempDir sameFs;
    TempDir& right = c.otherFileSystem ? shm : sameFs;
    left.Write("sub/a.txt", "new");
    left.Write("sub/.thesis.odt.zv-partial-0", "the user's thesis");
    left.Write("sub/.x.zvtmp12-0", "the user's x");
    right.Write("sub/.notes.zv-partial-3", "the user's notes");
    if (c.replacing) right.Write("sub/a.txt", "old, longer");
    LeaveAsAGoneRunWould(right.Path("sub/.a.txt.zv-partial-1"));
    LeaveAsAGoneRunWould(right.Path("sub/.s.zvl.zvtmp99-0"));
    if (c.otherFileSystem) {
        struct stat a {
        }, b{};
        ASSERT_EQ(stat(left.path().c_str(), &a), 0);
        ASSERT_EQ(stat(right.path().c_str(), &b), 0);
        if (a.st_dev == b.st_dev) GTEST_SKIP() << "/tmp and /dev/shm are one file system here";
    }
    std::string output;
    test::RunProgram(
        {test::ProgramPath("zorvcmp"), "-R", "-O", "-K", c.code, left.path(), right.path()},
        left.path(), &output);
    EXPECT_EQ(right.Read("sub/a.txt"), "new") << output;
    EXPECT_EQ(right.Read("sub/.thesis.odt.zv-partial-0"), "the user's thesis");
    EXPECT_EQ(right.Read("sub/.x.zvtmp12-0"), "the user's x");
    EXPECT_EQ(right.Read("sub/.notes.zv-partial-3"), "the user's notes");
    EXPECT_EQ(right.List("sub"), ".notes.zv-partial-3 .thesis.odt.zv-partial-0 .x.zvtmp12-0 a.txt");
    const bool moved = std::string(c.code) == "4230";
    EXPECT_EQ(left.List("sub"), moved ? "" : ".thesis.odt.zv-partial-0 .x.zvtmp12-0 a.txt");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ZorvcmpLeftoversTest,
                         ::testing::Values(KindCase{"CopyToANewTarget", "4220", false, false},
                                           KindCase{"CopyOverATarget", "4220", false, true},
                                           KindCase{"CopyToAnotherFileSystem", "4220", true, true},
                                           KindCase{"MoveWithinAFileSystem", "4230", false, true},
                                           KindCase{"MoveToAnotherFileSystem", "4230", true,
                                                    false}),
                         [](const auto& row) { return std::string(row.param.name); });

// Device nodes, FIFOs and sockets are neither copied nor moved, and the
// run says so in one message; a FIFO that takes a file's place after the
// comparison is refused the same way.
class ZorvcmpSpecialFilesTest : public test::ZorvcmpFixture,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(ZorvcmpSpecialFilesTest, AreNotCopiedOrMovedAndNamedInOneMessage) {
    const std::string code = GetParam();
    tmp.Write("L/plain.txt", "plain");
    tmp.MkFifo("L/pipe");
    {
        int sock = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        tmp.Path("L/sock").copy(addr.sun_path, sizeof addr.sun_path - 1);
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(sock);
    }
    tmp.MkDir("R");
    // A device node needs root; without it that row is left out.
    const bool device = mknod(tmp.Path("L/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const bool moved = code == "4230";
    EXPECT_NE(CmpOnSides({"-O", "-K", code}), 0) << output;
    EXPECT_EQ(tmp.List("R"), "plain.txt") << output;
    EXPECT_EQ(tmp.List("L"),
              std::string(device ? "null " : "") + "pipe " + (moved ? "" : "plain.txt ") + "sock");
    EXPECT_NE(output.find("not a regular file"), std::string::npos) << output;
    EXPECT_NE(output.find("pipe"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Codes, ZorvcmpSpecialFilesTest, ::testing::Values("4220", "4230"),
                         [](const auto& row) { return std::string("Code") + row.param; });

}  // namespace
}  // namespace zv
