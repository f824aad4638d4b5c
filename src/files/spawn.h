#pragma once

// Starting programs (never through a shell) and watching them: what they
// write to standard error reaches this program's own, and a program that
// fails at once gets a box with what it said.

#include <cstddef>
#include <string>
#include <vector>

namespace zv {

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

// Starts argv (argv[0] looked up in PATH, never through a shell), offering
// Retry and Cancel while it cannot be started, and waits for that one child
// to end, passing on its standard error; a quick failure gets its box.
void RunAndWait(const std::vector<std::string>& argv);

// Splits options into words by the shell's rules for blanks, single and
// double quotes and backslashes; nothing is expanded. An unclosed quote
// runs to the end of the text.
std::vector<std::string> SplitWords(const std::string& text);

}  // namespace zv
