#pragma once

// What the program's own temporary files carry so that a later run can tell
// them from a user's file. A file written under a temporary name is marked
// with an extended attribute naming its writer (machine, boot, process
// namespace, process and its start time). A sweep removes a file of a
// temporary-looking name only when that mark proves it the leftover of a
// writer that is no longer running: a file without the mark (a user's, or
// one on a file system without extended attributes), one of a writer still
// running or of this very process, and one whose writer cannot be told, all
// stay.

#include <string>

namespace zv::fs::detail {

// The attribute that marks a temporary file as the program's own.
inline constexpr char kWriterMark[] = "user.zorvalen.writer";

// Marks an open temporary file as written by this process; false where the
// file system (or a missing /proc) leaves nothing to prove it with.
bool MarkAsOurs(int fd);
// Takes the mark away again before the file gets its real name.
void Unmark(int fd);

// What a sweep may do with a file that looks like a leftover, by its mark.
enum class Writer {
    Unproven,  // no mark, or one that cannot be checked from here: keep
    Running,   // this process or another one still running: keep
    Gone,      // its writer is no longer running: may go
};
Writer WriterOf(int fd);
// The same for the text of a mark, as seen by a process of this identity
// (the text MarkAsOurs writes; empty where there is none).
Writer WriterOfMark(const std::string& mark, const std::string& self);
std::string OwnMark();

// Whether a name is one the program gives its temporary files: a copy's
// ".<name>.zv-partial-<n>" or a snapshot's ".<name>.zvtmp<pid>-<n>".
bool IsLeftoverName(const std::string& name);

// Removes the entry `name` of dir when it is a regular file, not locked by
// anyone, and its mark proves it a gone writer's; true when the name is free
// now.
bool RemoveIfLeftover(int dir, const std::string& name);

// Removes the leftovers of gone writers in dir (an O_PATH or open directory
// descriptor), the first time this process writes into the directory known
// by `key` (its path) in this run (see fs::ForgetSweptDirectories).
void SweepOnce(int dir, const std::string& key);

}  // namespace zv::fs::detail
