// zorvcmp with a side on another machine: the real server on 127.0.0.1.

#include <gtest/gtest.h>

#include <cstdlib>

#include "remote/ssh_server.h"
#include "support/captured_run.h"
#include "support/programs.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::SshServer;
using test::TempDir;

// Runs zorvcmp as a child process on a local tree and on its copy reached over ssh on this same
// machine, judging it by exit status and by what it printed. SetUp builds left and copies it to
// right, so a test starts from equal trees and makes its differences with plain local writes. Rsh
// and Remote give Run the ssh command and the remote name. Steps within a test build on the trees
// and files that earlier steps left, so their order matters.
class ZorvcmpRemote : public test::SshServerSuite {
protected:
    void SetUp() override {
        SshServerSuite::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // trees would still be built.
        if (IsSkipped()) return;
        dir_.Write("left/a.txt", "alpha");
        dir_.Write("left/sub/b.txt", "beta");
        dir_.Write("left/.hidden", "h");
        // Beside left and right, not inside them, so that the captured output never counts as an
        // entry of a compared tree.
        dir_.MkDir("scratch");
        // The remote copy: times, modes and all.
        ASSERT_EQ(
            std::system(("cp -a '" + dir_.Path("left") + "' '" + dir_.Path("right") + "'").c_str()),
            0);
    }
    // The variable lives in the test process, whose children inherit it; left set, it would reach
    // the runs of later tests.
    void TearDown() override { ::unsetenv("ZORVALEN_SSH"); }

    test::CapturedRun Run(std::vector<std::string> args) {
        // The scratch path needs its closing slash, because RunCaptured appends the file name to
        // it directly.
        return test::RunCaptured(test::ProgramPath("zorvcmp"), args, dir_.path(),
                                 dir_.Path("scratch/"));
    }
    std::string Remote(const std::string& rel = "right") const {
        return "127.0.0.1:" + dir_.Path(rel);
    }
    // A single argument despite its spaces: RunCaptured uses execv, so no shell splits it.
    std::string Rsh() const { return "--rsh=" + server_->SshLine(); }

    TempDir dir_;
};

