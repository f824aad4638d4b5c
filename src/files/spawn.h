#pragma once

// Starting the editor and the comparison program on a row's files.

#include <string>
#include <vector>

#include "core/side.h"
#include "engine/container.h"

namespace zv {

struct ExternalProgramRequest {
    std::string Program;  // Editor or Comparitor
    std::string Options;  // EditorOptions or ComparitorOptions; may be empty
    Side Container = Side::Left;
    RecordId Record = kNoRecord;
};

// Thread body: marks the row in use, starts the program (never through a
// shell) with the options' words, the row's file and the partner's file
// when there is one, offers Retry/Cancel when it cannot be started, waits
// for that one child to end, and takes the in-use mark away again, unless a
// refill removed the record meanwhile.
void StartExternalProgram(ExternalProgramRequest request);

// Starts StartExternalProgram on a worker thread; false (after a report)
// when no thread could be started.
bool StartExternalProgramThread(ExternalProgramRequest request);

// The argument vector handed to the program (without the program itself).
std::vector<std::string> ExternalProgramArguments(const ExternalProgramRequest& request);

// A program that ends with a failure (a non-zero exit status or a signal)
// within this many seconds of its start failed to start its work: whatever
// it wrote to its standard error last is shown in a box. Later failures
// belong to a session the user has been working in, and a failure that said
// nothing (a compare program telling "the files differ" by its status)
// needs no box.
inline constexpr int kQuickFailureSeconds = 5;
// At most this many of the last lines of standard error are shown.
inline constexpr std::size_t kShownErrorLines = 10;

// The box text for a quick failure of `program`, from its wait status and
// what it wrote to standard error; empty when no box is due.
std::string QuickFailureText(const std::string& program, int waitStatus,
                             const std::string& errorOutput);

// Starts argv (argv[0] looked up in PATH, never through a shell) and
// watches it on a worker thread: its standard error still reaches this
// program's own (the error log), and a quick failure gets its box. False,
// with errno set, when it could not be started.
bool StartWatchedProgram(const std::vector<std::string>& argv);

// Splits options into words by the shell's rules for blanks, single and
// double quotes and backslashes; nothing is expanded. An unclosed quote
// runs to the end of the text.
std::vector<std::string> SplitWords(const std::string& text);

}  // namespace zv
