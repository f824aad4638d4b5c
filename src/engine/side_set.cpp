/*
 * Collects file entries and puts off sorting until someone reads them. Additions only note in
 * ordered_ whether the sequence is still ascending; Size, First and Entries call Order, which
 * sorts and drops duplicate names when needed.
 */
#include "engine/side_set.h"

#include <algorithm>

namespace zv {

void SideSet::RemoveAll() {
    entries_.clear();
    cursor_ = 0;
    ordered_ = true;
}

bool SideSet::Add(FileEntry entry) {
    if (ordered_ && !entries_.empty()) {
        int c = CompareKeys(entries_.back().Name.view(), entry.Name.view());
        // Only a repeat of the last name is refused, and only while the set is in order; other
        // duplicates are accepted here and removed by Order, which keeps the first of them.
        if (c == 0) return false;
        if (c > 0) ordered_ = false;
    }
    entries_.push_back(std::move(entry));
    return true;
}

void SideSet::AddAll(std::vector<FileEntry>&& entries) {
    if (entries.empty()) return;
    if (entries_.empty()) {
        entries_ = std::move(entries);
        ordered_ = false;
        return;
    }
    entries_.insert(entries_.end(), std::make_move_iterator(entries.begin()),
                    std::make_move_iterator(entries.end()));
    ordered_ = false;
}

std::size_t SideSet::Size() {
    Order();
    return entries_.size();
}

void SideSet::Order() {
    if (ordered_) return;
    std::stable_sort(entries_.begin(), entries_.end(), KeyLess{});
    auto same = [](const FileEntry& a, const FileEntry& b) { return a.Name == b.Name; };
    entries_.erase(std::unique(entries_.begin(), entries_.end(), same), entries_.end());
    ordered_ = true;
}

void SideSet::First() {
    Order();
    cursor_ = 0;
}

const std::vector<FileEntry>& SideSet::Entries() {
    Order();
    return entries_;
}

}  // namespace zv
