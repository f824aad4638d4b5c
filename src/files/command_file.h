#pragma once

// The deferred-action command file: while command-file generation is on,
// copies, moves and deletes are written as lines of a REXX program (run
// later with Regina: rexx FILE [LEFTROOT [RIGHTROOT]]) instead of being
// carried out. Also the choice of any output file the program writes.

#include <string>

#include "core/side.h"
#include "core/ui_host.h"

namespace zv {

// Shows the file dialog (unless `name` already holds a name, which is tried
// first) until the name is a file that may be written: a new name is left
// behind as an empty file, an existing one only after the user agreed to
// overwrite it. False when the user gave up. Runs on any thread.
bool ChooseOutputFile(const FileDialogRequest& dialog, std::string& name);

// Asks for the command file's name and opens it with its header. False when
// the user gave up; a file that cannot be opened is reported as an error.
bool OpenCommandFile();

enum class CommandWord { Copy, Move, Delete };

// The command file, open only during an action run with generation on.
class CommandFile {
public:
    // Opens (creating or truncating) `path` and writes the header, whose
    // default roots are the mount points of the two sides' directories.
    static bool Open(const std::string& path);
    // Writes the trailer (the quoting function) and closes. No-op when closed.
    static void Close();
    static bool IsOpen();

    // A path can be written when it is safe to hand to the shell: no line
    // end (a REXX clause cannot span lines) and no NUL.
    static bool CanWrite(const std::string& path);

    // Writes one action line, whole, even when many threads write at once.
    // Each path is written below its side's mount point and joined to that
    // side's root variable when the script runs. False (nothing written)
    // when a path cannot be written safely or no file is open.
    static bool WriteLine(CommandWord word, const std::string& path1, Side side1,
                          const std::string& path2 = {}, Side side2 = Side::Left);
};

// A REXX string literal holding `text` exactly (apostrophes doubled).
std::string RexxLiteral(const std::string& text);

}  // namespace zv
