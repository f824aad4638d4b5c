#pragma once

// Root reads and enters any directory whatever its mode. A test that shows
// what happens to a user who may not read one takes that power from the
// calling thread's effective capabilities for its length (threads started
// meanwhile inherit the lack); it is put back afterwards. For a user other
// than root this does nothing: the modes already hold.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zv::test {

class WithoutFileAccessOverride {
public:
    WithoutFileAccessOverride() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutFileAccessOverride() {
        if (changed_) ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileAccessOverride(const WithoutFileAccessOverride&) = delete;
    WithoutFileAccessOverride& operator=(const WithoutFileAccessOverride&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

}  // namespace zv::test
