// Copy, move and delete of rows whose files are on a remote side: the real
// server of the tests on 127.0.0.1, the remote side a folder of this same
// machine seen through it.

#include "engine/remote_actions.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include "core/app_state.h"
#include "core/worker.h"
#include "engine/action_context.h"
#include "engine/dispatcher.h"
#include "engine/engine_state.h"
#include "remote/remote_side.h"
#include "remote/ssh_server.h"
#include "support/actions_fixture.h"

namespace zv {
namespace {

using test::SshServer;

enum class Where { Local, Remote, RemoteByUrl };

class RemoteActionsTest : public test::ActionsTest {
protected:
    static void SetUpTestSuite() { server_ = new SshServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ActionsTest::SetUp();
        if (!server_->Running()) GTEST_SKIP() << server_->Problem();
        Connect(SshServer::RemoteTool::None);
        App().IncludeSubdirs = 1;
        // The answers of a person who agrees to the folders a copy needs.
        host.AnswerForAll = true;
    }
    void TearDown() override {
        WaitForWorkers();
        SetRunConnections(nullptr);
        ssh_.reset();
        ActionsTest::TearDown();
    }

    // Connections whose sessions find the remote tool on their PATH or not.
    void Connect(SshServer::RemoteTool tool) {
        SetRunConnections(nullptr);
        ssh_.reset();
        SshSettings settings;
        settings.command = server_->SshWords(tool);
        settings.batch = true;
        ssh_.emplace(std::move(settings));
        SetRunConnections(&*ssh_);
    }

    // The side named as a local folder, as host:path or as ssh://host:port/path:
    // the last two are two sides of one server.
    void Name(Side side, Where where) {
        const std::string dir = tmp.Path(side == Side::Left ? "L/" : "R/");
        std::string name = dir;
        if (where == Where::Remote) name = login_ + "127.0.0.1:" + dir;
        if (where == Where::RemoteByUrl)
            name = "ssh://" + login_ + "127.0.0.1:" + std::to_string(server_->Port()) + dir;
        App().S(side).SetDir(name);
    }
    void Name(Where left, Where right) {
        Name(Side::Left, left);
        Name(Side::Right, right);
    }

    // Marks these files of the side and runs the action on them.
    void Act(ActionCode code, Side side, const std::vector<std::string>& rels) {
        for (const std::string& rel : rels) {
            RecordId r = Find(side, rel);
            ASSERT_NE(r, kNoRecord) << rel;
            ASSERT_TRUE(Cnr().SetEmphasis(side, r, CRA_SELECTED, true));
        }
        Tally().Reset();
        host.SendBusy(true);
        ASSERT_TRUE(StartAction(code));
        WaitForWorkers();
        EXPECT_EQ(App().BusyCount, 0);
    }

    std::string Warnings() const {
        std::string all;
        for (const auto& [text, severity] : host.Reports()) all += text + "\n";
        return all;
    }

