#include "files/scan_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zv {
namespace {

// A directory tree on paper: each directory's names in listing order, a
// trailing '/' marking a subdirectory.
using Tree = std::map<std::string, std::vector<std::string>>;

const std::string kBase = "/base/";

// The chunks a scan of `tree` from "" would gather, names continuing their
// directories' names as a scan's do.
void Gather(const Tree& tree, const std::string& rel, const SharedName& dir, uint32_t slot,
            Chunks& chunks) {
    auto it = tree.find(rel);
    if (it == tree.end()) return;
    Chunk chunk;
    chunk.dir = dir;
    chunk.slot = slot;
    chunk.dirLength = static_cast<uint32_t>(kBase.size() + rel.size());
    std::vector<std::pair<std::string, uint32_t>> below;
    for (const std::string& listed : it->second) {
        bool isDir = listed.back() == '/';
        std::string name = isDir ? listed.substr(0, listed.size() - 1) : listed;
        FileEntry e;
        e.Name = SharedName::Below(dir, name);
        e.NameOffset = static_cast<uint16_t>(chunk.dirLength);
        e.Size = chunk.entries.size();
        chunk.entries.push_back(e);
        if (isDir) below.emplace_back(rel + name + "/", chunk.entries.size() - 1);
    }
    const std::vector<FileEntry> entries(chunk.entries.begin(), chunk.entries.end());
    chunks.push_back(std::move(chunk));
    for (const auto& [sub, at] : below) Gather(tree, sub, entries[at].Name, at, chunks);
}

void Gather(const Tree& tree, Chunks& chunks) {
    Gather(tree, "", SharedName(kBase), 0, chunks);
}

std::vector<std::string> Names(const std::vector<FileEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.Name.str().substr(kBase.size()));
    return out;
}

// What sorting every entry would give.
std::vector<std::string> Sorted(Chunks chunks) {
    std::vector<FileEntry> all;
    for (auto& c : chunks)
        for (auto& e : c.entries) all.push_back(e);
    std::stable_sort(all.begin(), all.end(), KeyLess{});
    return Names(all);
}

TEST(ScanOrder, MatchesSortingEverything) {
    const Tree tree = {
        // A subdirectory's run lands among names with the same start: '-'
        // and '.' sort before '/', '0' and '~' after it.
        {"", {"S0", "S/", "S.txt", "s-x", "S~", "SS", "a/", "\xC3\xA9", "S-x"}},
        {"S/", {"b", "A", "c/", "a"}},
        {"S/c/", {"z", "Y"}},
        {"a/", {"x"}},
    };
    const Tree cases = {
        // Directories whose names differ only in letter case share a run.
        {"", {"Abc/", "abc/", "ABC/", "abc.d", "Abd"}},
        {"abc/", {"x", "Z", "m/"}},
        {"ABC/", {"y", "X", "M/"}},
        {"Abc/", {"x0", "a"}},
        {"abc/m/", {"1", "3"}},
        {"ABC/M/", {"2"}},
    };
    struct Row {
        const char* label;
        const Tree* tree;
    };
    for (const Row& row : {Row{"prefixes", &tree}, Row{"letter case", &cases}}) {
        Chunks chunks;
        Gather(*row.tree, chunks);
        std::vector<std::string> expected = Sorted(chunks);
        // Scan threads order their chunks beforehand; either way holds.
        Chunks preordered = chunks;
        for (auto& c : preordered) OrderChunk(c);
        EXPECT_EQ(Names(InKeyOrder(chunks)), expected) << row.label;
        EXPECT_EQ(Names(InKeyOrder(preordered)), expected) << row.label;
        EXPECT_TRUE(chunks.empty());
    }
}

