#pragma once

// The ordered set of one side's files (and the include list's entries).
// Entries are gathered first and put in key order when the order is first
// asked for; an entry whose key is already present (the very same
// name) is dropped then, keeping the one added first. Used by one thread at
// a time: a loader fills it, then the fill walks it. Entries once shared
// (SharedEntries) are never changed again: the container rows point at
// them while a loader empties and refills the set.

#include <cstddef>
#include <memory>
#include <vector>

#include "model/file_entry.h"

namespace zv {

class SideSet {
public:
    SideSet();
    // A copy would share the entries and change them under the other.
    SideSet(const SideSet&) = delete;
    SideSet& operator=(const SideSet&) = delete;

    void RemoveAll();
    // Returns false when the entry's key is known to be present already.
    bool Add(FileEntry entry);
    // Adds many at once (a scan thread's gathered batch).
    void AddAll(std::vector<FileEntry>&& entries);
    // Adds entries that are mostly in key order already, keeping the first of
    // equal names. Into an empty set the vector itself is taken over, so a
    // whole side costs no growth of its own.
    void AddInOrder(std::vector<FileEntry>&& entries);
    // AddInOrder for entries known to be in strict key order (no name
    // twice), taken over into an empty set without looking at them again.
    void AdoptOrdered(std::vector<FileEntry>&& entries);
    std::size_t Size();

    // Puts the gathered entries in key order, dropping repeated names;
    // returns at once when they are in order already. A loader calls it on its own
    // thread, so that the fill finds the order made.
    void Order();

    // All entries in key order.
    const std::vector<FileEntry>& Entries();
    // The same, kept alive by the handle as they are: the set's next change
    // starts from a copy of them, or from empty.
    std::shared_ptr<const std::vector<FileEntry>> SharedEntries();
    // Hands over the entries as they were gathered (not ordered, duplicates
    // not yet dropped) and leaves the set empty.
    std::vector<FileEntry> TakeUnordered();

private:
    // The entries, ready to be changed: no longer the ones handed out.
    std::vector<FileEntry>& Own();

    std::shared_ptr<std::vector<FileEntry>> entries_;
    bool shared_ = false;  // entries_ was handed out by SharedEntries
    bool ordered_ = true;
};

using IncludeSet = SideSet;

}  // namespace zv
