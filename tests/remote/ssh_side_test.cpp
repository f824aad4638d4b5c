// Remote sides against a real OpenSSH server on 127.0.0.1, and against fake
// remotes: ssh commands that are scripts sending what a hostile or broken
// machine could send.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <tuple>

#include "core/app_state.h"
#include "core/ea_sizes.h"
#include "files/scan.h"
#include "remote/remote_side.h"
#include "remote/ssh_server.h"
#include "support/captured_run.h"
#include "support/deep_tree.h"
#include "support/programs.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::SshServer;
using test::TempDir;

// The server is shared by the suite, while dir_ is new for each test. List() opens and closes its
// own connection, so no listing can lean on an earlier one.
class SshSide : public test::SshServerSuite {
protected:
    SshSettings Settings(std::vector<std::string> words = {}) const {
        SshSettings s;
        s.command = words.empty() ? server_->SshWords() : std::move(words);
        s.batch = true;
        return s;
    }

    // Lists `sideDir` over a connection of its own; false with `error`.
    bool List(const std::string& sideDir, std::vector<FileEntry>& entries, std::string& error,
              SshSettings settings, bool recurse = true) {
        SshConnections ssh(std::move(settings));
        SideSet set;
        std::atomic<uint32_t> count{0};
        std::atomic<uint64_t> bytes{0};
        const bool ok =
            LoadRemoteSide(ssh, {sideDir, recurse, true}, set, count, bytes, nullptr, error);
        entries = set.Entries();
        // Holds for failures too: a refused listing that leaves no entries must not have counted
        // any.
        EXPECT_EQ(count, entries.size());
        return ok;
    }

    TempDir dir_;
};

using Fields =
    std::tuple<uint64_t, uint16_t, uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t>;

std::map<std::string, Fields> ByName(const std::vector<FileEntry>& entries, std::size_t dirLen) {
    std::map<std::string, Fields> m;
    for (const FileEntry& e : entries) {
        const bool dir = (e.Attributes & FILE_DIRECTORY) != 0;
        m[std::string(RelativeName(e, dirLen))] =
            Fields{dir ? 0 : e.Size, e.Attributes, e.Date.year,    e.Date.month,
                   e.Date.day,       e.Time.hours, e.Time.minutes, e.Time.seconds};
    }
    return m;
}

