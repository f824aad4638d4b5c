#include "remote/ssh_connections.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "files/spawn.h"

namespace zv {

namespace {

// A control socket's path must fit a socket address (108 bytes): the
// folder stays short and each socket is named by a number.
std::string MakePrivateFolder() {
    std::string base = "/tmp";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && *runtime == '/' && std::strlen(runtime) < 40) {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
            base = runtime;
    }
    std::string templ = base + "/zorvalen-ssh-XXXXXX";
    // mkdtemp makes it 0700: no other user can reach the sockets.
    if (!::mkdtemp(templ.data())) return {};
    return templ;
}

bool IsNoise(const std::string& line) {
    return line.empty() || line.rfind("Warning: Permanently added", 0) == 0;
}

}  // namespace

std::vector<std::string> SshCommandWords(const std::string& rsh, const char* environmentValue) {
    for (const std::string& text : {rsh, std::string(environmentValue ? environmentValue : "")}) {
        std::vector<std::string> words = SplitWords(text);
        if (!words.empty()) return words;
    }
    return {"ssh"};
}

std::string QuoteForShell(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string SshWords(const std::string& err) {
    std::istringstream in(err);
    std::string line;
    std::string headline;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // ssh frames its loudest warning (a changed host key) in '@': the
        // headline is kept, the frame goes.
        if (!line.empty() && line.front() == '@') {
            const auto start = line.find_first_not_of("@ ");
            if (start != std::string::npos)
                headline = line.substr(start, line.find_last_not_of("@ ") + 1 - start);
            continue;
        }
        if (!IsNoise(line)) lines.push_back(line);
    }
    constexpr std::size_t kKept = 6;
    std::string words = headline;
    for (std::size_t i = lines.size() > kKept ? lines.size() - kKept : 0; i < lines.size(); ++i)
        words += (words.empty() ? "" : "\n") + lines[i];
    return words;
}

SshConnections::SshConnections(SshSettings settings) : settings_(std::move(settings)) {}

SshConnections::~SshConnections() {
    CloseAll();
}

std::string SshConnections::Key(const RemoteName& name) const {
    return Destination(name) + "\n" + name.port;
}

std::string SshConnections::ControlPath(const RemoteName& name) {
    if (folder_.empty()) folder_ = MakePrivateFolder();
    if (folder_.empty()) return {};
    std::string& socket = sockets_[Key(name)];
    if (socket.empty()) socket = folder_ + "/" + std::to_string(sockets_.size());
    return socket;
}

std::vector<std::string> SshConnections::ShellWords(const RemoteName& name) const {
    std::lock_guard lock(mutex_);
    return ShellWordsLocked(name);
}

std::vector<std::string> SshConnections::ShellWordsLocked(const RemoteName& name) const {
    std::vector<std::string> words = settings_.command;
    if (!name.port.empty()) words.insert(words.end(), {"-p", name.port});
    if (settings_.batch) words.insert(words.end(), {"-o", "BatchMode=yes"});
    if (auto it = sockets_.find(Key(name)); it != sockets_.end())
        words.insert(words.end(), {"-o", "ControlMaster=no", "-o", "ControlPath=" + it->second});
    return words;
}

bool SshConnections::Connect(const RemoteName& name, const CancelCheck& cancelled,
                             std::string& error) {
    std::lock_guard lock(mutex_);
    if (auto it = open_.find(Key(name)); it != open_.end()) {
        Master& master = it->second;
        // Well within the time a master outlives its last command.
        const auto fresh = std::chrono::seconds(settings_.masterIdleSeconds / 2);
        if (master.trusted && std::chrono::steady_clock::now() - master.used < fresh) return true;
        // A master that went (idle too long, its host rebooted) is opened again.
        std::vector<std::string> check = ShellWordsLocked(name);
        check.insert(check.end(), {"-O", "check", "--", Destination(name)});
        if (RunChild(check, {}, cancelled, settings_.environment).exitStatus == 0) {
            master.trusted = true;
            master.used = std::chrono::steady_clock::now();
            return true;
        }
        open_.erase(it);
    }
    const std::string control = ControlPath(name);
    if (control.empty()) {
        error = std::string("cannot make a private folder for the ssh connections: ") +
                std::strerror(errno);
        return false;
    }
    std::vector<std::string> argv = settings_.command;
    if (!name.port.empty()) argv.insert(argv.end(), {"-p", name.port});
    if (settings_.batch) argv.insert(argv.end(), {"-o", "BatchMode=yes"});
    // With ControlPersist the master goes to the background once logged in
    // (its streams then on /dev/null) and runs `true` as its first client,
    // so this returns with the master ready or failed. A master started
    // with -N instead would hold its own session open for good and never
    // end by itself when a run is killed.
    argv.insert(argv.end(), {"-o", "ControlMaster=yes", "-o", "ControlPath=" + control, "-o",
                             "ControlPersist=" + std::to_string(settings_.masterIdleSeconds), "--",
                             Destination(name), "true"});
    ChildResult r = RunChild(argv, {}, cancelled, settings_.environment);
    if (!r.started) {
        error = "cannot start " + settings_.command[0] + ": " + std::strerror(r.startErrno);
        return false;
    }
    if (r.cancelled) {
        error = "cancelled";
        return false;
    }
    if (r.exitStatus != 0) {
        const std::string words = SshWords(r.err);
        error = "cannot connect to " + name.host + (words.empty() ? "" : ": " + words);
        return false;
    }
    open_[Key(name)] = {name, true, std::chrono::steady_clock::now()};
    return true;
}

void SshConnections::NoteOutcome(const RemoteName& name, bool connectionBroke) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(Key(name));
    if (it == open_.end()) return;
    it->second.used = std::chrono::steady_clock::now();
    if (connectionBroke) it->second.trusted = false;
}

ChildResult SshConnections::Run(const RemoteName& name, const std::string& remoteCommand,
                                const std::string& input, const CancelCheck& cancelled) {
    std::vector<std::string> argv = ShellWords(name);
    argv.insert(argv.end(), {"--", Destination(name), remoteCommand});
    ChildResult r = RunChild(argv, input, cancelled, settings_.environment);
    // 255 is ssh's own failure (or a remote command's, which costs a check).
    NoteOutcome(name, !r.started || r.exitStatus == 255);
    return r;
}

void SshConnections::CloseAll() {
    std::lock_guard lock(mutex_);
    for (const auto& [key, master] : open_) {
        std::vector<std::string> argv = ShellWordsLocked(master.name);
        argv.insert(argv.end(), {"-O", "exit", "--", Destination(master.name)});
        (void)RunChild(argv, {}, nullptr, settings_.environment);
    }
    open_.clear();
    sockets_.clear();
    if (!folder_.empty()) {
        // Sockets a master left behind when it could not be asked to go;
        // the folder is this run's own.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    folder_.clear();
}

}  // namespace zv