TEST(ScanOrder, RandomTreesMatchSortingEverything) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // Letters in both cases, the bytes around '/' and those between 'Z' and
    // 'a' (which sort differently folded), a blank and bytes above 127.
    const std::string alphabet = "aAbBzZ.-0~_[` \xE4\xFF\x7F";
    for (int round = 0; round < 300; ++round) {
        Tree tree;
        std::vector<std::string> dirs = {""};
        for (std::size_t d = 0; d < dirs.size() && d < 40; ++d) {
            std::vector<std::string>& names = tree[dirs[d]];
            std::vector<std::string> seen;
            for (uint32_t n = next(12); n > 0; --n) {
                // Short names, and long ones that often begin as an earlier
                // one does: the order must hold across the first 8 and 16 bytes.
                std::string name;
                const bool grows = !seen.empty() && next(3) == 0;
                if (grows) name = seen[next(static_cast<uint32_t>(seen.size()))];
                for (uint32_t len = 1 + (grows || next(4) == 0 ? next(18) : next(3)); len > 0;
                     --len)
                    name += alphabet[next(static_cast<uint32_t>(alphabet.size()))];
                if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
                seen.push_back(name);
                bool isDir = dirs.size() < 40 && next(3) == 0;
                names.push_back(isDir ? name + "/" : name);
                if (isDir) dirs.push_back(dirs[d] + name + "/");
            }
        }
        Chunks chunks;
        Gather(tree, chunks);
        std::vector<std::string> expected = Sorted(chunks);
        bool strictlyOrdered = false;
        EXPECT_EQ(Names(InKeyOrder(chunks, &strictlyOrdered)), expected) << "round " << round;
        EXPECT_TRUE(strictlyOrdered) << "round " << round;
    }
}

// A directory too large for the narrow order, with a subdirectory among
// its names.
TEST(ScanOrder, ADirectoryOfMoreThan65536EntriesKeepsItsOrder) {
    Tree tree;
    std::vector<std::string>& top = tree[""];
    for (int i = 70000; i > 0; --i)
        top.push_back((i % 2 ? "f" : "F") + std::to_string(i * 7919 % 70001));
    top.push_back("f5/");
    tree["f5/"] = {"inner"};
    Chunks chunks;
    Gather(tree, chunks);
    std::vector<std::string> expected = Sorted(chunks);
    EXPECT_EQ(Names(InKeyOrder(chunks)), expected);
}

// Large sides laid out on two threads at once (one waits for the other)
// each come out whole and in order.
TEST(ScanOrder, LargeSidesLaidOutTogetherKeepTheirOrder) {
    Tree tree;
    // Enough directories that each side is laid out alone.
    for (int d = 0; d < 66000; ++d) {
        const std::string dir = "D" + std::to_string(d * 7 % 66001);
        tree[""].push_back(dir + "/");
        for (int f = 2; f > 0; --f) tree[dir + "/"].push_back("f" + std::to_string(f));
    }
    Chunks sides[2];
    for (Chunks& side : sides) Gather(tree, side);
    const std::vector<std::string> expected = Sorted(sides[0]);
    std::vector<std::string> got[2];
    std::thread other([&] { got[1] = Names(InKeyOrder(sides[1])); });
    got[0] = Names(InKeyOrder(sides[0]));
    other.join();
    EXPECT_EQ(got[0], expected);
    EXPECT_EQ(got[1], expected);
}

TEST(ScanOrder, CutChunksAndStrayChunksKeepEveryEntry) {
    const Tree tree = {
        {"", {"b/", "a", "c/", "d"}},
        {"b/", {"y", "x"}},
        {"c/", {"z"}},
    };
    Chunks chunks;
    Gather(tree, chunks);
    for (auto& c : chunks) OrderChunk(c);
    // An abort cuts the top after "c" (its order goes stale) ...
    chunks[0].entries.resize(3);
    // ... and a chunk with no parent is still delivered.
    Chunk stray;
    stray.dir = SharedName::Below(SharedName(kBase), "gone");
    stray.slot = 1;
    stray.dirLength = static_cast<uint32_t>(kBase.size() + 5);
    FileEntry e;
    e.Name = SharedName::Below(stray.dir, "q");
    stray.entries.push_back(e);
    chunks.push_back(stray);
    std::vector<std::string> names = Names(InKeyOrder(chunks));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "b/x", "b/y", "c", "c/z", "gone/q"}));

    SideSet set;
    Gather(tree, chunks);
    DeliverInKeyOrder(chunks, set);
    EXPECT_EQ(Names(set.Entries()),
              (std::vector<std::string>{"a", "b", "b/x", "b/y", "c", "c/z", "d"}));
}

