// Directory listing in batches, with the may-have rule on the search mask.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/platform/local_time_cache.h"
#include "core/platform/xattr_list.h"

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

// The hidden, system and directory bits that an entry's listed type and
// name give (an unknown type counts as a file).
uint32_t TypeBits(unsigned char type, const char* name) {
    const EntryKind kind = type == DT_DIR                         ? EntryKind::Directory
                           : type == DT_REG || type == DT_UNKNOWN ? EntryKind::File
                                                                  : EntryKind::Special;
    return KindBits(kind, name);
}

// Whether an entry of this type and name can pass the mask at all, before
// anything is asked of the inode. DT_UNKNOWN always needs the stat.
bool MayBeAdmitted(unsigned char type, const char* name, uint32_t mask) {
    if (type == DT_UNKNOWN) return true;
    uint32_t bits = TypeBits(type, name);
    if ((bits & kMayHaveBits & ~mask) != 0) return false;
    // The read-only bit depends on the mode: only the others can rule out.
    uint32_t mustHave = (mask >> 8) & (FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY);
    return (bits & mustHave) == mustHave;
}

// The state of an open listing: records are read straight into a buffer far
// larger than a typical directory, so most directories take one call plus
// the one that says the end is reached.
struct DirListing {
    static constexpr std::size_t kBufferSize = 32 * 1024;
    std::unique_ptr<char[]> buffer{new (std::nothrow) char[kBufferSize]};
    std::size_t length = 0;
    std::size_t position = 0;
    bool atEnd = false;
    bool xattrSizeFirst = true;
};

// Listings closed on the thread, for the next directories it opens: a
// buffer this large taken and given back for every directory has the heap
// consolidate its small blocks, trim itself and fault its pages in again.
constexpr std::size_t kSpareListings = 1;
std::vector<std::unique_ptr<DirListing>>& SpareListings() {
    thread_local std::vector<std::unique_ptr<DirListing>> spare;
    return spare;
}

DirListing* NewListing() {
    auto& spare = SpareListings();
    if (spare.empty()) return new (std::nothrow) DirListing;
    DirListing* listing = spare.back().release();
    spare.pop_back();
    return listing;
}

void FreeListing(DirListing* listing) {
    if (listing == nullptr) return;
    auto& spare = SpareListings();
    if (listing->buffer && spare.size() < kSpareListings) {
        *listing = DirListing{std::move(listing->buffer)};
        try {
            spare.emplace_back(listing);
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    delete listing;
}

// A scan that goes deep one level at a time holds a descriptor for every
// level above it; past the soft limit it may take what the hard limit
// allows, once, rather than leave the rest of the tree unlisted.
bool RaiseDescriptorLimit() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

int OpenSubdirectory(int parent, const char* name) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(parent, name, kFlags);
    if (fd < 0 && errno == EMFILE && RaiseDescriptorLimit()) fd = openat(parent, name, kFlags);
    return fd;
}

// The names of the entries a batch ended without, with their storage, for
// the entries of the next batch on the thread: a batch that ends shorter
// than the last (every directory's last one does) frees no names, and the
// next directory's take no new ones.
constexpr std::size_t kSpareNames = 64;
std::vector<std::string>& SpareNames() {
    thread_local std::vector<std::string> spare;
    return spare;
}

// One per listing thread: the offsets learnt serve every later directory.
detail::LocalTimeCache& ThreadTimes() {
    thread_local auto cache = std::make_unique<detail::LocalTimeCache>();
    return *cache;
}

}  // namespace

OpenDir::~OpenDir() {
    if (fd >= 0) close(fd);
}

DirReader::~DirReader() {
    Close();
}

Status DirReader::Open(const std::string& dir, uint32_t searchAttributes) {
    Close();
    std::string path = dir.empty() ? "./" : dir;
    if (path.back() != '/') path += '/';
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        // The directory is part of the path that is searched, so a missing
        // one is a missing path, never a missing file.
        return FromErrno(err, err == ENOENT);
    }
    return Adopt(fd, searchAttributes);
}

