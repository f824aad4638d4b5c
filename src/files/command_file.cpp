#include "files/command_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/report.h"
#include "files/files_state.h"

namespace zv {

namespace {
constexpr const char* kModule = "gencmd";
constexpr std::size_t kTempStemMax = 200;  // keeps the temporary name under NAME_MAX

using OpenFile = CommandFileState;

OpenFile& File() {
    return Files().commandFile;
}

// The part of `path` below the side's root; the whole path without its
// leading '/' when it does not start with the root (then the root "/" of
// the run is what it is joined to).
std::string BelowRoot(const std::string& path, const std::string& root) {
    if (path.compare(0, root.size(), root) == 0) return path.substr(root.size());
    return path[0] == '/' ? path.substr(1) : path;
}

void Put(OpenFile& f, const std::string& text) {
    if (f.error != 0) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), f.out) != text.size())
        f.error = errno ? errno : EIO;
}

// The empty file ChooseOutputFile made goes again, unless something else
// has been written there meanwhile.
void RemoveEmpty(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
        ::unlink(path.c_str());
    }
}

// A name given through a link is the file the link names, so the link stays.
std::string Resolved(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out = real;
    std::free(real);
    return out;
}

// A side's directory without links, ending in '/'; as it is when it cannot
// be resolved.
std::string RealDir(const std::string& dir) {
    char* real = ::realpath(dir.c_str(), nullptr);
    if (!real) return dir;
    std::string out = real;
    std::free(real);
    if (out.back() != '/') out += '/';
    return out;
}

// The path of a step with its side's directory named without links: the
// script refuses a link on a path below its root, and a side reached
// through a link (a folder dropped or chosen by such a name) is no link
// below the side.
std::string OnRealDir(const OpenFile& f, const std::string& path, Side side) {
    const std::string& dir = f.dirs[side];
    if (dir.empty() || path.compare(0, dir.size(), dir) != 0) return path;
    return f.realDirs[side] + path.substr(dir.size());
}

// Opens where the text goes: a new temporary file beside `path` with the
// mode (and, where allowed, the owner) of the file it will replace, or, for
// a device or a pipe, `path` itself. -1 with errno set on failure.
int OpenTarget(const std::string& path, std::string& temp) {
    struct stat st;
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // Not blocking on a pipe nobody reads: that is an error, not a hang.
        int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string bare = path.substr(dir.size());
    std::string pattern = dir + "." + bare.substr(0, kTempStemMax) + ".zv-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    temp = name.data();
    if (exists) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Best effort: only a privileged process can give a file away.
        }
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        ::fchmod(fd, 0644);
    }
    return fd;
}

// Flushes and closes, then puts a temporary file in place; the first errno
// that went wrong, or 0.
int Finish(OpenFile& f) {
    int error = f.error;
    if (std::fflush(f.out) != 0 && error == 0) error = errno;
    if (!f.temp.empty() && error == 0 && ::fsync(fileno(f.out)) != 0) error = errno;
    if (std::fclose(f.out) != 0 && error == 0) error = errno;
    f.out = nullptr;
    if (!f.temp.empty()) {
        if (error == 0 && ::rename(f.temp.c_str(), f.path.c_str()) != 0) error = errno;
        if (error != 0) ::unlink(f.temp.c_str());
    }
    if (error != 0 && f.removeEmpty) RemoveEmpty(f.path);
    return error;
}
}  // namespace

std::string InstalledStepProgram() {
    std::vector<char> exe(PATH_MAX + 1);
    ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n > 0) {
        std::string path(exe.data(), static_cast<std::size_t>(n));
        std::string beside = path.substr(0, path.rfind('/') + 1) + "zorvcmp";
        struct stat st;
        if (beside.front() == '/' && ::stat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(beside.c_str(), X_OK) == 0)
            return beside;
    }
    return ZORV_INSTALLED_PROGRAM;
}

bool ChooseOutputFile(const FileDialogRequest& dialog, std::string& name, bool* created) {
    if (created) *created = false;
    bool result = true;
    for (;;) {
        if (name.empty() || !result) {
            std::optional<std::string> chosen = Host().ChooseFile(dialog);
            if (!chosen || chosen->empty()) return false;
            name = *chosen;
        }
        fs::Status st = fs::CreateExclusive(name);
        if (st.ok()) {
            if (created) *created = true;
            return true;
        }
        if (st.rc == fs::ERROR_OPEN_FAILED) {
            std::string text = "File '" + name + "' already exists.  Do you want to overwrite it?";
            return Host().MessageBox(text, kProgramTitle, MB_YESNO | MB_ICONQUESTION) == MBID_YES;
        }
        std::string text = "Problem opening file '" + name + "'.  Do you want to specify another?";
        if (ReportDosError(st.rc, text, MB_YESNO | MB_ICONQUESTION, st.hostErrno) != MBID_YES) {
            return false;
        }
        result = false;
    }
}

