#include "files/scan_order.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace zv {

bool PlaceLess(const Place& a, const Place& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

namespace {

std::string_view NameInChunk(const Chunk& c, uint32_t i) {
    return c.entries[i].Name.view().substr(c.dirLength);
}

}  // namespace

// Names of one directory share its path, so their bare names decide.
void OrderChunk(Chunk& c) {
    c.order.resize(c.entries.size());
    std::iota(c.order.begin(), c.order.end(), 0u);
    std::sort(c.order.begin(), c.order.end(), [&c](uint32_t a, uint32_t b) {
        return CompareKeys(NameInChunk(c, a), NameInChunk(c, b)) < 0;
    });
}

namespace {

// Sorting a whole side at once costs more than listing it. The entries below
// a subdirectory S all begin with "S/" and a name holds no '/', so they form
// one run that sorts between the directory's own entries where "S/" would;
// only subdirectories whose names differ in letter case alone share a run,
// and their entries are merged.
class KeyOrderDelivery {
public:
    explicit KeyOrderDelivery(std::vector<Chunk>& chunks) : chunks_(chunks) {}

    std::vector<FileEntry> Ordered() {
        std::vector<std::size_t> byPlace(chunks_.size());
        std::iota(byPlace.begin(), byPlace.end(), std::size_t{0});
        std::sort(byPlace.begin(), byPlace.end(), [this](std::size_t a, std::size_t b) {
            return PlaceLess(chunks_[a].place, chunks_[b].place);
        });
        // In depth-first order a chunk's parent is the nearest earlier chunk
        // whose place is one shorter and a prefix of its own.
        kids_.assign(chunks_.size(), {});
        std::vector<std::size_t> roots;
        std::vector<std::size_t> path;
        for (std::size_t k : byPlace) {
            const Place& place = chunks_[k].place;
            while (!path.empty() && !Extends(place, chunks_[path.back()].place)) path.pop_back();
            if (path.empty() || chunks_[path.back()].place.size() + 1 != place.size() ||
                place.back() >= chunks_[path.back()].entries.size())
                roots.push_back(k);
            else
                kids_[path.back()].push_back(k);
            path.push_back(k);
        }
        std::vector<FileEntry> out;
        std::size_t total = 0;
        for (const auto& c : chunks_) total += c.entries.size();
        out.reserve(total);
        for (std::size_t r : roots) Emit(r, out);
        chunks_.clear();
        return out;
    }

private:
    static bool Extends(const Place& longer, const Place& prefix) {
        return longer.size() > prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), longer.begin());
    }

    struct Run {
        std::string key;  // the subdirectory's name and '/'
        std::size_t chunk;
    };

    void Emit(std::size_t k, std::vector<FileEntry>& out) {
        Chunk& c = chunks_[k];
        if (c.order.size() != c.entries.size()) OrderChunk(c);
        std::vector<Run> runs;
        runs.reserve(kids_[k].size());
        for (std::size_t kid : kids_[k]) {
            std::string key(NameInChunk(c, chunks_[kid].place.back()));
            key += '/';
            runs.push_back({std::move(key), kid});
        }
        std::sort(runs.begin(), runs.end(),
                  [](const Run& a, const Run& b) { return CompareFolded(a.key, b.key) < 0; });
        std::size_t next = 0;
        for (uint32_t i : c.order) {
            // Past the last subdirectory (always, in a directory without
            // any) the names need not be read again: each costs a fetch
            // from memory.
            while (next < runs.size() && CompareFolded(NameInChunk(c, i), runs[next].key) > 0)
                next = EmitRuns(runs, next, out);
            out.push_back(std::move(c.entries[i]));
        }
        while (next < runs.size()) next = EmitRuns(runs, next, out);
    }

    // The run at `first` and those whose key folds the same; returns the next.
    std::size_t EmitRuns(const std::vector<Run>& runs, std::size_t first,
                         std::vector<FileEntry>& out) {
        std::size_t end = first + 1;
        while (end < runs.size() && CompareFolded(runs[first].key, runs[end].key) == 0) ++end;
        std::size_t start = out.size();
        for (std::size_t r = first; r < end; ++r) Emit(runs[r].chunk, out);
        if (end - first > 1)
            std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                             KeyLess{});
        return end;
    }

    std::vector<Chunk>& chunks_;
    std::vector<std::vector<std::size_t>> kids_;
};

}  // namespace

std::vector<FileEntry> InKeyOrder(std::vector<Chunk>& chunks) {
    return KeyOrderDelivery(chunks).Ordered();
}

void DeliverInKeyOrder(std::vector<Chunk>& chunks, SideSet& set) {
    // One comparison per entry keeps the set's order; entries it held before
    // (or any out of order) make it sort as usual.
    set.AddInOrder(InKeyOrder(chunks));
}

}  // namespace zv
