#include "ui/container/context_menu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "core/app_state.h"
#include "engine/action_context.h"
#include "engine/dispatcher.h"
#include "engine/engine_state.h"
#include "engine/remote_actions.h"
#include "ui/help/help.h"
#include "ui/window/command_ids.h"
#include "ui/window/main_window.h"

namespace zv {

namespace {

// "~" marks a mnemonic; Qt wants "&" (and "&&" for a literal ampersand).
QString Mnemonic(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c == '~')
            out += '&';
        else if (c == '&')
            out += "&&";
        else
            out += c;
    }
    return out;
}

const char* SideWords(Side side, bool trailingBlank) {
    if (side == Side::Right) return trailingBlank ? "on Right " : "on Right";
    return trailingBlank ? "on Left " : "on Left";
}

// The words a mark mode adds to its cascade's item; the same for both cascades.
const char* ModeWords(int32_t mode) {
    switch (mode) {
        case IDM_MARK_ALL_COPY:
        case IDM_MARK_NEW_COPY:
            return "and Copy ";
        case IDM_MARK_ALL_MOVE:
        case IDM_MARK_NEW_MOVE:
            return "and Move ";
        case IDM_MARK_ALL_DELETE:
        case IDM_MARK_NEW_DELETE:
            return "and Delete ";
        default:
            return "";
    }
}

QAction* AddItem(MainWindow* window, QMenu* menu, int id, const QString& text) {
    QAction* a = menu->addAction(Mnemonic(text));
    a->setData(id);
    a->setObjectName(QString::number(id));
    // Queued: the menu is ended (and deleted) by then, while a command that
    // asks a question would otherwise run its dialog inside the menu's own
    // mouse handling, which goes on with a menu that is gone.
    QObject::connect(
        a, &QAction::triggered, window, [window, id] { window->RunCommand(id); },
        Qt::QueuedConnection);
    return a;
}

QAction* AddSeparator(QMenu* menu, int id = 0) {
    QAction* a = menu->addSeparator();
    if (id) a->setData(id);
    return a;
}

// A cascade whose item itself runs the cascade's default, as a menu item
// with a default would: clicked or chosen with Enter, while the arrow key or
// resting on it opens the cascade.
class ConditionalCascades : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu) return false;
        QAction* item = nullptr;
        if (event->type() == QEvent::MouseButtonRelease) {
            item = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::KeyPress) {
            int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) item = menu->activeAction();
        }
        if (!item || !item->menu() || !item->isEnabled()) return false;
        QAction* chosen = item->menu()->defaultAction();
        if (!chosen || !chosen->isEnabled()) return true;
        menu->close();
        chosen->trigger();
        return true;
    }
};

QMenu* AddCascade(MainWindow* window, QMenu* menu, int menuId, const QString& text,
                  const std::initializer_list<std::pair<int, const char*>>& items,
                  int32_t defaultId) {
    QMenu* cascade = menu->addMenu(Mnemonic(text));
    cascade->setObjectName(QString::number(menuId));
    // The item stands for the cascade's first command (Mark all only,
    // Mark new only); that command is also the default for a mode that is
    // none of the cascade's own.
    const int itemId = items.begin()->first;
    cascade->menuAction()->setData(itemId);
    cascade->menuAction()->setObjectName(QString::number(itemId));
    QAction* fallback = nullptr;
    for (const auto& [id, itemText] : items) {
        QAction* a = AddItem(window, cascade, id, itemText);
        if (id == defaultId) cascade->setDefaultAction(a);
        if (id == itemId) fallback = a;
    }
    if (!cascade->defaultAction()) cascade->setDefaultAction(fallback);
    return cascade;
}

bool HasFile(Containers& rows, RecordId id) {
    if (id == kNoRecord) return false;
    auto r = rows.Get(id);
    return r && !r->Entry().empty();
}

bool PartnerHasFile(Containers& rows, RecordId id) {
    return HasFile(rows, rows.PartnerOf(id));
}
}  // namespace

QString MarkAllItemText(Side side, int32_t markAllMode) {
    return QStringLiteral("Mar~k all ") + SideWords(side, true) + ModeWords(markAllMode);
}

QString ClearAllItemText(Side side) {
    return QStringLiteral("Cl~ear all ") + SideWords(side, false);
}

QString MarkNewerItemText(Side side, bool onRecord, int32_t markNewMode) {
    return QStringLiteral("Mark ~newer ") + (onRecord ? SideWords(side, true) : "") +
           ModeWords(markNewMode);
}

