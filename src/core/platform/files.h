#pragma once

// The file services the program relies on, over Linux. Every call returns
// the program's own error code and keeps the host errno for its message.
// Paths are absolute POSIX paths; a directory path ends with '/'.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/platform/error_codes.h"

namespace zv::fs {

// One entry of a directory listing, with everything the scan needs.
struct FoundEntry {
    std::string name;         // bare name
    uint64_t size = 0;        // lstat size
    uint32_t attributes = 0;  // FILE_READONLY, FILE_HIDDEN, FILE_SYSTEM, FILE_DIRECTORY
    CDate date;               // last write, local time, year since 1900 (0..207)
    CTime time;               // seconds as the two-second count
    uint32_t eaListSize = 0;  // the extended-attribute list figure (4 when there are none)
    // Not ok when the entry was listed but could not be examined (lstat
    // failed with anything but "no such file"); only `name` is set then.
    Status problem;
};

// An open directory, kept open for as long as anyone holds it, from which
// the directories below it are opened.
struct OpenDir {
    explicit OpenDir(int descriptor) : fd(descriptor) {}
    ~OpenDir();
    OpenDir(const OpenDir&) = delete;
    OpenDir& operator=(const OpenDir&) = delete;
    const int fd;
};
using DirHandle = std::shared_ptr<const OpenDir>;

// Attributes, size and last-write time of one path (lstat, links not followed).
struct PathInfo {
    uint64_t size = 0;
    uint32_t attributes = 0;
    CDate date;
    CTime time;
};

// The longest directory path (with its '/') whose entries a listing gives:
// an entry keeps the offset of its bare name in 16 bits.
inline constexpr std::size_t kMaxListedDirPath = 0xFFFF;

// Reads one directory in batches. Entries come back only when each of their
// hidden, system and directory bits is also in the search mask (read-only
// and archived entries always); with MUST_HAVE_DIRECTORY only directories.
// "." and ".." are never returned.
class DirReader {
public:
    DirReader() = default;
    ~DirReader();
    DirReader(const DirReader&) = delete;
    DirReader& operator=(const DirReader&) = delete;

    // The top of a listing, by its path.
    Status Open(const std::string& dir, uint32_t searchAttributes);
    // The directory `name` of `parent`, never through a link: a name that
    // has become a symbolic link is refused with ERROR_ACCESS_DENIED (host
    // errno ELOOP); one that is gone or no longer a directory answers
    // ERROR_PATH_NOT_FOUND with ENOENT. `path` is its full path, ending
    // with '/'; one longer than kMaxListedDirPath is refused too
    // (ERROR_FILENAME_EXCED_RANGE), since its entries could not say where
    // their names begin.
    Status OpenBelow(const DirHandle& parent, const std::string& name, const std::string& path,
                     uint32_t searchAttributes);
    // Fills `batch` (in place of what it held) with up to `max` entries;
    // ERROR_NO_MORE_FILES at the end.
    // A directory removed while it is read ends there, as if it were empty.
    Status Next(std::vector<FoundEntry>& batch, std::size_t max);
    // Examines an entry of this directory again (one with a problem); its
    // fields are filled in on success. ERROR_FILE_NOT_FOUND when it is gone.
    Status Examine(FoundEntry& entry);
    // The names of the next entries, not yet looked up: the may-have rule
    // is applied to what the listing says of their types, whose bits are in
    // `attributes`. For a caller that looks them up with Look, on several
    // threads at once if it likes. ERROR_NO_MORE_FILES at the end.
    Status NextNames(std::vector<FoundEntry>& batch, std::size_t max);
    // Looks up an entry that NextNames gave, as Next does: false when it is
    // to be left out (gone, or refused by the mask); true with its fields
    // filled in, or with `problem` set and the listing's bits kept. Safe on
    // any number of threads at once; each passes a `sizeFirst` of its own
    // (true at first), which picks the cheaper way of asking for xattrs.
    bool Look(FoundEntry& entry, bool& sizeFirst) const;
    // The open directory (null when none is open).
    DirHandle Handle() const { return fd_; }
    void Close();

private:
    Status Adopt(int fd, uint32_t searchAttributes);
    Status Stat(FoundEntry& found, bool& sizeFirst) const;
    // Look without taking the zone's changes in first.
    bool LookUp(FoundEntry& entry, bool& sizeFirst) const;
    Status Gather(std::vector<FoundEntry>& batch, std::size_t max, bool lookUp);
    // The next record of the listing, reading more when the buffer is used
    // up: nullptr at the end (or on a failure, in `failure`).
    const void* NextRecord(Status& failure);