TEST_F(ZorvcmpRemote, ComparesALocalTreeWithItsRemoteCopy) {
    auto run = Run({"-R", "-O", Rsh(), dir_.Path("left"), Remote()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    // The text grows from 4 bytes to 13, so the files differ in size whatever their times say.
    dir_.Write("right/sub/b.txt", "beta, changed");
    dir_.Write("right/only-there.log", "x");
    run = Run({"-R", "-D", Rsh(), dir_.Path("left"), Remote()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("sub/b.txt"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("only-there.log"), std::string::npos) << run.out;

    // Masks hold for the remote side as for a local one.
    run = Run({"-R", "-X", "*.log", "-I", "a.txt", Rsh(), dir_.Path("left"), Remote()});
    // sub/b.txt and only-there.log still differ, so 0 can only come from the masks, which leave
    // the equal a.txt.
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    // Both sides remote, the ssh command from the environment, the URL form.
    std::vector<std::string> words = server_->SshWords();
    // With the port option and its value removed, the port can reach ssh only through the URL. The
    // bound i + 1 keeps the erasure of two words inside the vector.
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "-p")
            words.erase(words.begin() + static_cast<long>(i),
                        words.begin() + static_cast<long>(i) + 2);
    ::setenv("ZORVALEN_SSH", test::JoinWords(words).c_str(), 1);
    const std::string url =
        "ssh://127.0.0.1:" + std::to_string(server_->Port()) + dir_.Path("left");
    run = Run({"-R", "-T", url, url});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(ZorvcmpRemote, ASnapshotOfARemoteSideComparesWithTheLocalTree) {
    if (!test::kHaveDesktopProgram) GTEST_SKIP() << "no desktop program in this build";
    ::setenv("ZORVALEN_SSH", server_->SshLine().c_str(), 1);
    auto run = test::RunCaptured(test::ProgramPath("zorvalen"),
                                 {"-R", "-C", dir_.Path("scratch/remote.zvl"), Remote()},
                                 dir_.path(), dir_.Path("scratch/"));
    // The runs below read this snapshot, so there is no point in going on without it.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(dir_.Read("scratch/remote.zvl").find("\"" + Remote() + "/\""), std::string::npos);
    run = Run({"-R", dir_.Path("left"), dir_.Path("scratch/remote.zvl")});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Only the local tree changes; the snapshot still holds the 4-byte file, which now has 19
    // bytes here.
    dir_.Write("left/sub/b.txt", "changed, and longer");
    run = Run({"-R", "-D", dir_.Path("left"), dir_.Path("scratch/remote.zvl")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("sub/b.txt"), std::string::npos) << run.out;
}

TEST_F(ZorvcmpRemote, AFailureIsOneMessageAndExit2WithNothingDone) {
    // ssh takes the first value given: the known hosts of nobody.
    const std::string unknownHost =
        "--rsh=ssh -o UserKnownHostsFile=/dev/null " + server_->SshLine().substr(4);
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"-R", unknownHost, dir_.Path("left"), Remote()}, "Host key verification failed"},
        {{Rsh(), dir_.Path("left"), Remote("missing")}, "no such directory on 127.0.0.1"},
        {{Rsh(), dir_.Path("left"), Remote("left/a.txt")}, "not a directory on 127.0.0.1"},
        {{Rsh(), "--", dir_.Path("left"), "-oProxyCommand=touch pwned:x"},
         "not a usable remote name"},
        {{Rsh(), "-E", dir_.Path("scratch/steps.cmd"), dir_.Path("left"), Remote()},
         "a command file cannot act on a remote side"},
        {{Rsh(), "--content", dir_.Path("left"), Remote()},
         "--content cannot read the files of a remote side"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const auto run = Run(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // The first newline must be the last character. Empty text would pass as well, since both
        // values wrap to npos, but the check above fails on it.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line
    }
    // The child runs in this directory, so the file would appear here had ssh taken the dashed
    // name as an option and run its command.
    EXPECT_FALSE(dir_.Exists("pwned"));
    EXPECT_FALSE(dir_.Exists("scratch/steps.cmd"));
    EXPECT_EQ(dir_.Read("right/a.txt"), "alpha");
}

// Unattended actions reach the remote side: a copy to it, a move back, and
// a delete there, each over the run's one connection.
TEST_F(ZorvcmpRemote, ActsOnTheRemoteSideUnattended) {
    // A leading dash, spaces, a newline and quotes: the name must arrive unchanged and not be read
    // as an option or as shell text.
    const std::string odd = "-n new\nline 'q'";
    dir_.Write("left/" + odd, "odd");
    dir_.Write("left/a.txt", "alpha, changed here");
    auto run = Run({"-R", "-K", "4220:L", Rsh(), dir_.Path("left"), Remote()});
    // Two files differed before the run, so 0 reflects the sides as they are after the copies.
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(dir_.Read("right/" + odd), "odd");
    EXPECT_EQ(dir_.Read("right/a.txt"), "alpha, changed here");

    // Every file moves to an empty folder, where each is then unique.
    dir_.Write("right/back.txt", "from there");
    dir_.MkDir("back");
    run = Run({"-R", "-K", "4230:R", Rsh(), dir_.Path("back"), Remote()});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(dir_.Read("back/back.txt"), "from there");
    EXPECT_EQ(dir_.Read("back/sub/b.txt"), "beta");
    EXPECT_FALSE(dir_.Exists("right/back.txt"));
    EXPECT_FALSE(dir_.Exists("right/sub/b.txt"));

    dir_.Write("right/gone.txt", "g");
    run = Run({"-R", "-K", "4240:R", Rsh(), dir_.Path("left"), Remote()});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(dir_.Exists("right/gone.txt"));
    // The local a.txt has lost its partner to the move above, yet a delete on the right must leave
    // it alone.
    EXPECT_TRUE(dir_.Exists("left/a.txt"));
}

}  // namespace
}  // namespace zv
