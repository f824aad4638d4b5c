#include "remote/rsync_copy.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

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

// rsync takes a list of names file by file, without the overlap of its
// own recursion: a long list goes as a few lists side by side over the
// same connection. One part for every this many names, at most kMaxParts.
constexpr std::size_t kNamesPerPart = 2500;
constexpr std::size_t kMaxParts = 4;

// The names as NUL-ended lists for the parts. The names below one top
// folder stay in one part, so that no two rsync runs make the same folder
// at once; names at the top go where the fewest are.
std::vector<std::string> SplitLists(const std::vector<std::string>& names) {
    const std::size_t parts = std::clamp<std::size_t>(names.size() / kNamesPerPart, 1, kMaxParts);
    std::map<std::string, std::vector<const std::string*>> byTop;
    std::vector<const std::string*> top;
    for (const std::string& n : names) {
        const std::size_t slash = n.find('/');
        if (slash == std::string::npos)
            top.push_back(&n);
        else
            byTop[n.substr(0, slash)].push_back(&n);
    }
    std::vector<std::vector<const std::string*>> groups;
    for (auto& [folder, members] : byTop) groups.push_back(std::move(members));
    for (const std::string* n : top) groups.push_back({n});
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    std::vector<std::string> lists(parts);
    std::vector<std::size_t> counts(parts, 0);
    for (const auto& group : groups) {
        const std::size_t least = static_cast<std::size_t>(
            std::min_element(counts.begin(), counts.end()) - counts.begin());
        for (const std::string* n : group) {
            lists[least] += *n;
            lists[least] += '\0';
        }
        counts[least] += group.size();
    }
    std::erase_if(lists, [](const std::string& l) { return l.empty(); });
    return lists;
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
    for (const std::string& name : request.names) {
        if (const char* fault = SideNameFault(name)) {
            error = "not a name below the side: '" + name + "' (" + fault + ")";
            return false;
        }
    }
    const RemoteName& remote = from ? *from : *to;
    if (!ssh.Connect(remote, cancelled, error)) return false;
    const std::vector<std::string> argv = RsyncCopyCommand(ssh, remote, request, to.has_value());
    const std::vector<std::string> lists = SplitLists(request.names);
    std::vector<ChildResult> results(lists.size());
    {
        auto run = [&](std::size_t i) {
            results[i] = RunChild(argv, lists[i], cancelled, ssh.Settings().environment);
        };
        std::vector<std::jthread> runs;
        for (std::size_t i = 1; i < lists.size(); ++i) {
            try {
                runs.emplace_back(run, i);
            } catch (const std::system_error&) {
                run(i);  // no thread to spare: after the others
            }
        }
        if (!lists.empty()) run(0);
    }
    // The first part that failed tells; rsync's words for a remote shell
    // that broke off are 5, 10, 12 and 255.
    auto failed = std::find_if(results.begin(), results.end(), [](const ChildResult& r) {
        return !r.started || r.cancelled || r.exitStatus != 0;
    });
    const ChildResult r = failed == results.end() ? ChildResult{true} : *failed;
    const int e = r.exitStatus;
    ssh.NoteOutcome(remote,
                    r.started && !r.cancelled && (e == 5 || e == 10 || e == 12 || e == 255));
    if (failed == results.end()) return true;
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