TEST_F(SshSide, ListingEqualsTheLocalScanOfTheSameTree) {
    dir_.Write("side/plain.txt", "hello");
    dir_.Write("side/A.TXT", "upper");
    dir_.Write("side/a.txt", "lower");
    // A newline, both kinds of quotes, $, backquotes and blanks in one name: splitting the listing
    // at line ends or quoting it loosely for a shell would change it.
    dir_.Write("side/new\nline \"q\" 'it''s' $x `id` -dash", "odd");
    dir_.Write("side/sub/.hidden", "h");
    dir_.Write("side/sub/ro", "r");
    dir_.SetMode("side/sub/ro", 0444);
    dir_.SetXattr("side/plain.txt", "user.colour", "blue");
    dir_.Symlink("side/link", "plain.txt");
    dir_.Symlink("side/dangling", "nowhere");
    dir_.MkFifo("side/fifo");
    dir_.SetMTime("side/plain.txt", 2020, 2, 29, 23, 59, 59);
    const std::string chain = test::MakeDeepChain(dir_.Path("side/"), 3000);
    ASSERT_TRUE(test::WriteDeep(dir_.Path("side/"), chain + "deep.txt", "deep"));

    // Set before the scan so that names such as .hidden count; FILE_DIRECTORY joins the mask in
    // the call because directories are compared as well.
    App().FileAttributesMask |= FILE_HIDDEN | FILE_SYSTEM;
    SideSet local;
    std::atomic<uint32_t> count{0};
    std::atomic<uint64_t> bytes{0};
    ASSERT_TRUE(ScanDirectory(dir_.Path("side/"),
                              static_cast<uint32_t>(App().FileAttributesMask) | FILE_DIRECTORY,
                              true, local, count, bytes));
    const std::string sideDir = "127.0.0.1:" + dir_.Path("side/");
    std::vector<FileEntry> remote;
    std::string error;
    ASSERT_TRUE(List(sideDir, remote, error, Settings())) << error;
    const auto want = ByName(local.Entries(), dir_.Path("side/").size());
    EXPECT_EQ(ByName(remote, sideDir.size()), want);
    // Eight at the top (four files with text, sub, two links, the fifo) and two in sub/ make the
    // ten; fifteen directories and deep.txt make the sixteen. An empty pair of maps would pass the
    // comparison above, but not this one.
    EXPECT_EQ(want.size(), 10u + 16u);  // ten at the top and in sub/, the chain and its file
    for (const FileEntry& e : remote) EXPECT_EQ(e.EaSize, kEaUnknown);
    EXPECT_TRUE(EaSizesUnknown(sideDir));  // the Statistics dialog says so

    // Where zorvcmp is installed there, its own listing: EA sizes too.
    ASSERT_TRUE(
        List(sideDir, remote, error, Settings(server_->SshWords(SshServer::RemoteTool::Same))))
        << error;
    // A later listing must replace the mark that the first one left on the same side.
    EXPECT_FALSE(EaSizesUnknown(sideDir));
    EXPECT_EQ(ByName(remote, sideDir.size()), want);
    std::map<std::string, uint32_t> localEa, remoteEa;
    for (const FileEntry& e : local.Entries())
        localEa[std::string(RelativeName(e, dir_.Path("side/").size()))] = e.EaSize;
    for (const FileEntry& e : remote)
        remoteEa[std::string(RelativeName(e, sideDir.size()))] = e.EaSize;
    EXPECT_EQ(remoteEa, localEa);
    // Equal maps could still both hold zeros; plain.txt has the attribute set above, so its size
    // must be real.
    EXPECT_GT(remoteEa["plain.txt"], 0u);

    // A zorvcmp of another version there is passed by: find lists the side.
    ASSERT_TRUE(
        List(sideDir, remote, error, Settings(server_->SshWords(SshServer::RemoteTool::Other))))
        << error;
    EXPECT_EQ(ByName(remote, sideDir.size()), want);
    for (const FileEntry& e : remote) EXPECT_EQ(e.EaSize, kEaUnknown);

    // Without subdirectories: the top only, its directories included.
    ASSERT_TRUE(List(sideDir, remote, error, Settings(), false)) << error;
    for (const FileEntry& e : remote)
        EXPECT_EQ(RelativeName(e, sideDir.size()).find('/'), std::string::npos);
}

TEST_F(SshSide, EachFailureIsOneMessageInSshsOwnWords) {
    dir_.Write("file", "x");
    dir_.MkDir("empty");
    // ssh keeps the first value it gets for an option, so the added one goes right after the
    // program's name, ahead of the UserKnownHostsFile that SshWords() sets.
    auto with = [&](const std::string& option) {
        std::vector<std::string> words = server_->SshWords();
        words.insert(words.begin() + 1, {"-o", option});
        return words;
    };
    std::vector<std::string> stranger = server_->SshWords();
    for (std::size_t i = 0; i + 1 < stranger.size(); ++i)
        if (stranger[i] == "-i") stranger[i + 1] = server_->StrangerKey();
    std::vector<std::string> closed = server_->SshWords();
    for (std::size_t i = 0; i + 1 < closed.size(); ++i)
        if (closed[i] == "-p") closed[i + 1] = "1";
    const std::string host = "127.0.0.1:";
    // With no known key ssh would normally ask, but BatchMode turns the question into a failure,
    // so the first case fails like the second. The missing and file cases get through the login
    // and fail on the folder itself; the last never gets ssh started.
    const struct {
        std::vector<std::string> words;
        std::string side;
        std::string said;
    } cases[] = {
        {with("UserKnownHostsFile=/dev/null"), host + dir_.Path("empty"),
         "Host key verification failed"},
        {with("UserKnownHostsFile=" + server_->WrongKnownHosts()), host + dir_.Path("empty"),
         "Host key verification failed"},
        {stranger, host + dir_.Path("empty"), "Permission denied"},
        {closed, host + dir_.Path("empty"), "Connection refused"},
        {server_->SshWords(), host + dir_.Path("missing"), "no such directory on 127.0.0.1"},
        {server_->SshWords(), host + dir_.Path("file"), "not a directory on 127.0.0.1"},
        {{"/nonexistent/ssh"}, host + dir_.Path("empty"), "cannot start /nonexistent/ssh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<FileEntry> entries;
        std::string error;
        EXPECT_FALSE(List(c.side, entries, error, Settings(c.words)));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_TRUE(entries.empty());
    }
}

TEST_F(SshSide, OneMasterConnectionIsSharedAndClosedAtTheEnd) {
    dir_.Write("side/x", "1");
    std::string folder;
    {
        SshConnections ssh(Settings());
        const RemoteName name = *ParseRemoteName("127.0.0.1:" + dir_.Path("side"));
        std::string error;
        ASSERT_TRUE(ssh.Connect(name, nullptr, error)) << error;
        folder = ssh.Folder();
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // A command rides on the master: even a key no longer offered works.
        const ChildResult r = ssh.Run(name, "echo shared", {}, nullptr);
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.out, "shared\n");
    }
    EXPECT_NE(::access(folder.c_str(), F_OK), 0);  // closed, folder gone
}

