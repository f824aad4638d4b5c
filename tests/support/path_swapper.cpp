/*
 * Runs a loop on a thread of its own that exchanges two paths in one atomic step, counting each
 * success, until it is told to stop or an exchange fails.
 */
#include "support/path_swapper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>

namespace zv::test {

PathSwapper::PathSwapper(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {
    thread_ = std::thread([this] { Run(); });
}

PathSwapper::~PathSwapper() {
    Stop();
}

void PathSwapper::Stop() {
    stop_ = true;
    // A second call finds nothing to join, so the destructor may follow an explicit Stop.
    if (thread_.joinable()) thread_.join();
}

void PathSwapper::Run() {
    while (!stop_.load()) {
        if (renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) != 0) {
            ADD_FAILURE() << "cannot exchange " << a_ << " and " << b_ << ": "
                          << std::strerror(errno);
            return;
        }
        ++swaps_;
    }
}

}  // namespace zv::test
