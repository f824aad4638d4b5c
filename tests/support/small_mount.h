#pragma once

#include <sys/mount.h>

#include <string>

namespace zv::test {

// A small tmpfs (or another memory file system) mounted for the length of a
// test, to fill up or make read-only (root only: elsewhere mounted() is
// false and the test skips).
class SmallMount {
public:
    SmallMount(const std::string& dir, const std::string& size, const char* type = "tmpfs")
        : dir_(dir) {
        std::string options = "size=" + size;
        mounted_ = ::mount(type, dir.c_str(), type, 0, options.c_str()) == 0;
    }
    ~SmallMount() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool MakeReadOnly() {
        return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string dir_;
    bool mounted_ = false;
};

}  // namespace zv::test
