#pragma once

// Matching and filling: the two side sets walked as one merge on their
// relative names, every pair classified, the rows that the category filter
// and the include list leave inserted into both containers in step. Every
// file of either side has exactly one row; directories have none.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/side.h"
#include "model/category.h"
#include "model/container.h"
#include "model/file_entry.h"

namespace zv {

class Engine;
struct AppState;

inline constexpr uint32_t kChainRecords = 250;

// What a fill reads of the options, taken once when it starts: the fill
// runs on while the window may change them.
struct FillOptions {
    int32_t filterMode = 0;         // the category filter (FilterShows)
    bool indicateArchived = false;  // the archived bit tells a pair apart
    bool showDirectories = false;   // directories on one side only form rows
    PerSide<uint32_t> dirLen{};     // each side's directory: a row names what is below it
};
FillOptions FillOptionsOf(const AppState& app);

// Records handed out by the containers a chain at a time, both sides
// together, so the two containers always get the same rows in the same
// order. Lives for one MatchAndFill, and fills `containers` as `options`
// ask.
struct RecordPool {
    RecordPool(Containers& into, const FillOptions& as) : containers(into), options(as) {}

    Containers& containers;
    FillOptions options;
    PerSide<RecordId> first{};  // first record of the current chain
    PerSide<RecordId> next{};   // next free record of the chain
    uint32_t left = 0;          // free records left in the current chains (0: none)
    uint32_t pending = 0;       // rows filled and not yet inserted
    // Contents of the pending rows, stored into the chain when it is inserted.
    PerSide<std::vector<ContainerRecord>> rows;

    void Reset();
};

// The worker body: refills when a refresh asks for it (the marks and their
// totals go with the rows), refreshes statistics, clears the refresh flags, redraws both
// containers and leaves the busy state. Runs on a worker (StartFill), on
// the live engine.
void FillThread();

// Empties the engine's containers and refills them from its side sets, as
// its options and include list ask. Names that agree after folding a to z
// pair, files with files (the very same name first); a file opposite only a
// directory of its name is a one-sided row.
void MatchAndFill(Engine& engine);

// Classifies a row and, unless it is excluded, fills the pool's next pair of
// records with it (inserting the full chains first when none is left). The
// records point at the entries (nullptr: the blank half of a one-sided
// row), which must be held by the containers (Containers::Hold). 1 when a
// row was added, 0 when excluded; the caller adds it to the pending count.
uint32_t FillPair(RecordPool& pool, const FileEntry* left, const FileEntry* right);
// The same with the category already decided (the content check's).
uint32_t FillClassified(RecordPool& pool, const FileEntry* left, const FileEntry* right,
                        Category c);

// Inserts the pool's pending rows, left chain then right chain.
void InsertPending(RecordPool& pool);

// Removes and frees every record of a side's container.
void EmptyContainer(Containers& containers, Side side);

// Test hook: called after each row the fill added, with the rows so far.
void SetFillRowHook(std::function<void(uint32_t rows)> hook);

}  // namespace zv
