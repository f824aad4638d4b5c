#pragma once

// The engine: all that one run of the program keeps, in one object. The
// programs make it in main() and keep it to the end; tests make a fresh one
// for each test. Exactly one is alive at a time: its constructor makes it
// the one that the accessors (App(), Host(), Cnr(), Set(side), Context() ...)
// reach, its destructor leaves none. Each layer's part is a member of its
// own, reached through that layer's seam, so that a lower layer never needs
// to know this type.

#include "core/core_state.h"

namespace zv {

class Engine {
public:
    Engine();
    // Waits for the workers: none may outlive the state it works on.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

private:
    CoreState core_;
};

}  // namespace zv
