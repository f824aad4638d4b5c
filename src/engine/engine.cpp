/*
 * Makes one engine the live instance for its lifetime; the accessors return references into it, so
 * they need an engine alive.
 */
#include "engine/engine.h"

#include "core/live_instance.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "engine/engine_state.h"
#include "engine/status.h"

namespace zv {

namespace {
constexpr const char* kWhat = "engine";
}  // namespace

Engine::Engine() {
    LiveInstance<Engine>::Enter(this, kWhat);
    containers.SetObserver(this);
}

Engine::~Engine() {
    // Workers reach this state through the accessors, so they must end before Leave and before the
    // members are destroyed.
    WaitForWorkers();
    LiveInstance<Engine>::Leave(this);
}

Engine& Engine::Current() {
    return LiveInstance<Engine>::Get(kWhat);
}

void Engine::SelectionRefused(Side) {
    Host().Alarm(AlarmKind::Warning);
}

void Engine::MarkedChanged(Side) {
    FillStatistics();
    // While busy the title is left alone; FillThread updates it as its pass ends.
    if (App().BusyCount == 0) UpdateTitle();
}

Containers& Cnr() {
    return Engine::Current().containers;
}
SideSet& Set(Side side) {
    return Engine::Current().sets[side];
}
IncludeSet& Includes() {
    return Engine::Current().includes;
}
ActionContext& Context() {
    return Engine::Current().context;
}
OperationTally& Tally() {
    return Engine::Current().tally;
}

}  // namespace zv
