// user. extended attributes: the program's named attributes and the
// list-size figure that listings report.

#include <sys/xattr.h>

#include <cerrno>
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
    if (fd_ >= 0) return flistxattr(fd_, buf, size);
    return follow_ ? listxattr(path_, buf, size) : llistxattr(path_, buf, size);
}

ssize_t XattrSource::Get(const char* name, void* buf, std::size_t size) const {
    if (fd_ >= 0) return fgetxattr(fd_, name, buf, size);
    return follow_ ? getxattr(path_, name, buf, size) : lgetxattr(path_, name, buf, size);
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
    detail::XattrSource src = detail::XattrSource::OfEntry(p);
    std::vector<std::string> names;
    int err = 0;
    if (!detail::ListUserXattrs(src, names, err)) return 0;
    // The figure of an FEA2 list: a 4-byte length, then per attribute a
    // 4-byte link, flag, name length, 2-byte value length, the name with its
    // terminating zero and the value, each entry padded to 4 bytes.
    uint64_t total = 4;
    for (const auto& name : names) {
        ssize_t valueSize = src.Get(name.c_str(), nullptr, 0);
        if (valueSize < 0) continue;  // removed meanwhile
        uint64_t entry = 9 + (name.size() - kUserPrefixLength) + static_cast<uint64_t>(valueSize);
        total += (entry + 3) & ~uint64_t{3};
    }
    return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

}  // namespace zv::fs
