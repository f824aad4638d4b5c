#pragma once

// What a scan gathers, one chunk per directory, and how it reaches the side
// set: in key order, put together from the directories' own orders so that
// the set never has to sort a whole side.

#include <cstddef>
#include <cstdint>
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

// The kept entries of one directory in the order they were listed; entry i
// is at place `place` + {i}, and a subdirectory's chunk has the place of its
// entry here.
struct Chunk {
    Place place;
    std::vector<FileEntry> entries;
    std::size_t dirLength = 0;    // bytes of the directory's path, ending with '/'
    std::vector<uint32_t> order;  // the entries' indices in key order, once worked out
};

// Works out `order` (scan threads do it for their own chunks).
void OrderChunk(Chunk& chunk);

// Moves every entry of `chunks` out, in key order, and empties `chunks`.
// A chunk whose place has no parent chunk (a scan makes none but the top)
// follows the tree, in its own order.
std::vector<FileEntry> InKeyOrder(std::vector<Chunk>& chunks);

// InKeyOrder into `set`, which keeps its order when it was empty.
void DeliverInKeyOrder(std::vector<Chunk>& chunks, SideSet& set);

}  // namespace zv
