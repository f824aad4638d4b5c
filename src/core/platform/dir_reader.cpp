// Directory listing in batches, with the may-have rule on the search mask.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/app_state.h"
#include "core/platform/files.h"

namespace zv::fs {

namespace {

constexpr uint32_t kMayHaveBits = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
constexpr uint32_t kAttributeBits =
    FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;

// An entry is admitted when it has no hidden, system or directory bit that
// the mask lacks, and every must-have bit (the mask's second byte) it asks for.
bool Admitted(uint32_t attributes, uint32_t mask) {
    if ((attributes & kMayHaveBits & ~mask) != 0) return false;
    uint32_t mustHave = (mask >> 8) & kAttributeBits;
    return (attributes & mustHave) == mustHave;
}

}  // namespace

DirReader::~DirReader() {
    Close();
}

Status DirReader::Open(const std::string& dir, uint32_t searchAttributes) {
    Close();
    path_ = dir.empty() ? "./" : dir;
    if (path_.back() != '/') path_ += '/';
    mask_ = searchAttributes;
    int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        // The directory is part of the path that is searched, so a missing
        // one is a missing path, never a missing file.
        return FromErrno(err, err == ENOENT);
    }
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        int err = errno;
        close(fd);
        return FromErrno(err);
    }
    dir_ = d;
    fd_ = fd;
    return Status{};
}

Status DirReader::Next(std::vector<FoundEntry>& batch, std::size_t max) {
    batch.clear();
    if (dir_ == nullptr) return Status{ERROR_NO_MORE_FILES, 0};
    DIR* d = static_cast<DIR*>(dir_);
    while (batch.size() < max) {
        errno = 0;
        dirent* e = readdir(d);
        if (e == nullptr) {
            if (errno != 0 && batch.empty()) return FromErrno(errno);
            break;
        }
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st;
        // An entry removed since readdir saw it is simply not listed.
        if (fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        FoundEntry found;
        found.name = name;
        found.attributes = AttributesOf(st.st_mode, found.name);
        if (!Admitted(found.attributes, mask_)) continue;
        found.size = static_cast<uint64_t>(st.st_size);
        LocalDateTime(st.st_mtim.tv_sec, found.date, found.time);
        found.eaListSize = EaListSize(path_ + found.name);
        batch.push_back(std::move(found));
    }
    if (batch.empty()) return Status{ERROR_NO_MORE_FILES, 0};
    return Status{};
}

void DirReader::Close() {
    if (dir_ != nullptr) closedir(static_cast<DIR*>(dir_));  // closes fd_ too
    dir_ = nullptr;
    fd_ = -1;
}

}  // namespace zv::fs