    static inline SshServer* server_ = nullptr;
    std::optional<SshConnections> ssh_;
    std::string login_;  // "user@" of the remote sides, or none
};

// The same for each pair of what the remote machine has on its PATH and
// who logs in there.
class RemoteLoginActionsTest
    : public RemoteActionsTest,
      public testing::WithParamInterface<std::tuple<SshServer::RemoteTool, test::RemoteUser>> {
protected:
    void SetUp() override {
        RemoteActionsTest::SetUp();
        if (IsSkipped()) return;
        Connect(std::get<0>(GetParam()));
        if (!Unprivileged()) return;
        if (const std::string problem = test::UnprivilegedLoginProblem(); !problem.empty())
            GTEST_SKIP() << problem;
        login_ = std::string(test::kUnprivilegedUser) + "@";
    }
    bool Unprivileged() const { return std::get<1>(GetParam()) == test::RemoteUser::Unprivileged; }
    // The trees as written so far become the login's own.
    void HandOver() {
        if (Unprivileged()) test::HandOverTree(tmp.path(), tmp.path());
    }
};

const std::string kOdd = "new\nline 'q' \"dq\" $x";

struct Direction {
    const char* what;
    Where left, right;
};
const Direction kDirections[] = {
    {"local to remote", Where::Local, Where::Remote},
    {"remote to local", Where::Remote, Where::Local},
    {"remote to remote", Where::Remote, Where::RemoteByUrl},
};

TEST_P(RemoteLoginActionsTest, CopiesKeepingTimesModesAndXattrsInEveryDirection) {
    for (const Direction& d : kDirections) {
        SCOPED_TRACE(d.what);
        std::filesystem::remove_all(L(""));
        std::filesystem::remove_all(R(""));
        tmp.MkDir("R");
        tmp.Write("L/a.txt", "alpha");
        tmp.Write("L/sub/" + kOdd, "odd");
        tmp.Write("L/-rf here", "dash");
        tmp.Write("L/left-alone", "not marked");
        tmp.SetMode("L/a.txt", 0640);
        tmp.SetMTime("L/a.txt", 2021, 6, 1, 12, 0, 0);
        tmp.SetXattr("L/a.txt", "user.colour", "blue");
        tmp.Symlink("L/link", "a.txt");
        tmp.MkFifo("L/fifo");
        App().FileAttributesMask |= FILE_HIDDEN | FILE_SYSTEM;  // lists the link and the FIFO
        HandOver();
        Name(d.left, d.right);
        Load();
        Act(ACT_COPY, Side::Left, {"a.txt", "sub/" + kOdd, "-rf here", "link", "fifo"});
        EXPECT_EQ(Tally().Done, 4u) << Warnings();
        // A link is copied as a link, a FIFO never.
        EXPECT_TRUE(std::filesystem::is_symlink(R("link")));
        EXPECT_EQ(std::filesystem::read_symlink(R("link")), "a.txt");
        EXPECT_FALSE(tmp.Exists("R/fifo"));
        EXPECT_NE(Warnings().find("not a regular file"), std::string::npos) << Warnings();
        EXPECT_EQ(tmp.Read("R/a.txt"), "alpha");
        EXPECT_EQ(tmp.Read("R/sub/" + kOdd), "odd");
        EXPECT_EQ(tmp.Read("R/-rf here"), "dash");
        EXPECT_FALSE(tmp.Exists("R/left-alone"));
        struct stat a {
        }, b{};
        ASSERT_EQ(::stat(L("a.txt").c_str(), &a), 0);
        ASSERT_EQ(::stat(R("a.txt").c_str(), &b), 0);
        EXPECT_EQ(b.st_mode & 07777, 0640u);
        EXPECT_EQ(b.st_mtim.tv_sec, a.st_mtim.tv_sec);
        char value[16] = {};
        EXPECT_EQ(::getxattr(R("a.txt").c_str(), "user.colour", value, sizeof value), 4);
        // The sides were listed again: the rows are alike now.
        EXPECT_EQ(App().S(Side::Right).Refresh, 0);
        RecordId copied = Find(Side::Right, "a.txt");
        ASSERT_NE(copied, kNoRecord);
        EXPECT_EQ(Cnr().Get(copied)->Category, CAT_ALIKE);
    }
}

TEST_P(RemoteLoginActionsTest, AMoveDeletesOnlyTheSourcesThatWereCopied) {
    for (const Direction& d : kDirections) {
        SCOPED_TRACE(d.what);
        std::filesystem::remove_all(L(""));
        std::filesystem::remove_all(R(""));
        tmp.Write("L/go.txt", "moved");
        tmp.Write("L/sub/" + kOdd, "odd");
        tmp.Write("L/kept.txt", "mine");
        tmp.Write("L/gone.txt", "deleted after the comparison");
        tmp.Write("R/kept.txt", "theirs, old");
        tmp.SetMTime("R/kept.txt", 2020, 1, 1, 0, 0, 0);
        HandOver();
        Name(d.left, d.right);
        Load();
        // The target changes after the comparison: it is not replaced, and
        // its source is not deleted. A source that went is skipped.
        tmp.Write("R/kept.txt", "theirs, newer than the comparison");
        std::filesystem::remove(L("gone.txt"));
        Act(ACT_MOVE, Side::Left, {"go.txt", "sub/" + kOdd, "kept.txt", "gone.txt"});
        EXPECT_EQ(Tally().Done, 2u) << Warnings();
        EXPECT_EQ(tmp.Read("R/go.txt"), "moved");
        EXPECT_FALSE(tmp.Exists("L/go.txt"));
        EXPECT_EQ(tmp.Read("R/sub/" + kOdd), "odd");
        EXPECT_FALSE(tmp.Exists("L/sub/" + kOdd));
        EXPECT_EQ(tmp.Read("L/kept.txt"), "mine");
        EXPECT_EQ(tmp.Read("R/kept.txt"), "theirs, newer than the comparison");
        EXPECT_FALSE(tmp.Exists("R/gone.txt"));
        EXPECT_NE(Warnings().find("Skipped 2 rows whose files are marked on both sides or "
                                  "changed since the comparison"),
                  std::string::npos)
            << Warnings();
    }
}

// Both files have one size and (most likely) one time: the copy replaces
// the target all the same.
TEST_F(RemoteActionsTest, ProtectedTargetsAreReplacedOnlyWithTheOverwriteAnswer) {
    tmp.Write("L/a.txt", "new");
    tmp.Write("R/a.txt", "old");
    tmp.SetMode("R/a.txt", 0444);
    Name(Where::Local, Where::Remote);
    Load();
    host.DefaultAccessAnswer = DID_SKIP_THIS;
    Act(ACT_COPY, Side::Left, {"a.txt"});
    EXPECT_EQ(tmp.Read("R/a.txt"), "old");
    ASSERT_EQ(host.AccessPrompts().size(), 1u);
    EXPECT_EQ(host.AccessPrompts()[0].first, App().S(Side::Right).Dir + "a.txt");

    host.ClearLog();
    host.QueueAccessAnswer(DID_OVERWRITE_THIS);
    Act(ACT_COPY, Side::Left, {"a.txt"});
    EXPECT_EQ(tmp.Read("R/a.txt"), "new") << Warnings();
    EXPECT_EQ(Tally().Done, 1u);
}

TEST_P(RemoteLoginActionsTest, DeletesOnTheRemoteSideForGood) {
    tmp.Write("R/a.txt", "a");
    tmp.Write("R/sub/" + kOdd, "odd");
    tmp.Write("R/-x", "dash");
    tmp.Write("R/kept.txt", "k");
    tmp.Write("R/ro.txt", "protected");
    tmp.Write("R/ro2.txt", "protected, but agreed to");
    tmp.SetMode("R/ro.txt", 0444);
    tmp.SetMode("R/ro2.txt", 0444);
    HandOver();
    Name(Where::Local, Where::Remote);
    App().DeleteToTrash = 1;  // the Trash is this machine's: it never takes a remote file
    Load();
    host.QueueAccessAnswer(DID_SKIP_THIS);
    host.QueueAccessAnswer(DID_OVERWRITE_THIS);
    Act(ACT_DELETE, Side::Right, {"a.txt", "sub/" + kOdd, "-x", "ro.txt", "ro2.txt"});
    EXPECT_EQ(Tally().Done, 4u) << Warnings();
    EXPECT_FALSE(tmp.Exists("R/a.txt"));
    EXPECT_FALSE(tmp.Exists("R/sub/" + kOdd));
    EXPECT_FALSE(tmp.Exists("R/-x"));
    EXPECT_FALSE(tmp.Exists("R/ro2.txt"));
    EXPECT_TRUE(tmp.Exists("R/kept.txt"));
    EXPECT_TRUE(tmp.Exists("R/ro.txt"));
    EXPECT_EQ(host.AccessPrompts().size(), 2u);
    EXPECT_EQ(Find(Side::Right, "a.txt"), kNoRecord);  // listed again
    EXPECT_EQ(Warnings(), "");
}

ZV_EVERY_LOGIN(RemoteLoginActionsTest);

// A command file's steps run on this machine; a snapshot's files are not
// there to be written to.
TEST_F(RemoteActionsTest, RefusesACommandFileAndASnapshotOpposite) {
    tmp.Write("L/a.txt", "a");
    tmp.Write("R/b.txt", "b");
    Name(Where::Local, Where::Remote);
    Load();
    App().GenerateCmdFile = 1;
    Act(ACT_COPY, Side::Left, {"a.txt"});
    App().GenerateCmdFile = 0;
    EXPECT_NE(
        Warnings().find(App().S(Side::Right).Dir + ": a command file cannot act on a remote side"),
        std::string::npos)
        << Warnings();
    EXPECT_TRUE(host.FileDialogs().empty());  // none asked for
    EXPECT_FALSE(tmp.Exists("R/a.txt"));

    App().S(Side::Left).SnapshotFile = tmp.Path("left.zvl");
    Act(ACT_COPY, Side::Right, {"b.txt"});
    App().S(Side::Left).SnapshotFile.clear();
    // a.txt is still marked from the run that was refused: neither goes.
    EXPECT_EQ(Tally().Refused, 2u);
    EXPECT_FALSE(tmp.Exists("L/b.txt"));
    EXPECT_FALSE(tmp.Exists("R/a.txt"));
    EXPECT_FALSE(tmp.Exists("left.zvl"));
}

// Cancel ends the rsync child at once: an rsync that would take half a
// minute (a script on the PATH) is gone soon after the cancel.
TEST_F(RemoteActionsTest, CancelEndsTheCopyingChild) {
    tmp.Write("bin/rsync", "#!/bin/sh\necho $$ > " + tmp.Path("rsync.pid") + "\nexec sleep 30\n");
    tmp.SetMode("bin/rsync", 0755);
    tmp.Write("L/a.txt", "a");
    Name(Where::Local, Where::Remote);
    Load();
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (tmp.Path("bin") + ":" + path).c_str(), 1);
    std::thread canceller([&] {
        for (int i = 0; i < 500 && !tmp.Exists("rsync.pid"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        App().CancelEvent.Post();
    });
    const auto start = std::chrono::steady_clock::now();
    Act(ACT_COPY, Side::Left, {"a.txt"});
    canceller.join();
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    std::ifstream pidFile(tmp.Path("rsync.pid"));
    pid_t pid = 0;
    ASSERT_TRUE(pidFile >> pid);
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_FALSE(tmp.Exists("R/a.txt"));
}

}  // namespace
}  // namespace zv
