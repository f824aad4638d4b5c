#pragma once

// A scratch directory tree for tests: created fresh and unique, removed with
// everything in it when the fixture goes away. Helpers take paths relative
// to the directory and create missing parent directories where that makes
// sense; a failing helper records a test failure rather than aborting.

#include <sys/types.h>

#include <ctime>
#include <string>

namespace zv::test {

class TempDir {
public:
    // base: the directory to create it in (ending with '/'); /tmp/ by default.
    // Use e.g. "/dev/shm/" for a second file system.
    explicit TempDir(const std::string& base = "/tmp/");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Absolute, ending with '/'.
    const std::string& path() const { return path_; }
    // path() + rel.
    std::string Path(const std::string& rel) const { return path_ + rel; }

    // Creates or replaces a regular file (mode 0644 before umask).
    void Write(const std::string& rel, const std::string& content = "");
    // Creates a directory and its missing parents; an existing one is fine.
    void MkDir(const std::string& rel);
    void Symlink(const std::string& rel, const std::string& target);
    void MkFifo(const std::string& rel);

    // Last-write (and access) time of the entry itself, links not followed.
    void SetMTime(const std::string& rel, time_t when, long nanoseconds = 0);
    // The same from local calendar time.
    void SetMTime(const std::string& rel, int year, int month, int day, int hour, int minute,
                  int second);
    void SetMode(const std::string& rel, mode_t mode);
    // name is the full xattr name, e.g. "user.colour".
    void SetXattr(const std::string& rel, const std::string& name, const std::string& value);

    // The file's content ("" when it cannot be read, with a test failure).
    std::string Read(const std::string& rel) const;
    // lstat succeeds (a dangling link exists).
    bool Exists(const std::string& rel) const;
    // Names in the directory rel ("" for the top), sorted, without "." and "..".
    std::string List(const std::string& rel = "") const;

private:
    std::string path_;
};

}  // namespace zv::test