    void* dir_ = nullptr;
    DirHandle fd_;
    uint32_t mask_ = 0;
    std::string procPath_;  // the directory through its descriptor, for path-only calls
};

// Local calendar date and two-second time of a POSIX time, as listings give
// them (year since 1900 clamped to 0..207).
void LocalDateTime(int64_t seconds, CDate& date, CTime& time);

Status QueryPathInfo(const std::string& path, PathInfo& out);
// Only FILE_READONLY can change (owner write permission); other bits are ignored.
Status SetAttributes(const std::string& path, uint32_t attributes);
// What an entry is, as far as its attribute bits go.
enum class EntryKind { File, Directory, Special };
// The hidden, system and directory bits of an entry: Linux has no hidden
// attribute, so a name that begins with a dot stands for it, and whatever
// is neither a regular file nor a directory counts as a system file. Both
// the listing's types and stat results answer through this one rule.
uint32_t KindBits(EntryKind kind, const char* bareName);
// The attribute bits of a stat result's mode and name.
uint32_t AttributesOf(unsigned mode, const std::string& bareName);
// Linux has no read-only attribute, so the missing owner write permission
// stands for it; a link's own mode is always 0777, so links never are.
inline bool ReadOnlyMode(mode_t mode) {
    return !S_ISLNK(mode) && (mode & S_IWUSR) == 0;
}

// user.<name> extended attributes (name without the "user." prefix, e.g.
// ".COMMENTS"). These follow a symbolic link to the file it names, as a
// user who names a snapshot through a link expects. Reading an attribute the
// file does not have answers ERROR_FILE_NOT_FOUND with hostErrno ENODATA.
Status ReadXattr(const std::string& path, const std::string& name, std::string& value);
Status WriteXattr(const std::string& path, const std::string& name, const std::string& value);
// The list-size figure of the entry itself (links not followed): 4, plus for
// each user. attribute 9 + name + value bytes rounded up to a multiple of 4.
// 0 where xattrs are not supported.
uint32_t EaListSize(const std::string& path);

// A path of an action: its side's directory (the one the user named, taken
// as named, ending with '/') and the name below it. Below the side's
// directory no symbolic link is followed in any component: a path that
// meets one, or that would climb out with "..", is refused with
// ERROR_ACCESS_DENIED and hostErrno ELOOP. The entry itself is never
// followed either: a link is acted on as the link.
struct SidePath {
    std::string base;
    std::string rel;
    std::string Full() const { return base + rel; }
};
// Whether a refusal is that of a path meeting a link.
inline bool MetLink(const Status& st) {
    return st.rc == ERROR_ACCESS_DENIED && st.hostErrno == ELOOP;
}

// Who a file is and the state of its contents, as a copy reads them: a
// change of any of these while a copy runs means it did not copy one version.
struct FileState {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSec = 0, modifiedNsec = 0;
    int64_t changedSec = 0, changedNsec = 0;
    bool operator==(const FileState&) const = default;
    // The same file and contents, whatever happened to its attributes.
    bool SameContents(const FileState& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modifiedSec == o.modifiedSec && modifiedNsec == o.modifiedNsec;
    }
};

// Copy: bytes, last-write time, mode and user. xattrs kept; an existing target
// replaced atomically; a read-only target refused with ERROR_ACCESS_DENIED
// (also as root); a symbolic link recreated, never followed. A device node,
// FIFO or socket is never copied: NotRegularFile(result), also when one is
// put in the source's place at any moment. Holes stay holes; the file
// system's own ways of copying (sharing blocks, copying in the kernel) are
// used where it has them.
// A missing source answers ERROR_FILE_NOT_FOUND, a missing target directory
// ERROR_PATH_NOT_FOUND; after any failure, and after the process is killed
// at any point, the old target is as it was and no temporary file stays
// (where the file system cannot make a nameless file, a killed copy leaves
// one, marked as its writer's, which the next run writing into that
// directory removes; names that only look like it are never touched).
// A source that changed while it was copied (its identity, size or times
// are not those it had when the copy began) leaves the old target as it
// was: ChangedWhileCopied(result).
// durable: the new file and its directory entry are on the disk before the
// call returns, as a move made of copy and delete needs.
Status CopyFile(const SidePath& source, const SidePath& target, bool durable = false);
// The same, giving the source's state the copy read (on success) to `copied`.
Status CopyFile(const SidePath& source, const SidePath& target, bool durable, FileState* copied);
// What a caller found at both ends of a copy just before it, each looked up
// as the copy itself would (QueryPathInfo of a SidePath): the copy takes it
// in place of asking again. Only for a look taken right before the copy,
// with nothing done to either file in between; the copy's own check of the
// source after its bytes are copied is never replaced.
struct CopyEnds {
    struct stat source {};
    bool targetThere = false;  // looked up and found; else looked up and missing
    struct stat target {};
};
Status CopyFile(const SidePath& source, const SidePath& target, bool durable, FileState* copied,
                const CopyEnds* seen);
// Rename within one file system; ERROR_NOT_SAME_DEVICE across file systems;
// an existing read-only target refused with ERROR_ACCESS_DENIED; a device
// node, FIFO or socket refused as by CopyFile.
Status MoveFile(const SidePath& source, const SidePath& target);
// A rename that never replaces: an existing target answers ERROR_OPEN_FAILED
// (EEXIST) and both files stay; otherwise as MoveFile.
Status RenameFile(const SidePath& source, const SidePath& target);
// The end of a move made of a copy and a delete: deletes the source as
// DeleteFile does, but only while it is the file in the state the copy
// read; otherwise ChangedWhileCopied(result) and the source stays.
Status DeleteCopiedSource(const SidePath& path, const FileState& copied);
// The state of an entry (not followed when it is a link).
Status QueryFileState(const SidePath& path, FileState& out);
// The status of an entry itself (a link not followed), reached as an
// action reaches it: no link below the side's directory on the way.
Status QueryEntry(const SidePath& path, struct stat& out);
// Puts a file (a copy made earlier) and its directory entry on the disk;
// a link or special file only its entry. ERROR_FILE_NOT_FOUND when it is not
// there.
Status MakeDurable(const SidePath& path);
// Unlink; a read-only file refused with ERROR_ACCESS_DENIED (also as root);
// a directory is never removed (ERROR_ACCESS_DENIED).
Status DeleteFile(const SidePath& path);
// One level below the side's directory, as CreateDir below.
Status CreateDir(const SidePath& path);
// QueryPathInfo and SetAttributes of an entry below its side's directory.
Status QueryPathInfo(const SidePath& path, PathInfo& out);
// The same, also giving the entry's status (on success) to `seen`.
Status QueryPathInfo(const SidePath& path, PathInfo& out, struct stat* seen);
Status SetAttributes(const SidePath& path, uint32_t attributes);
// While it lives, the directories that this thread's calls above reach
// below a side stay open and serve its later calls, so that a thread
// carrying out many operations looks each directory up once. The first
// use of a directory after RecheckKeptDirs checks that its path still
// leads to the directory held (one stat); a directory swapped for a link
// since is looked up again, which refuses the link. The directories are
// let go when the outermost one on the thread ends.
class KeepDirsOpen {
public:
    KeepDirsOpen();
    ~KeepDirsOpen();
    KeepDirsOpen(const KeepDirsOpen&) = delete;
    KeepDirsOpen& operator=(const KeepDirsOpen&) = delete;
};
// A new operation (or a new attempt at one) begins on this thread: each
// directory it keeps open is checked again at its next use. Calls within
// one operation act relative to the directories it checked.
void RecheckKeptDirs();
// Reaches the directory holding path; MetLink(result) when a link is in the way.
Status CheckBeneath(const SidePath& path);
// Whether rel names a directory beneath base, reached without links.
bool IsDirectoryBeneath(const SidePath& dir);

// The same services by full path, for files the user names directly.
Status DeleteFile(const std::string& path);
// One level, mode 0777 & ~umask; an existing directory answers ERROR_ACCESS_DENIED.
Status CreateDir(const std::string& path);
// A new empty file; ERROR_OPEN_FAILED when it exists; ERROR_WRITE_PROTECT
// when the directory may not be written (EACCES, EPERM, EROFS).
Status CreateExclusive(const std::string& path);
// Success only when the file exists and can be opened for reading (a
// directory answers ERROR_ACCESS_DENIED).
Status OpenExisting(const std::string& path);
// lstat succeeds: a dangling symbolic link exists.
bool Exists(const std::string& path);
// stat says directory: a link to a directory counts, as a user names it.
bool IsDirectory(const std::string& path);

// The program's temporary files that are written by path (a snapshot's):
// marked as this writer's while they are written, so that a later run can
// tell what a killed run left from a user's file of a like name; false where
// no mark can be kept. The mark goes before the file gets its real name.
bool MarkTemporary(int fd);
void UnmarkTemporary(int fd);
// Removes from the directory at path, the first time this run writes
// there, the temporary files that their marks prove left by gone writers.
void SweepLeftovers(const std::string& dir);
// A new run begins (of a program that lives for many): each directory it
// writes into is swept again, the first time.
void ForgetSweptDirectories();

// Free bytes of the file system holding path, or its nearest existing
// ancestor (0 when it cannot be queried).
uint64_t FreeSpace(const std::string& path);

std::string CurrentDir();  // canonical, ending with '/'
Status ChangeDir(const std::string& dir);

// Mounted file systems ("drives"), pseudo file systems left out, "/" first,
// each ending with '/'.
std::vector<std::string> MountPoints();
// The same from the text of a mountinfo table (/proc/self/mountinfo format).
std::vector<std::string> ParseMountInfo(const std::string& text);
// The mount point that is the longest prefix of path, ending with '/'.
std::string MountPointOf(const std::string& path);

// The directories below `dir` that a directory chooser offers, as full
// paths ending with '/' in the order they were read; with `recurse` the
// whole subtree. Hidden directories, links, directories that cannot be
// opened and pseudo file systems (proc, sysfs ...) are left out; a
// directory on another file system than `dir` is offered but not walked.
// Nothing is reported. `stop` (may be empty) is asked before each
// directory; `stopped` says it ended the walk. Any thread.
struct ChoosableDirs {
    std::vector<std::string> paths;
    bool stopped = false;
};
ChoosableDirs ListChoosableDirs(const std::string& dir, bool recurse,
                                const std::function<bool()>& stop);
// Whether the open descriptor lies on a kernel or runtime file system.
bool IsPseudoFileSystem(int fd);

}  // namespace zv::fs
