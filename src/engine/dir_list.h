#pragma once

// The directory lists of the Select Directory dialog: the subdirectories of
// one directory (or its whole subtree) read on a worker thread, and the
// path rules of "drives", which are mount points here. A drive is held as
// its mount point ending with '/'; a path "below the drive" is written from
// the drive's root with a leading '/' ("/photos/2024/" on /media/u/USB1/).

#include <functional>
#include <string>
#include <vector>

namespace zv {

// What one listing found.
struct DirListing {
    std::string drive;  // the drive the list is shown for
    std::string path;   // the directory listed, ending with '/'
    // The list's items in order: "/" and ".." first unless `path` is the
    // drive's root, then each directory found as a path below the drive
    // ending with '/', in the side set's order (full paths compared without
    // regard to letter case).
    std::vector<std::string> items;
    bool cancelled = false;  // the user cancelled; items hold what was found
};

// Lists the subdirectories of `path` (a trailing '/' is added), with
// `recurse` the whole subtree, for the list of `drive`. Asks and reports
// nothing: a directory that cannot be read is left out, pseudo file systems
// are never entered, and the subtree stays on the file system `path` lies
// on. Stops early when the program's cancel event is posted. Any thread.
DirListing ListDirectories(const std::string& drive, const std::string& path, bool recurse);

// Runs ListDirectories on a worker thread and hands its result to `done`
// there. False (after a report) when no thread could be started.
bool StartDirectoryList(std::string drive, std::string path, bool recurse,
                        std::function<void(DirListing)> done);

// The drives of the system: its mount points, "/" first.
std::vector<std::string> Drives();
// The drive among `drives` that is the longest prefix of `path` ("/" when
// none is).
std::string DriveOf(const std::string& path, const std::vector<std::string>& drives);
// `path` as seen from its drive's root: "/" plus the text after the drive
// ("/" for the root itself). A path outside the drive is returned whole.
std::string BelowDrive(const std::string& path, const std::string& drive);
// The full path of `below` (a path below the drive, with or without its
// leading or trailing '/'; empty means the drive's root) on `drive`,
// ending with '/'.
std::string OnDrive(const std::string& drive, const std::string& below);
// One level up, never above the drive's root: /d/a/b/ becomes /d/a/, and
// the drive's root stays as it is.
std::string ParentOnDrive(const std::string& path, const std::string& drive);

}  // namespace zv
