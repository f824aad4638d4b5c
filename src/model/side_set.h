#pragma once

// The ordered set of one side's files (and the include list's entries).
// Entries are gathered first and put in key order when the order is first
// asked for; an entry whose key is already present (the very same
// name) is dropped then, keeping the one added first. Used by one thread at
// a time: a loader fills it, then the fill walks it.

#include <cstddef>
#include <vector>

#include "model/file_entry.h"

namespace zv {

class SideSet {
public:
    SideSet() { entries_.reserve(100); }

    void RemoveAll();
    // Returns false when the entry's key is known to be present already.
    bool Add(FileEntry entry);
    // Adds many at once (a scan thread's gathered batch).
    void AddAll(std::vector<FileEntry>&& entries);
    // Adds entries that are mostly in key order already, keeping the first of
    // equal names. Into an empty set the vector itself is taken over, so a
    // whole side costs no growth of its own.
    void AddInOrder(std::vector<FileEntry>&& entries);
    std::size_t Size();

    // Puts the gathered entries in key order, dropping repeated names;
    // returns at once when they are in order already. A loader calls it on its own
    // thread, so that the fill finds the order made.
    void Order();

    // All entries in key order.
    const std::vector<FileEntry>& Entries();
    // Hands over the entries as they were gathered (not ordered, duplicates
    // not yet dropped) and leaves the set empty.
    std::vector<FileEntry> TakeUnordered();

private:
    std::vector<FileEntry> entries_;
    bool ordered_ = true;
};

using IncludeSet = SideSet;

}  // namespace zv
