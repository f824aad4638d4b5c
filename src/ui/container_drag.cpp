#include "ui/container_drag.h"

#include <sys/stat.h>

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QUrl>

#include "core/app_state.h"
#include "engine/dispatcher.h"
#include "engine/engine_state.h"
#include "ui/main_window.h"

namespace zv {

namespace {
constexpr int kImageSize = 32;

// A name that is not an absolute path would be looked up (and offered)
// relative to wherever the program runs: that is some other file.
bool FileStillThere(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// One file, or a small stack of them for several.
QPixmap DragImage(std::size_t count) {
    QPixmap file = QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(kImageSize);
    if (count <= 1) return file;
    QPixmap stack(kImageSize + 8, kImageSize + 8);
    stack.fill(Qt::transparent);
    QPainter p(&stack);
    p.drawPixmap(8, 0, file);
    p.drawPixmap(4, 4, file);
    p.drawPixmap(0, 8, file);
    return stack;
}

Qt::DropAction RunDrag(QDrag& drag, Qt::DropActions actions) {
    // The offscreen platform has no pointer that could ever end a drag.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        drag.deleteLater();
        return Qt::IgnoreAction;
    }
    return ExecDrag(drag, actions);
}

void RemoveEmphasis(Side side, const DragPlan& plan, RecordId record) {
    if (plan.selection)
        SetContainerSourceEmphasis(side, false);
    else
        Cnr().SetEmphasis(side, record, CRA_SOURCE, false);
}
}  // namespace

DragPlan PlanDrag(Side side, RecordId record) {
    DragPlan plan;
    if (record == kNoRecord || !Cnr().IsLive(record)) return plan;
    std::vector<RecordId> candidates;
    if (Cnr().QueryEmphasis(record) & CRA_SELECTED) {
        plan.selection = true;
        for (RecordId r = Cnr().QueryNextSelected(side, kNoRecord); r != kNoRecord;
             r = Cnr().QueryNextSelected(side, r))
            candidates.push_back(r);
    } else {
        candidates.push_back(record);
    }
    for (RecordId r : candidates) {
        auto rec = Cnr().Get(r);
        if (!rec || rec->Entry().empty()) continue;
        std::string path = rec->Entry().Name.str();
        if (!FileStillThere(path)) continue;
        plan.records.push_back(r);
        plan.paths.push_back(std::move(path));
    }
    return plan;
}

QByteArray UriList(const std::vector<std::string>& paths) {
    QByteArray out;
    for (const std::string& path : paths) {
        out += "file://";
        out += QByteArray(path.data(), static_cast<qsizetype>(path.size())).toPercentEncoding("/");
        out += "\r\n";
    }
    return out;
}

QByteArray PathLines(const std::vector<std::string>& paths) {
    QByteArray out;
    for (const std::string& path : paths) {
        out += QByteArray(path.data(), static_cast<qsizetype>(path.size()));
        out += '\n';
    }
    return out;
}

QMimeData* DragMimeData(const DragPlan& plan) {
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/uri-list"), UriList(plan.paths));
    mime->setData(QStringLiteral("text/plain"), PathLines(plan.paths));
    return mime;
}

Qt::DropAction ExecDrag(QDrag& drag, Qt::DropActions actions) {
    return drag.exec(actions, Qt::CopyAction);
}

DragRunner& ContainerDragRunner() {
    static DragRunner runner = RunDrag;
    return runner;
}

void ResetContainerDragRunner() {
    ContainerDragRunner() = RunDrag;
}

void StartContainerDrag(MainWindow* window, QWidget* source, Side side, RecordId record) {
    // A drop re-reads both sides, which cannot start while a pass or an
    // action runs; the rows may be replaced under the drag meanwhile too.
    if (!window || window->WorkRunning()) return;
    DragPlan plan = PlanDrag(side, record);
    if (plan.records.empty()) return;
    for (RecordId r : plan.records) Cnr().SetEmphasis(side, r, CRA_SOURCE, true);

    // Not deleted here: a target in another program asks for the data only
    // after the drop, and the window system keeps the drag (and its data)
    // until that target has said it is done. Qt deletes it then, or at once
    // where no window system keeps it; a drag never run goes with its source.
    auto* drag = new QDrag(source);
    drag->setMimeData(DragMimeData(plan));
    drag->setPixmap(DragImage(plan.records.size()));
    const Qt::DropAction result =
        ContainerDragRunner()(*drag, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);

    if (result == Qt::IgnoreAction || window->WorkRunning()) {
        RemoveEmphasis(side, plan, record);
        return;
    }
    // The target may have moved, renamed or changed the files: both sides
    // are read again (which also ends the emphasis).
    for (Side s : kSides) App().S(s).Refresh = 1;
    window->StartProcessing();
}

}  // namespace zv
