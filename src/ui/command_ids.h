#pragma once

// Command, menu, window and help-panel numbers of the main window. They are
// shared by the menu bar, the accelerator table, the button bar and the
// container popup menu, so they keep their fixed values.

#include "ui/help.h"

namespace zv {

enum CommandId : int {
    // Menu 100 and its submenus.
    IDM_FILE = 2000,
    IDM_OPEN_FOLDER = 2002,
    IDM_OPEN_LEFT = 2004,
    IDM_OPEN_RIGHT = 2006,
    IDM_LOAD_SNAPSHOT = 2008,
    IDM_SAVE_SNAPSHOT = 2010,
    IDM_PRINTING = 2012,
    IDM_PRINT = 2014,
    IDM_PRINTER_SETUP = 2016,
    IDM_DIRECTORIES = 2040,
    IDM_BOTH_DIRS = 2042,
    IDM_SAME_DIR = 2044,
    IDM_FILTERS = 2046,
    IDM_SINGLE_DIR = 2048,
    IDM_NEXT_DIFF = 2050,
    IDM_PREV_DIFF = 2052,
    IDM_OPTIONS = 2100,
    IDM_SETTINGS = 2102,
    IDM_MARK_CLEAR_MODES = 2110,
    IDM_INCLUDE_SUBDIRS = 2120,
    IDM_GENERATE_CMD = 2122,
    IDM_SAVE_OPTIONS = 2134,
    IDM_HELP = 2900,   // its items (2902 to 2912) are the help module's
    IDM_EXIT = 32772,  // the frame's own close command

    // Container popup menus 4000, 4200 and 4300.
    IDM_POPUP = 4000,
    IDM_POPUP_OPEN_FOLDER = 4010,
    IDM_POPUP_LOAD_SNAPSHOT = 4020,
    IDM_POPUP_SAVE_SNAPSHOT = 4030,
    IDM_POPUP_INCLUDE_SUBDIRS = 4040,
    IDM_POPUP_CLEAR_ALL = 4060,
    IDM_POPUP_COMPARE = 4070,
    IDM_POPUP_COPY_ONE = 4080,
    IDM_POPUP_MOVE_ONE = 4090,
    IDM_POPUP_DELETE_ONE = 4100,
    IDM_MARK_ALL_MENU = 4200,
    IDM_MARK_ALL_ONLY = 4210,
    IDM_MARK_ALL_COPY = 4220,
    IDM_MARK_ALL_MOVE = 4230,
    IDM_MARK_ALL_DELETE = 4240,
    IDM_MARK_NEW_MENU = 4300,
    IDM_MARK_NEW_ONLY = 4310,
    IDM_MARK_NEW_COPY = 4320,
    IDM_MARK_NEW_MOVE = 4330,
    IDM_MARK_NEW_DELETE = 4340,
    IDM_POPUP_SEPARATOR = 5000,

    // Accelerator-only filter commands.
    IDM_FILTER_NEXT = 6000,
    IDM_FILTER_ALIKE = 6010,
    IDM_FILTER_ALL = 6020,
    IDM_FILTER_DIFFERENT = 6030,
    IDM_FILTER_MODIFIED = 6040,
    IDM_FILTER_UNIQUE = 6050,

    // Containers and the button bar.
    ID_LEFT_CNR = 8000,
    ID_RIGHT_CNR = 8002,
    IDB_MARK = 8020,
    IDB_CLEAR = 8022,
    IDB_COPY = 8024,
    IDB_MOVE = 8026,
    IDB_DELETE = 8028,
    IDB_SWAP = 8030,
    IDB_STATS = 8032,
    IDB_REFRESH = 8034,
};

// Dialog ids.
enum DialogId : int {
    DLG_FILTERS = 12000,
    DLG_STATS = 12020,
    DLG_MARK_CLEAR_MODES = 12040,
    DLG_SELECT_DIR = 12080,
    DLG_ACCESS_DENIED = 12100,
    DLG_SETTINGS = 14000,
    DLG_ABOUT = 19000,
};

// Access denied dialog controls (the buttons' ids are its answers, in ui_host.h).
enum : int {
    DID_ACCESS_PATH = 8220,
    DID_ACCESS_HELP = 9,
};

// Snapshot dialogs' side buttons, also the side argument of the snapshot commands.
enum : int {
    DID_SNAPSHOT_LEFT = 8202,
    DID_SNAPSHOT_RIGHT = 8204,
};

// Help panels of the main window.
enum HelpPanel : int {
    HP_BUTTON_MARK = 30000,
    HP_BUTTON_CLEAR = 30002,
    HP_BUTTON_COPY = 30004,
    HP_BUTTON_MOVE = 30006,
    HP_BUTTON_DELETE = 30008,
    HP_BUTTON_SWAP = 30010,
    HP_BUTTON_STATS = 30012,
    HP_BUTTON_REFRESH = 30016,
    HP_BUTTON_OTHER = 32100,
};

}  // namespace zv
