#pragma once

// A real OpenSSH server on 127.0.0.1 for the tests: host key, client key,
// authorized key and known_hosts of its own in a scratch folder, on a free
// port, ended with the fixture.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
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

}  // namespace zv::test
