// The tests of the engine and above run each on an engine of its own.
#include "engine/engine.h"
#include "support/fresh_state.h"

namespace {
const bool g_freshEngine = zv::test::UseFreshState<zv::Engine>();
}  // namespace
