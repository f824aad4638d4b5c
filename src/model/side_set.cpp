#include "model/side_set.h"

#include <algorithm>

namespace zv {

SideSet::SideSet() : entries_(std::make_shared<std::vector<FileEntry>>()) {
    entries_->reserve(100);
}

std::vector<FileEntry>& SideSet::Own() {
    if (shared_) {
        entries_ = std::make_shared<std::vector<FileEntry>>(*entries_);
        shared_ = false;
    }
    return *entries_;
}

void SideSet::RemoveAll() {
    if (shared_) {
        entries_ = std::make_shared<std::vector<FileEntry>>();
        shared_ = false;
    }
    entries_->clear();
    ordered_ = true;
}

bool SideSet::Add(FileEntry entry) {
    std::vector<FileEntry>& v = Own();
    if (ordered_ && !v.empty()) {
        int c = CompareKeys(v.back(), entry);
        if (c == 0) return false;
        if (c > 0) ordered_ = false;
    }
    v.push_back(std::move(entry));
    return true;
}

void SideSet::AddAll(std::vector<FileEntry>&& entries) {
    if (entries.empty()) return;
    std::vector<FileEntry>& v = Own();
    ordered_ = false;
    if (v.empty()) {
        v = std::move(entries);
        return;
    }
    v.insert(v.end(), std::make_move_iterator(entries.begin()),
             std::make_move_iterator(entries.end()));
}

void SideSet::AddInOrder(std::vector<FileEntry>&& entries) {
    std::vector<FileEntry>& v = Own();
    if (!v.empty() || !ordered_) {
        for (auto& e : entries) Add(std::move(e));
        return;
    }
    v = std::move(entries);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (kept > 0) {
            int c = CompareKeys(v[kept - 1], v[i]);
            if (c == 0) continue;  // the same name: the first one stays
            if (c > 0) ordered_ = false;
        }
        if (kept != i) v[kept] = std::move(v[i]);
        ++kept;
    }
    v.resize(kept);
}

void SideSet::AdoptOrdered(std::vector<FileEntry>&& entries) {
    std::vector<FileEntry>& v = Own();
    if (!v.empty() || !ordered_) {
        AddInOrder(std::move(entries));
        return;
    }
    v = std::move(entries);
}

std::size_t SideSet::Size() {
    Order();
    return entries_->size();
}

namespace {

// The directory part of a name held whole (up to its last '/').
std::string_view DirPart(std::string_view n) {
    std::size_t slash = n.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : n.substr(0, slash + 1);
}

// Whether two names lie in one directory.
bool SameDirectory(const FileEntry& a, const FileEntry& b) {
    if (a.Name.DirId() || b.Name.DirId()) return a.Name.DirId() == b.Name.DirId();
    return DirPart(a.Name.Last()) == DirPart(b.Name.Last());
}

// The first position in [first, last) at which pred is false (pred holds for
// a leading part only), searched from the front in growing steps: cheap
// when that part is short, which it mostly is in a merge.
template <typename It, typename Pred>
It Gallop(It first, It last, Pred pred) {
    auto n = last - first;
    if (n == 0 || !pred(*first)) return first;
    decltype(n) lo = 0;
    decltype(n) step = 1;
    while (lo + step < n && pred(first[lo + step])) {
        lo += step;
        step *= 2;
    }
    return std::partition_point(first + lo + 1, first + std::min(lo + step, n), pred);
}

// Merges two ordered ranges, moving whole stretches that fall between two
// entries of the other range at once: a directory's files against its
// subdirectories' trees take a few comparisons per stretch, not per entry.
template <typename It, typename Out, typename Less>
void GallopMerge(It a, It ae, It b, It be, Out out, Less less) {
    while (a != ae && b != be) {
        It cut = Gallop(a, ae, [&](uint32_t x) { return less(x, *b); });
        out = std::copy(a, cut, out);
        a = cut;
        if (a == ae) break;
        cut = Gallop(b, be, [&](uint32_t x) { return less(x, *a); });
        out = std::copy(b, cut, out);
        b = cut;
    }
    out = std::copy(a, ae, out);
    std::copy(b, be, out);
}

}  // namespace

