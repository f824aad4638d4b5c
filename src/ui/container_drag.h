#pragma once

// Dragging files out of a container to other programs (a file manager, a
// mail client, a terminal): the files go as text/uri-list (their file://
// URLs) and as text/plain (their paths, one a line), offered for copy, move
// and link; the receiving program does the work itself. Main thread only.

#include <QByteArray>
#include <Qt>
#include <functional>
#include <string>
#include <vector>

#include "core/side.h"
#include "model/container.h"

class QDrag;
class QMimeData;
class QWidget;

namespace zv {

class MainWindow;

// What a drag from one record offers.
struct DragPlan {
    std::vector<RecordId> records;   // whose files exist, in container order
    std::vector<std::string> paths;  // their full paths, in the same order
    bool selection = false;          // the side's marked records, not one record
};

// The dragged record's marked side-mates when it is marked itself, else only
// that record; files that have gone meanwhile (and blank halves) are left out.
DragPlan PlanDrag(Side side, RecordId record);

// text/uri-list for the paths, each name's bytes kept exactly (percent-encoded).
QByteArray UriList(const std::vector<std::string>& paths);
// The paths as text, one a line, their bytes as they are.
QByteArray PathLines(const std::vector<std::string>& paths);
QMimeData* DragMimeData(const DragPlan& plan);

// Runs a prepared drag offering `actions` and returns what the target did
// (Qt::IgnoreAction: dropped nowhere, or refused). The program's own runner
// is ExecDrag, except on the offscreen platform, whose missing pointer would
// never end a drag; tests put ExecDrag (or a runner of their own) in place.
using DragRunner = std::function<Qt::DropAction(QDrag&, Qt::DropActions actions)>;
DragRunner& ContainerDragRunner();
void ResetContainerDragRunner();
// The drag itself, until the target took the drop or it ended without one.
Qt::DropAction ExecDrag(QDrag& drag, Qt::DropActions actions);

// The whole drag started on `record` of `side` from `source`: emphasis on
// the dragged rows while it lasts, both sides read again after a drop the
// target took, the emphasis removed after one it refused. Nothing happens
// while work runs.
void StartContainerDrag(MainWindow* window, QWidget* source, Side side, RecordId record);

}  // namespace zv
