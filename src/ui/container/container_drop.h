#pragma once

// Folders and snapshot files dropped onto a list from a file manager: a
// folder becomes that side's directory, a snapshot file is loaded into that
// side, and the sides are compared again. Main thread only.
//
// Refused: anything but a single local file: URL, drags that started in this
// program, names that do not exist, files other than snapshots ("*.zvl"),
// drags that offer neither copy nor link (a move-only source expects the
// target to take its files away), and any drop while work runs.

#include <QByteArray>
#include <string>

#include "core/side.h"

class QDropEvent;
class QWidget;
class QMimeData;

namespace zv {

class MainWindow;

struct PathDrop {
    enum class Kind { Refused, Directory, Snapshot };
    Kind kind = Kind::Refused;
    std::string path;  // canonical; a directory ends with '/'
};

// The local path of a text/uri-list that names exactly one file: URL
// ("file:///a%20b", "file://localhost/a b"), its bytes decoded exactly;
// empty for anything else.
std::string SingleLocalPath(const QByteArray& uriList);
// The remote side named by a text/uri-list of exactly one sftp:// or
// ssh:// URL, as the side shows it ("ssh://user@host:port/path/"); empty
// for anything else.
std::string SingleRemoteName(const QByteArray& uriList);
// What a drop of this data would do.
PathDrop ClassifyPathDrop(const QMimeData* mime);

// For the lists' drag and drop handlers: whether the event is a drop of a
// folder or snapshot that the window takes now (the event's drop action is
// set to copy or link when it is), and carrying one out.
bool AcceptPathDrop(const QWidget* target, QDropEvent* event);
bool DropPath(const QWidget* target, Side side, QDropEvent* event);

// What the drop does for `side`, the same as choosing the folder in the
// Select Directory dialog or loading the snapshot there: false when refused.
bool ApplyPathDrop(MainWindow* window, Side side, const PathDrop& drop);

}  // namespace zv
