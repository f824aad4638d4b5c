#include "remote/rsync_copy.h"

#include <cstring>
#include <optional>

#include "remote/side_names.h"

namespace zv {

namespace {

// rsync splits its -e text itself, and not as a shell: inside quotes only
// the quote itself is special, written twice for one.
std::string RshText(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) {
        text += text.empty() ? "'" : " '";
        for (char c : w) text += c == '\'' ? std::string("''") : std::string(1, c);
        text += '\'';
    }
    return text;
}

// "user@host:path/" as rsync names a remote directory.
std::string RsyncRemote(const RemoteName& name) {
    const std::string host =
        name.host.find(':') != std::string::npos ? "[" + name.host + "]" : name.host;
    std::string path = name.path.empty() ? std::string(".") : name.path;
    if (path.back() != '/') path += '/';
    return (name.user.empty() ? "" : name.user + "@") + host + ":" + path;
}

}  // namespace

std::vector<std::string> RsyncCopyCommand(SshConnections& ssh, const RemoteName& remote,
                                          const RsyncCopyRequest& request, bool toRemote) {
    // --ignore-times: a file of the same size and time as its target is
    // copied all the same, as a local copy copies it; rsync would take
    // them for equal and leave the target as it was. --no-D: a device
    // node, FIFO or socket is never copied (a link is, as a link).
    std::vector<std::string> argv = {"rsync",
                                     "-a",
                                     "--no-D",
                                     "-X",
                                     "--ignore-times",
                                     "--protect-args",
                                     "--from0",
                                     "--files-from=-",
                                     "-e",
                                     RshText(ssh.ShellWords(remote)),
                                     "--"};
    argv.push_back(toRemote ? request.fromDir : RsyncRemote(remote));
    argv.push_back(toRemote ? RsyncRemote(remote) : request.toDir);
    return argv;
}

bool RsyncCopy(SshConnections& ssh, const RsyncCopyRequest& request, const CancelCheck& cancelled,
               std::string& error) {
    const std::optional<RemoteName> from = ParseRemoteName(request.fromDir);
    const std::optional<RemoteName> to = ParseRemoteName(request.toDir);
    if (from.has_value() == to.has_value()) {
        error = "a copy with rsync goes between this machine and one remote side";
        return false;
    }
    std::string list;
    for (const std::string& name : request.names) {
        if (const char* fault = SideNameFault(name)) {
            error = "not a name below the side: '" + name + "' (" + fault + ")";
            return false;
        }
        list += name;
        list += '\0';
    }
    const RemoteName& remote = from ? *from : *to;
    if (!ssh.Connect(remote, cancelled, error)) return false;
    const ChildResult r = RunChild(RsyncCopyCommand(ssh, remote, request, to.has_value()), list,
                                   cancelled, ssh.Settings().environment);
    if (!r.started) {
        error = "cannot start rsync: " + std::string(std::strerror(r.startErrno));
        return false;
    }
    if (r.cancelled) {
        error = "cancelled";
        return false;
    }
    if (r.exitStatus != 0) {
        const std::string words = SshWords(r.err);
        error = "rsync to " + remote.host + " failed" + (words.empty() ? "" : ": " + words);
        return false;
    }
    return true;
}

}  // namespace zv
