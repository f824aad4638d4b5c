/*
 * Starts a private sshd for the tests and builds the ssh commands that reach it. The constructor
 * makes a scratch folder, then Start() fills it with keys, login rules and known_hosts, spawns the
 * daemon and polls until its port answers. From then on pid_ tells the suites whether to run or
 * skip, and the destructor what to end. The login key picked in SshWords() decides the PATH a
 * session gets, so one server plays several remote machines. FakeRemote() needs no server and
 * plays back fixed bytes.
 */
#include "remote/ssh_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/child_wait.h"
#include "support/programs.h"

extern char** environ;

namespace zv::test {

namespace {

// An absolute path, because sshd starts itself anew for its connections and refuses to run under a
// relative name.
constexpr const char* kSshd = "/usr/sbin/sshd";

// Binds to port 0, which makes the kernel pick an unused port, and reads the pick back; 0 means
// failure. The port is released again before sshd takes it, so another process can get in between:
// Start() therefore tries several.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool Accepting(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Runs argv to its end, quietly; true when it exited with 0.
bool Quietly(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    return WaitChild(pid, &status) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives an empty string for a file that cannot be opened. The final newline is kept, and
// authorized_keys below relies on it to end each key's line.
std::string Slurped(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool MakeKey(const std::string& path) {
    return Quietly(
        {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "zorvalen-test", "-f", path});
}

}  // namespace

std::string JoinWords(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
    return line;
}

std::vector<std::string> FakeRemote(const std::string& folder, const std::string& name,
                                    const std::string& answer) {
    // The answer goes into a file of its own because it can hold NUL bytes, which a shell script's
    // text cannot carry. Folder and name are joined as they stand, so a folder without a final
    // slash puts both files beside it.
    const std::string data = folder + name + ".data";
    std::ofstream(data, std::ios::binary) << answer;
    const std::string script = folder + name + ".sh";
    // The temporary stream closes at the end of the statement; a script still open for writing
    // could not be executed. Requests with -O or ControlMaster=yes succeed without output, so only
    // the real commands get the answer.
    std::ofstream(script)
        << "#!/bin/sh\n"
           "for a in \"$@\"; do case $a in -O|ControlMaster=yes) exit 0;; esac; done\n"
           "cat >/dev/null\nexec cat '"
        << data << "'\n";
    ::chmod(script.c_str(), 0755);
    return {script};
}

SshServer::SshServer() {
    char templ[] = "/tmp/zv-sshd-XXXXXX";
    if (!::mkdtemp(templ)) {
        problem_ = "no scratch folder";
        return;
    }
    folder_ = templ;
    if (!Start() && problem_.empty()) problem_ = "sshd did not start";
}

SshServer::~SshServer() {
    // The test for a positive pid matters: kill() with -1 would signal every process this user may
    // reach. The daemon is ended before its folder is removed from under it.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        WaitChild(pid_, &status);
    }
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

bool SshServer::Start() {
    if (::access(kSshd, X_OK) != 0) {
        problem_ = "no sshd installed (scripts/setup installs openssh-server)";
        return false;
    }
    // The server's privilege separation wants its empty folder.
    if (::geteuid() == 0) ::mkdir("/run/sshd", 0755);
    const std::string f = folder_ + "/";
    if (!MakeKey(f + "host_key") || !MakeKey(f + "client_key") || !MakeKey(f + "stranger_key") ||
        !MakeKey(f + "other_host_key")) {
        problem_ = "ssh-keygen failed";
        return false;
    }
    // The second key logs in with this build's programs on the PATH: the
    // remote machine then has zorvcmp installed.
    // The third finds a zorvcmp of another version, which must never be
    // asked to list.
    if (!MakeKey(f + "tool_key") || !MakeKey(f + "other_tool_key")) {
        problem_ = "ssh-keygen failed";
        return false;
    }
    std::filesystem::create_directory(f + "other_bin");
    std::ofstream(f + "other_bin/zorvcmp")
        << "#!/bin/sh\ncase $1 in --version) echo 'zorvcmp 0.0.1';; *) echo garbage;; esac\n";
    std::filesystem::permissions(f + "other_bin/zorvcmp", std::filesystem::perms::owner_all);
    // Three lines, one per accepted key. client_key has no options and gets the server's default
    // PATH; the other two carry an environment option that puts another folder first.
    std::ofstream(f + "authorized_keys")
        << Slurped(f + "client_key.pub") << "environment=\"PATH=" << ProgramPath("")
        << ":/usr/bin:/bin\" " << Slurped(f + "tool_key.pub") << "environment=\"PATH=" << f
        << "other_bin:/usr/bin:/bin\" " << Slurped(f + "other_tool_key.pub");
    // An unprivileged login's server reads the authorized keys as that
    // user: the folder lets it pass (the private keys stay the owner's).
    ::chmod(folder_.c_str(), 0711);
    ::chmod((f + "authorized_keys").c_str(), 0644);
    ::chmod((f + "other_bin").c_str(), 0755);
    ::chmod((f + "other_bin/zorvcmp").c_str(), 0755);
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePort();
        const std::string hostId = "[127.0.0.1]:" + std::to_string(port_) + " ";
        std::ofstream(f + "known_hosts") << hostId << Slurped(f + "host_key.pub");
        std::ofstream(f + "wrong_known_hosts") << hostId << Slurped(f + "other_host_key.pub");
        // StrictModes could refuse an authorized_keys below a folder as open as /tmp.
        // PermitUserEnvironment must name PATH or the keys' environment options are ignored, and
        // MaxStartups is raised so that many logins at once are not dropped.
        std::ofstream(f + "sshd_config")
            << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << f << "host_key\n"
            << "AuthorizedKeysFile " << f << "authorized_keys\nPidFile " << f << "sshd.pid\n"
            << "StrictModes no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
            << "UsePAM no\nPermitRootLogin prohibit-password\nLogLevel ERROR\n"
            << "PermitUserEnvironment PATH\nMaxStartups 100\nMaxSessions 100\nSubsystem sftp "
               "internal-sftp\n";
        std::vector<std::string> argv = {kSshd, "-D",          "-e", "-f", f + "sshd_config",
                                         "-E",  f + "sshd.log"};
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // Its sessions outlive a test that ends early: none may hold the
        // test's own output open.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd = 0; fd < 3; ++fd)
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        const int rc = posix_spawn(&pid_, kSshd, &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            problem_ = "cannot start sshd";
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Accepting(port_)) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGTERM);
        int status = 0;
        WaitChild(pid_, &status);
        pid_ = -1;
        problem_ = "sshd did not start: " + Slurped(f + "sshd.log");
    }
    return false;
}

// Tests edit these words: they replace the one after -i or -p and insert options behind the first,
// so flags and values stay separate words. IdentitiesOnly keeps an agent's keys from being
// offered, since logging in with another accepted key would change the PATH.
std::vector<std::string> SshServer::SshWords(RemoteTool tool) const {
    const std::string f = folder_ + "/";
    const char* key = tool == RemoteTool::Same    ? "tool_key"
                      : tool == RemoteTool::Other ? "other_tool_key"
                                                  : "client_key";
    return {"ssh",
            "-F",
            "/dev/null",
            "-p",
            std::to_string(port_),
            "-i",
            f + key,
            "-o",
            "IdentitiesOnly=yes",
            "-o",
            "UserKnownHostsFile=" + f + "known_hosts",
            "-o",
            "GlobalKnownHostsFile=/dev/null",
            "-o",
            "BatchMode=yes"};
}

std::string SshServer::SshLine(RemoteTool tool) const {
    return JoinWords(SshWords(tool));
}

std::string SshServer::WrongKnownHosts() const {
    return folder_ + "/wrong_known_hosts";
}

std::string SshServer::StrangerKey() const {
    return folder_ + "/stranger_key";
}

std::string UnprivilegedLoginProblem() {
    if (!::getpwnam(kUnprivilegedUser))
        return std::string("no user ") + kUnprivilegedUser +
               " to log in as (scripts/setup makes it when run as root)";
    if (::geteuid() != 0)
        return std::string("only root can hand the user ") + kUnprivilegedUser + " a tree";
    return {};
}

void SshLoginSuite::SetUp() {
    SshServerSuite::SetUp();
    // A skip in the base SetUp() only returns from that function, so it has to be asked for here.
    if (IsSkipped() || !Unprivileged()) return;
    if (const std::string problem = UnprivilegedLoginProblem(); !problem.empty())
        GTEST_SKIP() << problem;
}

std::string SshLoginSuite::Side(const std::string& path) const {
    return (Unprivileged() ? std::string(kUnprivilegedUser) + "@" : std::string()) +
           "127.0.0.1:" + path;
}

void SshLoginSuite::HandOver(const std::string& top, const std::string& path) const {
    if (Unprivileged()) HandOverTree(top, path);
}

void HandOverTree(const std::string& top, const std::string& path) {
    const passwd* user = ::getpwnam(kUnprivilegedUser);
    ASSERT_NE(user, nullptr);
    // Walks up one folder at a time. From /tmp/t/side/ with top /tmp/t/, the search starts before
    // the final slash and leaves /tmp/t/, then /tmp/, which is shorter than top and ends the loop.
    // Only lengths are compared, so path must lie below top.
    for (std::string dir = path; dir.size() >= top.size() && dir.size() > 1;
         dir.erase(dir.find_last_of('/', dir.size() - 2) + 1))
        ::chmod(dir.c_str(), 0755);
    namespace fsys = std::filesystem;
    // lchown() changes a symlink itself and not what it points to, which may lie outside the tree.
    auto own = [&](const fsys::path& p) {
        ASSERT_EQ(::lchown(p.c_str(), user->pw_uid, user->pw_gid), 0) << p;
    };
    own(path);
    for (const auto& e : fsys::recursive_directory_iterator(path)) own(e.path());
}

void PrintTo(SshServer::RemoteTool tool, std::ostream* os) {
    *os << (tool == SshServer::RemoteTool::Same    ? "zorvcmp there"
            : tool == SshServer::RemoteTool::Other ? "another zorvcmp there"
                                                   : "no zorvcmp there");
}

void PrintTo(RemoteUser user, std::ostream* os) {
    *os << (user == RemoteUser::Unprivileged ? kUnprivilegedUser : "the current user");
}

// Test names must be unique and hold only letters, digits or underscores: None with Unprivileged
// becomes WithShAsUnprivileged. Other would share the name of None, but ZV_EVERY_LOGIN does not
// use it.
std::string LoginName(
    const testing::TestParamInfo<std::tuple<SshServer::RemoteTool, RemoteUser>>& info) {
    const bool tool = std::get<0>(info.param) == SshServer::RemoteTool::Same;
    const bool unprivileged = std::get<1>(info.param) == RemoteUser::Unprivileged;
    return std::string(tool ? "WithZorvcmp" : "WithSh") +
           (unprivileged ? "AsUnprivileged" : "AsCurrentUser");
}

}  // namespace zv::test
