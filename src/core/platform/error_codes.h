#pragma once

// The program's own error codes, mapped from errno, and their texts.

#include <string>

namespace zv::fs {

enum : int {
    NO_ERROR = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_ACCESS_DENIED = 5,
    ERROR_NOT_SAME_DEVICE = 17,
    ERROR_NO_MORE_FILES = 18,
    ERROR_WRITE_PROTECT = 19,
    ERROR_NOT_READY = 21,
    ERROR_GEN_FAILURE = 31,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_OPEN_FAILED = 110,
    ERROR_DISK_FULL = 112,
    ERROR_FILENAME_EXCED_RANGE = 206,
};

// Result of a file service: the program's code and the host errno behind it.
struct Status {
    int rc = NO_ERROR;
    int hostErrno = 0;
    bool ok() const { return rc == NO_ERROR; }
    explicit operator bool() const { return ok(); }
};

// The program's own reasons for refusing a copy or move, carried where a
// host errno would be (below 0, so never one), each with its own text.
inline constexpr int kNotRegularFile = -1;      // a device node, FIFO or socket
inline constexpr int kChangedWhileCopied = -2;  // the source changed under its copy
inline bool NotRegularFile(const Status& st) {
    return st.hostErrno == kNotRegularFile;
}
inline bool ChangedWhileCopied(const Status& st) {
    return st.hostErrno == kChangedWhileCopied;
}

// Maps an errno. missingComponent tells ENOENT on a directory of the path
// (3) from ENOENT on the final name (2).
int CodeFromErrno(int err, bool missingComponent = false);
Status FromErrno(int err, bool missingComponent = false);
// The same for a failure on path: ENOENT gives ERROR_FILE_NOT_FOUND when the
// directory holding path exists, ERROR_PATH_NOT_FOUND when it does not.
Status FromErrnoAt(int err, const std::string& path);
// Access denied, with the errno that stands behind the refusal.
inline Status Refused(int hostErrno) {
    return Status{ERROR_ACCESS_DENIED, hostErrno};
}

// The system message: strerror of the host errno when there is one, else a
// text for the program's code.
std::string ErrorMessage(int rc, int hostErrno = 0);

}  // namespace zv::fs
