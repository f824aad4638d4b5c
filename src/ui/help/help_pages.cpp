/*
 * Holds the help system's fixed data: the books, the pages, and the rows that lead from a command
 * id or a dialog's control id to a page. The panel number joins the tables, while a page names its
 * book by file name, so both must be spelled alike in every table that uses them. The accessors at
 * the end hand out spans over these constant arrays, which need no setup and stay valid for the
 * whole run. Only FindHelpPage searches; the other accessors leave the lookup to their callers.
 */
#include "ui/help/help_pages.h"

#include <algorithm>
#include <array>

namespace zv {

namespace {

// The contents tree lists books in this order, and under each book the pages of kPages that carry
// its file name, in kPages order. So 23600 stands among the Options menu rows there but appears as
// the first page of the Filters book, because its file is filters.html. The first page also
// matters because choosing a book opens it. A page whose file is not listed here would get no
// place in the tree, only index entries.
constexpr HelpBook kBooks[] = {
    {"intro.html", "Zorvalen at a glance"},    {"window.html", "The main window"},
    {"file_menu.html", "The File menu"},       {"dir_menu.html", "The Directories menu"},
    {"options_menu.html", "The Options menu"}, {"popup.html", "The context menu"},
    {"help_menu.html", "The Help menu"},       {"seldir.html", "Select Directory dialog"},
    {"filters.html", "Filters dialog"},        {"markclear.html", "'Mark/Clear' modes dialog"},
    {"settings.html", "Settings notebook"},    {"files.html", "File dialogs"},
    {"access.html", "Access denied dialog"},   {"dialogs.html", "Buttons common to the dialogs"},
};

// Panel 0 is the help on using help.
constexpr HelpPage kPages[] = {
    {23002, "intro.html", "Zorvalen", "overview;comparing directories;categories"},
    {32100, "intro.html", "Getting help", "help;F1"},
    {0, "intro.html", "Using help", "help window;contents;index;links"},

    {23010, "window.html", "The two file lists", "containers;marking;columns;selection;file list"},
    {29912, "window.html", "Keys", "keyboard;accelerators;shortcuts;function keys"},
    {30000, "window.html", "Mark button", "Mark-F2;F2;marking all files"},
    {30002, "window.html", "Clear button", "Clear-F3;F3;clearing marks;Clear all"},
    {30004, "window.html", "Copy button", "Copy-F4;F4;copying files"},
    {30006, "window.html", "Move button", "Move-F5;F5;moving files"},
    {30008, "window.html", "Delete button", "Delete-F6;F6;deleting files"},
    {30010, "window.html", "Swap button", "Swap-F8;F8;exchanging sides"},
    {30012, "window.html", "Stats button", "Stats-F10;F10;statistics"},
    {30014, "window.html", "Statistics dialog", "free disk space;totals;marked bytes"},
    {30016, "window.html", "Refresh button", "Refresh-F12;F12;reloading"},

    {23020, "file_menu.html", "File menu", ""},
    {23030, "file_menu.html", "Open Dir as Folder", "file manager;folder"},
    {23040, "file_menu.html", "Load a Snapshot", "snapshot;loading;.zvl"},
    {23042, "file_menu.html", "Save a Snapshot", "snapshot;saving;.zvl;comment"},
    {23100, "file_menu.html", "Printing", ""},
    {23120, "file_menu.html", "Print", ""},
    {23140, "file_menu.html", "Printer Setup", ""},
    {23160, "file_menu.html", "Exit", "quitting;closing"},

    {23200, "dir_menu.html", "Directories menu", ""},
    {23210, "dir_menu.html", "Both Directories", "choosing directories;Ctrl+B"},
    {23220, "dir_menu.html", "Same Directory", "two drives;Ctrl+S;mount points"},
    {23230, "dir_menu.html", "Next difference and Previous difference",
     "Alt+Down;Alt+Up;differences;moving between differences"},
    {23290, "dir_menu.html", "Single Directory mode", "one side"},

    {23300, "options_menu.html", "Options menu", ""},
    {23600, "filters.html", "Filters", "Ctrl+F;masks;wildcards"},
    {23700, "markclear.html", "'Mark/Clear' modes", "marking sides;clearing sides"},
    {23820, "options_menu.html", "Generate a '.CMD' file", "command file;REXX;deferred actions"},
    {23900, "options_menu.html", "Save Options", "Zorvalen.ini;profile"},

    {31020, "popup.html", "Copy (one file)", "copying one file"},
    {31040, "popup.html", "Move (one file)", "moving one file"},
    {31060, "popup.html", "Delete (one file)", "deleting one file"},
    {31100, "popup.html", "Mark all", "Mark all only;All and Copy;All and Move;All and Delete"},
    {31120, "popup.html", "Mark newer", "Mark new only;New and Copy;New and Move;New and Delete"},

    {29902, "help_menu.html", "Contents", ""},
    {29904, "help_menu.html", "Help Index", "F11"},
    {29906, "help_menu.html", "General help", ""},
    {29908, "help_menu.html", "Keys help", ""},
    {29914, "help_menu.html", "Using help (menu item)", ""},
    {29916, "help_menu.html", "About Zorvalen", "version;logo"},

    {23240, "seldir.html", "Select Directory", "choosing directories"},
    {23242, "seldir.html", "Drive lists", "mount points;drives"},
    {23244, "seldir.html", "Directory lists", ""},
    {23246, "seldir.html", "Show subdirectories", ""},
    {23248, "seldir.html", "Directories on other machines",
     "remote sides;ssh;sftp;host:path;rsync;servers"},

    {23602, "filters.html", "Include Hidden/System files",
     "hidden files;system files;symbolic links;dot files"},
    {23604, "filters.html", "Include masks", "wildcards;*.*"},
    {23606, "filters.html", "Exclude masks", "wildcards;excluding directories"},
    {23608, "filters.html", "Find...", "Find Include-list file"},
    {23610, "filters.html", "Include-list file name", "include list"},
    {23612, "filters.html", "Show (category filter)",
     "category filter;All;Alike;Different;Modified;Unique"},
    {23614, "filters.html", "Show directories on one side only",
     "directories;empty folders;ShowDirectories"},

    {23702, "markclear.html", "F2/button marks all in", "Mark button side"},
    {23704, "markclear.html", "Mark menu default", "Mark all default"},
    {23706, "markclear.html", "Mark newer menu default", ""},
    {23708, "markclear.html", "F3/button clears all in", "Clear button side"},

    {23420, "settings.html", "Comparitor page", "comparison program;meld"},
    {23422, "settings.html", "Compare program path/file", ""},
    {23424, "settings.html", "Comparitor options", ""},
    {23426, "settings.html", "Compare file contents of 'alike' files", "contents;content check"},
    {23428, "settings.html", "Compare by", "content;dates that lie"},
    {23430, "settings.html", "Detect moved and renamed files", "moved files;renamed files"},
    {23440, "settings.html", "Confirmation options", "confirmations"},
    {23442, "settings.html", "Confirm on Copy", ""},
    {23444, "settings.html", "Confirm on Move", ""},
    {23446, "settings.html", "Confirm on Delete", ""},
    {23448, "settings.html", "Confirm on 'Esc' cancel/Abort", "Esc"},
    {23450, "settings.html", "Confirm on Exit", ""},
    {23460, "settings.html", "Editor page", "editor"},
    {23462, "settings.html", "Editor path/file", ""},
    {23464, "settings.html", "Editor options", ""},
    {23480, "settings.html", "Miscellaneous options", ""},
    {23482, "settings.html", "Ignore target File Attributes", "read-only targets;overwrite"},
    {23484, "settings.html", "'Move' does Copy/Delete", "move across file systems"},
    {23486, "settings.html", "Delete moves files to the Trash", "Trash;deleting permanently"},
    {23500, "settings.html", "Showing options", "display"},
    {23502, "settings.html", "Show Buttons", "button bar"},
    {23504, "settings.html", "Show Progress dialog", "progress dialog;wait pointer"},
    {23506, "settings.html", "Highlight 'identical' Files", ""},
    {23508, "settings.html", "Indicate {a}rchived Files", "{ahrs}"},
    {23520, "settings.html", "Startup options", "start-up"},
    {23522, "settings.html", "Display Logo at start", "logo"},
    {23524, "settings.html", "Select Directories at start", ""},

    {23050, "files.html", "File dialog", "snapshot files;command file"},
    {23052, "files.html", "File name", ""},
    {23056, "files.html", "Left and Right", "side"},
    {23058, "files.html", "Drive", ""},
    {23060, "files.html", "Files", ""},
    {23062, "files.html", "Directories", ""},

    {25000, "access.html", "Access denied", "read-only files;protected files"},
    {25022, "access.html", "Cancel the action", "stopping a copy"},
    {25024, "access.html", "Skip this file", ""},
    {25026, "access.html", "Skip this and any others", ""},
    {25028, "access.html", "Overwrite this file", ""},
    {25030, "access.html", "Overwrite this and any others", ""},

    {28000, "dialogs.html", "OK", ""},
    {28002, "dialogs.html", "Cancel", ""},
};

// The rows are not sorted by command (32772 stands between 2016 and 2040), so a lookup has to scan
// them. Several commands may share a panel: 2002, 2004, 2006 and 4010 all lead to 23030. Panels
// cannot be calculated from commands either: 2902 to 2908 are 27000 below their panels, but 2910
// leads to 29914. Keep each command in one row, and give its panel a row in kPages.
constexpr CommandHelp kCommandHelp[] = {
    {2000, 23020}, {2002, 23030}, {2004, 23030}, {2006, 23030},  {2008, 23040}, {2010, 23042},
    {2012, 23100}, {2014, 23120}, {2016, 23140}, {32772, 23160}, {2040, 23200}, {2042, 23210},
    {2044, 23220}, {2046, 23600}, {2048, 23290}, {2050, 23230},  {2052, 23230}, {2100, 23300},
    {2110, 23700}, {2122, 23820}, {2134, 23900}, {8024, 30004},  {8026, 30006}, {8028, 30008},
    {8030, 30010}, {8032, 30012}, {8034, 30016}, {4010, 23030},  {4020, 23040}, {4030, 23042},
    {4060, 30002}, {4080, 31020}, {4090, 31040}, {4100, 31060},  {4210, 31100}, {4220, 31100},
    {4230, 31100}, {4240, 31100}, {4310, 31120}, {4320, 31120},  {4330, 31120}, {4340, 31120},
    {2902, 29902}, {2904, 29904}, {2906, 29906}, {2908, 29908},  {2910, 29914}, {2912, 29916},
};

// Rows for dialog 256. 8202 and 8204 need two rows although they share panel 23056, because one
// range from 8202 to 8204 would also claim 8203.
constexpr ControlHelp kFileDialog[] = {
    {1, 1, 28000},     {2, 2, 28002},       {258, 258, 23052},
    {260, 260, 23058}, {264, 264, 23062},   {266, 266, 23060},
    {267, 267, 23050}, {8202, 8202, 23056}, {8204, 8204, 23056},
};
// Both ends of a range belong to it. The last row serves the five category buttons, whose ids are
// 8050 + 2 * mode: mode 0 is 8050, mode 2 is 8054 and mode 4 is 8058. A sixth category would need
// the range extended to 8060. Id 9, the Help button, leads to the page of the dialog as a whole.
constexpr ControlHelp kFilters[] = {
    {1, 1, 28000},       {2, 2, 28002},       {9, 9, 23600},       {8040, 8040, 23602},
    {8041, 8041, 23614}, {8042, 8042, 23604}, {8044, 8044, 23606}, {8046, 8046, 23608},
    {8048, 8048, 23610}, {8050, 8058, 23612},
};
// The last two panels run against the control order: 8120 to 8124 show 23708, and 8130 to 8136
// show 23706. Do not renumber them as a sequence.
constexpr ControlHelp kMarkClear[] = {
    {1, 1, 28000},       {2, 2, 28002},       {9, 9, 23700},       {8100, 8100, 23702},
    {8102, 8102, 23702}, {8110, 8116, 23704}, {8120, 8124, 23708}, {8130, 8136, 23706},
};
// Ids 1 and 2 lead to the pages for OK and Cancel that several dialogs share, so a change to the
// text of 28000 or 28002 shows in all of them.
constexpr ControlHelp kEditorPage[] = {
    {1, 1, 28000}, {2, 2, 28002}, {9, 9, 23460}, {8140, 8140, 23462}, {8142, 8142, 23464},
};
// 8156 and 8157 are neighbours that share one page, while 8158 has its own. Stretching the range
// by one would make two rows claim 8158.
constexpr ControlHelp kComparitorPage[] = {
    {1, 1, 28000},       {2, 2, 28002},       {9, 9, 23420},       {8150, 8150, 23422},
    {8152, 8152, 23424}, {8154, 8154, 23426}, {8156, 8157, 23428}, {8158, 8158, 23430},
};
// The entry fields inside the combination boxes carry no id of their own:
// ControlId answers the box's id for them, so F1 while typing in a drive box
// shows the drive panel.
constexpr ControlHelp kSelectDirectory[] = {
    {1, 1, 28000},       {2, 2, 28002},       {9, 9, 23240},
    {8160, 8160, 23242}, {8164, 8164, 23242}, {8162, 8162, 23244},
    {8166, 8166, 23244}, {8170, 8170, 23246}, {8172, 8172, 23246},
};
// Id 2 leads to 25022 and not to the common Cancel page 28002, since cancelling here stops the
// whole action. There is no row for id 1, so it gets the dialog's fallback panel.
constexpr ControlHelp kAccessDenied[] = {
    {2, 2, 25022},       {9, 9, 25000},       {8222, 8222, 25024},
    {8224, 8224, 25026}, {8226, 8226, 25028}, {8228, 8228, 25030},
};
// This page has no rows for ids 1 and 2, so they would get the fallback 32100 from kDialogHelp.
constexpr ControlHelp kStartupPage[] = {
    {9, 9, 23520},
    {8420, 8420, 23522},
    {8422, 8422, 23524},
};
// The ids have a gap: 8444 has no row, so it is kept out by listing single ids instead of a range
// from 8440 to 8448.
constexpr ControlHelp kShowingPage[] = {
    {9, 9, 23500},       {8440, 8440, 23502}, {8442, 8442, 23504},
    {8446, 8446, 23506}, {8448, 8448, 23508},
};
// Id 9 leads to the heading page 23480; the options themselves use the panels that follow it in
// steps of two.
constexpr ControlHelp kMiscPage[] = {
    {9, 9, 23480},
    {8580, 8580, 23482},
    {8582, 8582, 23484},
    {8584, 8584, 23486},
};
// Each confirmation has its own panel, so a new one needs a row here as well as a page in kPages.
constexpr ControlHelp kConfirmPage[] = {
    {9, 9, 23440},       {8620, 8620, 23442}, {8622, 8622, 23444},
    {8624, 8624, 23446}, {8626, 8626, 23448}, {8628, 8628, 23450},
};

// Each entry views one of the arrays above, so those must be defined first. The last number
// answers for a control without a row: in dialog 12000, control 8054 falls into 8050 to 8058 and
// gives 23612, while the group box 12001 matches nothing and gives 32100. 12020 and 19000 have no
// rows at all, so their one panel is shown whatever has the focus.
constexpr DialogHelpEntry kDialogHelp[] = {
    {256, kFileDialog, 32100},
    {12000, kFilters, 32100},
    {12020, {}, 30014},
    {12040, kMarkClear, 32100},
    {12060, kEditorPage, 32100},
    {12070, kComparitorPage, 32100},
    {12080, kSelectDirectory, 32100},
    {12100, kAccessDenied, 32100},
    {14100, kStartupPage, 32100},
    {14200, kShowingPage, 32100},
    {14800, kMiscPage, 32100},
    {14900, kConfirmPage, 32100},
    {19000, {}, 29916},
};

// 23002, 29912, 23010 and 30000 occur in neither the command nor the dialog table, so this list is
// what records that they are in use. Some others, such as 30004, are reached through a command as
// well.
constexpr int kFixedPanels[] = {23002, 29912, 23010, 30000, 30002, 30004,
                                30006, 30008, 30010, 30012, 30016, 32100};

}  // namespace

// The span takes its length from the array, so a new row needs no count changed anywhere.
std::span<const HelpBook> HelpBooks() {
    return kBooks;
}
std::span<const HelpPage> HelpPages() {
    return kPages;
}

// Returns a pointer into the constant table, which the caller must not free. Test the pointer and
// not the panel number to see whether a page exists, because panel 0 is a real page.
const HelpPage* FindHelpPage(int panel) {
    // A linear search, since kPages is grouped by subject and not sorted: 32100 comes before 0.
    // The first match wins, so a second row with the same panel would never be found here.
    auto it = std::find_if(std::begin(kPages), std::end(kPages),
                           [panel](const HelpPage& p) { return p.panel == panel; });
    return it == std::end(kPages) ? nullptr : &*it;
}

// Callers get the rows unsorted and must handle a command that has none.
std::span<const CommandHelp> CommandHelpTable() {
    return kCommandHelp;
}
// An entry with an empty controls span is complete: its other panel serves the whole dialog.
std::span<const DialogHelpEntry> DialogHelpTable() {
    return kDialogHelp;
}
std::span<const int> FixedHelpPanels() {
    return kFixedPanels;
}

}  // namespace zv