bool OpenCommandFile() {
    FileDialogRequest dialog;
    dialog.title = "Generate .CMD file";
    dialog.okText = "~Generate";
    dialog.filter = "*.cmd";
    dialog.forSave = true;
    std::string name;
    bool created = false;
    if (!ChooseOutputFile(dialog, name, &created)) return false;
    if (!CommandFile::Open(name, created)) {
        // Not an error that ends the program: the file is written beside its
        // name, which a directory may refuse even when the name itself was
        // writable. The run then does nothing.
        int err = errno;
        if (created) RemoveEmpty(name);
        ZV_REPORT(REPORT_WARNING, fs::CodeFromErrno(err),
                  "Problem opening command file '" + name + "': " + std::strerror(err));
        return false;
    }
    return true;
}

bool CommandFile::Open(const std::string& path, bool remove) {
    OpenFile& f = File();
    std::lock_guard l(f.mutex);
    if (f.out) {
        // A file left open by an earlier run is given up, never put in place.
        std::fclose(f.out);
        f.out = nullptr;
        if (!f.temp.empty()) ::unlink(f.temp.c_str());
    }
    f.path = Resolved(path);
    f.temp.clear();
    f.removeEmpty = remove;
    f.error = 0;
    int fd = OpenTarget(f.path, f.temp);
    if (fd < 0) return false;
    f.out = ::fdopen(fd, "w");
    if (!f.out) {
        int err = errno;
        ::close(fd);
        if (!f.temp.empty()) ::unlink(f.temp.c_str());
        errno = err;
        return false;
    }
    for (Side side : kSides) {
        // A mount point the header could not hold safely gives way to the
        // root; the paths below it are then written whole.
        f.dirs[side] = App().S(side).DirText();
        f.realDirs[side] = RealDir(f.dirs[side]);
        f.roots[side] = fs::MountPointOf(f.realDirs[side]);
        if (!CanWrite(f.roots[side]) || f.roots[side].front() != '/') f.roots[side] = "/";
    }
    PerSide<std::string> sides;
    for (Side side : kSides) {
        if (CanWrite(f.realDirs[side])) sides[side] = BelowRoot(f.realDirs[side], f.roots[side]);
    }
    std::string program = f.stepProgram.empty() ? InstalledStepProgram() : f.stepProgram;
    // A name the file cannot hold leaves the program to be found on PATH.
    if (!CanWrite(program)) program.clear();
    Put(f, script::Opening(f.roots, sides, program));
    return true;
}

bool CommandFile::Close() {
    OpenFile& f = File();
    std::string path;
    bool direct = false;
    int error = 0;
    {
        std::lock_guard l(f.mutex);
        if (!f.out) return true;
        Put(f, script::Closing());
        direct = f.temp.empty();
        error = Finish(f);
        path = f.path;
    }
    if (error == 0) return true;
    ZV_REPORT(
        REPORT_WARNING, fs::CodeFromErrno(error),
        "Problem writing command file '" + path + "': " + std::strerror(error) +
            (direct ? ".  The command file is incomplete." : ".  No command file was written."));
    return false;
}

bool CommandFile::IsOpen() {
    OpenFile& f = File();
    std::lock_guard l(f.mutex);
    return f.out != nullptr;
}

bool CommandFile::CanWrite(const std::string& path) {
    return !path.empty() && path.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

bool CommandFile::WriteLine(CommandWord word, const std::string& path1, Side side1,
                            const std::string& path2, Side side2, bool overwrite) {
    bool two = word != CommandWord::Delete;
    if (!CanWrite(path1) || (two && !CanWrite(path2))) return false;
    OpenFile& f = File();
    std::lock_guard l(f.mutex);
    if (!f.out) return false;
    Put(f, script::StepLine(
               word, BelowRoot(OnRealDir(f, path1, side1), f.roots[side1]), side1,
               two ? BelowRoot(OnRealDir(f, path2, side2), f.roots[side2]) : std::string(), side2,
               overwrite));
    return true;
}

}  // namespace zv
