#pragma once

// Snapshot files (one side's files with sizes, dates, attributes and marks),
// include-list files, and the comment kept with a snapshot as an extended
// attribute.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/side.h"
#include "model/file_entry.h"
#include "model/side_set.h"

namespace zv {

inline constexpr const char* kSnapshotExtension = "zvl";
inline constexpr const char* kCommentsXattr = ".COMMENTS";  // stored as user..COMMENTS

// The recorded directory of a side's base string: the text up to and
// including its last '/'. A side that shows a snapshot has the form
// "<recorded dir>-<snapshot name>", which this turns back into the directory.
std::string SnapshotBaseDir(const std::string& sideDir);

// The comment block (only for a non-empty comment) and the directory line.
// `dir` is cut after its last '/' first, so a snapshot side's base string
// can be passed as it is. False when the stream reports a write error.
bool WriteSnapshotHeader(std::FILE* out, const std::string& comment, const std::string& dir);

// A snapshot file being written: under a temporary name beside it, renamed
// into place only once it is complete and on disk, so that a failed or cut
// write leaves the old snapshot as it was. A name that is a symbolic link
// is written through, as opening it would: the link stays.
class SnapshotWriter {
public:
    SnapshotWriter() = default;
    ~SnapshotWriter();  // whatever was not committed is removed
    SnapshotWriter(const SnapshotWriter&) = delete;
    SnapshotWriter& operator=(const SnapshotWriter&) = delete;

    // False (errno kept) when the temporary file cannot be made.
    bool Open(const std::string& path);
    std::FILE* Stream() const { return out_; }
    // Flushes, syncs and renames into place. False on any failure; the
    // temporary file is gone then and the old snapshot kept.
    bool Commit();
    void Discard();

private:
    std::FILE* out_ = nullptr;
    std::string target_;
    std::string temp_;
    int keptMode_ = -1;  // the replaced snapshot's permissions, set once it is written
};

// The file line of one container row's entry (its Name must not be empty).
// False when the stream reports a write error.
bool WriteSnapshotLine(std::FILE* out, const FileEntry& entry, bool marked);
// The same for a caller that hands over a row with its side's base length:
// lines carry full paths, so the base length does not change the line.
inline bool WriteSnapshotLine(std::FILE* out, const FileEntry& entry, std::size_t /*dirLen*/,
                              bool marked) {
    return WriteSnapshotLine(out, entry, marked);
}

// Reads a snapshot into `set`, counting each entry. On success the side's
// Dir becomes "<recorded dir>-<file name part of the current Dir>" and its
// DirLen the length of the recorded directory. On failure (file cannot be
// opened, or an invalid line, which names a path that does not lie below
// the recorded directory too) a note naming the line is reported and
// Dir/DirLen stay; the entries before an invalid line stay in the set and
// the counters.
bool ReadSnapshot(const std::string& path, Side side, SideSet& set, std::atomic<uint32_t>& count,
                  std::atomic<uint64_t>& bytes);

// Reads the file named by IncludeListFile into `includes`. True when that
// name is empty or the file was read; false (after a note) when it could not
// be opened.
bool ReadIncludeList(IncludeSet& includes);

// Stores `text` as the file's .COMMENTS extended attribute (a multi-value
// value holding one ASCII entry). A failure is reported as an error.
bool WriteCommentsEA(const std::string& path, const std::string& text);

// The exact bytes of that attribute's value.
std::string CommentsEAValue(const std::string& text);

}  // namespace zv