// A name listed twice (as a file system in trouble may) is no strict order:
// the set then keeps the first one and its order as usual, whether the
// names meet inside a subdirectory's stretch or between the top's entries.
TEST(ScanOrder, ANameListedTwiceIsKeptOnce) {
    for (const char* twice : {"b/x", "d"}) {
        SCOPED_TRACE(twice);
        const Tree tree = {
            {"", {"b/", "a", "c/", "d", "e"}},
            {"b/", {"y", "x"}},
            {"c/", {"z"}},
        };
        Chunks chunks;
        Gather(tree, chunks);
        for (Chunk& c : chunks) {
            for (std::size_t i = 0, n = c.entries.size(); i < n; ++i) {
                if (c.entries[i].Name.str().substr(kBase.size()) == twice)
                    c.entries.push_back(c.entries[i]);
            }
        }
        Chunks copy = chunks;
        bool strictlyOrdered = true;
        InKeyOrder(copy, &strictlyOrdered);
        EXPECT_FALSE(strictlyOrdered);
        SideSet set;
        DeliverInKeyOrder(chunks, set);
        EXPECT_EQ(Names(set.Entries()),
                  (std::vector<std::string>{"a", "b", "b/x", "b/y", "c", "c/z", "d", "e"}));
    }
}

// A directory's entries: one inline, more in a vector; whatever way they
// came and went, they read back as given.
TEST(ScanOrder, ChunkEntriesHoldWhatTheyAreGiven) {
    auto entry = [](uint64_t size) {
        FileEntry e;
        e.Name = SharedName("n" + std::to_string(size));
        e.Size = size;
        return e;
    };
    auto sizes = [](const ChunkEntries& entries) {
        std::vector<uint64_t> out;
        for (const FileEntry& e : entries) out.push_back(e.Size);
        return out;
    };
    for (std::size_t n : {0, 1, 2, 3, 200, 2000}) {
        SCOPED_TRACE(n);
        std::vector<uint64_t> expected;
        ChunkEntries pushed;
        std::vector<FileEntry> given;
        given.reserve(2 * n + 1);  // room a directory grew and never used
        for (std::size_t i = 0; i < n; ++i) {
            expected.push_back(i);
            pushed.push_back(entry(i));
            given.push_back(entry(i));
        }
        ChunkEntries taken;
        taken = std::move(given);
        EXPECT_LE(taken.capacity(), std::max<std::size_t>(1, n + n / 8));
        pushed.Fit();
        ChunkEntries copy = pushed;
        ChunkEntries moved = std::move(taken);
        for (const ChunkEntries* e : {&pushed, &copy, &moved}) EXPECT_EQ(sizes(*e), expected);
        if (n) {
            // An entry of the directory itself given again, as a file
            // system in trouble may list it.
            moved.push_back(moved[0]);
            expected.push_back(0);
            EXPECT_EQ(sizes(moved), expected);
            moved.resize(n);
            expected.pop_back();
        }
        std::vector<FileEntry> out = moved.TakeVector();
        EXPECT_TRUE(moved.empty());
        std::vector<uint64_t> outSizes;
        for (const FileEntry& e : out) outSizes.push_back(e.Size);
        EXPECT_EQ(outSizes, expected);
    }
}

// Threads' chunks join by whole blocks; every chunk arrives, once, and a
// chunk already held stays where it is.
TEST(ScanOrder, ChunksJoinWithoutLosingOne) {
    const int b = static_cast<int>(Chunks::kBlock);
    for (auto [have, more] : {std::pair{0, 70},
                              {b, b + 130},
                              {100, 0},
                              {100, 70},
                              {1, 1},
                              {b + 1, b},
                              {2 * b - 1, 2}}) {
        SCOPED_TRACE(std::to_string(have) + " + " + std::to_string(more));
        Chunks chunks, other;
        for (int k = 0; k < have; ++k) chunks.emplace_back().slot = static_cast<uint32_t>(k);
        for (int k = 0; k < more; ++k) other.emplace_back().slot = static_cast<uint32_t>(have + k);
        const Chunk* first = have ? &chunks[0] : nullptr;
        chunks.Splice(other);
        EXPECT_TRUE(other.empty());
        ASSERT_EQ(chunks.size(), static_cast<std::size_t>(have + more));
        std::vector<uint32_t> slots;
        for (const Chunk& c : chunks) slots.push_back(c.slot);
        std::sort(slots.begin(), slots.end());
        for (int k = 0; k < have + more; ++k) EXPECT_EQ(slots[k], static_cast<uint32_t>(k));
        if (have >= b) {
            EXPECT_EQ(&chunks[0], first);
        }
        chunks.emplace_back();
        EXPECT_EQ(chunks.size(), static_cast<std::size_t>(have + more + 1));
    }
}

}  // namespace
}  // namespace zv
