#include "support/fresh_state.h"

#include <gtest/gtest.h>

#include <utility>

namespace zv::test {
namespace {

// Set while the test program's static objects are made: reached through
// functions, so that it is made before its first use.
struct Fresh {
    std::function<std::shared_ptr<void>()> make;
    std::shared_ptr<void> state;
};
Fresh& TheFresh() {
    static Fresh fresh;
    return fresh;
}

class FreshState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { TheFresh().state = TheFresh().make(); }
    void OnTestEnd(const ::testing::TestInfo&) override { TheFresh().state.reset(); }
};

}  // namespace

bool UseFreshState(std::function<std::shared_ptr<void>()> make) {
    TheFresh().make = std::move(make);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshState);
    return true;
}

void RestartState() {
    Fresh& fresh = TheFresh();
    fresh.state.reset();
    fresh.state = fresh.make();
}

}  // namespace zv::test
