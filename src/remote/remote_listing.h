#pragma once

// A remote side's files, listed on the remote machine in one command and
// read here as a whole, each name checked before it is used.
//
// The listing is GNU find's, one record per entry of five fields each
// ended by a NUL byte: the type letter (f d l s p c b), the size in bytes,
// the modification time as seconds with their fraction, the permission
// bits in octal, and the path below the side. The EA figure is not known
// there: such entries carry kEaUnknown, and EA sizes are never judged for
// them.

#include <string>
#include <string_view>
#include <vector>

#include "model/file_entry.h"

namespace zv {

// The remote shell's command that lists `path` (the remote home directory
// when empty), every subdirectory too with `recurse`: zorvcmp --list-side
// where the same version of it is installed there, else GNU find. A path that is no
// directory there ends it with status kNotADirectory.
std::string FindListingCommand(const std::string& path, bool recurse);
inline constexpr int kNotADirectory = 3;
inline constexpr int kNoSuchDirectory = 4;

// The remote shell's words that enter the side's directory `path` (none
// for the home directory): a path missing there ends the command with
// status kNoSuchDirectory, one that is no directory with kNotADirectory.
std::string EnterSideCommand(const std::string& path);

// A test for the remote shell, true where the very zorvcmp of this build
// is on the PATH there.
std::string SameZorvcmpTest();

// Reads a whole listing into entries named `sideDir` + path (`sideDir`
// ends in '/'). A malformed or hostile listing is refused as a whole:
// false with `error` naming the first bad record, and no entries. Refused:
// a record cut short, a field that is not what it should be, a path that
// is empty, absolute, holds an empty, "." or ".." component or one longer
// than 255 bytes, lies below
// something not listed as a directory before it (or, without `recurse`,
// below anything at all), is listed twice, or is too long for an entry.
bool ReadFindListing(std::string_view data, const std::string& sideDir, bool recurse,
                     std::vector<FileEntry>& entries, std::string& error);

// The same for a listing in the snapshot format, written by zorvcmp
// --list-side on the remote machine: the names below its recorded
// directory are checked as above and named below `sideDir`; its EA sizes
// are kept.
bool ReadSnapshotListing(std::string_view data, const std::string& sideDir, bool recurse,
                         std::vector<FileEntry>& entries, std::string& error);

// Whether a listing is in the snapshot format, which carries EA sizes.
bool IsSnapshotListing(std::string_view data);

// Either of the two, told apart by the first byte.
bool ReadSideListing(std::string_view data, const std::string& sideDir, bool recurse,
                     std::vector<FileEntry>& entries, std::string& error);

}  // namespace zv
