#include <gtest/gtest.h>

#include <QMimeData>

#include "ui/container/container_drop.h"

namespace zv {
namespace {

TEST(RemoteDrop, SftpAndSshUrlsBecomeRemoteSides) {
    const struct {
        const char* uriList;
        const char* side;  // "" refused as a remote side
    } cases[] = {
        {"sftp://me@backup1/srv/www/\r\n", "ssh://me@backup1/srv/www/"},
        {"ssh://backup1:2222/srv/a%20b", "ssh://backup1:2222/srv/a b/"},
        {"# a comment\nsftp://[::1]/x", "ssh://[::1]/x/"},
        {"sftp://host", "ssh://host/"},
        {"sftp://host/a\nsftp://host/b", ""},  // two items
        {"sftp://-oProxyCommand=x/p", ""},     // never an ssh option
        {"sftp://host/p?q=1", ""},
        {"file:///srv/www", ""},
        {"http://host/p", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uriList);
        EXPECT_EQ(SingleRemoteName(QByteArray(c.uriList)), c.side);
        QMimeData mime;
        mime.setData("text/uri-list", QByteArray(c.uriList));
        // An empty side only means not remote, so ClassifyPathDrop is not checked for those rows.
        if (*c.side) {
            const PathDrop drop = ClassifyPathDrop(&mime);
            EXPECT_EQ(drop.kind, PathDrop::Kind::Directory);
            EXPECT_EQ(drop.path, c.side);
        }
    }
}

}  // namespace
}  // namespace zv
