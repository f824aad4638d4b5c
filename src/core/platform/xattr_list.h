#pragma once

// Reading user. extended attributes through either a path or an open file,
// for the listing figure and for copying (not part of the services' API).

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace zv::fs::detail {

struct XattrSource {
    std::function<ssize_t(char*, std::size_t)> list;
    std::function<ssize_t(const char*, void*, std::size_t)> get;
};

XattrSource PathXattrs(const std::string& path);
// Names with their "user." prefix. On failure err holds the errno.
bool ListUserXattrs(const XattrSource& src, std::vector<std::string>& names, int& err);
bool GetXattr(const XattrSource& src, const std::string& name, std::string& value, int& err);

}  // namespace zv::fs::detail