// The listing of each login, with and without zorvcmp there, equals the
// local scan; an unprivileged login lists a tree it owns, and a folder
// it may not read fails the listing rather than passing for empty.
class SshSideLogins : public test::SshLoginSuite {
protected:
    TempDir dir_;
};

TEST_P(SshSideLogins, ListingEqualsTheLocalScan) {
    dir_.Write("side/a.txt", "alpha");
    dir_.Write("side/sub/b 'q'\n", "beta");
    dir_.Symlink("side/link", "a.txt");
    dir_.SetMTime("side/a.txt", 2021, 3, 4, 5, 6, 7);
    // Before the listing, or the login may not reach the tree. Changing owner and mode leaves
    // modification times alone, so the one set above still holds.
    HandOver(dir_.path(), dir_.Path("side/"));
    App().FileAttributesMask |= FILE_HIDDEN | FILE_SYSTEM;
    SideSet local;
    std::atomic<uint32_t> count{0};
    std::atomic<uint64_t> bytes{0};
    ASSERT_TRUE(ScanDirectory(dir_.Path("side/"),
                              static_cast<uint32_t>(App().FileAttributesMask) | FILE_DIRECTORY,
                              true, local, count, bytes));
    SshConnections ssh({Words(), true, {}});
    SideSet set;
    std::string error;
    const std::string sideDir = Side(dir_.Path("side/"));
    ASSERT_TRUE(LoadRemoteSide(ssh, {sideDir, true, true}, set, count, bytes, nullptr, error))
        << error;
    EXPECT_EQ(ByName(set.Entries(), sideDir.size()),
              ByName(local.Entries(), dir_.Path("side/").size()));
    // Root reads a folder whatever its mode, and giving sub to root needs root, so only the
    // unprivileged login can go on to the refusal.
    if (!Unprivileged()) return;
    ::chmod(dir_.Path("side/sub").c_str(), 0);
    ::chown(dir_.Path("side/sub").c_str(), 0, 0);
    EXPECT_FALSE(LoadRemoteSide(ssh, {sideDir, true, true}, set, count, bytes, nullptr, error));
    // Without its first letter the text matches both Permission and permission.
    EXPECT_NE(error.find("ermission denied"), std::string::npos) << error;
}

ZV_EVERY_LOGIN(SshSideLogins);