Status DirReader::OpenBelow(const DirHandle& parent, const std::string& name,
                            const std::string& path, uint32_t searchAttributes) {
    Close();
    if (!parent) return FromErrno(EBADF);
    // Opened from the parent's descriptor the path can grow without end, and
    // actions reach it a stretch at a time; but an entry keeps where its bare
    // name begins in 16 bits, which a deeper directory would overflow.
    if (path.size() > kMaxListedDirPath) return FromErrno(ENAMETOOLONG);
    int fd = OpenSubdirectory(parent->fd, name.c_str());
    if (fd < 0) {
        int err = errno;
        if (err == ENOTDIR || err == ELOOP) {
            // Listed as a directory, now something else: a link put in its
            // place is refused (it leads out of the tree); anything else
            // means the directory is gone.
            struct stat st;
            if (fstatat(parent->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                return Status{ERROR_ACCESS_DENIED, ELOOP};
            return Status{ERROR_PATH_NOT_FOUND, ENOENT};
        }
        return FromErrno(err, err == ENOENT);
    }
    return Adopt(fd, searchAttributes);
}

Status DirReader::Adopt(int fd, uint32_t searchAttributes) {
    DirListing* listing = NewListing();
    if (listing == nullptr || listing->buffer == nullptr) {
        delete listing;
        close(fd);
        return FromErrno(ENOMEM);
    }
    try {
        fd_ = std::make_shared<const OpenDir>(fd);
        procPath_ = "/proc/self/fd/" + std::to_string(fd) + "/";
    } catch (const std::bad_alloc&) {
        delete listing;
        if (!fd_) close(fd);
        fd_.reset();
        return FromErrno(ENOMEM);
    }
    dir_ = listing;
    mask_ = searchAttributes;
    return Status{};
}

Status DirReader::Stat(FoundEntry& found, bool& sizeFirst) const {
    const int dirFd = fd_->fd;
    struct stat st;
    if (fstatat(dirFd, found.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int err = errno;
        // Removed since the directory was read: simply not listed.
        if (err == ENOENT) return Status{ERROR_FILE_NOT_FOUND, err};
        found.problem = FromErrno(err);
        return found.problem;
    }
    found.problem = Status{};
    found.attributes = AttributesOf(st.st_mode, found.name);
    if (!Admitted(found.attributes, mask_)) return Status{ERROR_FILE_NOT_FOUND, 0};
    found.size = static_cast<uint64_t>(st.st_size);
    ThreadTimes().Convert(st.st_mtim.tv_sec, found.date, found.time);
    int err = 0;
    // Path-only calls go through the descriptor too, so that they name the
    // entry of this very directory whatever became of its path.
    if (!detail::EaFigure(detail::XattrSource::InDir(dirFd, found.name.c_str(), procPath_),
                          found.eaListSize, err, &sizeFirst))
        found.eaListSize = 0;
    return Status{};
}

Status DirReader::Examine(FoundEntry& entry) {
    if (dir_ == nullptr) return Status{ERROR_FILE_NOT_FOUND, ENOENT};
    ThreadTimes().ForZone();
    return Stat(entry, static_cast<DirListing*>(dir_)->xattrSizeFirst);
}

bool DirReader::Look(FoundEntry& entry, bool& sizeFirst) const {
    ThreadTimes().ForZone();
    return LookUp(entry, sizeFirst);
}

bool DirReader::LookUp(FoundEntry& entry, bool& sizeFirst) const {
    const uint32_t listed = entry.attributes;
    Status st = Stat(entry, sizeFirst);
    if (st.ok()) return true;
    if (!entry.problem.ok()) {
        // What the listing itself says, so that masks still apply.
        entry.attributes = listed;
        return true;
    }
    return false;
}

const void* DirReader::NextRecord(Status& failure) {
    DirListing& listing = *static_cast<DirListing*>(dir_);
    for (;;) {
        if (listing.position >= listing.length) {
            if (listing.atEnd) return nullptr;
            long got =
                syscall(SYS_getdents64, fd_->fd, listing.buffer.get(), DirListing::kBufferSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                // A directory removed while it was read: what it held is gone
                // with it, which is the end of it, not a failure.
                if (errno == ENOENT) got = 0;
            }
            if (got < 0) {
                failure = FromErrno(errno);
                return nullptr;
            }
            listing.length = static_cast<std::size_t>(got);
            listing.position = 0;
            if (got == 0) {
                listing.atEnd = true;
                return nullptr;
            }
        }
        // getdents64 fills the buffer with records laid out as dirent64.
        const auto* e = reinterpret_cast<const dirent64*>(listing.buffer.get() + listing.position);
        if (e->d_reclen == 0) {  // never from a sound kernel; do not spin on it
            listing.position = listing.length;
            continue;
        }
        listing.position += e->d_reclen;
        if (e->d_ino == 0) continue;  // a deleted slot, as readdir skips them
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        if (!MayBeAdmitted(e->d_type, name, mask_)) continue;
        return e;
    }
}

Status DirReader::Next(std::vector<FoundEntry>& batch, std::size_t max) {
    return Gather(batch, max, true);
}

Status DirReader::NextNames(std::vector<FoundEntry>& batch, std::size_t max) {
    return Gather(batch, max, false);
}

Status DirReader::Gather(std::vector<FoundEntry>& batch, std::size_t max, bool lookUp) {
    if (dir_ == nullptr) {
        batch.clear();
        return Status{ERROR_NO_MORE_FILES, 0};
    }
    if (lookUp) ThreadTimes().ForZone();
    DirListing& listing = *static_cast<DirListing*>(dir_);
    Status failure;
    // The entries of the last batch are filled in again rather than made
    // anew: their names keep their storage, which most names need.
    std::size_t kept = 0;
    std::vector<std::string>& spare = SpareNames();
    while (kept < max) {
        const auto* e = static_cast<const dirent64*>(NextRecord(failure));
        if (e == nullptr) break;
        if (kept == batch.size()) {
            batch.emplace_back();
            if (!spare.empty()) {
                batch.back().name = std::move(spare.back());
                spare.pop_back();
            }
        }
        FoundEntry& found = batch[kept];
        std::string name = std::move(found.name);
        found = FoundEntry{};
        found.name = std::move(name);
        found.name.assign(e->d_name);
        found.attributes = TypeBits(e->d_type, e->d_name);
        if (!lookUp || LookUp(found, listing.xattrSizeFirst)) ++kept;
    }
    for (std::size_t i = kept; i < batch.size() && spare.size() < kSpareNames; ++i)
        spare.push_back(std::move(batch[i].name));
    batch.resize(kept);
    // A failure after entries already read is reported on the next call.
    if (!failure.ok() && batch.empty()) return failure;
    if (batch.empty()) return Status{ERROR_NO_MORE_FILES, 0};
    return Status{};
}

void DirReader::Close() {
    FreeListing(static_cast<DirListing*>(dir_));
    dir_ = nullptr;
    fd_.reset();
}

}  // namespace zv::fs
