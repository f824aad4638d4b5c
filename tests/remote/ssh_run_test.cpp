// The connections of one run against the real server: both sides on one
// host share one master, whichever thread asks first, nothing of the run's
// ssh is left running after it, and ssh's refusals are said in its words.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "remote/remote_side.h"
#include "remote/rsync_copy.h"
#include "remote/ssh_server.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::TempDir;

// The processes whose command line names `text` (ssh children of a run
// name its private folder in their ControlPath).
int ProcessesNaming(const std::string& text) {
    int found = 0;
    DIR* proc = ::opendir("/proc");
    if (!proc) return -1;
    while (const dirent* d = ::readdir(proc)) {
        if (d->d_name[0] < '0' || d->d_name[0] > '9') continue;
        // A process may end while it is read: its line is then empty.
        const int fd =
            ::open((std::string("/proc/") + d->d_name + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        std::string line;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) line.append(buf, n);
        ::close(fd);
        if (line.find(text) != std::string::npos) ++found;
    }
    ::closedir(proc);
    return found;
}

// The same once the masters asked to go have had a moment to do so.
int ProcessesLeftNaming(const std::string& text) {
    for (int i = 0; i < 100 && ProcessesNaming(text) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ProcessesNaming(text);
}

class SshRun : public test::SshServerSuite {
protected:
    // The server's ssh command reading `config` in place of no configuration.
    std::vector<std::string> WithConfig(const std::string& config) {
        std::ofstream(dir_.Path("config")) << config;
        std::vector<std::string> words = server_->SshWords();
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == "-F") words[i + 1] = dir_.Path("config");
        return words;
    }
    TempDir dir_;
};

TEST_F(SshRun, BothSidesLoadedAtOnceShareOneMaster) {
    dir_.Write("left/a", "1");
    dir_.Write("right/a", "1");
    std::string folder;
    {
        SshConnections ssh({server_->SshWords(), true, {}});
        // The two side loaders start together, neither connected yet.
        bool ok[2] = {false, false};
        std::string error[2];
        std::thread loaders[2];
        for (int i = 0; i < 2; ++i) {
            loaders[i] = std::thread([&, i] {
                SideSet set;
                std::atomic<uint32_t> count{0};
                std::atomic<uint64_t> bytes{0};
                const std::string side = "127.0.0.1:" + dir_.Path(i ? "right/" : "left/");
                ok[i] =
                    LoadRemoteSide(ssh, {side, true, true}, set, count, bytes, nullptr, error[i]);
            });
        }
        for (std::thread& t : loaders) t.join();
        EXPECT_TRUE(ok[0]) << error[0];
        EXPECT_TRUE(ok[1]) << error[1];
        folder = ssh.Folder();
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(ProcessesNaming(folder), 1);  // the one master
    }
    EXPECT_EQ(ProcessesLeftNaming(folder), 0);
}

TEST_F(SshRun, TwoAliasesOfOneMachineEachHaveTheirOwnMasterAndBothEnd) {
    // Two names for the same machine, port and login: ssh's %C is the same
    // for both.
    dir_.Write("side/a", "1");
    std::string folder;
    {
        SshConnections ssh({WithConfig("Host one two\n  HostName 127.0.0.1\n"), true, {}});
        for (const char* host : {"one", "two"}) {
            SCOPED_TRACE(host);
            const RemoteName name = *ParseRemoteName(std::string(host) + ":" + dir_.Path("side"));
            std::string error;
            ASSERT_TRUE(ssh.Connect(name, nullptr, error)) << error;
            const ChildResult r = ssh.Run(name, "echo up", {}, nullptr);
            EXPECT_EQ(r.out, "up\n") << r.err;
        }
        folder = ssh.Folder();
        EXPECT_EQ(ProcessesNaming(folder), 2);
    }
    EXPECT_EQ(ProcessesLeftNaming(folder), 0);
}

// A killed run never asks its master to go: the master ends by itself
// once idle, holding no session of its own open.
TEST_F(SshRun, AMasterLeftBehindEndsOnceIdle) {
    dir_.Write("side/a", "1");
    SshSettings settings{server_->SshWords(), true, {}};
    settings.masterIdleSeconds = 1;
    SshConnections ssh(settings);
    const RemoteName name = *ParseRemoteName("127.0.0.1:" + dir_.Path("side"));
    std::string error;
    ASSERT_TRUE(ssh.Connect(name, nullptr, error)) << error;
    EXPECT_EQ(ssh.Run(name, "echo up", {}, nullptr).out, "up\n");
    const std::string folder = ssh.Folder();
    EXPECT_EQ(ProcessesNaming(folder), 1);
    // Not closed: what a killed run leaves.
    for (int i = 0; i < 400 && ProcessesNaming(folder) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ProcessesNaming(folder), 0);
}

// A changed host key: the message leads with ssh's own headline, and the
// connection is refused.
TEST_F(SshRun, AChangedHostKeyIsSaidInSshsOwnWords) {
    std::vector<std::string> words = server_->SshWords();
    words.insert(words.begin() + 1, {"-o", "UserKnownHostsFile=" + server_->WrongKnownHosts()});
    SshConnections ssh({words, true, {}});
    std::string error;
    EXPECT_FALSE(ssh.Connect(*ParseRemoteName("127.0.0.1:/"), nullptr, error));
    EXPECT_EQ(error.find("cannot connect to 127.0.0.1: WARNING: REMOTE HOST IDENTIFICATION HAS "
                         "CHANGED!\n"),
              0u)
        << error;
    EXPECT_NE(error.find("has changed and you have requested strict checking"), std::string::npos)
        << error;
    EXPECT_EQ(error.find('@'), std::string::npos) << error;
}

// rsync is given the very ssh command of the run, a word with quotes and
// blanks in it too (rsync splits -e by rules of its own).
TEST_F(SshRun, RsyncGetsTheSshCommandWordForWord) {
    dir_.Write("here/a.txt", "alpha");
    dir_.MkDir("there");
    const std::string log = dir_.Path("it's \"a\" log");
    std::vector<std::string> words = server_->SshWords();
    words.insert(words.begin() + 1, {"-E", log});
    SshConnections ssh({words, true, {}});
    std::string error;
    ASSERT_TRUE(RsyncCopy(ssh, {dir_.Path("here/"), "127.0.0.1:" + dir_.Path("there/"), {"a.txt"}},
                          nullptr, error))
        << error;
    EXPECT_EQ(dir_.Read("there/a.txt"), "alpha");
    EXPECT_TRUE(dir_.Exists("it's \"a\" log"));  // ssh wrote its log where it was told
}

// A remote machine without what the listing needs: one message that says
// so. The fake ssh runs the remote command here, with a PATH of `bin`.
TEST(SshRunFake, ARemoteLackingGnuFindIsSaidSo) {
    TempDir dir;
    dir.Write("side/a", "1");
    dir.MkDir("bare");
    // A find of another kind, as BusyBox answers -printf.
    dir.Write("other/find", "#!/bin/sh\necho 'find: unrecognized: -printf' >&2\nexit 1\n");
    ::chmod(dir.Path("other/find").c_str(), 0755);
    for (const char* bin : {"bare", "other"}) {
        SCOPED_TRACE(bin);
        const std::string ssh = dir.Path(std::string(bin) + ".ssh");
        std::ofstream(ssh) << "#!/bin/sh\nfor a; do case $a in -O|ControlMaster=yes) exit 0;; "
                              "esac; last=$a; done\nPATH='"
                           << dir.Path(bin) << "' exec /bin/sh -c \"$last\"\n";
        ::chmod(ssh.c_str(), 0755);
        SshConnections connections({{ssh}, true, {}});
        SideSet set;
        std::atomic<uint32_t> count{0};
        std::atomic<uint64_t> bytes{0};
        std::string error;
        const std::string side = "h:" + dir.Path("side/");
        EXPECT_FALSE(
            LoadRemoteSide(connections, {side, true, true}, set, count, bytes, nullptr, error));
        EXPECT_EQ(error.find(side + ": h lacks GNU find, needed to list it"), 0u) << error;
        EXPECT_EQ(set.Entries().size(), 0u);
    }
}

// An open master is used without asking it again, until a command over
// it broke off: then it is checked once before the next use.
TEST(SshRunFake, AMasterIsCheckedOnlyAfterACommandOverItFailed) {
    TempDir dir;
    const std::string ssh = dir.Path("ssh");
    std::ofstream(ssh) << "#!/bin/sh\nfor a; do case $a in -O) echo check >> '" << dir.Path("log")
                       << "'; exit 0;; ControlMaster=yes) exit 0;; esac; last=$a; done\n"
                          "[ \"$last\" = fail ] && exit 255\nexit 0\n";
    ::chmod(ssh.c_str(), 0755);
    SshConnections connections({{ssh}, true, {}});
    const RemoteName name = *ParseRemoteName("h:/srv/");
    std::string error;
    auto checks = [&] { return dir.Exists("log") ? dir.Read("log").size() / 6 : 0; };
    for (const char* command : {"true", "true", "fail"}) {
        ASSERT_TRUE(connections.Connect(name, nullptr, error)) << error;
        connections.Run(name, command, {}, nullptr);
    }
    EXPECT_EQ(checks(), 0u);
    ASSERT_TRUE(connections.Connect(name, nullptr, error)) << error;
    EXPECT_EQ(checks(), 1u);
    ASSERT_TRUE(connections.Connect(name, nullptr, error)) << error;
    EXPECT_EQ(checks(), 1u);
}  // namespace

}  // namespace
}  // namespace zv
