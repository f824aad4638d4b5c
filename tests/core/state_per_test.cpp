// Each test of this layer runs on a core state of its own.
#include "core/core_state.h"
#include "support/fresh_state.h"

namespace {
const bool g_freshState = zv::test::UseFreshState<zv::CoreState>();
}  // namespace
