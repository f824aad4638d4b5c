#pragma once

// The connections to other machines of one run: the user's own ssh client
// (so ~/.ssh/config, keys, agents, ProxyJump and known_hosts hold as set
// up), one shared master connection per host, kept in a private folder and
// closed when the run ends.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/remote_name.h"
#include "remote/child_run.h"

namespace zv {

struct SshSettings {
    // The ssh command as words: "ssh" unless --rsh or ZORVALEN_SSH say else.
    std::vector<std::string> command{"ssh"};
    // No prompts at all (unattended runs, tests): a missing key fails at once.
    bool batch = false;
    // Added to every child's environment (SSH_ASKPASS and the like).
    std::vector<std::string> environment;
    // A master of a run that ended without closing it (killed) goes by
    // itself once idle this long.
    int masterIdleSeconds = 600;
};

// The ssh command of a run: `rsh` when given (--rsh), else ZORVALEN_SSH
// when set, else "ssh"; split into words by the shell's rules, never run
// through a shell. Empty words only (a blank setting) count as unset.
std::vector<std::string> SshCommandWords(const std::string& rsh, const char* environmentValue);

class SshConnections {
public:
    explicit SshConnections(SshSettings settings);
    ~SshConnections();  // closes every master and removes the folder
    SshConnections(const SshConnections&) = delete;
    SshConnections& operator=(const SshConnections&) = delete;

    // Opens the master connection to the host of `name` unless it is open.
    // False with `error` set to one message holding ssh's own words. The
    // side loaders of both sides may call it at once: the second waits for
    // the first and shares its master. An open master is taken as it is,
    // without a round trip, until a command over it fails or it has been
    // idle long enough to have gone by itself: then it is checked once, and
    // opened again when it went.
    bool Connect(const RemoteName& name, const CancelCheck& cancelled, std::string& error);

    // Runs `remoteCommand` (one line for the remote shell; every name in it
    // quoted by QuoteForShell) over the host's connection.
    ChildResult Run(const RemoteName& name, const std::string& remoteCommand,
                    const std::string& input, const CancelCheck& cancelled);

    // Tells how a command that went over the host's connection other than
    // by Run (rsync's) ended: after a broken connection the master is
    // checked before it is used again.
    void NoteOutcome(const RemoteName& name, bool connectionBroke);

    // The ssh words that reach the host over its connection, without the
    // destination and command: what rsync's -e is given.
    std::vector<std::string> ShellWords(const RemoteName& name) const;

    const SshSettings& Settings() const { return settings_; }
    // The private folder of the control sockets (empty until first needed).
    const std::string& Folder() const { return folder_; }

    void CloseAll();

private:
    std::string ControlPath(const RemoteName& name);
    std::string Key(const RemoteName& name) const;
    std::vector<std::string> ShellWordsLocked(const RemoteName& name) const;

    SshSettings settings_;
    mutable std::mutex mutex_;  // over all below
    std::string folder_;
    struct Master {
        RemoteName name;
        bool trusted = true;                         // no command over it failed since checked
        std::chrono::steady_clock::time_point used;  // the end of its last command
    };
    std::map<std::string, Master> open_;  // by Key
    // Each destination's own socket: ssh's %C would give two host aliases
    // of one machine the same one, and the second master would then find it
    // taken and stay behind as a plain connection.
    std::map<std::string, std::string> sockets_;  // by Key
};

// `text` as one word for a POSIX shell: in single quotes, each quote in it
// written '\''.
std::string QuoteForShell(const std::string& text);

// ssh's own words from its standard error, cut to its last lines and with
// the warnings about added known hosts left out.
std::string SshWords(const std::string& err);

}  // namespace zv
