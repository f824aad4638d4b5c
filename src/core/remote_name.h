#pragma once

// The names of sides on other machines: `[user@]host:path` as scp and rsync
// write them, and `ssh://[user@]host[:port]/path`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct RemoteName {
    std::string user;  // empty: ssh's own choice (~/.ssh/config, the login name)
    std::string host;
    std::string port;   // empty: ssh's own choice
    std::string path;   // as given, "~/" left out; empty means the remote home directory
    std::string shown;  // the side as the user named it, ending in '/'
};

// The remote name in `arg`, or nothing when `arg` names a local path: a
// colon must come before the first '/', so "./a:b" and "/x/a:b" stay
// local. Hosts and users that ssh would read as an option ("-oX") are
// refused (nothing), as are blanks and control characters in them, so an
// argument can never smuggle an option into the ssh command line.
std::optional<RemoteName> ParseRemoteName(std::string_view arg);

// Whether `arg` is written as a remote side (it may still be malformed:
// ParseRemoteName says whether it is usable).
bool LooksRemote(std::string_view arg);

// The ssh destination: "user@host" or "host".
std::string Destination(const RemoteName& name);

// The part of a side's name before its path: "me@host:" or
// "ssh://me@host:22" (what a host is offered as).
std::string RemotePrefix(const RemoteName& name);
// The side `dir` (one name, no '/') below `name`, as it would be named.
std::string RemoteChild(const RemoteName& name, const std::string& dir);
// The side one level above `name`; nothing at the remote root or home
// directory, whose parent is not known here.
std::optional<std::string> RemoteParent(const RemoteName& name);

// The hosts that the Host lines of an ssh configuration name one by one
// (patterns with '*', '?' or '!' left out, and none that ssh would read
// as an option), in order, each once: offered as "host:" to choose from.
std::vector<std::string> SshConfigHosts(std::string_view config);

// The same for the user's own ~/.ssh/config (none when it cannot be read).
std::vector<std::string> UserSshConfigHosts();

}  // namespace zv
