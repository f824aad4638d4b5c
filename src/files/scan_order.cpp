#include "files/scan_order.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include "files/scan.h"
#include "files/scan_pool.h"

namespace zv {

bool PlaceLess(const Place& a, const Place& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

namespace {

// An entry's name below its directory.
std::string_view NameInChunk(const Chunk& c, uint32_t i) {
    const SharedName& name = c.entries[i].Name;
    if (name.DirId()) return name.Last();
    std::string_view whole = name.Last();
    return whole.substr(std::min<std::size_t>(c.dirLength, whole.size()));
}

}  // namespace

namespace {

// The first 16 bytes of a name with a to z folded, as two numbers that
// order as those bytes do. A shorter name is padded with zero bytes, which
// sort before any byte a name holds, so names whose prefixes differ are in
// key order by their prefixes alone and only equal prefixes need the names.
struct SortKey {
    uint64_t high;
    uint64_t low;
    uint32_t index;
};

// Eight bytes of s from `from` on (zeros past its end), a to z folded, the
// first byte highest. The folding is done on all eight bytes at once: a
// byte's high bit is set where its low seven bits lie in a..z, and only
// bytes below 128 are folded.
uint64_t FoldedWord(std::string_view s, std::size_t from) {
    uint64_t w = 0;
    if (from < s.size())
        std::memcpy(&w, s.data() + from, std::min<std::size_t>(8, s.size() - from));
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low7 = w & ~kHigh;
    const uint64_t fromA = low7 + (0x80 - 'a') * kOnes;
    const uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes;
    const uint64_t lower = fromA & ~pastZ & ~w & kHigh;
    w ^= lower >> 2;  // 0x80 >> 2 is the case bit 0x20
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
}

}  // namespace

// Names of one directory share its path, so their bare names decide. The
// names lie in blocks of their own: comparing their folded prefixes, taken
// once, spares most of the fetches a sort on the names would make.
void OrderChunk(Chunk& c) {
    c.sameNameTwice = false;
    if (c.entries.size() <= 1) {
        c.order.clear();
        return;
    }
    std::vector<SortKey> keys(c.entries.size());
    for (uint32_t i = 0; i < keys.size(); ++i) {
        std::string_view name = NameInChunk(c, i);
        keys[i] = {FoldedWord(name, 0), FoldedWord(name, 8), i};
    }
    auto samePrefix = [](const SortKey& a, const SortKey& b) {
        return a.high == b.high && a.low == b.low;
    };
    std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        return CompareKeys(NameInChunk(c, a.index), NameInChunk(c, b.index)) < 0;
    });
    const bool wide = c.Wide();
    c.order.Assign(wide ? 2 * keys.size() : keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (wide) {
            c.order[2 * i] = static_cast<uint16_t>(keys[i].index >> 16);
            c.order[2 * i + 1] = static_cast<uint16_t>(keys[i].index);
        } else {
            c.order[i] = static_cast<uint16_t>(keys[i].index);
        }
        if (i > 0 && samePrefix(keys[i - 1], keys[i]) &&
            NameInChunk(c, keys[i - 1].index) == NameInChunk(c, keys[i].index))
            c.sameNameTwice = true;
    }
}

namespace {

// Sorting a whole side at once costs more than listing it. The entries below
// a subdirectory S all begin with "S/" and a name holds no '/', so they form
// one run that sorts between the directory's own entries where "S/" would;
// only subdirectories whose names differ in letter case alone share a run,
// and their entries are merged.
class KeyOrderDelivery {
public:
    explicit KeyOrderDelivery(Chunks& chunks) : chunks_(chunks) {}

