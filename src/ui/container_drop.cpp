/*
 * Turns a drop of one local directory or snapshot file into the new source of one side.
 * AcceptPathDrop answers whether a drag can be taken, and DropPath repeats that test for the drop
 * itself, then classifies the data again and hands it to ApplyPathDrop, which changes the side's
 * state and starts processing. No classification is kept between events, so each one looks at the
 * disk afresh.
 */
#include "ui/container_drop.h"

#include <sys/stat.h>

#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <cstdlib>
#include <mutex>

#include "core/app_state.h"
#include "core/settings.h"
#include "files/snapshot_file.h"
#include "ui/main_window.h"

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
            // Both digits must exist: "%4" ends too early (0 + 2 >= 2), while "%41" passes and
            // gives 4 * 16 + 1 = 65.
            if (i + 2 >= text.size()) return {};
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return {};
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (c == '\0') return {};
        out += c;
    }
    return out;
}

// Only the path's letters are lowered, so the match relies on kSnapshotExtension being lower case.
bool EndsWithSnapshotExtension(const std::string& path) {
    const std::string ext = std::string(".") + kSnapshotExtension;
    if (path.size() <= ext.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = path[path.size() - ext.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

// Resolves links and dot segments; empty when the path cannot be resolved. With a null buffer
// realpath allocates the result, which must be freed here.
std::string Canonical(const std::string& path) {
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

// Qt gives a source widget only for drags begun in this program, so rows dragged out of a
// container are not taken back.
bool WindowTakesDrops(const QDropEvent* event) {
    MainWindow* window = TheMainWindow();
    return window && !window->WorkRunning() && event->source() == nullptr;
}
}  // namespace

std::string SingleLocalPath(const QByteArray& uriList) {
    QByteArray url;
    for (QByteArray line : uriList.split('\n')) {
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
    // Decoding comes after that check, so an escaped %23 can still put a # into the name.
    return DecodeBytes(rest);
}

PathDrop ClassifyPathDrop(const QMimeData* mime) {
    PathDrop drop;
    if (!mime || !mime->hasFormat(kUriList)) return drop;
    const std::string path = SingleLocalPath(mime->data(kUriList));
    if (path.empty() || path[0] != '/') return drop;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return drop;
    if (S_ISDIR(st.st_mode)) {
        drop.path = Canonical(path);
        if (drop.path.empty()) return drop;
        // realpath gives /tmp/a without a final slash but the root as /, which must not become //.
        if (drop.path.back() != '/') drop.path += '/';
        drop.kind = PathDrop::Kind::Directory;
    } else if (S_ISREG(st.st_mode) && EndsWithSnapshotExtension(path)) {
        // The extension was tested on the dropped name, but the path kept is a link's target,
        // which may be named otherwise.
        drop.path = Canonical(path);
        if (drop.path.empty()) return drop;
        drop.kind = PathDrop::Kind::Snapshot;
    }
    return drop;
}

bool AcceptPathDrop(QDropEvent* event) {
    if (!WindowTakesDrops(event)) return false;
    if (ClassifyPathDrop(event->mimeData()).kind == PathDrop::Kind::Refused) return false;
    if (!ChooseDropAction(event)) return false;
    event->accept();
    return true;
}

bool DropPath(Side side, QDropEvent* event) {
    if (!AcceptPathDrop(event)) {
        event->ignore();
        return false;
    }
    // The file may have vanished since the test above; the result is then Refused and nothing
    // changes.
    return ApplyPathDrop(TheMainWindow(), side, ClassifyPathDrop(event->mimeData()));
}

bool ApplyPathDrop(MainWindow* window, Side side, const PathDrop& drop) {
    if (!window || window->WorkRunning()) return false;
    AppState& app = App();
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
    // Comes last, once the side's new source is in place.
    window->StartProcessing();
    return true;
}

}  // namespace zv
