#include "core/remote_name.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/platform/user_dirs.h"

namespace zv {

namespace {

constexpr std::string_view kUrlSchemes[] = {"ssh://", "sftp://"};

bool Printable(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= ' ' || u == 0x7F;
    });
}

// A host or user that ssh takes as it is: never an option, never empty.
bool SafeWord(std::string_view word) {
    return !word.empty() && word.front() != '-' && Printable(word);
}

bool ValidPort(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int value = std::stoi(std::string(port));
    return value >= 1 && value <= 65535;
}

std::string_view UrlScheme(std::string_view arg) {
    for (std::string_view scheme : kUrlSchemes) {
        if (arg.substr(0, scheme.size()) == scheme) return scheme;
    }
    return {};
}

// "user@host" (user optional) into `name`; false when either part is unsafe.
bool SplitUserHost(std::string_view text, RemoteName& name) {
    const auto at = text.rfind('@');
    if (at != std::string_view::npos) {
        name.user = std::string(text.substr(0, at));
        if (!SafeWord(name.user)) return false;
        text = text.substr(at + 1);
    }
    // [::1] as in URLs and scp; the brackets are no part of the host.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    name.host = std::string(text);
    return SafeWord(name.host);
}

// "~" and "~/dir" name the remote home directory and what is below it, as
// they do for scp and rsync: relative names, since a remote command starts
// there. Any other path is kept as given.
std::string HomeRelative(std::string path) {
    if (path == "~") return {};
    if (path.rfind("~/", 0) != 0) return path;
    const auto start = path.find_first_not_of('/', 1);
    return start == std::string::npos ? std::string() : path.substr(start);
}

std::string WithSlash(std::string text) {
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

std::optional<RemoteName> ParseUrl(std::string_view arg, std::string_view scheme) {
    RemoteName name;
    std::string_view rest = arg.substr(scheme.size());
    const auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    name.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    // The port follows the last colon, unless that colon is inside [v6].
    const auto colon = authority.rfind(':');
    const auto bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        name.port = std::string(authority.substr(colon + 1));
        authority = authority.substr(0, colon);
        if (!ValidPort(name.port)) return std::nullopt;
    }
    if (!SplitUserHost(authority, name) || name.path.find('\0') != std::string::npos)
        return std::nullopt;
    name.shown = WithSlash(std::string(scheme) + std::string(rest.substr(0, slash)) + name.path);
    // "ssh://host/~/dir", as git writes it.
    if (name.path.rfind("/~", 0) == 0) name.path = HomeRelative(name.path.substr(1));
    return name;
}

// The colon that ends the host of "host:path", past a bracketed v6 host
// ("[::1]:path", "user@[::1]:path").
std::size_t HostColon(std::string_view arg) {
    std::size_t from = 0;
    const auto open = arg.find('[');
    if (open != std::string_view::npos && open < arg.find_first_of(":/") &&
        (open == 0 || arg[open - 1] == '@')) {
        const auto close = arg.find(']', open);
        if (close == std::string_view::npos) return std::string_view::npos;
        from = close;
    }
    const auto colon = arg.find(':', from);
    const auto slash = arg.find('/');
    if (colon == std::string_view::npos || colon == 0) return std::string_view::npos;
    if (slash != std::string_view::npos && slash < colon) return std::string_view::npos;
    return colon;
}

}  // namespace

bool LooksRemote(std::string_view arg) {
    return !UrlScheme(arg).empty() || HostColon(arg) != std::string_view::npos;
}

std::optional<RemoteName> ParseRemoteName(std::string_view arg) {
    if (arg.find('\0') != std::string_view::npos) return std::nullopt;
    if (std::string_view scheme = UrlScheme(arg); !scheme.empty()) return ParseUrl(arg, scheme);
    const auto colon = HostColon(arg);
    if (colon == std::string_view::npos) return std::nullopt;
    RemoteName name;
    if (!SplitUserHost(arg.substr(0, colon), name)) return std::nullopt;
    name.path = std::string(arg.substr(colon + 1));
    // "host:" is the home directory, shown as its "./".
    name.shown = name.path.empty() ? std::string(arg) + "./" : WithSlash(std::string(arg));
    name.path = HomeRelative(std::move(name.path));
    return name;
}

std::string Destination(const RemoteName& name) {
    return name.user.empty() ? name.host : name.user + "@" + name.host;
}

namespace {
// The path as the shown name ends with it.
std::string ShownPath(const RemoteName& name) {
    return name.path.empty() ? std::string("./") : WithSlash(name.path);
}
}  // namespace

std::string RemotePrefix(const RemoteName& name) {
    return name.shown.substr(0, name.shown.size() - ShownPath(name).size());
}

std::string RemoteChild(const RemoteName& name, const std::string& dir) {
    // Below the home directory as "host:dir/", however the home was written.
    const bool home = name.path.empty() || name.path == "." || name.path == "./";
    const std::string path = home ? std::string() : WithSlash(name.path);
    return RemotePrefix(name) + path + dir + "/";
}

std::optional<std::string> RemoteParent(const RemoteName& name) {
    std::string path = ShownPath(name);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/" || path == "." || path == "~") return std::nullopt;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return RemotePrefix(name);  // the home directory
    return RemotePrefix(name) + path.substr(0, slash + 1);
}

std::vector<std::string> SshConfigHosts(std::string_view config) {
    std::vector<std::string> hosts;
    std::istringstream in{std::string(config)};
    std::string line;
    while (std::getline(in, line)) {
        // ssh takes "Host=name" as "Host name".
        const auto start = line.find_first_not_of(" \t");
        const auto end = start == std::string::npos ? start : line.find_first_of(" \t=", start);
        if (end != std::string::npos && line[end] == '=') line[end] = ' ';
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) continue;
        std::transform(keyword.begin(), keyword.end(), keyword.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (keyword != "host") continue;
        for (std::string host; words >> host;) {
            if (host.find_first_of("*?!") != std::string::npos || !SafeWord(host)) continue;
            if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
        }
    }
    return hosts;
}

std::vector<std::string> UserSshConfigHosts() {
    std::ifstream in(UserHomeDir() + "/.ssh/config");
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    return SshConfigHosts(text.str());
}

}  // namespace zv
