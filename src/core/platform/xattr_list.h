#pragma once

// Reading user. extended attributes through a path (the entry itself or the
// file a link names), an open file, or an entry of an open directory, for the
// listing figure and for copying (not part of the services' API).

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zv::fs::detail {

class XattrSource {
public:
    static XattrSource OfEntry(const std::string& path) { return {path.c_str(), -1, false}; }
    static XattrSource Followed(const std::string& path) { return {path.c_str(), -1, true}; }
    static XattrSource OfFile(int fd) { return {nullptr, fd, false}; }
    // The entry `name` of the open directory `dirFd` itself (links not
    // followed). Looked up relative to the directory where the kernel has
    // the *at calls, else through `dirPath` (ending with '/') + name.
    static XattrSource InDir(int dirFd, const char* name, const std::string& dirPath) {
        XattrSource src(nullptr, dirFd, false);
        src.name_ = name;
        src.dirPath_ = &dirPath;
        return src;
    }

    ssize_t List(char* buf, std::size_t size) const;
    ssize_t Get(const char* name, void* buf, std::size_t size) const;

private:
    XattrSource(const char* path, int fd, bool follow) : path_(path), fd_(fd), follow_(follow) {}
    std::string EntryPath() const { return *dirPath_ + name_; }
    const char* path_;  // borrowed: lives as long as the caller's string
    int fd_;
    bool follow_;
    const char* name_ = nullptr;            // InDir: borrowed like path_
    const std::string* dirPath_ = nullptr;  // InDir: borrowed
};

// Names with their "user." prefix. On failure err holds the errno.
bool ListUserXattrs(const XattrSource& src, std::vector<std::string>& names, int& err);
bool GetXattr(const XattrSource& src, const std::string& name, std::string& value, int& err);

// The list-size figure of the entry (see fs::EaListSize); false with err set
// when its attribute names cannot be listed. A caller going through many
// entries passes `sizeFirst` (true at first) and keeps it from entry to
// entry: it picks the cheaper way of asking for the list.
bool EaFigure(const XattrSource& src, uint32_t& figure, int& err, bool* sizeFirst = nullptr);

// Whether InDir sources use the *at calls. They are switched off for good
// the first time the kernel (or a seccomp filter) refuses them; tests switch
// them off to compare both ways. Returns the previous setting.
bool SetXattrAtCalls(bool enabled);
bool XattrAtCalls();

}  // namespace zv::fs::detail
