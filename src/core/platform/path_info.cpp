// Attribute bits, path information and the single-path services.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/platform/path_parts.h"

namespace zv::fs {

namespace {

// Answers questions about a single path and makes small changes to it. Mode bits become attributes
// through AttributesOf and KindBits, and a modification time becomes a date and time through
// LocalDateTime; QueryPathInfo joins the two. Queries, attribute changes and deletion start from
// lstat, so a link is judged as itself, while OpenExisting follows it. No state is kept between
// calls, and failures come back as a Status built from errno.
Status Ok() {
    return Status{};
}

}  // namespace

// bareName must not be null; an empty one reads its terminating zero and is not hidden. A
// directory ".cache" gets FILE_HIDDEN and FILE_DIRECTORY.
uint32_t KindBits(EntryKind kind, const char* bareName) {
    uint32_t bits = bareName[0] == '.' ? uint32_t{FILE_HIDDEN} : 0;
    if (kind == EntryKind::Directory) bits |= FILE_DIRECTORY;
    if (kind == EntryKind::Special) bits |= FILE_SYSTEM;
    return bits;
}

uint32_t AttributesOf(unsigned mode, const std::string& bareName) {
    // Given a mode from lstat, a link is neither directory nor regular file, so it counts as
    // Special, like sockets and devices.
    const EntryKind kind = S_ISDIR(mode)   ? EntryKind::Directory
                           : S_ISREG(mode) ? EntryKind::File
                                           : EntryKind::Special;
    return KindBits(kind, bareName.c_str()) | (ReadOnlyMode(mode) ? FILE_READONLY : 0u);
}

void LocalDateTime(int64_t seconds, CDate& date, CTime& time) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    if (localtime_r(&t, &tm) == nullptr) {
        date = CDate{};
        time = CTime{};
        return;
    }
    date.day = static_cast<uint8_t>(tm.tm_mday);
    date.month = static_cast<uint8_t>(tm.tm_mon + 1);
    // tm_year counts from 1900, so 2024 is stored as 124. Earlier years would wrap in the unsigned
    // field and become 0; the clamp below still gets the signed value.
    date.year = static_cast<uint16_t>(tm.tm_year < 0 ? 0 : tm.tm_year);
    time.hours = static_cast<uint8_t>(tm.tm_hour);
    time.minutes = static_cast<uint8_t>(tm.tm_min);
    // A leap second (60) still fits the two-second count's 0..29.
    time.seconds = static_cast<uint8_t>(tm.tm_sec > 59 ? 29 : tm.tm_sec / 2);
    // Second 37 is kept as 18 with oddSecond 1, since 18 * 2 + 1 = 37; a leap second ends up as
    // 59.
    time.oddSecond = static_cast<uint8_t>(tm.tm_sec > 59 ? 1 : tm.tm_sec % 2);
    ClampToShownRange(tm.tm_year, date, time);
    SetUtcOffset(time, tm.tm_gmtoff);
}

Status QueryPathInfo(const std::string& path, PathInfo& out) {
    struct stat st;
    // With a trailing slash lstat would follow a link to a directory. On failure out stays
    // untouched.
    if (lstat(detail::WithoutSlash(path).c_str(), &st) != 0) return FromErrnoAt(errno, path);
    out.size = static_cast<uint64_t>(st.st_size);
    out.attributes = AttributesOf(st.st_mode, detail::BareNameOf(path));
    LocalDateTime(st.st_mtim.tv_sec, out.date, out.time);
    return Ok();
}

// Only FILE_READONLY is acted on; other bits are ignored without an error.
Status SetAttributes(const std::string& path, uint32_t attributes) {
    std::string p = detail::WithoutSlash(path);
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return FromErrnoAt(errno, path);
    bool wantReadOnly = (attributes & FILE_READONLY) != 0;
    if (wantReadOnly == ReadOnlyMode(st.st_mode)) return Ok();
    // chmod would act on the link's target, which is not the entry asked for.
    if (S_ISLNK(st.st_mode)) return FromErrno(EOPNOTSUPP);
    mode_t mode = st.st_mode & 07777;
    // Only the owner's write bit changes: 0664 becomes 0464, and 0444 becomes 0644.
    mode = wantReadOnly ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    if (chmod(p.c_str(), mode) != 0) return FromErrnoAt(errno, path);
    return Ok();
}

// A dangling link exists; an entry that cannot be reached for lack of permission counts as absent.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(detail::WithoutSlash(path).c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    return detail::IsDir(path);
}

Status OpenExisting(const std::string& path) {
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return FromErrnoAt(errno, path);
    struct stat st;
    // A read-only open succeeds on directories, so the type has to be checked afterwards.
    bool isDir = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    close(fd);
    return isDir ? Refused(EISDIR) : Ok();
}

Status CreateDir(const std::string& path) {
    std::string p = detail::WithoutSlash(path);
    if (mkdir(p.c_str(), 0777) == 0) return Ok();
    int err = errno;
    // Callers that create a path one level at a time take this answer to
    // mean "already there".
    if (err == EEXIST) return Refused(err);
    if (err == ENOENT) return FromErrno(err, true);
    return FromErrnoAt(err, p);
}

Status CreateExclusive(const std::string& path) {
    // O_EXCL makes the check and the creation one step, and a dangling link also counts as taken.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
        close(fd);
        return Ok();
    }
    int err = errno;
    if (err == EACCES || err == EPERM || err == EROFS) return Status{ERROR_WRITE_PROTECT, err};
    if (err == EEXIST) return Status{ERROR_OPEN_FAILED, err};
    if (err == ENOENT) return FromErrno(err, true);
    return FromErrnoAt(err, path);
}

Status DeleteFile(const std::string& path) {
    std::string p = detail::WithoutSlash(path);
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return FromErrnoAt(errno, path);
    if (S_ISDIR(st.st_mode)) return Refused(EISDIR);
    // Root could unlink it, but the read-only attribute protects a file here
    // whatever the process may do: the caller asks the user first.
    if (ReadOnlyMode(st.st_mode)) return Refused(EACCES);
    if (unlink(p.c_str()) != 0) return FromErrnoAt(errno, path);
    return Ok();
}

}  // namespace zv::fs
