#pragma once

// The help library's table of contents: every page (panel) with the book it
// belongs to, its heading and its index words, and the help tables that map
// commands and dialog controls onto panels. Plain data, no Qt.

#include <span>

namespace zv {

struct HelpBook {
    const char* file;   // below :/help/
    const char* title;  // the book's entry in the contents
};

struct HelpPage {
    int panel;             // panel id; the page's anchor is "p<panel>"
    const char* file;      // the book holding it
    const char* title;     // heading, contents and index entry
    const char* keywords;  // more index entries, separated by ';' (may be empty)
};

// Help subtable 22000 of the main frame: a command or menu id and its panel.
struct CommandHelp {
    int command;
    int panel;
};

// One row of dialog help: focused control ids first..last show panel.
struct ControlHelp {
    int first;
    int last;
    int panel;
};

struct DialogHelpEntry {
    int dialog;
    std::span<const ControlHelp> controls;
    int other;  // any other control (or all of them, with no rows)
};

std::span<const HelpBook> HelpBooks();
std::span<const HelpPage> HelpPages();
// The page of a panel, nullptr when there is none.
const HelpPage* FindHelpPage(int panel);

std::span<const CommandHelp> CommandHelpTable();
std::span<const DialogHelpEntry> DialogHelpTable();

// Panels shown by ids outside both tables: the extended help of the main
// frame, keys help, the container windows, the button bar and the general panel.
std::span<const int> FixedHelpPanels();

}  // namespace zv
