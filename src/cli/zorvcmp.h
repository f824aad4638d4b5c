#pragma once

// zorvcmp: the comparison engine on the command line. Loads LEFT and RIGHT
// (directories, or snapshot files in their place) through the same pipeline
// as the desktop program and prints one tab-separated line per shown row.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/side.h"
#include "model/container.h"

namespace zv {

// Exit statuses.
inline constexpr int kCmpAllAlike = 0;   // every shown row is alike (or none is shown)
inline constexpr int kCmpDifferent = 1;  // a shown row is not alike
inline constexpr int kCmpTrouble = 2;    // usage error, or an error was reported

// A listing that did not reach its reader because the pipe closed: main()
// ends the way programs in a pipeline end then, by SIGPIPE.
inline constexpr int kCmpBrokenPipe = 141;

// How rows are written: the tab-separated lines, JSON Lines, or the lines
// with NUL in place of tab and line feed.
enum class RowFormat { Text, Json, Null };

// What the command line asked for, beyond what goes straight into AppState.
struct CmpRun {
    bool wide = false;    // W: sizes, dates, times and EA sizes too
    bool totals = false;  // T: a closing "# " line with the counts
    RowFormat format = RowFormat::Text;
    // Standard output is a terminal: control characters in names are shown
    // as escapes there, never sent raw.
    bool terminal = false;
    std::vector<std::string> dirs;
    std::string includeList;  // F
    // K, E, Y: one action after the comparison (zorvcmp_actions.h).
    int32_t actionCode = 0;  // 0: none
    Side actionSide = Side::Left;
    bool actionBothSides = false;     // SIDE B: marked on both sides, then acted on
    std::string commandFile;          // E
    std::string rsh;                  // --rsh: the ssh command for remote sides
    bool listSide = false;            // --list-side: LEFT's listing as a snapshot
    std::optional<std::string> step;  // --step: one step of a command file (zorvcmp_step.h)
    bool from0 = false;               // --from0: the step's names on standard input
    bool yes = false;                 // Y
    // An option's argument was refused (printed with the usage text).
    std::string optionError;
    // Something went wrong that still lets the rows be printed: exit 2.
    bool trouble = false;
    // Work to do once both containers are filled (options of later stages
    // append here); returns an exit status, or -1 to go on.
    std::vector<std::function<int(CmpRun&)>> afterFill;
};

// One option letter of zorvcmp. The table is the only place that knows the
// letters: the option string, the usage text, the dispatch, the manual
// page's options and the shell completion all come from it (zorvcmp_docs.h),
// so a new option is one more row.
struct CmpOption {
    char letter;           // upper case, the lower case accepted too; 0: a long name only
    const char* longName;  // the --name of the option
    const char* argument;  // nullptr: takes none; else its name in the usage text
    const char* help;      // its line of --help
    std::function<void(CmpRun&, const std::string&)> apply;
    // Its text in the manual page (nullptr: `help`), one paragraph:
    // `word` is set in bold (options, values to type), <word> in italics.
    const char* manual = nullptr;
    // The words the completion offers for its argument. Without them an
    // argument whose name ends in FILE completes file names, others nothing.
    std::vector<std::string> (*values)() = nullptr;
};
std::vector<CmpOption>& CmpOptions();

// The whole program: parses argv, runs the pass, prints to `out`, reports to
// `err`, returns the exit status. Expects a fresh process (program state at
// its defaults).
int ZorvcmpMain(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace zv
