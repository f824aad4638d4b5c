#pragma once

// Moving files to the desktop's Trash, as the freedesktop.org Trash
// specification lays it out, so that the file manager can list and restore
// them: the home trash ($XDG_DATA_HOME/Trash) for files on its file system,
// else the trash at the top of the file's own file system ($topdir/.Trash/UID
// when the administrator made one, else $topdir/.Trash-UID). The file is
// renamed, never copied, so a trash is used only on the file's own file
// system; a file no trash can take is reported as such and left in place.

#include <string>

#include "core/platform/error_codes.h"

namespace zv {

struct TrashResult {
    fs::Status status;      // ok once the file is in a trash
    bool noTrash = false;   // no trash on the file's file system can take it
    std::string trashedAs;  // where the file now is (the trash's files/ entry)
    std::string infoFile;   // its .trashinfo file
};

// Moves the file, link or directory at `path` (absolute) to a trash.
// `dirFd` and `name` name the same entry relative to a descriptor of its
// directory, resolved without following links, and are what is renamed.
TrashResult MoveToTrash(int dirFd, const std::string& name, const std::string& path);
// The same for a path whose directory is opened here (links not followed in
// its last component).
TrashResult MoveToTrash(const std::string& path);

// The home trash: $XDG_DATA_HOME/Trash/, else ~/.local/share/Trash/.
std::string HomeTrashDir();

// The Path= value of a .trashinfo file: every byte but unreserved ones and
// '/' percent-encoded.
std::string TrashInfoPath(const std::string& path);

}  // namespace zv
