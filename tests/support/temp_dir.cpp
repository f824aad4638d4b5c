/*
 * Builds and inspects a scratch tree with plain system calls. The constructor makes a uniquely
 * named directory and keeps its path with a final slash, and the other methods append their
 * relative path to that. Those that create an entry first make the directories leading to it.
 * Failures become non-fatal test failures, so the test carries on after them. The destructor
 * removes the whole tree.
 */
#include "support/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "support/deep_tree.h"

namespace zv::test {

namespace {

std::string ErrnoText() {
    return std::strerror(errno);
}

// Makes a directory for the text before each slash after the first character; what follows the
// last slash is left to the caller. "/tmp/t/a/b" makes /tmp, /tmp/t and /tmp/t/a. The leading ones
// normally exist already, hence EEXIST is no failure.
void MakeParents(const std::string& full) {
    for (std::size_t pos = full.find('/', 1); pos != std::string::npos;
         pos = full.find('/', pos + 1)) {
        std::string prefix = full.substr(0, pos);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            ADD_FAILURE() << "mkdir " << prefix << ": " << ErrnoText();
    }
}

}  // namespace

TempDir::TempDir(const std::string& base) {
    std::string pattern = base;
    if (pattern.empty() || pattern.back() != '/') pattern += '/';
    pattern += "zorv-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it gets a writable copy with its NUL, and
    // pattern stays as it was for the message.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp " << pattern << ": " << ErrnoText();
        // path_ stays empty, which tells the destructor that there is nothing to remove.
        return;
    }
    path_ = std::string(buf.data()) + "/";
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    // By descriptors: a test may leave a tree deeper than any path can name.
    if (!RemoveTreeAt(AT_FDCWD, path_)) ADD_FAILURE() << "cannot remove all of " << path_;
}

void TempDir::Write(const std::string& rel, const std::string& content) {
    std::string full = Path(rel);
    MakeParents(full);
    int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        ADD_FAILURE() << "open " << full << ": " << ErrnoText();
        return;
    }
    std::size_t done = 0;
    // write may take only part of the data or be interrupted by a signal; done marks where the
    // next call goes on. Empty content skips the loop and leaves an empty file.
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ADD_FAILURE() << "write " << full << ": " << ErrnoText();
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

void TempDir::MkDir(const std::string& rel) {
    std::string full = Path(rel);
    // With a final slash MakeParents also creates the last part: "a/b" alone would make only a.
    if (full.back() != '/') full += '/';
    MakeParents(full);
}

void TempDir::Symlink(const std::string& rel, const std::string& target) {
    std::string full = Path(rel);
    MakeParents(full);
    if (symlink(target.c_str(), full.c_str()) != 0)
        ADD_FAILURE() << "symlink " << full << ": " << ErrnoText();
}

void TempDir::MkFifo(const std::string& rel) {
    std::string full = Path(rel);
    MakeParents(full);
    if (mkfifo(full.c_str(), 0644) != 0) ADD_FAILURE() << "mkfifo " << full << ": " << ErrnoText();
}

void TempDir::SetMTime(const std::string& rel, time_t when, long nanoseconds) {
    struct timespec times[2];
    // The first element is the access time, the second the modification time; both get the same
    // value.
    times[0].tv_sec = times[1].tv_sec = when;
    times[0].tv_nsec = times[1].tv_nsec = nanoseconds;
    if (utimensat(AT_FDCWD, Path(rel).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        ADD_FAILURE() << "utimensat " << Path(rel) << ": " << ErrnoText();
}

void TempDir::SetMTime(const std::string& rel, int year, int month, int day, int hour, int minute,
                       int second) {
    struct tm tm {};
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. The -1
    // below lets mktime work out whether daylight saving time applies on that date.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    SetMTime(rel, mktime(&tm));
}

void TempDir::SetMode(const std::string& rel, mode_t mode) {
    // chmod follows a symbolic link, so the mode goes to its target, unlike the times and
    // attributes set by the neighbouring methods.
    if (chmod(Path(rel).c_str(), mode) != 0)
        ADD_FAILURE() << "chmod " << Path(rel) << ": " << ErrnoText();
}

void TempDir::SetXattr(const std::string& rel, const std::string& name, const std::string& value) {
    // Flags of 0 create the attribute or replace its value, and the size is passed apart, so a
    // value may contain NUL bytes.
    if (lsetxattr(Path(rel).c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        ADD_FAILURE() << "setxattr " << name << " on " << Path(rel) << ": " << ErrnoText();
}

std::string TempDir::Read(const std::string& rel) const {
    std::string full = Path(rel);
    int fd = open(full.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "open " << full << ": " << ErrnoText();
        return {};
    }
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return out;
}

bool TempDir::Exists(const std::string& rel) const {
    struct stat st;
    return lstat(Path(rel).c_str(), &st) == 0;
}

std::string TempDir::List(const std::string& rel) const {
    std::vector<std::string> names;
    // A directory that cannot be opened gives "", the same as an empty one, with no test failure.
    if (DIR* d = opendir(Path(rel).c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    // The names are joined by single spaces: b and a come out as "a b".
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
}

}  // namespace zv::test