// Orders a permutation rather than the entries, by key and then by the
// position an entry was added at: a total order, so the result is that of a
// stable sort, and of entries with the very same name the first added comes
// first and is the one kept. A scan gathers a directory's entries together,
// and their names were allocated together, so each such run is sorted on its
// own (near in memory) and the runs are then merged; runs of unrelated
// directories do not interleave and merge almost without comparisons.
void SideSet::Order() {
    if (ordered_) return;
    std::vector<FileEntry>& entries = Own();
    const auto n = static_cast<uint32_t>(entries.size());
    // Any two entries that end up next to each other have been compared, so
    // a pair of equal names is always seen here.
    bool sameNames = false;
    auto less = [&entries, &sameNames](uint32_t a, uint32_t b) {
        int c = CompareKeys(entries[a], entries[b]);
        if (c == 0) sameNames = true;
        return c < 0 || (c == 0 && a < b);
    };
    // The names live in blocks of their own; fetching them ahead keeps the
    // passes over all entries from waiting on memory.
    constexpr uint32_t kAhead = 16;
    auto prefetchName = [&entries, n](uint32_t i) {
        if (i < n) entries[i].Name.Prefetch();
    };

    std::vector<uint32_t> order(n);
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // [begin, end) in `order`
    // A run is sorted as soon as it ends, while its names are still at hand.
    auto sortLastRun = [&] {
        if (!runs.empty()) {
            std::sort(order.begin() + runs.back().first, order.begin() + runs.back().second, less);
        }
    };
    for (uint32_t i = 0; i < n; ++i) {
        prefetchName(i + kAhead);
        order[i] = i;
        if (i == 0 || !SameDirectory(entries[i], entries[i - 1])) {
            sortLastRun();
            runs.emplace_back(i, i);
        }
        runs.back().second = i + 1;
    }
    sortLastRun();
    // Entries gathered in no order of directories (short runs) are better
    // served by one sort of the whole permutation.
    if (runs.size() > n / 8) {
        std::sort(order.begin(), order.end(), less);
        runs.assign(1, {0, n});
    }
    std::sort(runs.begin(), runs.end(),
              [&](const auto& x, const auto& y) { return less(order[x.first], order[y.first]); });

    // Lay the runs out in the order of their first entries, then merge
    // neighbours pairwise until one run is left.
    std::vector<uint32_t> from;
    from.reserve(n);
    std::vector<std::pair<uint32_t, uint32_t>> laid;
    laid.reserve(runs.size());
    for (auto [b, e] : runs) {
        auto start = static_cast<uint32_t>(from.size());
        from.insert(from.end(), order.begin() + b, order.begin() + e);
        laid.emplace_back(start, static_cast<uint32_t>(from.size()));
    }
    std::vector<uint32_t>& to = order;
    while (laid.size() > 1) {
        std::vector<std::pair<uint32_t, uint32_t>> next;
        next.reserve(laid.size() / 2 + 1);
        for (std::size_t r = 0; r < laid.size(); r += 2) {
            auto [ab, ae] = laid[r];
            if (r + 1 == laid.size()) {
                std::copy(from.begin() + ab, from.begin() + ae, to.begin() + ab);
                next.emplace_back(ab, ae);
                continue;
            }
            auto [bb, be] = laid[r + 1];
            GallopMerge(from.begin() + ab, from.begin() + ae, from.begin() + bb, from.begin() + be,
                        to.begin() + ab, less);
            next.emplace_back(ab, be);
        }
        laid.swap(next);
        from.swap(to);
    }

    std::vector<FileEntry> sorted;
    sorted.reserve(n);
    for (uint32_t k = 0; k < n; ++k) {
        if (k + kAhead < n) __builtin_prefetch(&entries[from[k + kAhead]]);
        uint32_t i = from[k];
        if (sameNames && !sorted.empty() && sorted.back().Name == entries[i].Name) continue;
        sorted.push_back(std::move(entries[i]));
    }
    entries.swap(sorted);
    ordered_ = true;
}

std::vector<FileEntry> SideSet::TakeUnordered() {
    std::vector<FileEntry> out;
    out.swap(Own());
    RemoveAll();
    return out;
}

const std::vector<FileEntry>& SideSet::Entries() {
    Order();
    return *entries_;
}

std::shared_ptr<const std::vector<FileEntry>> SideSet::SharedEntries() {
    Order();
    shared_ = true;
    return entries_;
}

}  // namespace zv