TEST_F(SshSide, AHostileRemoteListingIsRefusedWhole) {
    using namespace std::string_literals;
    // Five NUL-ended fields make a record: type, size, time, mode and name. Here they are the
    // folder d and the file d/x. The literals are split after each \0 because a digit behind it
    // would be read into the octal escape, and the s suffix keeps the length; a plain string would
    // end at the first NUL.
    const std::string good =
        "d\0"
        "0\0"
        "1.0\0"
        "755\0"
        "d\0"s
        "f\0"
        "1\0"
        "1.0\0"
        "644\0"
        "d/x\0"s;
    // The first four put a bad record after two good ones, so a listing that kept what came before
    // would be caught. d/../../x starts inside the side but goes down one and up two, which ends
    // above it; the fourth stops after two of its five fields.
    const std::string hostile[] = {
        good +
            "f\0"
            "1\0"
            "1.0\0"
            "644\0"
            "../../etc/passwd\0"s,
        good +
            "f\0"
            "1\0"
            "1.0\0"
            "644\0"
            "/etc/shadow\0"s,
        good +
            "f\0"
            "1\0"
            "1.0\0"
            "644\0"
            "d/../../x\0"s,
        good +
            "f\0"
            "1\0"s,
        // The snapshot form of zorvcmp --list-side, with a name that climbs out.
        "\"/srv/\"\n\"/srv/../etc/passwd\",10,1,120/01/01,00:00:00,0,0,N\n",
        "\"/srv/\"\n\"/srv/a\",5,1,120/01/01,00:00:00,0,0,N\n\"/srv/a/b\",7,1,120/01/"
        "01,00:00:00,0,0,N\n",
        "\"/srv/\"\nnot a line\n",
    };
    for (std::size_t i = 0; i < std::size(hostile); ++i) {
        SCOPED_TRACE(i);
        std::vector<FileEntry> entries;
        std::string error;
        EXPECT_FALSE(
            List("evil:/srv/", entries, error,
                 Settings(test::FakeRemote(dir_.path(), "evil" + std::to_string(i), hostile[i]))));
        EXPECT_NE(error.find("malformed"), std::string::npos) << error;
        EXPECT_TRUE(entries.empty());
    }
    // The counterpart: the same good records alone are accepted, so the first four refusals come
    // from what was added to them.
    std::vector<FileEntry> entries;
    std::string error;
    EXPECT_TRUE(
        List("fine:/srv/", entries, error, Settings(test::FakeRemote(dir_.path(), "fine", good))))
        << error;
    EXPECT_EQ(entries.size(), 2u);
}

TEST_F(SshSide, CancelEndsTheSshChildAtOnce) {
    const std::string script = dir_.Path("slow.sh");
    // exec puts sleep in the shell's place under the same pid, so the pid written by echo is the
    // one that has to be gone at the end.
    std::ofstream(script) << "#!/bin/sh\necho $$ > '" << dir_.Path("pid") << "'\nexec sleep 30\n";
    ::chmod(script.c_str(), 0755);
    std::atomic<bool> cancel{false};
    std::chrono::steady_clock::time_point cancelledAt;
    // Waits for the pid file, so the cancel comes when the child is surely running. The time is
    // stored before the flag is raised: once Connect() has seen the flag, the main thread may read
    // it without having joined.
    std::thread canceller([&] {
        while (::access(dir_.Path("pid").c_str(), F_OK) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancelledAt = std::chrono::steady_clock::now();
        cancel = true;
    });
    SshConnections ssh(Settings({script}));
    std::string error;
    // EXPECT rather than ASSERT: leaving here with the thread unjoined would end the whole
    // program.
    EXPECT_FALSE(ssh.Connect(
        *ParseRemoteName("slow:/x"), [&] { return cancel.load(); }, error));
    const auto took = std::chrono::steady_clock::now() - cancelledAt;
    canceller.join();
    EXPECT_EQ(error, "cancelled");
    // Far below the sleep: the child was ended, not waited for.
    EXPECT_LT(took, std::chrono::seconds(5));
    const pid_t pid = std::stoi(dir_.Read("pid"));
    // Signal 0 only probes. It would still succeed for an ended child nobody has waited for, so
    // this also shows that the child was reaped.
    EXPECT_NE(::kill(pid, 0), 0);
}

}  // namespace
}  // namespace zv