    std::vector<FileEntry> Ordered() {
        if (chunks_.size() == 1) return Alone(chunks_.front());
        std::vector<std::size_t> roots;
        {
            // Each chunk's subdirectories' chunks, one stretch of kidList_
            // per chunk.
            const std::vector<ChunkLink> links = LinkChunks(chunks_);
            kidStart_.assign(chunks_.size() + 1, 0);
            for (const ChunkLink& link : links)
                if (link.parent != ChunkLink::kNoParent) ++kidStart_[link.parent + 1];
            for (std::size_t k = 0; k < chunks_.size(); ++k) kidStart_[k + 1] += kidStart_[k];
            kidList_.assign(kidStart_.back(), 0);
            std::vector<uint32_t> filled(kidStart_.begin(), kidStart_.end() - 1);
            for (std::size_t k = 0; k < chunks_.size(); ++k) {
                if (links[k].parent == ChunkLink::kNoParent)
                    roots.push_back(k);
                else
                    kidList_[filled[links[k].parent]++] = static_cast<uint32_t>(k);
            }
        }
        // The top first: the chunk named by a path of its own.
        std::stable_partition(roots.begin(), roots.end(),
                              [this](std::size_t k) { return chunks_[k].dir.DirId() == nullptr; });
        sizes_.assign(chunks_.size(), 0);
        std::size_t total = 0;
        for (std::size_t r : roots) total += SubtreeSize(r);
        // A side is held twice while it is laid out, as chunks and as the
        // result: two sides of many directories laid out at once (as when
        // both finish listing together) would hold both twice. One waits
        // for the other, whose chunks are gone by then. Sides of few
        // directories hold little as chunks and keep laying out together.
        std::unique_lock<std::mutex> oneAtATime(LayoutMutex(), std::defer_lock);
        if (chunks_.size() >= kLayOutAloneFrom) oneAtATime.lock();
        std::vector<FileEntry> out(total);
        FileEntry* at = out.data();
        for (std::size_t r : roots) {
            FileEntry* start = at;
            at = EmitTop(r, at);
            // A tree follows the one before it in its own order, which need
            // not be key order.
            if (start != out.data() && start != at && CompareKeys(start[-1], *start) >= 0)
                ordered_ = false;
        }
        for (const Chunk& c : chunks_) ordered_ = ordered_ && !c.sameNameTwice;
        chunks_.clear();
        return out;
    }

    // Whether the result is in strict key order (no name twice). Each tree is
    // laid out in key order; only a directory that holds a name twice (as a
    // file system in trouble may list it) or a tree that is not the next in
    // key order (a chunk whose parent is gone) breaks it.
    bool StrictlyOrdered() const { return ordered_; }

private:
    struct Run {
        std::string key;  // the subdirectory's name and '/'
        std::size_t chunk;
    };

    std::span<const uint32_t> Kids(std::size_t k) const {
        return {kidList_.data() + kidStart_[k], kidList_.data() + kidStart_[k + 1]};
    }

    // A lone directory (a side without subdirectories) is put in order
    // where it lies: a large one is not held twice.
    std::vector<FileEntry> Alone(Chunk& c) {
        if (!c.Ordered()) OrderChunk(c);
        std::vector<uint32_t> to(c.entries.size());  // where each entry goes
        uint32_t pos = 0;
        c.ForEachInOrder([&](uint32_t i) { to[i] = pos++; });
        c.order.clear();
        std::vector<FileEntry> out = c.entries.TakeVector();
        for (uint32_t i = 0; i < to.size(); ++i) {
            while (to[i] != i) {
                std::swap(out[i], out[to[i]]);
                std::swap(to[i], to[to[i]]);
            }
        }
        ordered_ = !c.sameNameTwice;
        chunks_.clear();
        return out;
    }

    // Entries of chunk k and of every chunk below it, for each of them. A
    // walk of its own, not a recursion: a tree may go deeper than a stack.
    std::size_t SubtreeSize(std::size_t k) {
        std::vector<std::pair<std::size_t, bool>> walk{{k, false}};
        while (!walk.empty()) {
            const auto [at, kidsDone] = walk.back();
            if (!kidsDone) {
                walk.back().second = true;
                for (std::size_t kid : Kids(at)) walk.emplace_back(kid, false);
                continue;
            }
            walk.pop_back();
            std::size_t n = chunks_[at].entries.size();
            for (std::size_t kid : Kids(at)) n += sizes_[kid];
            sizes_[at] = static_cast<uint32_t>(n);
        }
        return sizes_[k];
    }

