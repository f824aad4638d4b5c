#pragma once

// Online help: HTML pages compiled into the program, one anchor per panel
// id, shown in the "Zorvalen Help" window. The tables below say which panel
// belongs to which menu item, button, window and dialog control.
// Main thread only.

#include <QString>
#include <QUrl>

class QAction;
class QMenu;
class QPushButton;
class QWidget;

namespace zv {

inline constexpr const char* kHelpTitle = "Zorvalen Help";

// Fixed panels.
enum : int {
    kPanelUsingHelp = 0,         // ShowHelpPanel(0): help on using help
    kPanelExtendedHelp = 23002,  // the main window's general help
    kPanelContainer = 23010,     // a container window
    kPanelKeysHelp = 29912,
    kPanelStatistics = 30014,
    kPanelAbout = 29916,
    kPanelGeneral = 32100,  // nothing more specific exists
};

// Help menu command ids.
enum : int {
    IDM_HELP_CONTENTS = 2902,
    IDM_HELP_INDEX = 2904,
    IDM_HELP_GENERAL = 2906,
    IDM_HELP_KEYS = 2908,
    IDM_HELP_USING = 2910,
    IDM_HELP_ABOUT = 2912,
};

// Makes the compiled-in help pages reachable (needed once: the pages live
// in a static library). Safe to call again.
void InitHelpResources();

// The help instance: created once after the main window (client is the
// window help is associated with); DestroyHelp at shutdown. ShowHelpPanel
// before CreateHelp creates it on first use; after DestroyHelp it does nothing.
void CreateHelp(QWidget* client);
void DestroyHelp();
// The help window, or nullptr when there is no help instance.
QWidget* HelpWindow();

// The page and anchor of a panel ("qrc:/help/menus.html#p2904"); an empty
// URL for an id without a page.
QUrl HelpPanelUrl(int panelId);
// The heading of a panel's page, empty for an unknown id.
QString HelpPanelTitle(int panelId);
// Shows a panel in the help window; an unknown id shows the general panel 32100.
void ShowHelpPanel(int panelId);

// Help subtable of the main frame: the panel of a menu item or command id,
// 0 when it has none.
int HelpPanelForCommand(int commandId);

// Dialog help: the panel for a dialog id and the control id that has the
// focus (the Statistics and About dialogs ignore the focus).
int DialogHelpPanel(int dialogId, int focusedControlId);

// Control ids of dialog widgets, kept as a dynamic property. ControlId walks
// up from the widget to the first ancestor that has one (so the entry field
// inside a combination box answers the box's id); 0 when none has.
void SetControlId(QWidget* widget, int id);
int ControlId(const QWidget* widget);

// Command ids of menu items, kept as a dynamic property of the action
// (an action without one answers its data() when that is a number, else 0).
void SetCommandId(QAction* action, int id);
int CommandId(const QAction* action);

// F1 in an open menu (and its submenus, present now or added later): the
// panel of the highlighted item, else of the menu itself (so items of the
// Options menu without a panel of their own show the Options menu's page),
// else the general panel.
void InstallMenuHelp(QMenu* menu);
int MenuHelpPanel(const QMenu* menu, const QAction* active);

// F1 or the Help button in a dialog: shows the panel for the focus widget.
void DialogHelp(int dialogId);
void DialogHelp(int dialogId, const QWidget* focus);
// Gives a dialog its F1 key (dialog help for dialogId).
void InstallDialogHelp(QWidget* dialog, int dialogId);
// A "Help" push button (control id 9) for a dialog: it takes no focus from a
// click, so the help shown is that of the control the user was in.
QPushButton* MakeHelpButton(QWidget* dialog, int dialogId);

// The Help menu: 2902 contents, 2904 index, 2906 general help, 2908 keys
// help, 2910 using help, 2912 the About box (owned by owner). Returns false
// for any other id.
bool HelpMenuCommand(int commandId, QWidget* owner);
void ShowHelpContents();
void ShowHelpIndex();
void ShowGeneralHelp();
void ShowKeysHelp();
void ShowUsingHelp();

}  // namespace zv
