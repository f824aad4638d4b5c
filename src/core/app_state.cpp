#include "core/app_state.h"

#include <new>

namespace zv {

namespace {
alignas(AppState) unsigned char g_storage[sizeof(AppState)];
AppState* g_state = nullptr;
}  // namespace

AppState& App() {
    if (!g_state) g_state = new (g_storage) AppState();
    return *g_state;
}

// Rebuilt in place so that references taken earlier stay valid.
void ResetAppState() {
    App().~AppState();
    g_state = new (g_storage) AppState();
}

}  // namespace zv
