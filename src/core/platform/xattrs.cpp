// user. extended attributes: the program's named attributes and the
// list-size figure that listings report.

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/platform/files.h"
#include "core/platform/path_parts.h"
#include "core/platform/xattr_list.h"

namespace zv::fs {

namespace {

constexpr const char kUserPrefix[] = "user.";
constexpr std::size_t kUserPrefixLength = sizeof kUserPrefix - 1;

bool IsUserName(const std::string& name) {
    return name.compare(0, kUserPrefixLength, kUserPrefix) == 0;
}

// listxattrat and getxattrat (Linux 6.13): the lookup of an entry relative
// to its open directory is one step, where a full path is walked from the
// root for every entry of a listing. The numbers are shared by the
// architectures with the common system call table.
#if defined(SYS_listxattrat) && defined(SYS_getxattrat)
constexpr long kSysListxattrat = SYS_listxattrat;
constexpr long kSysGetxattrat = SYS_getxattrat;
#elif (defined(__x86_64__) && !defined(__ILP32__)) || defined(__aarch64__) || defined(__riscv) || \
    defined(__i386__) || defined(__arm__) || defined(__powerpc__) || defined(__s390__) ||         \
    defined(__loongarch__)
constexpr long kSysListxattrat = 465;
constexpr long kSysGetxattrat = 464;
#else
constexpr long kSysListxattrat = -1;
constexpr long kSysGetxattrat = -1;
#endif

// The kernel's struct xattr_args.
struct XattrArgs {
    alignas(8) uint64_t value;
    uint32_t size;
    uint32_t flags;
};
static_assert(sizeof(XattrArgs) == 16);

std::atomic<bool> g_atCalls{kSysListxattrat >= 0};

// ENOSYS: an older kernel. EPERM: a seccomp filter that does not know the
// calls (listing and reading names do not answer EPERM otherwise, and were
// they to, the path call asked next gives the same answer).
bool AtCallRefused(int err) {
    return err == ENOSYS || err == EPERM;
}

}  // namespace

namespace detail {

bool ListUserXattrs(const XattrSource& src, std::vector<std::string>& names, int& err) {
    names.clear();
    // Most files have no or few attributes: one call into a small buffer
    // usually does, sizing first only when it is too small.
    std::vector<char> buf(1024);
    ssize_t got = src.List(buf.data(), buf.size());
    while (got < 0 && errno == ERANGE) {
        ssize_t need = src.List(nullptr, 0);
        if (need < 0) break;
        buf.resize(static_cast<std::size_t>(need) + 1);
        got = src.List(buf.data(), buf.size());
    }
    if (got < 0) {
        err = errno;
        return false;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        std::string name(buf.data() + at);
        at += name.size() + 1;
        if (IsUserName(name)) names.push_back(name);
    }
    return true;
}

bool GetXattr(const XattrSource& src, const std::string& name, std::string& value, int& err) {
    value.resize(256);
    ssize_t got = src.Get(name.c_str(), value.data(), value.size());
    while (got < 0 && errno == ERANGE) {
        ssize_t need = src.Get(name.c_str(), nullptr, 0);
        if (need < 0) break;
        value.resize(static_cast<std::size_t>(need));
        got = src.Get(name.c_str(), value.data(), value.size());
    }
    if (got < 0) {
        err = errno;
        value.clear();
        return false;
    }
    value.resize(static_cast<std::size_t>(got));
    return true;
}

ssize_t XattrSource::List(char* buf, std::size_t size) const {
    if (name_ != nullptr) {
        if (g_atCalls.load(std::memory_order_relaxed)) {
            ssize_t got = syscall(kSysListxattrat, fd_, name_, AT_SYMLINK_NOFOLLOW, buf, size);
            if (got >= 0 || !AtCallRefused(errno)) return got;
            g_atCalls.store(false);
        }
        return llistxattr(EntryPath().c_str(), buf, size);
    }
    if (fd_ >= 0) return flistxattr(fd_, buf, size);
    return follow_ ? listxattr(path_, buf, size) : llistxattr(path_, buf, size);
}

ssize_t XattrSource::Get(const char* name, void* buf, std::size_t size) const {
    if (name_ != nullptr) {
        if (g_atCalls.load(std::memory_order_relaxed)) {
            XattrArgs args{reinterpret_cast<uintptr_t>(buf), static_cast<uint32_t>(size), 0};
            ssize_t got =
                syscall(kSysGetxattrat, fd_, name_, AT_SYMLINK_NOFOLLOW, name, &args, sizeof args);
            if (got >= 0 || !AtCallRefused(errno)) return got;
            g_atCalls.store(false);
        }
        return lgetxattr(EntryPath().c_str(), name, buf, size);
    }
    if (fd_ >= 0) return fgetxattr(fd_, name, buf, size);
    return follow_ ? getxattr(path_, name, buf, size) : lgetxattr(path_, name, buf, size);
}

bool EaFigure(const XattrSource& src, uint32_t& figure, int& err, bool* sizeFirst) {
    // Nearly every entry has no attribute at all: a buffer on the stack
    // keeps the common case free of allocations.
    char small[2048];
    std::vector<char> large;
    char* buf = small;
    ssize_t got;
    if (sizeFirst != nullptr && *sizeFirst) {
        // Asking only for the size spares the kernel its copy buffer, and an
        // entry without attributes is done in one call. Where an entry has
        // some, the next is asked for its list straight away: under
        // security labels every entry has one.
        got = src.List(nullptr, 0);
        if (got == 0) {
            figure = 4;
            return true;
        }
        if (got > 0) got = src.List(buf, sizeof small);
    } else {
        got = src.List(buf, sizeof small);
    }
    while (got < 0 && errno == ERANGE) {
        ssize_t need = src.List(nullptr, 0);
        if (need < 0) break;
        large.resize(static_cast<std::size_t>(need) + 1);
        buf = large.data();
        got = src.List(buf, large.size());
    }
    if (sizeFirst != nullptr) *sizeFirst = got <= 0;
    if (got < 0) {
        err = errno;
        return false;
    }
    // The figure of an FEA2 list: a 4-byte length, then per attribute a
    // 4-byte link, flag, name length, 2-byte value length, the name with its
    // terminating zero and the value, each entry padded to 4 bytes.
    uint64_t total = 4;
    std::size_t end = static_cast<std::size_t>(got);
    for (std::size_t at = 0; at < end;) {
        const char* name = buf + at;
        std::size_t length = strnlen(name, end - at);
        at += length + 1;
        if (length < kUserPrefixLength || std::memcmp(name, kUserPrefix, kUserPrefixLength) != 0)
            continue;
        ssize_t valueSize = src.Get(name, nullptr, 0);
        if (valueSize < 0) continue;  // removed meanwhile
        uint64_t entry = 9 + (length - kUserPrefixLength) + static_cast<uint64_t>(valueSize);
        total += (entry + 3) & ~uint64_t{3};
    }
    figure = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
    return true;
}

bool SetXattrAtCalls(bool enabled) {
    return g_atCalls.exchange(enabled && kSysListxattrat >= 0);
}

bool XattrAtCalls() {
    return g_atCalls.load();
}

}  // namespace detail

Status ReadXattr(const std::string& path, const std::string& name, std::string& value) {
    value.clear();
    std::string p = detail::WithoutSlash(path);
    int err = 0;
    if (detail::GetXattr(detail::XattrSource::Followed(p), kUserPrefix + name, value, err))
        return Status{};
    if (err == ENODATA) return Status{ERROR_FILE_NOT_FOUND, err};
    return FromErrnoAt(err, p);
}

Status WriteXattr(const std::string& path, const std::string& name, const std::string& value) {
    std::string p = detail::WithoutSlash(path);
    std::string full = kUserPrefix + name;
    if (setxattr(p.c_str(), full.c_str(), value.data(), value.size(), 0) != 0)
        return FromErrnoAt(errno, p);
    return Status{};
}

uint32_t EaListSize(const std::string& path) {
    std::string p = detail::WithoutSlash(path);
    uint32_t figure = 0;
    int err = 0;
    if (!detail::EaFigure(detail::XattrSource::OfEntry(p), figure, err)) return 0;
    return figure;
}

}  // namespace zv::fs
