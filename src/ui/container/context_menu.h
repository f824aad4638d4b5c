#pragma once

// The context menu of a container: assembled each time it opens from the
// state of its side (marked files, snapshot, single-directory mode, the row
// under the pointer), with the current mark modes as the defaults of its two
// cascades. Its items carry their command ids as data and run through
// MainWindow::RunCommand. Main thread only.

#include <QString>

#include "core/side.h"
#include "model/container.h"

class QMenu;
class QWidget;

namespace zv {

class MainWindow;

// The texts of the items whose wording follows the state. The trailing
// blanks belong to them: the mode's words are simply appended.
QString MarkAllItemText(Side side, int32_t markAllMode);
QString ClearAllItemText(Side side);
QString MarkNewerItemText(Side side, bool onRecord, int32_t markNewMode);

// Builds the menu for `side` opened on `record` (kNoRecord: empty space),
// owned by `parent`; its items trigger window->RunCommand. Sets neither the
// emphasis nor the action context.
QMenu* BuildContainerContextMenu(MainWindow* window, Side side, RecordId record, QWidget* parent);

}  // namespace zv
