/*
 * Decides whether something dragged onto a side can be opened there, and opens it.
 * ClassifyPathDrop reads the URI list, trying it as a remote name first and as a local path
 * second, and yields a directory, a snapshot or a refusal. AcceptPathDrop uses that answer to
 * accept or refuse an event; DropPath repeats the whole test at the drop and passes the result to
 * ApplyPathDrop, which changes the side and starts the pass.
 */
#include "ui/container/container_drop.h"

#include <sys/stat.h>

#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "core/app_state.h"
#include "core/remote_name.h"
#include "core/settings.h"
#include "files/snapshot_file.h"
#include "ui/window/main_window.h"

namespace zv {

namespace {
const QString kUriList = QStringLiteral("text/uri-list");

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding of the bytes themselves: a name that is not valid UTF-8
// still names its own file. Empty for a broken escape or a NUL.
std::string DecodeBytes(const QByteArray& text) {
    std::string out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must follow the percent sign, so a text ending in "%4" is refused. A
            // whole escape such as "%41" gives 4 * 16 + 1 = 65, the letter A.
            if (i + 2 >= text.size()) return {};
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return {};
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, so it catches "%00" as well as a raw NUL; either would cut the
        // path short in the C calls.
        if (c == '\0') return {};
        out += c;
    }
    return out;
}

bool EndsWithSnapshotExtension(const std::string& path) {
    const std::string ext = std::string(".") + kSnapshotExtension;
    // Also keeps the index below from going under zero. Something must stand before the extension.
    if (path.size() <= ext.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = path[path.size() - ext.size() + i];
        // Only the path's letters are lowered, so the extension constant has to be in lower case
        // to match.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

std::string Canonical(const std::string& path) {
    // Given a null buffer, realpath allocates the result, which is freed here. It follows symbolic
    // links and fails when the path does not exist, which gives an empty string.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out(real);
    std::free(real);
    return out;
}

// Copy or link leave the source's files where they are; never a move.
bool ChooseDropAction(QDropEvent* event) {
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
    } else if (event->possibleActions() & Qt::LinkAction) {
        event->setDropAction(Qt::LinkAction);
    } else {
        return false;
    }
    return true;
}

// The main window the target widget sits in, if any.
MainWindow* WindowOf(const QWidget* target) {
    return target ? qobject_cast<MainWindow*>(target->window()) : nullptr;
}

bool WindowTakesDrops(const QWidget* target, const QDropEvent* event) {
    MainWindow* window = WindowOf(target);
    // source() is null for a drag from another program, so drags that began in this one are
    // refused.
    return window && !window->WorkRunning() && event->source() == nullptr;
}
}  // namespace

std::string SingleLocalPath(const QByteArray& uriList) {
    QByteArray url;
    for (QByteArray line : uriList.split('\n')) {
        // Trimming also removes the carriage return of the list's CRLF line ends. Lines starting
        // with '#' are comments in this format.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (!url.isEmpty()) return {};  // several items
        url = line;
    }
    QByteArray rest;
    if (url.startsWith("file:///")) {
        rest = url.mid(7);
    } else if (url.startsWith("file://localhost/")) {
        rest = url.mid(16);
    } else if (url.startsWith("file:/") && !url.startsWith("file://")) {
        rest = url.mid(5);
    } else {
        return {};  // another host, or not a file at all
    }
    // A query or fragment is no part of a local name.
    if (rest.contains('?') || rest.contains('#')) return {};
    // Decoding comes after the test above, so a name with an escaped "%3F" or "%23" still passes.
    return DecodeBytes(rest);
}

std::string SingleRemoteName(const QByteArray& uriList) {
    QByteArray line;
    for (QByteArray l : uriList.split('\n')) {
        l = l.trimmed();
        if (l.isEmpty() || l.startsWith('#')) continue;
        if (!line.isEmpty()) return {};  // several items
        line = l;
    }
    // Strict mode rejects a malformed URL instead of repairing it. An empty list ends here too, as
    // it has no scheme.
    const QUrl url(QString::fromUtf8(line), QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("sftp") && url.scheme() != QLatin1String("ssh")))
        return {};
    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty() || url.hasQuery() || url.hasFragment()) return {};
    // A file manager's URL is the same place as ssh's own URL form.
    std::string text = "ssh://";
    if (!url.userName().isEmpty()) text += url.userName(QUrl::FullyDecoded).toStdString() + "@";
    // An IPv6 address comes from QUrl without its brackets; they are put back so that its colons
    // cannot be taken for the port's.
    text += host.contains(QLatin1Char(':')) ? "[" + host.toStdString() + "]" : host.toStdString();
    if (url.port() > 0) text += ":" + std::to_string(url.port());
    // Decoded from the encoded form as bytes, so a name that is not valid UTF-8 survives.
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    text += path.isEmpty() ? std::string("/") : path.toStdString();
    const std::optional<RemoteName> name = ParseRemoteName(text);
    return name ? name->shown : std::string();
}

