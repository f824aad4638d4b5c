#pragma once

// What a scan gathers, one chunk per directory, and how it reaches the side
// set: in key order, put together from the directories' own orders so that
// the set never has to sort a whole side.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/scan_chunks.h"
#include "model/file_entry.h"
#include "model/side_set.h"

namespace zv {

// Where an entry stands in the depth-first order of a scan: the positions of
// the entries that lead to it, its own last.
using Place = std::vector<uint32_t>;

// Depth-first order of places: an entry's subtree follows the entry.
bool PlaceLess(const Place& a, const Place& b);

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