    // The chunk's subdirectories as runs, in the order of their keys.
    std::vector<Run> RunsOf(std::size_t k) {
        Chunk& c = chunks_[k];
        if (!c.Ordered()) OrderChunk(c);
        std::vector<Run> runs;
        runs.reserve(Kids(k).size());
        for (std::size_t kid : Kids(k)) {
            std::string key(NameInChunk(c, chunks_[kid].slot));
            key += '/';
            runs.push_back({std::move(key), kid});
        }
        std::sort(runs.begin(), runs.end(),
                  [](const Run& a, const Run& b) { return CompareFolded(a.key, b.key) < 0; });
        return runs;
    }

    // The end of the runs from `first` on whose keys fold the same.
    static std::size_t GroupEnd(const std::vector<Run>& runs, std::size_t first) {
        std::size_t end = first + 1;
        while (end < runs.size() && CompareFolded(runs[first].key, runs[end].key) == 0) ++end;
        return end;
    }

    // Walks chunk k's entries in key order with its groups of runs between
    // them: each entry goes to `at` by `entry`, each group by `group` (given
    // where it starts and where it ends). Returns the end.
    template <typename Group>
    FileEntry* Lay(std::size_t k, const std::vector<Run>& runs, FileEntry* at, Group group) {
        Chunk& c = chunks_[k];
        std::size_t next = 0;
        auto lay = [&] {
            std::size_t end = GroupEnd(runs, next);
            std::size_t n = 0;
            for (std::size_t r = next; r < end; ++r) n += sizes_[runs[r].chunk];
            group(next, end, at);
            at += n;
            next = end;
        };
        c.ForEachInOrder([&](uint32_t i) {
            // Past the last subdirectory (always, in a directory without
            // any) the names need not be read again: each costs a fetch
            // from memory.
            while (next < runs.size() && CompareFolded(NameInChunk(c, i), runs[next].key) > 0)
                lay();
            *at++ = std::move(c.entries[i]);
        });
        while (next < runs.size()) lay();
        // The directories' storage goes when the side is laid out, on the
        // calling thread: freed here, on the threads that put the groups
        // together, each block would go back to the heap of the thread that
        // listed it, under that heap's lock. The result was made whole
        // before the first entry moved, so the peak is the same.
        return at;
    }

    // What is left to lay out: a chunk's subtree from `at` on, or a group
    // of runs laid out in [at, mergeEnd) whose names agree but for case, to
    // be merged.
    struct Step {
        std::size_t chunk;
        FileEntry* at;
        FileEntry* mergeEnd;
    };

    // A group of runs, from `at` on; names that agree but for case are merged.
    void EmitGroup(const std::vector<Run>& runs, std::size_t first, std::size_t end,
                   FileEntry* at) {
        std::vector<Step> steps;
        Queue(runs, first, end, at, steps);
        Walk(steps);
    }

    // Each run of a group lies where the sizes before it say, so the runs
    // are laid out in any order; the merge comes after all of them.
    void Queue(const std::vector<Run>& runs, std::size_t first, std::size_t end, FileEntry* at,
               std::vector<Step>& steps) {
        std::size_t n = 0;
        for (std::size_t r = first; r < end; ++r) n += sizes_[runs[r].chunk];
        if (end - first > 1) steps.push_back({0, at, at + n});
        for (std::size_t r = first; r < end; ++r) {
            steps.push_back({runs[r].chunk, at, nullptr});
            at += sizes_[runs[r].chunk];
        }
    }

    // Lays out what the steps name, and what lies below: a walk of its own,
    // not a recursion, as a tree may go deeper than a stack.
    void Walk(std::vector<Step>& steps) {
        while (!steps.empty()) {
            const Step step = steps.back();
            steps.pop_back();
            if (step.mergeEnd) {
                std::stable_sort(step.at, step.mergeEnd, KeyLess{});
                continue;
            }
            const std::vector<Run> runs = RunsOf(step.chunk);
            Lay(step.chunk, runs, step.at, [&](std::size_t first, std::size_t end, FileEntry* to) {
                Queue(runs, first, end, to, steps);
            });
        }
    }

