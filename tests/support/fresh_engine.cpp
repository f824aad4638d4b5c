// Every test runs on an engine of its own, made before its fixture and
// destroyed after it: nothing one test leaves in the program's state (an
// option, a host, a hook, a row, a mark) reaches the next.
#include "support/fresh_engine.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/engine.h"

namespace zv::test {
namespace {

std::optional<Engine> g_engine;

class FreshEngine : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { g_engine.emplace(); }
    void OnTestEnd(const ::testing::TestInfo&) override { g_engine.reset(); }
};

const bool g_listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshEngine);
    return true;
}();

}  // namespace

void RestartEngine() {
    g_engine.reset();
    g_engine.emplace();
}

}  // namespace zv::test
