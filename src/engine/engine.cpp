#include "engine/engine.h"

#include "core/worker.h"

namespace zv {

Engine::Engine() = default;

Engine::~Engine() { WaitForWorkers(); }

}  // namespace zv
