#pragma once

// Moving files to the desktop's Trash in the freedesktop.org layout, so that
// the file manager can list and restore them: the home trash
// ($XDG_DATA_HOME/Trash) for files on its file system, else the trash at the
// top of the file's own file system ($topdir/.Trash/UID when the
// administrator made one, else $topdir/.Trash-UID). The file is renamed,
// never copied, so a trash is used only on the file's own file system; a
// file no trash can take is reported as such and left in place.

#include <string>

#include "core/platform/error_codes.h"
#include "core/platform/files.h"

namespace zv {

struct TrashResult {
    fs::Status status;      // ok once the file is in a trash
    bool noTrash = false;   // no trash on the file's file system can take it
    std::string trashedAs;  // where the file now is (the trash's files/ entry)
    std::string infoFile;   // its .trashinfo file
};

// Moves the file, link or directory named `name` in the directory `dirFd`
// (a descriptor resolved without following links) to a trash. `path` is
// the entry's absolute path, recorded for the file manager's restore.
TrashResult MoveToTrash(int dirFd, const std::string& name, const std::string& path);
// The same for a path whose directory is opened here (links not followed in
// its last component).
TrashResult MoveToTrash(const std::string& path);

// What a delete of the desktop program does with the Trash on: the file of
// a side, reached beneath the side's directory without links, refused as a
// delete refuses it (a directory; a read-only file, also for root) before
// it is moved to a trash.
TrashResult TrashSideFile(const fs::SidePath& path);

// The home trash: $XDG_DATA_HOME/Trash/, else ~/.local/share/Trash/.
std::string HomeTrashDir();

// The Path= value of a .trashinfo file: every byte but unreserved ones and
// '/' percent-encoded.
std::string TrashInfoPath(const std::string& path);

}  // namespace zv
