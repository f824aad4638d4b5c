#pragma once

// What a scan gathers, one chunk per directory, and how it reaches the side
// set: in key order, put together from the directories' own orders so that
// the set never has to sort a whole side.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "model/file_entry.h"
#include "model/side_set.h"

namespace zv {

// Where an entry stands in the depth-first order of a scan: the positions of
// the entries that lead to it, its own last.
using Place = std::vector<uint32_t>;

// Depth-first order of places: an entry's subtree follows the entry.
bool PlaceLess(const Place& a, const Place& b);

// The kept entries of one directory in the order they were listed. A
// subdirectory's chunk is named by its entry here: `dir` is that entry's
// name (which the names of its own entries continue) and `slot` its
// position.
struct Chunk {
    SharedName dir;  // the directory's name; for the top, its path ending with '/'
    std::vector<FileEntry> entries;
    // The entries' indices in key order, once worked out: a side keeps every
    // directory's order until it is put together, so they take 16 bits each
    // where they can; a directory of more entries keeps each in two.
    std::vector<uint16_t> order;
    uint32_t slot = 0;
    uint32_t dirLength = 0;      // bytes of the directory's path, ending with '/'
    bool sameNameTwice = false;  // with the order: a name is listed twice

    static constexpr std::size_t kNarrow = std::size_t{UINT16_MAX} + 1;
    bool Wide() const { return entries.size() > kNarrow; }
    // A directory of one entry needs no order of its own.
    bool Ordered() const {
        const std::size_t n = entries.size();
        return order.size() == (n <= 1 ? 0 : n * (Wide() ? 2 : 1));
    }
    // Calls fn(index) for the entries in key order.
    template <typename Fn>
    void ForEachInOrder(Fn fn) const {
        if (entries.size() <= 1) {
            if (!entries.empty()) fn(0u);
        } else if (Wide()) {
            for (std::size_t i = 0; i < order.size(); i += 2)
                fn(uint32_t{order[i]} << 16 | order[i + 1]);
        } else {
            for (uint32_t i : order) fn(i);
        }
    }
};

// A side's chunks: a deque grows without copying what it holds, and without
// the spare room of a vector, which a tree of many small directories feels.
using Chunks = std::deque<Chunk>;

// Where each chunk's entry lies: the index of the chunk that holds it
// (kNoParent for the top, and for a chunk whose entry is not among the
// chunks) and its slot there.
struct ChunkLink {
    static constexpr std::size_t kNoParent = SIZE_MAX;
    std::size_t parent = kNoParent;
    uint32_t slot = 0;
};
std::vector<ChunkLink> LinkChunks(const Chunks& chunks);

// The place of every chunk's directory in depth-first order ({} for the
// top and for a chunk without a parent).
std::vector<Place> PlacesOf(const Chunks& chunks);

// Works out `order` (scan threads do it for their own chunks).
void OrderChunk(Chunk& chunk);

// Moves every entry of `chunks` out, in key order, and empties `chunks`.
// A chunk whose place has no parent chunk (a scan makes none but the top)
// follows the tree, in its own order.
// With `strictlyOrdered`, also says whether the result is in strict key
// order (no name twice).
std::vector<FileEntry> InKeyOrder(Chunks& chunks, bool* strictlyOrdered = nullptr);

// InKeyOrder into `set`, which keeps its order when it was empty.
void DeliverInKeyOrder(Chunks& chunks, SideSet& set);

}  // namespace zv
