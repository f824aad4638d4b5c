#pragma once

// A real OpenSSH server on 127.0.0.1 for the tests: host key, client key,
// authorized key and known_hosts of its own in a scratch folder, on a free
// port, ended with the fixture.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace zv::test {

class SshServer {
public:
    SshServer();
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    // False (with the reason in Problem()) when no server could be started:
    // the tests that need one are then skipped with that reason.
    bool Running() const { return pid_ > 0; }
    const std::string& Problem() const { return problem_; }
    int Port() const { return port_; }
    const std::string& Folder() const { return folder_; }

    // The ssh command that reaches it: its port, the client key, its
    // known_hosts only, no prompts, nothing of the user's own set-up.
    // What the sessions find on their PATH: no zorvcmp, this build's, or
    // one of another version (each a login key of its own).
    enum class RemoteTool { None, Same, Other };
    std::vector<std::string> SshWords(RemoteTool tool = RemoteTool::None) const;
    // The same as one line for --rsh (no word holds a blank).
    std::string SshLine(RemoteTool tool = RemoteTool::None) const;
    // A known_hosts that knows another key for the server.
    std::string WrongKnownHosts() const;
    // A client key the server does not accept.
    std::string StrangerKey() const;

private:
    bool Start();
    std::string folder_;
    std::string problem_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A fake remote in `folder`: an ssh command that opens every connection
// asked for and answers every remote command (its input read and thrown
// away) with `answer`, as a hostile or broken machine could.
std::vector<std::string> FakeRemote(const std::string& folder, const std::string& name,
                                    const std::string& answer);

// The words of a command line joined by blanks.
std::string JoinWords(const std::vector<std::string>& words);

// A suite's own server, started once for all of its tests (starting one
// costs a key pair and a daemon); each test is skipped, with the reason,
// when none could be started.
class SshServerSuite : public testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new SshServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_->Running()) GTEST_SKIP() << server_->Problem();
    }
    static inline SshServer* server_ = nullptr;
};

// Who the sessions of a test log in as: the user running the tests (root
// in CI), or the unprivileged user that scripts/setup makes when run as
// root.
enum class RemoteUser { Current, Unprivileged };
inline constexpr const char* kUnprivilegedUser = "zorvtest";

// Why the unprivileged user cannot log in for a test (empty when it can).
std::string UnprivilegedLoginProblem();
// Makes `path` (and all below it) that user's own, and lets it pass
// through the folders above it up to `top`.
void HandOverTree(const std::string& top, const std::string& path);

// The suite run once for each pair of what the remote machine has on its
// PATH and who logs in there. An unprivileged login is skipped, with the
// reason, when that user is missing or the tests cannot hand it a tree
// (they do not run as root).
class SshLoginSuite
    : public SshServerSuite,
      public testing::WithParamInterface<std::tuple<SshServer::RemoteTool, RemoteUser>> {
protected:
    void SetUp() override;
    SshServer::RemoteTool Tool() const { return std::get<0>(GetParam()); }
    bool Unprivileged() const { return std::get<1>(GetParam()) == RemoteUser::Unprivileged; }
    // The ssh command of the remote tool.
    std::vector<std::string> Words() const { return server_->SshWords(Tool()); }
    // The side `path` of the server as the login names it.
    std::string Side(const std::string& path) const;
    // Makes `path` (and all below it) the login's own, and lets it pass
    // through the folders above it up to `top`.
    void HandOver(const std::string& top, const std::string& path) const;
};

// How a failing case names its login.
void PrintTo(SshServer::RemoteTool tool, std::ostream* os);
void PrintTo(RemoteUser user, std::ostream* os);

// The pairs above, named for the test list.
std::string LoginName(
    const testing::TestParamInfo<std::tuple<SshServer::RemoteTool, RemoteUser>>& info);
#define ZV_EVERY_LOGIN(suite)                                                      \
    INSTANTIATE_TEST_SUITE_P(                                                      \
        Logins, suite,                                                             \
        testing::Combine(testing::Values(::zv::test::SshServer::RemoteTool::None,  \
                                         ::zv::test::SshServer::RemoteTool::Same), \
                         testing::Values(::zv::test::RemoteUser::Current,          \
                                         ::zv::test::RemoteUser::Unprivileged)),   \
        ::zv::test::LoginName)

}  // namespace zv::test
