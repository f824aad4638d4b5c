#pragma once

// The engine: all that one run of the program keeps, in one object. The
// programs make it in main() and keep it to the end; tests make a fresh one
// for each test. Exactly one is alive at a time: its constructor makes it
// the one that the accessors (App(), Host(), Hooks(), Hini(), Cnr(),
// Set(side), Includes(), Context(), Tally() ...) reach, its destructor
// leaves none. A lower layer's part (core, files) is a member of its own,
// reached through that layer's seam, so that no lower layer needs this
// type. Work is handed the members it uses (a thread's body takes them from
// the live engine once); the accessors serve the edges and thin seams.

#include <atomic>
#include <functional>

#include "core/core_state.h"
#include "engine/action_context.h"
#include "engine/row_checks.h"
#include "engine/row_conflicts.h"
#include "engine/row_operations.h"
#include "files/files_state.h"
#include "model/container.h"
#include "model/container_changes.h"
#include "model/side_set.h"

namespace zv {

class Engine : private SelectionObserver {
public:
    Engine();
    // Waits for the workers: none may outlive the state it works on.
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The live engine.
    static Engine& Current();

    CoreState core;
    FilesState files;
    Containers containers;
    // Gathers the containers' changes for the window's views; a member here,
    // not of the window, because a worker may still be notifying it while
    // the window ends (the engine waits for the workers).
    ContainerChangeHub viewChanges;
    PerSide<SideSet> sets;
    IncludeSet includes;
    ActionContext context;
    OperationTally tally;
    HeldRows heldRows;
    RowSkips rowSkips;
    // Whether the last snapshot a side worker saved is complete.
    std::atomic<bool> lastSnapshotWritten{false};
    // Test hook: called after each row the fill added, with the rows so far.
    std::function<void(uint32_t rows)> fillRowHook;

private:
    // What a change of selection shows beyond the rows.
    void SelectionRefused(Side side) override;
    void MarkedChanged(Side side) override;
};

}  // namespace zv
