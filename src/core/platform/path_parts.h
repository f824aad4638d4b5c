#pragma once

// Small path helpers shared by the file services (not part of their API).

#include <string>

namespace zv::fs::detail {

// The path without trailing '/' (the root stays "/").
std::string WithoutSlash(const std::string& path);
// The directory holding path, ending with '/' ("" for a bare name, "/" for
// the root and entries of the root).
std::string ParentDir(const std::string& path);
// The last component of path (trailing '/' ignored; "" for the root).
std::string BareNameOf(const std::string& path);
// True when path names an existing directory (links followed).
bool IsDir(const std::string& path);

}  // namespace zv::fs::detail
