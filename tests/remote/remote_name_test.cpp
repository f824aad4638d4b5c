/*
 * Checks how a name is recognised as remote, split into user, host, port and path, and written
 * back in its shown form. ParseRemoteName gives the split name that RemotePrefix, RemoteChild and
 * RemoteParent work on, and an empty result means that the text is no usable remote name. The last
 * two tests cover text handling around ssh: splitting its command into words, quoting for a shell
 * and collecting hosts from a configuration. The tests compare strings and open no connection.
 */
#include "core/remote_name.h"

#include <gtest/gtest.h>

#include "remote/ssh_connections.h"

namespace zv {
namespace {

// One argument and what parsing it must give. The text fields count only when remote is true,
// since the loop moves on before it reads them for a local name.
struct NameCase {
    const char* arg;
    bool remote;
    const char* user;
    const char* host;
    const char* port;
    const char* path;
    const char* shown;
};

TEST(RemoteName, ScpAndUrlFormsAndLocalNames) {
    // The path is what the remote end gets, while shown keeps the written form and ends in a
    // slash: h:~/src/a has the path src/a and is shown as h:~/src/a/. An empty path stands for the
    // remote home. The first colon behind the host ends it, so host:a:b has the path a:b, and the
    // brackets of an IPv6 host are left out of host but kept in shown.
    const NameCase cases[] = {
        {"backup1:/srv/data", true, "", "backup1", "", "/srv/data", "backup1:/srv/data/"},
        {"me@backup1:src/", true, "me", "backup1", "", "src/", "me@backup1:src/"},
        {"host:", true, "", "host", "", "", "host:./"},
        {"host:a:b", true, "", "host", "", "a:b", "host:a:b/"},
        {"[::1]:/x", true, "", "::1", "", "/x", "[::1]:/x/"},
        {"ssh://me@h:2222/srv", true, "me", "h", "2222", "/srv", "ssh://me@h:2222/srv/"},
        {"ssh://h", true, "", "h", "", "/", "ssh://h/"},
        {"sftp://h/home/x/", true, "", "h", "", "/home/x/", "sftp://h/home/x/"},
        {"ssh://[::1]:22/d", true, "", "::1", "22", "/d", "ssh://[::1]:22/d/"},
        {"me@[::1]:/x", true, "me", "::1", "", "/x", "me@[::1]:/x/"},
        {"me@[fe80::1%eth0]:d:e", true, "me", "fe80::1%eth0", "", "d:e", "me@[fe80::1%eth0]:d:e/"},
        // The remote home, as scp, rsync and git write it.
        {"h:~", true, "", "h", "", "", "h:~/"},
        {"h:~/src/a", true, "", "h", "", "src/a", "h:~/src/a/"},
        {"h:~//x", true, "", "h", "", "x", "h:~//x/"},
        {"h:~bob/x", true, "", "h", "", "~bob/x", "h:~bob/x/"},
        {"ssh://h/~/src", true, "", "h", "", "src", "ssh://h/~/src/"},
        // Local: a slash before the colon, no colon, or nothing before it.
        {"./a:b", false, "", "", "", "", ""},
        {"/x/a:b", false, "", "", "", "", ""},
        {"plain", false, "", "", "", "", ""},
        {":x", false, "", "", "", "", ""},
        // Never an ssh option, never an empty or blank host, never a bad port.
        {"-oProxyCommand=x:/p", false, "", "", "", "", ""},
        {"-x@h:/p", false, "", "", "", "", ""},
        {"a b:/p", false, "", "", "", "", ""},
        {"@h:/p", false, "", "", "", "", ""},
        {"ssh://h:99999/p", false, "", "", "", "", ""},
        {"ssh://h:x/p", false, "", "", "", "", ""},
        {"ssh:///p", false, "", "", "", "", ""},
        {"ssh://-oX/p", false, "", "", "", "", ""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.arg);
        const auto name = ParseRemoteName(c.arg);
        ASSERT_EQ(name.has_value(), c.remote);
        if (!name) continue;
        EXPECT_EQ(name->user, c.user);
        EXPECT_EQ(name->host, c.host);
        EXPECT_EQ(name->port, c.port);
        EXPECT_EQ(name->path, c.path);
        EXPECT_EQ(name->shown, c.shown);
        // The side's own name reads back as the same side.
        const auto again = ParseRemoteName(name->shown);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->host, name->host);
        // Parsing the shown form must settle: host:a:b gives host:a:b/, and that gives host:a:b/
        // again with no second slash.
        EXPECT_EQ(again->shown, name->shown);
    }
    EXPECT_TRUE(LooksRemote("-oX:/p"));  // refused loudly, never taken as a local name
    EXPECT_FALSE(LooksRemote("./a:b"));
}

// Browsing a remote side walks its names: the host part stays as written.
TEST(RemoteName, PrefixChildAndParentOfASide) {
    struct Case {
        const char* side;
        const char* prefix;
        const char* child;   // of "d"
        const char* parent;  // "" when none is known
    };
    // User, brackets and port stay in front of every child and parent. Going up from me@host:src/a
    // gives me@host:src/, and from host:src the home, host:. The home itself and the root have no
    // parent. Both host: and host:./ lead to the same child, host:d/.
    const Case cases[] = {
        {"host:", "host:", "host:d/", ""},
        {"host:./", "host:", "host:d/", ""},
        {"me@host:src/a", "me@host:", "me@host:src/a/d/", "me@host:src/"},
        {"host:src", "host:", "host:src/d/", "host:"},
        {"host:/srv/", "host:", "host:/srv/d/", "host:/"},
        {"host:/", "host:", "host:/d/", ""},
        {"[::1]:/x", "[::1]:", "[::1]:/x/d/", "[::1]:/"},
        {"ssh://me@h:2222/srv/www", "ssh://me@h:2222", "ssh://me@h:2222/srv/www/d/",
         "ssh://me@h:2222/srv/"},
        {"ssh://h", "ssh://h", "ssh://h/d/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        const auto name = ParseRemoteName(c.side);
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(RemotePrefix(*name), c.prefix);
        EXPECT_EQ(RemoteChild(*name, "d"), c.child);
        // A missing parent is compared as empty text. The parents in the table start with a host,
        // so the two can't be confused.
        EXPECT_EQ(RemoteParent(*name).value_or(""), c.parent);
        // What it names is a side again.
        EXPECT_TRUE(ParseRemoteName(RemoteChild(*name, "d")).has_value());
    }
}

TEST(RemoteName, SshCommandWordsAndQuoting) {
    // The second argument is a fallback: it is ignored here, used when the first is empty, and
    // when the first is blank and the second null the plain word ssh remains.
    EXPECT_EQ(SshCommandWords("ssh -p 2222 -i 'my key'", "other"),
              (std::vector<std::string>{"ssh", "-p", "2222", "-i", "my key"}));
    EXPECT_EQ(SshCommandWords("", "ssh -v"), (std::vector<std::string>{"ssh", "-v"}));
    EXPECT_EQ(SshCommandWords(" ", nullptr), (std::vector<std::string>{"ssh"}));
    // Nothing is expanded: the words reach the program as written.
    EXPECT_EQ(SshCommandWords("ssh $HOME `id` ;rm", nullptr),
              (std::vector<std::string>{"ssh", "$HOME", "`id`", ";rm"}));
    EXPECT_EQ(QuoteForShell("it's $x"), "'it'\\''s $x'");
}

TEST(RemoteName, HostsOfAnSshConfiguration) {
    // Keywords count in any letter case, with a blank or an equals sign behind them. Patterns with
    // * or ?, names negated with ! and names that start with a dash are left out, and the second
    // backup1 is dropped. The Match and HostName lines add nothing, which leaves three hosts.
    const std::string config =
        "# mine\n"
        "Host backup1 staging\n  User deploy\n"
        "host=prod\n"
        "HOST *.internal !secret web?\n"
        "Host -oProxyCommand=x backup1\n"
        "Match host foo\n"
        "  HostName 10.0.0.1\n";
    EXPECT_EQ(SshConfigHosts(config), (std::vector<std::string>{"backup1", "staging", "prod"}));
    EXPECT_TRUE(SshConfigHosts("").empty());
}

}  // namespace
}  // namespace zv
