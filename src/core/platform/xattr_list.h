#pragma once

// Reading user. extended attributes through a path (the entry itself or the
// file a link names) or an open file, for the listing figure and for copying
// (not part of the services' API).

#include <sys/types.h>

#include <string>
#include <vector>

namespace zv::fs::detail {

class XattrSource {
public:
    static XattrSource OfEntry(const std::string& path) { return {path.c_str(), -1, false}; }
    static XattrSource Followed(const std::string& path) { return {path.c_str(), -1, true}; }
    static XattrSource OfFile(int fd) { return {nullptr, fd, false}; }

    ssize_t List(char* buf, std::size_t size) const;
    ssize_t Get(const char* name, void* buf, std::size_t size) const;

private:
    XattrSource(const char* path, int fd, bool follow) : path_(path), fd_(fd), follow_(follow) {}
    const char* path_;  // borrowed: lives as long as the caller's string
    int fd_;
    bool follow_;
};

// Names with their "user." prefix. On failure err holds the errno.
bool ListUserXattrs(const XattrSource& src, std::vector<std::string>& names, int& err);
bool GetXattr(const XattrSource& src, const std::string& name, std::string& value, int& err);

}  // namespace zv::fs::detail
