/*
 * Translates between host errnos and the program's codes, and from either to text. The mapping to
 * codes loses detail, since several errnos share one code, so FromErrno keeps the errno beside the
 * code and ErrorMessage prefers it when it words a failure.
 */
#include "core/platform/error_codes.h"

#include <cerrno>
#include <cstring>

#include "core/platform/path_parts.h"

namespace zv::fs {

int CodeFromErrno(int err, bool missingComponent) {
    switch (err) {
        case 0:
            return NO_ERROR;
        case ENOENT:
            return missingComponent ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
        // Unlike ENOENT this needs no hint: ENOTDIR means a component used as a directory is not
        // one, so missingComponent is ignored.
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case ENODEV:
        case ENXIO:
        case ENOMEDIUM:
            return ERROR_NOT_READY;
        case EBUSY:
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case EEXIST:
            return ERROR_OPEN_FAILED;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        // EIO, ELOOP or ENOMEM, for example, all become 31 here; only the errno kept in the Status
        // still tells them apart.
        default:
            return ERROR_GEN_FAILURE;
    }
}

Status FromErrno(int err, bool missingComponent) {
    return Status{CodeFromErrno(err, missingComponent), err};
}

Status FromErrnoAt(int err, const std::string& path) {
    // The parent is looked at only for ENOENT, and after the failure, so the answer reflects the
    // directory as it is now.
    if (err == ENOENT) return FromErrno(err, !detail::IsDir(detail::ParentDir(path)));
    return FromErrno(err);
}

std::string ErrorMessage(int rc, int hostErrno) {
    // Both negative reasons must be tested before the general non-zero check, which would hand
    // them to strerror as unknown errnos.
    if (hostErrno == kNotRegularFile) return "not a regular file";
    if (hostErrno == kChangedWhileCopied) return "changed while it was copied";
    // From here rc no longer counts: {ERROR_PATH_NOT_FOUND, ENOENT} gets the text of ENOENT, not
    // the path text below.
    if (hostErrno != 0) return std::strerror(hostErrno);
    switch (rc) {
        case NO_ERROR:
            return "No error";
        case ERROR_FILE_NOT_FOUND:
            return std::strerror(ENOENT);
        case ERROR_PATH_NOT_FOUND:
            return "The system cannot find the path specified";
        case ERROR_ACCESS_DENIED:
            return std::strerror(EACCES);
        case ERROR_NOT_SAME_DEVICE:
            return std::strerror(EXDEV);
        case ERROR_NO_MORE_FILES:
            return "No more files";
        case ERROR_WRITE_PROTECT:
            return std::strerror(EROFS);
        case ERROR_NOT_READY:
            return std::strerror(ENOMEDIUM);
        // Without a host error it is the program's own refusal to copy or
        // move a file onto itself.
        case ERROR_SHARING_VIOLATION:
            return "Source and target are the same file";
        case ERROR_OPEN_FAILED:
            return std::strerror(EEXIST);
        case ERROR_DISK_FULL:
            return std::strerror(ENOSPC);
        case ERROR_FILENAME_EXCED_RANGE:
            return std::strerror(ENAMETOOLONG);
        // ERROR_GEN_FAILURE has no case of its own, so without an errno it reads "Error 31".
        default:
            return "Error " + std::to_string(rc);
    }
}

}  // namespace zv::fs