PathDrop ClassifyPathDrop(const QMimeData* mime) {
    PathDrop drop;
    if (!mime || !mime->hasFormat(kUriList)) return drop;
    if (std::string remote = SingleRemoteName(mime->data(kUriList)); !remote.empty()) {
        drop.path = std::move(remote);
        // Taken as a directory from the name alone; the host is not asked, so a wrong path is not
        // noticed here.
        drop.kind = PathDrop::Kind::Directory;
        return drop;
    }
    const std::string path = SingleLocalPath(mime->data(kUriList));
    if (path.empty() || path[0] != '/') return drop;
    struct stat st {};
    // stat follows links, so a link to a directory counts as a directory.
    if (::stat(path.c_str(), &st) != 0) return drop;
    if (S_ISDIR(st.st_mode)) {
        drop.path = Canonical(path);
        if (drop.path.empty()) return drop;
        // The root already ends in a slash and gets no second one; "/srv/a" becomes "/srv/a/".
        if (drop.path.back() != '/') drop.path += '/';
        drop.kind = PathDrop::Kind::Directory;
    } else if (S_ISREG(st.st_mode) && EndsWithSnapshotExtension(path)) {
        drop.path = Canonical(path);
        if (drop.path.empty()) return drop;
        drop.kind = PathDrop::Kind::Snapshot;
    }
    return drop;
}

bool AcceptPathDrop(const QWidget* target, QDropEvent* event) {
    if (!WindowTakesDrops(target, event)) return false;
    if (ClassifyPathDrop(event->mimeData()).kind == PathDrop::Kind::Refused) return false;
    // Comes last of the tests because it changes the event; a refusal before it leaves the event
    // untouched.
    if (!ChooseDropAction(event)) return false;
    event->accept();
    return true;
}

bool DropPath(const QWidget* target, Side side, QDropEvent* event) {
    if (!AcceptPathDrop(target, event)) {
        event->ignore();
        return false;
    }
    return ApplyPathDrop(WindowOf(target), side, ClassifyPathDrop(event->mimeData()));
}

bool ApplyPathDrop(MainWindow* window, Side side, const PathDrop& drop) {
    // Checked here as well, since this can be called without going through AcceptPathDrop.
    if (!window || window->WorkRunning()) return false;
    AppState& app = window->Feed().app;
    // With a single directory in use the right side takes no drop of its own.
    if (side == Side::Right && app.SingleDirMode) return false;
    SideState& st = app.S(side);
    switch (drop.kind) {
        case PathDrop::Kind::Refused:
            return false;
        case PathDrop::Kind::Directory:
            st.SetDir(drop.path);
            st.ClearSnapshot();
            // The rows still hold the old directory's files until the pass.
            app.ContainersStale = 1;
            st.Refresh = 1;
            WriteDirectorySettings();
            break;
        case PathDrop::Kind::Snapshot:
            st.UseSnapshot(drop.path);
            break;
    }
    // Started only once the side has its new source, which the pass is to read.
    window->StartProcessing();
    return true;
}

}  // namespace zv
