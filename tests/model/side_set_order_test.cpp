// A side set's order must be exactly that of a stable sort by key, keeping
// the first added of entries with the very same name, however the entries
// were gathered.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/side_set.h"

namespace zv {
namespace {

// The tag is stored as the size. Entries with the same name stay distinguishable that way, which
// shows which of them was kept.
FileEntry Make(const std::string& name, uint64_t tag) {
    FileEntry e;
    e.Name = name;
    e.NameOffset = static_cast<uint16_t>(name.rfind('/') + 1);
    e.Size = tag;
    return e;
}

// The expected order, built the plain way. The stable sort leaves equal names in the order they
// were added and std::unique keeps the first of each run, so the first added survives. Names
// differing in case are not equal and both stay.
std::vector<std::pair<std::string, uint64_t>> Reference(std::vector<FileEntry> v) {
    std::stable_sort(v.begin(), v.end(), KeyLess{});
    v.erase(std::unique(v.begin(), v.end(),
                        [](const FileEntry& a, const FileEntry& b) { return a.Name == b.Name; }),
            v.end());
    std::vector<std::pair<std::string, uint64_t>> out;
    for (auto& e : v) out.emplace_back(e.Name.str(), e.Size);
    return out;
}

// Takes the entries by value, so the caller's vector stays intact for Reference while AddAll may
// consume this copy.
std::vector<std::pair<std::string, uint64_t>> Ordered(std::vector<FileEntry> v, bool oneByOne) {
    SideSet set;
    if (oneByOne) {
        for (auto& e : v) set.Add(e);
    } else {
        set.AddAll(std::move(v));
    }
    std::vector<std::pair<std::string, uint64_t>> out;
    for (const FileEntry& e : set.Entries()) {
        out.emplace_back(e.Name.str(), e.Size);
    }
    return out;
}

// A tree of directories whose names differ in case and in the bytes around
// '/', each directory's entries gathered together as a scan does, with
// some names present twice.
std::vector<std::vector<FileEntry>> Chunks(std::mt19937& rng) {
    // '-' and '.' sort just before '/', so "sub.txt" falls before what lies below "sub/".
    const std::vector<std::string> parts = {"a",       "A",   "b",   "sub",      "SUB",
                                            "sub.txt", "s-b", "x y", "\xc3\xa4", "z"};
    std::vector<std::string> dirs = {"/base/"};
    for (int i = 0; i < 30; ++i) {
        std::string parent = dirs[rng() % dirs.size()];
        dirs.push_back(parent + parts[rng() % parts.size()] + "/");
    }
    std::sort(dirs.begin(), dirs.end());
    dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
    std::vector<std::vector<FileEntry>> chunks;
    uint64_t tag = 0;
    for (auto& d : dirs) {
        std::vector<FileEntry> c;
        int n = static_cast<int>(rng() % 12);
        // Up to 11 names are drawn from 10 parts, so repeats are common, and a directory may also
        // stay empty. The tag keeps counting across directories and is thus unique.
        for (int i = 0; i < n; ++i) c.push_back(Make(d + parts[rng() % parts.size()], ++tag));
        chunks.push_back(std::move(c));
    }
    return chunks;
}

TEST(SideSetOrder, SameAsStableSortHoweverGathered) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(1);
    for (int round = 0; round < 80; ++round) {
        auto chunks = Chunks(rng);
        std::shuffle(chunks.begin(), chunks.end(), rng);
        std::vector<FileEntry> scanLike;
        for (auto& c : chunks) scanLike.insert(scanLike.end(), c.begin(), c.end());
        std::vector<FileEntry> shuffled = scanLike;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        std::vector<FileEntry> sorted = scanLike;
        std::stable_sort(sorted.begin(), sorted.end(), KeyLess{});

        SCOPED_TRACE(round);
        // Each result is compared with a reference built from the same vector, because the order
        // of adding decides which duplicate survives.
        EXPECT_EQ(Ordered(scanLike, false), Reference(scanLike));
        EXPECT_EQ(Ordered(shuffled, false), Reference(shuffled));
        EXPECT_EQ(Ordered(sorted, true), Reference(sorted));
        EXPECT_EQ(Ordered(shuffled, true), Reference(shuffled));
    }
}

// Tags 3 and 5 repeat earlier names and are dropped. "/b/D/x" ties with "/b/d/x" when folded and
// goes first by its raw byte, 'D' being 0x44 and 'd' 0x64.
TEST(SideSetOrder, FirstAddedOfTheSameNameIsKept) {
    std::vector<FileEntry> v = {Make("/b/d/x", 1), Make("/b/a", 2), Make("/b/d/x", 3),
                                Make("/b/D/x", 4), Make("/b/a", 5)};
    EXPECT_EQ(Ordered(v, false), (std::vector<std::pair<std::string, uint64_t>>{
                                     {"/b/a", 2}, {"/b/D/x", 4}, {"/b/d/x", 1}}));
}

}  // namespace
}  // namespace zv
