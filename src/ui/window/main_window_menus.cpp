// The menu bar and the shortcut table of the main window.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>

#include "ui/help/help.h"
#include "ui/window/command_ids.h"
#include "ui/window/main_window.h"

namespace zv {

namespace {

// Menu texts mark their mnemonic with "~"; Qt wants "&" (and "&&" for a
// literal ampersand).
QString MenuText(const char* text) {
    // "S~wap" becomes "S&wap". A tab passes through unchanged, and Qt shows what follows it in the
    // shortcut column. Characters are read as Latin-1, one byte each, so UTF-8 text beyond ASCII
    // would come out wrong.
    QString out;
    for (const char* p = text; *p; ++p) {
        if (*p == '~')
            out += '&';
        else if (*p == '&')
            out += "&&";
        else
            out += QChar::fromLatin1(*p);
    }
    return out;
}

// Lets the separator in the menu bar set the Help menu apart at the right end.
class MenuBarStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        // A style that answers 0 here ignores separators in a menu bar, and the one BuildMenus
        // adds before Help would then have no effect. All other hints go to the underlying style.
        if (hint == QStyle::SH_DrawMenuBarSeparator) return 1;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

}  // namespace

// The id is kept in the action's data, in its object name and as the key in items_, where a second
// item with the same id would replace the first. Exit goes straight to close(), so it takes the
// same path as the window's close button; RunCommand has no case for it.
QAction* MainWindow::AddItem(QMenu* menu, int id, const char* text) {
    QAction* a = menu->addAction(MenuText(text));
    a->setData(id);
    a->setObjectName(QString::number(id));
    items_[id] = a;
    if (id == IDM_EXIT)
        connect(a, &QAction::triggered, this, &QWidget::close);
    else
        connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
    return a;
}

QMenu* MainWindow::AddMenu(QMenu* parent, int id, const char* text) {
    QMenu* m = parent ? parent->addMenu(MenuText(text)) : menuBar()->addMenu(MenuText(text));
    m->setObjectName(QString::number(id));
    // The entry that opens a submenu gets an id like a plain item, so code that goes through a
    // menu's actions can tell it by its data.
    m->menuAction()->setData(id);
    menus_[id] = m;
    // F1 on a highlighted item shows its help (submenus included).
    if (!parent) InstallMenuHelp(m);
    return m;
}

// Needs to run before anything looks an item up in items_ or menus_, which are filled here through
// AddItem and AddMenu.
void MainWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setStyle(new MenuBarStyle);

    QMenu* file = AddMenu(nullptr, IDM_FILE, "~File");
    QMenu* folder = AddMenu(file, IDM_OPEN_FOLDER, "~Open Dir as Folder");
    AddItem(folder, IDM_OPEN_LEFT, "Left");
    AddItem(folder, IDM_OPEN_RIGHT, "Right");
    file->addSeparator();
    AddItem(file, IDM_LOAD_SNAPSHOT, "~Load a Snapshot...");
    AddItem(file, IDM_SAVE_SNAPSHOT, "S~ave a Snapshot...");
    file->addSeparator();
    QMenu* printing = AddMenu(file, IDM_PRINTING, "~Printing");
    AddItem(printing, IDM_PRINT, "~Print\tCtrl-P");
    AddItem(printing, IDM_PRINTER_SETUP, "Printer ~Setup...");
    file->addSeparator();
    // The window manager normally closes on Alt+F4 itself; the shortcut
    // covers desktops that leave the key to the program.
    AddItem(file, IDM_EXIT, "E~xit\tAlt-F4")->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

    QMenu* dirs = AddMenu(nullptr, IDM_DIRECTORIES, "~Directories");
    // The text after the tab is for display only; the working key is in the table of
    // BuildAccelerators, so a changed key has to be changed in both places.
    AddItem(dirs, IDM_BOTH_DIRS, "~Both Directories...\tCtrl-B");
    AddItem(dirs, IDM_SAME_DIR, "~Same Directory...\tCtrl-S");
    dirs->addSeparator();
    // The tick shows AppState and holds no state of its own: UpdateChecks sets it from
    // SingleDirMode.
    AddItem(dirs, IDM_SINGLE_DIR, "Single ~Directory mode")->setCheckable(true);
    dirs->addSeparator();
    // Moving about the rows starts no work: the keys stay while busy, so
    // they are the items' own rather than the accelerator table's.
    AddItem(dirs, IDM_NEXT_DIFF, "~Next difference\tAlt-Down")
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    AddItem(dirs, IDM_PREV_DIFF, "~Previous difference\tAlt-Up")
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    dirs->addSeparator();
    // Swap, Refresh and Stats use the ids of the buttons, so menu item and shortcut end in the
    // same case of RunCommand.
    AddItem(dirs, IDB_SWAP, "S~wap");
    AddItem(dirs, IDB_REFRESH, "~Refresh");
    dirs->addSeparator();
    AddItem(dirs, IDB_STATS, "S~tats...");