    // The top chunk: every group's place is known from the sizes, so the
    // groups are put together on several threads at once, each into its own
    // stretch of the result.
    FileEntry* EmitTop(std::size_t k, FileEntry* at) {
        std::vector<Run> runs = RunsOf(k);
        struct Task {
            std::size_t first, end;
            FileEntry* at;
        };
        std::vector<Task> tasks;
        FileEntry* end = Lay(k, runs, at, [&](std::size_t first, std::size_t last, FileEntry* to) {
            tasks.push_back({first, last, to});
        });
        std::mutex failedMutex;
        std::exception_ptr failed;  // the first failure, handed to the caller
        auto group = [&](std::size_t t) {
            try {
                EmitGroup(runs, tasks[t].first, tasks[t].end, tasks[t].at);
            } catch (...) {
                std::lock_guard l(failedMutex);
                if (!failed) failed = std::current_exception();
            }
        };
        // The scan's threads are idle once its listing is done: they put
        // the groups together.
        if (sizes_[k] >= kParallelFrom && ScanThreads() > 1)
            ScanPool::Get().Share(tasks.size(), group);
        else
            for (std::size_t t = 0; t < tasks.size(); ++t) group(t);
        if (failed) std::rethrow_exception(failed);
        return end;
    }

    // Below this many entries a side is put together on the calling thread.
    static constexpr std::size_t kParallelFrom = 256;
    // From this many directories on a side is laid out while no other is.
    static constexpr std::size_t kLayOutAloneFrom = 65536;
    static std::mutex& LayoutMutex() {
        static std::mutex m;
        return m;
    }

    Chunks& chunks_;
    std::vector<uint32_t> kidStart_;
    std::vector<uint32_t> kidList_;
    std::vector<uint32_t> sizes_;  // SubtreeSize of each chunk (a side holds fewer than 2^32)
    bool ordered_ = true;
};

}  // namespace

std::vector<ChunkLink> LinkChunks(const Chunks& chunks) {
    // The chunks by their names, to find each one's parent by the name its
    // own name continues.
    std::vector<std::pair<const void*, std::size_t>> byName(chunks.size());
    for (std::size_t k = 0; k < chunks.size(); ++k) byName[k] = {chunks[k].dir.Id(), k};
    std::sort(byName.begin(), byName.end());
    std::vector<ChunkLink> links(chunks.size());
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        const Chunk& c = chunks[k];
        const void* parentName = c.dir.DirId();
        if (!parentName) continue;
        auto it = std::lower_bound(byName.begin(), byName.end(),
                                   std::pair<const void*, std::size_t>{parentName, 0});
        for (; it != byName.end() && it->first == parentName; ++it) {
            const Chunk& p = chunks[it->second];
            if (it->second != k && c.slot < p.entries.size() &&
                p.entries[c.slot].Name.Id() == c.dir.Id()) {
                links[k] = {it->second, c.slot};
                break;
            }
        }
    }
    return links;
}

std::vector<Place> PlacesOf(const Chunks& chunks) {
    const std::vector<ChunkLink> links = LinkChunks(chunks);
    std::vector<Place> places(chunks.size());
    std::vector<bool> done(chunks.size(), false);
    std::vector<std::size_t> up;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        // Up to the nearest chunk whose place is known, then down again.
        for (std::size_t at = k; !done[at]; at = links[at].parent) {
            up.push_back(at);
            if (links[at].parent == ChunkLink::kNoParent) break;
        }
        for (auto it = up.rbegin(); it != up.rend(); ++it) {
            const ChunkLink& link = links[*it];
            if (link.parent != ChunkLink::kNoParent) {
                places[*it] = places[link.parent];
                places[*it].push_back(link.slot);
            }
            done[*it] = true;
        }
        up.clear();
    }
    return places;
}

std::vector<FileEntry> InKeyOrder(Chunks& chunks, bool* strictlyOrdered) {
    KeyOrderDelivery delivery(chunks);
    std::vector<FileEntry> out = delivery.Ordered();
    if (strictlyOrdered) *strictlyOrdered = delivery.StrictlyOrdered();
    return out;
}

void DeliverInKeyOrder(Chunks& chunks, SideSet& set) {
    // The order was checked while the side was put together; a side that
    // is not in strict order (or a set that held entries before) is put in
    // order by the set as usual.
    bool ordered = false;
    std::vector<FileEntry> entries = InKeyOrder(chunks, &ordered);
    if (ordered)
        set.AdoptOrdered(std::move(entries));
    else
        set.AddInOrder(std::move(entries));
}

}  // namespace zv
