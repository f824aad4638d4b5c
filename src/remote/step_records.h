#pragma once

// The records a remote machine answers checks and deletes with, written
// there by zorvcmp --step ... --from0 or by a POSIX sh, and read here.
// Each record ends with a NUL byte; there is one per name, in the order
// the names were sent.
//
// A check's record: "-" where nothing is under the name (or it cannot be
// reached without following a link), else "TYPE SIZE SECONDS.NANOSECONDS"
// with find's type letter (f d l s p c b), the size in bytes and the
// last-write time, nanoseconds as nine digits ("f 5 1700000000.000000042").
//
// A delete's record: "+" when the file went, else "-" and the reason it
// stayed. The expected state sent with a name to delete is empty (no
// check), "-" (nothing expected there), or "f SIZE SECONDS.NANOSECONDS"
// for a regular file and "o ..." for anything else.

#include <string>
#include <string_view>
#include <vector>

#include "remote/remote_step.h"

struct stat;

namespace zv {

// The reasons a file stays, the same from either remote form.
inline constexpr const char* kKeptChanged = "changed since the comparison";
inline constexpr const char* kKeptMissing = "no such file";
inline constexpr const char* kKeptDirectory = "a directory (directories are never deleted)";
inline constexpr const char* kKeptLinkInPath = "a symbolic link in its path";
inline constexpr const char* kKeptReadOnly = "read-only";

// The check's record of a status taken without following a link.
std::string StateRecord(const struct stat& st);
// A record read back; false when it is malformed.
bool ParseStateRecord(std::string_view record, RemoteFileState& state);
RemoteFileState StateOf(const struct stat& st);

// The expected state sent with a name to delete, and the same read back
// there (false when malformed).
std::string ExpectedRecord(const RemoteFileState& state);
bool ParseExpectedRecord(std::string_view record, RemoteFileState& state);
// Whether what is there now is still the state the comparison saw.
bool AsExpected(const RemoteFileState& now, const RemoteFileState& expected);

// The records of a whole answer: exactly `count` of them, each ended by a
// NUL. False when the answer holds more or fewer.
bool SplitRecords(std::string_view answer, std::size_t count, std::vector<std::string_view>& out);

}  // namespace zv