    QMenu* options = AddMenu(nullptr, IDM_OPTIONS, "~Options");
    AddItem(options, IDM_SETTINGS, "Settings...");
    options->addSeparator();
    AddItem(options, IDM_FILTERS, "~Filters...\tCtrl-F");
    AddItem(options, IDM_MARK_CLEAR_MODES, "'Mark/Clear' modes...");
    options->addSeparator();
    AddItem(options, IDM_INCLUDE_SUBDIRS, "Include Subdirectories\tCtrl-I")->setCheckable(true);
    AddItem(options, IDM_GENERATE_CMD, "Generate a '.CMD' file")->setCheckable(true);
    options->addSeparator();
    AddItem(options, IDM_SAVE_OPTIONS, "Save Options");

    // MenuBarStyle makes the bar honour this separator, so it has to stay directly before the Help
    // menu.
    bar->addSeparator();

    QMenu* help = AddMenu(nullptr, IDM_HELP, "~Help");
    AddItem(help, IDM_HELP_CONTENTS, "~Contents");
    AddItem(help, IDM_HELP_INDEX, "~Help Index\tF11");
    AddItem(help, IDM_HELP_GENERAL, "~General help");
    AddItem(help, IDM_HELP_KEYS, "~Keys help");
    AddItem(help, IDM_HELP_USING, "~Using help");
    help->addSeparator();
    AddItem(help, IDM_HELP_ABOUT, "~About...");
}

// The shortcuts are actions of their own, apart from the menu items, and are collected in
// accelerators_ so that SetBusy can switch them all together. A second call would add every key
// again, and Qt runs neither of two actions that share a key, so call it once.
void MainWindow::BuildAccelerators() {
    // Letters work in either case and with or without Shift.
    auto both = [](const char* keys) {
        // "Ctrl+Alt+F" yields itself and "Ctrl+Shift+Alt+F". The text must contain "Ctrl+", or
        // both sequences come out the same.
        return QList<QKeySequence>{
            QKeySequence(QString::fromLatin1(keys)),
            QKeySequence(QString::fromLatin1(keys).replace("Ctrl+", "Ctrl+Shift+"))};
    };
    // One action is made for each id, so further keys for a command belong in its list, as F7 does
    // for stepping to the next filter.
    const std::vector<std::pair<int, QList<QKeySequence>>> table{
        {IDM_BOTH_DIRS, both("Ctrl+B")},
        {IDM_FILTERS, both("Ctrl+F")},
        {IDM_INCLUDE_SUBDIRS, both("Ctrl+I")},
        {IDM_SAME_DIR, both("Ctrl+S")},
        {IDM_FILTER_ALIKE, both("Ctrl+Alt+A")},
        {IDM_FILTER_DIFFERENT, both("Ctrl+Alt+D")},
        {IDM_FILTER_NEXT, both("Ctrl+Alt+F") + QList<QKeySequence>{QKeySequence(Qt::Key_F7)}},
        {IDM_FILTER_ALL, both("Ctrl+Alt+L")},
        {IDM_FILTER_MODIFIED, both("Ctrl+Alt+M")},
        {IDM_FILTER_UNIQUE, both("Ctrl+Alt+U")},
        {IDB_MARK, {QKeySequence(Qt::Key_F2)}},
        {IDB_CLEAR, {QKeySequence(Qt::Key_F3)}},
        {IDB_COPY, {QKeySequence(Qt::Key_F4)}},
        {IDB_MOVE, {QKeySequence(Qt::Key_F5)}},
        {IDB_DELETE, {QKeySequence(Qt::Key_F6)}},
        {IDB_SWAP, {QKeySequence(Qt::Key_F8)}},
        {IDB_STATS, {QKeySequence(Qt::Key_F10)}},
        {IDM_HELP_INDEX, {QKeySequence(Qt::Key_F11)}},
        {IDB_REFRESH, {QKeySequence(Qt::Key_F12)}},
    };
    for (const auto& [id, keys] : table) {
        auto* a = new QAction(this);
        a->setData(id);
        // The prefix keeps these names apart from those of the menu items, which are the bare id.
        a->setObjectName(QStringLiteral("accel%1").arg(id));
        a->setShortcuts(keys);
        // The keys work while this window is the active one, whichever of its widgets has the
        // focus, and not while a separate dialog is active.
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
        // An action's shortcut works only once the action has been added to a widget; having the
        // window as its parent is not enough.
        addAction(a);
        accelerators_.push_back(a);
    }
}

// Safe to call after any command: setChecked does not emit triggered, so setting a tick cannot run
// the command again. An item that is not found is skipped.
void MainWindow::UpdateChecks() {
    AppState& app = feed_.app;
    if (auto* a = MenuAction(IDM_SINGLE_DIR)) a->setChecked(app.SingleDirMode != 0);
    if (auto* a = MenuAction(IDM_INCLUDE_SUBDIRS)) a->setChecked(app.IncludeSubdirs != 0);
    if (auto* a = MenuAction(IDM_GENERATE_CMD)) a->setChecked(app.GenerateCmdFile != 0);
}

}  // namespace zv
