#include "core/core_state.h"

#include <cstdlib>

namespace zv {

namespace {
std::atomic<CoreState*> g_core{nullptr};
}  // namespace

CoreState::CoreState() : processExit([](int code) { std::_Exit(code); }) {
    if (g_core.load(std::memory_order_acquire)) {
        std::fputs("zorvalen: a second engine was made while one is alive\n", stderr);
        std::abort();
    }
    g_core.store(this, std::memory_order_release);
}

CoreState::~CoreState() { g_core.store(nullptr, std::memory_order_release); }

CoreState& Core() {
    CoreState* core = g_core.load(std::memory_order_acquire);
    if (!core) {
        std::fputs("zorvalen: the engine's state was used while no engine is alive\n", stderr);
        std::abort();
    }
    return *core;
}

AppState& App() { return Core().app; }

}  // namespace zv
