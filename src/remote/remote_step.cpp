#include "remote/remote_step.h"

#include <cstdlib>
#include <optional>
#include <sstream>

namespace zv {

// Interim: the checks and deletes by a remote sh only, until the remote
// step subcommand lands.

namespace {

bool PlainRelativeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    for (;;) {
        const auto slash = name.find('/', start);
        const std::string part =
            name.substr(start, slash == std::string::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

bool Prepare(SshConnections& ssh, const RemoteNamesRequest& request, const CancelCheck& cancelled,
             std::optional<RemoteName>& name, std::string& script, std::string& error) {
    name = ParseRemoteName(request.sideDir);
    if (!name) {
        error = "not a remote side: '" + request.sideDir + "'";
        return false;
    }
    for (const std::string& n : request.names) {
        if (!PlainRelativeName(n)) {
            error = "not a name below the side: '" + n + "'";
            return false;
        }
    }
    if (!ssh.Connect(*name, cancelled, error)) return false;
    script = "LC_ALL=C; export LC_ALL\n";
    if (!name->path.empty()) script += "cd -- " + QuoteForShell(name->path) + " || exit 3\n";
    return true;
}

bool RunScript(SshConnections& ssh, const RemoteName& name, const std::string& script,
               const CancelCheck& cancelled, std::vector<std::string>& lines, std::string& error) {
    const ChildResult r = ssh.Run(name, "sh -s", script, cancelled);
    if (r.cancelled) {
        error = "cancelled";
        return false;
    }
    if (!r.started || r.exitStatus != 0) {
        const std::string words = SshWords(r.err);
        error = "the check on " + name.host + " failed" + (words.empty() ? "" : ": " + words);
        return false;
    }
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return true;
}

// "TYPE SIZE SECONDS.FRACTION" of find -printf '%y %s %T@', or "-".
bool ParseState(const std::string& line, RemoteFileState& s) {
    s = RemoteFileState{};
    if (line == "-") return true;
    std::istringstream in(line);
    std::string type, size, time;
    if (!(in >> type >> size >> time)) return false;
    s.exists = true;
    s.regular = type == "f";
    s.size = std::strtoull(size.c_str(), nullptr, 10);
    const auto dot = time.find('.');
    int64_t sec = std::strtoll(time.substr(0, dot).c_str(), nullptr, 10);
    int64_t ns = 0;
    if (dot != std::string::npos) {
        std::string frac = time.substr(dot + 1, 9);
        frac.resize(9, '0');
        ns = std::strtoll(frac.c_str(), nullptr, 10);
    }
    s.mtimeNs = sec * 1000000000 + ns;
    return true;
}

std::string StatLine(const std::string& word) {
    return "find " + word + " -prune -printf '%y %s %T@\\n' 2>/dev/null || echo -\n";
}

}  // namespace

bool RemoteStat(SshConnections& ssh, const RemoteNamesRequest& request,
                std::vector<RemoteFileState>& states, const CancelCheck& cancelled,
                std::string& error) {
    states.clear();
    std::optional<RemoteName> name;
    std::string script;
    if (!Prepare(ssh, request, cancelled, name, script, error)) return false;
    for (const std::string& n : request.names) script += StatLine(QuoteForShell("./" + n));
    std::vector<std::string> lines;
    if (!RunScript(ssh, *name, script, cancelled, lines, error)) return false;
    if (lines.size() != request.names.size()) {
        error = "the check on " + name->host + " answered with too few or too many records";
        return false;
    }
    for (const std::string& line : lines) {
        RemoteFileState s;
        if (!ParseState(line, s)) {
            error = "the check on " + name->host + " answered with a malformed record";
            states.clear();
            return false;
        }
        states.push_back(s);
    }
    return true;
}

bool RemoteDelete(SshConnections& ssh, const RemoteNamesRequest& request,
                  const std::vector<RemoteFileState>& expected, RemoteDeleteResult& result,
                  const CancelCheck& cancelled, std::string& error) {
    result = RemoteDeleteResult{};
    std::optional<RemoteName> name;
    std::string script;
    if (!Prepare(ssh, request, cancelled, name, script, error)) return false;
    for (std::size_t i = 0; i < request.names.size(); ++i) {
        const std::string word = QuoteForShell("./" + request.names[i]);
        script += "f=" + word + "\n";
        script += "if [ -d \"$f\" ] && [ ! -L \"$f\" ]; then echo dir\n";
        if (i < expected.size() && expected[i].exists) {
            const RemoteFileState& e = expected[i];
            script +=
                "elif [ \"$(find \"$f\" -prune -printf '%s %T@' 2>/dev/null | "
                "sed 's/\\..*//')\" != '" +
                std::to_string(e.size) + " " + std::to_string(e.mtimeNs / 1000000000) +
                "' ]; then echo changed\n";
        }
        script +=
            "elif rm -f -- \"$f\" 2>/dev/null && ! [ -e \"$f\" -o -L \"$f\" ]; then echo ok\n";
        script += "else echo fail; fi\n";
    }
    std::vector<std::string> lines;
    if (!RunScript(ssh, *name, script, cancelled, lines, error)) return false;
    if (lines.size() != request.names.size()) {
        error = "the delete on " + name->host + " answered with too few or too many records";
        return false;
    }
    for (const std::string& line : lines) {
        result.deleted.push_back(line == "ok");
        result.reasons.push_back(line == "ok"        ? ""
                                 : line == "changed" ? "changed since the comparison"
                                 : line == "dir"     ? "a directory"
                                                     : "it could not be deleted");
    }
    return true;
}

}  // namespace zv
