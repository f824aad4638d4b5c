/*
 * Construction registers the object with LiveInstance and destruction withdraws it; App() goes
 * through Core(), so both depend on that registration.
 */
#include "core/core_state.h"

#include <cstdlib>

#include "core/live_instance.h"

namespace zv {

namespace {
constexpr const char* kWhat = "engine's core state";
}  // namespace

CoreState::CoreState() : processExit([](int code) { std::_Exit(code); }) {
    LiveInstance<CoreState>::Enter(this, kWhat);
}

CoreState::~CoreState() {
    LiveInstance<CoreState>::Leave(this);
}

CoreState& Core() {
    return LiveInstance<CoreState>::Get(kWhat);
}

AppState& App() {
    return Core().app;
}

}  // namespace zv
