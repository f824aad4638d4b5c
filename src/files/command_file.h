#pragma once

// The deferred-action command file: while command-file generation is on,
// copies, moves and deletes are written as lines of a REXX program (run
// later with Regina: rexx FILE [LEFTROOT [RIGHTROOT]]; its text is built in
// command_script.h) instead of being carried out. Also the choice of any
// output file the program writes.

#include <cstdio>
#include <mutex>
#include <string>

#include "core/side.h"
#include "core/ui_host.h"
#include "files/command_script.h"

namespace zv {

// Shows the file dialog (unless `name` already holds a name, which is tried
// first) until the name is a file that may be written: a new name is left
// behind as an empty file, an existing one only after the user agreed to
// overwrite it. False when the user gave up. Runs on any thread. `created`,
// when given, tells whether the empty file is new.
bool ChooseOutputFile(const FileDialogRequest& dialog, std::string& name, bool* created = nullptr);

// Asks for the command file's name and opens it with its header. False when
// the user gave up or the file cannot be opened (reported).
bool OpenCommandFile();

// What the open command file keeps (one per engine, files/files_state.h).
struct CommandFileState {
    std::mutex mutex;  // one line at a time reaches the file
    std::FILE* out = nullptr;
    PerSide<std::string> roots;
    PerSide<std::string> dirs;      // the sides' directories as the run names them
    PerSide<std::string> realDirs;  // the same without links, as the steps name them
    std::string path;               // the name the script gets
    std::string temp;               // where it is written until complete; empty: written directly
    bool removeEmpty = false;       // path is the empty file made for this run
    int error = 0;                  // the first write error (errno)
    // The program the steps run; empty: InstalledStepProgram(). Tests name
    // another.
    std::string stepProgram;
};

// The zorvcmp that carries out the steps of a command file: the one beside
// the running program (installed with it, or of the same build), else the
// one of the installation this program was built for. An absolute path.
std::string InstalledStepProgram();

// The command file, open only during an action run with generation on. The
// text goes to a temporary file beside the chosen one, which takes the
// chosen name only when it is complete: a run that fails or is cut short
// never leaves half a script under that name (nor replaces an older one).
// A name that is not a regular file (a device, a pipe) is written directly.
class CommandFile {
public:
    // Starts the file that will become `path`, with its header, whose
    // default roots are the mount points of the two sides' directories.
    // `remove` is the empty file ChooseOutputFile made there, taken away
    // again when the script cannot be written. False when it cannot be
    // started; nothing is reported.
    static bool Open(const std::string& path, bool remove = false);
    // Ends the script and puts it in place. A file that could not be written
    // completely is reported, and neither it nor a new empty file is left;
    // false then. No-op (true) when closed.
    static bool Close();
    static bool IsOpen();

    // A path can be written when it is safe to hand to the shell: no line
    // end (a REXX clause cannot span lines) and no NUL.
    static bool CanWrite(const std::string& path);

    // Writes one step, whole, even when many threads write at once. Each
    // path is written below its side's mount point and joined to that
    // side's root variable when the script runs. `overwrite` lets the step
    // replace or delete a read-only file. False (nothing written) when a
    // path cannot be written safely or no file is open.
    static bool WriteLine(CommandWord word, const std::string& path1, Side side1,
                          const std::string& path2 = {}, Side side2 = Side::Left,
                          bool overwrite = false);
};

using script::RexxLiteral;

}  // namespace zv