QMenu* BuildContainerContextMenu(MainWindow* window, Side side, RecordId record, QWidget* parent) {
    Containers& rows = window->Feed().rows;
    const AppState& app = window->Feed().app;
    const bool marked = rows.Marked(side).count != 0;
    const bool snapshotHere = !app.S(side).SnapshotFile.empty();
    const bool copyMove = app.S(Side::Left).SnapshotFile.empty() &&
                          app.S(Side::Right).SnapshotFile.empty() && app.SingleDirMode == 0;
    const bool file = HasFile(rows, record);
    const bool partnerFile = file && PartnerHasFile(rows, record);
    // The comparison program runs here and takes local files only.
    const bool remoteRow = !SideHost(app, side).empty() || !SideHost(app, Other(side)).empty();

    auto* menu = new QMenu(parent);
    menu->setObjectName(QString::number(IDM_POPUP));
    menu->menuAction()->setData(IDM_POPUP);
    AddItem(window, menu, IDM_SETTINGS, "Settings...");
    AddSeparator(menu);
    AddItem(window, menu, IDB_STATS, "S~tats...");
    AddSeparator(menu);
    AddItem(window, menu, IDB_SWAP, "S~wap");
    AddItem(window, menu, IDB_REFRESH, "~Refresh");

    if (!snapshotHere) {
        AddSeparator(menu);
        AddItem(window, menu, IDM_POPUP_OPEN_FOLDER, "~Open Dir as Folder");
    }
    AddSeparator(menu);
    AddItem(window, menu, IDM_POPUP_LOAD_SNAPSHOT, "~Load a SnapShot...");
    AddItem(window, menu, IDM_POPUP_SAVE_SNAPSHOT, "~Save a SnapShot...");
    AddSeparator(menu);
    AddItem(window, menu, IDM_BOTH_DIRS, "~Both Directories...");
    AddItem(window, menu, IDM_SAME_DIR, "S~ame Directory...");
    AddItem(window, menu, IDM_NEXT_DIFF, "Ne~xt difference\tAlt-Down");
    AddItem(window, menu, IDM_PREV_DIFF, "Pre~vious difference\tAlt-Up");
    AddSeparator(menu);
    QAction* subdirs = AddItem(window, menu, IDM_POPUP_INCLUDE_SUBDIRS, "Incl~ude Subdirectories");
    subdirs->setCheckable(true);
    subdirs->setChecked(app.IncludeSubdirs != 0);
    AddSeparator(menu);
    AddItem(window, menu, IDM_FILTERS, "~Filters...");
    AddItem(window, menu, IDM_MARK_CLEAR_MODES, "'Mark~/Clear' modes...");
    AddSeparator(menu);
    AddCascade(window, menu, IDM_MARK_ALL_MENU, MarkAllItemText(side, app.MarkAllMode),
               {{IDM_MARK_ALL_ONLY, "Mark ~all only"},
                {IDM_MARK_ALL_COPY, "All and ~Copy"},
                {IDM_MARK_ALL_MOVE, "All and ~Move"},
                {IDM_MARK_ALL_DELETE, "All and ~Delete"}},
               app.MarkAllMode);
    AddItem(window, menu, IDM_POPUP_CLEAR_ALL, ClearAllItemText(side));
    AddCascade(window, menu, IDM_MARK_NEW_MENU,
               MarkNewerItemText(side, record != kNoRecord, app.MarkNewMode),
               {{IDM_MARK_NEW_ONLY, "Mark ~new only"},
                {IDM_MARK_NEW_COPY, "New and ~Copy"},
                {IDM_MARK_NEW_MOVE, "New and ~Move"},
                {IDM_MARK_NEW_DELETE, "New and ~Delete"}},
               app.MarkNewMode);

    QAction* separator = AddSeparator(menu, IDM_POPUP_SEPARATOR);
    const int before = static_cast<int>(menu->actions().size());
    if (file && !marked) {
        if (copyMove) {
            AddItem(window, menu, IDM_POPUP_COPY_ONE, "~Copy");
            AddItem(window, menu, IDM_POPUP_MOVE_ONE, "~Move");
        }
        if (!snapshotHere) AddItem(window, menu, IDM_POPUP_DELETE_ONE, "~Delete");
    }
    if (marked) {
        if (copyMove) {
            AddItem(window, menu, IDB_COPY, "~Copy all selected");
            AddItem(window, menu, IDB_MOVE, "~Move all selected");
        }
        if (!snapshotHere) AddItem(window, menu, IDB_DELETE, "~Delete all selected");
    }
    if (file && partnerFile && !remoteRow) AddItem(window, menu, IDM_POPUP_COMPARE, "Com~pare");
    if (static_cast<int>(menu->actions().size()) == before) {
        menu->removeAction(separator);
        delete separator;
    }

    static auto* cascades = new ConditionalCascades(qApp);
    menu->installEventFilter(cascades);
    InstallMenuHelp(menu);
    return menu;
}

void MainWindow::OpenContainerContextMenu(Side side, RecordId record, QPoint globalPos) {
    // One menu at a time: an earlier one ends (with its emphasis) first.
    if (popupMenu_) popupMenu_->close();
    if (popupMenu_) PopupMenuEnded();

    AppState& app = feed_.app;
    Containers& rows = feed_.rows;
    ActionContext& ctx = Context();
    if (app.BusyCount != 0 || (record != kNoRecord && !rows.IsLive(record))) record = kNoRecord;
    ctx.PopupContainer = side;
    ctx.PopupRecord = record;
    ctx.MarkLeft = side == Side::Left;
    ctx.MarkRight = side == Side::Right;
    ctx.ClearLeft = side == Side::Left;
    ctx.ClearRight = side == Side::Right;

    // Emphasis shows what the menu acts on: the marked files, the file
    // under the pointer, or the whole list; a blank half-row gets none.
    const bool file = HasFile(rows, record);
    if (rows.Marked(side).count != 0 || record == kNoRecord) {
        SetContainerSourceEmphasis(side, true);
    } else if (file) {
        rows.SetEmphasis(side, record, CRA_SOURCE, true);
    }

    QMenu* menu = BuildContainerContextMenu(this, side, record, this);
    // Compare acts on the record even when the marked files are emphasised.
    if (file && PartnerHasFile(rows, record)) rows.SetEmphasis(side, record, CRA_SOURCE, true);
    if (!Button(0)->isEnabled()) EnablePopupItems(menu, false);

    SetPopupMenu(menu);
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        if (popupMenu_ == menu) PopupMenuEnded();
    });
    menu->popup(globalPos);
}

}  // namespace zv
