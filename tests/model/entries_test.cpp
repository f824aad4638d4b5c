/*
 * Checks the rules for comparing, filtering and ordering file entries, without any container.
 * Tables of cases run pairs of entries through ClassifyPair and categories through FilterShows,
 * and a few direct comparisons fix how names are folded. The SideSet tests then gather entries in
 * different ways and read them back ordered by those name rules, with the first of several entries
 * of the same name kept. The last one also holds on to a list the set has handed out while the set
 * goes on changing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/app_state.h"
#include "model/category.h"
#include "model/file_entry.h"
#include "model/side_set.h"

namespace zv {
namespace {

// Entries made with the defaults share date, time and attributes, so a case differs only in what
// it spells out. Dates are day, month and years since 1900.
FileEntry Entry(std::string name, uint64_t size = 0, CDate date = {1, 1, 100},
                CTime time = {0, 0, 0}, uint32_t attrs = 0, uint32_t ea = 0) {
    FileEntry e;
    e.Name = name;
    // Points at the bare name: "/l/a" gives 3. Without a slash, npos + 1 wraps around to 0, so the
    // whole text is the bare name.
    e.NameOffset = static_cast<uint16_t>(name.find_last_of('/') + 1);
    e.Size = size;
    e.Date = date;
    e.Time = time;
    e.Attributes = attrs;
    e.EaSize = ea;
    return e;
}

// Most rows take a matching pair and change one property, so a failure points at a single rule.
// The name in each row is printed when its check fails.
TEST(ClassifyTest, Table) {
    struct Case {
        const char* name;
        FileEntry left;
        FileEntry right;
        bool archived;
        Category expected;
    };
    const CDate d{2, 3, 94};
    // The third number counts two-second steps, so {10, 0, 1} in the last row stands for 10:00:02.
    const CTime t{10, 0, 0};
    // The "4 GiB apart" pair is 5 GiB against 1 GiB. The difference is exactly 2^32, so the lower
    // 32 bits of both sizes are equal, and a comparison cut to 32 bits would call them alike.
    const Case cases[] = {
        {"left only", Entry("/l/a"), FileEntry{}, false, CAT_UNIQUE},
        {"right only", FileEntry{}, Entry("/r/a"), false, CAT_UNIQUE},
        {"alike", Entry("/l/a", 5, d, t), Entry("/r/a", 5, d, t), false, CAT_ALIKE},
        {"sizes 100 and 101", Entry("/l/a", 100, d, t), Entry("/r/a", 101, d, t), false,
         CAT_SIZE_DIFFERS},
        {"4 GiB apart in size", Entry("/l/a", 5ull << 30, d, t), Entry("/r/a", 1ull << 30, d, t),
         false, CAT_SIZE_DIFFERS},
        {"ea 0 and 42", Entry("/l/a", 5, d, t, 0, 0), Entry("/r/a", 5, d, t, 0, 42), false,
         CAT_ATTRIB_DIFFERS},
        {"read-only differs", Entry("/l/a", 5, d, t, FILE_READONLY), Entry("/r/a", 5, d, t), false,
         CAT_ATTRIB_DIFFERS},
        {"archived ignored", Entry("/l/a", 5, d, t, FILE_ARCHIVED), Entry("/r/a", 5, d, t), false,
         CAT_ALIKE},
        {"archived counted", Entry("/l/a", 5, d, t, FILE_ARCHIVED), Entry("/r/a", 5, d, t), true,
         CAT_ATTRIB_DIFFERS},
        {"directory bit not compared", Entry("/l/a", 5, d, t, FILE_DIRECTORY),
         Entry("/r/a", 5, d, t), false, CAT_ALIKE},
        {"date decides over hour", Entry("/l/a", 1, {2, 3, 94}, {1, 0, 0}),
         Entry("/r/a", 1, {1, 3, 94}, {23, 0, 0}), false, CAT_NEWER},
        {"2003 newer than 1999", Entry("/l/a", 1, {1, 1, 103}), Entry("/r/a", 1, {31, 12, 99}),
         false, CAT_NEWER},
        {"older by two seconds", Entry("/l/a", 1, d, {10, 0, 0}), Entry("/r/a", 1, d, {10, 0, 1}),
         false, CAT_OLDER},
    };
    for (const Case& c : cases) {
        // The answer is given from the left entry's point of view: CAT_NEWER means that the left
        // one is newer.
        Category got = ClassifyPair(c.left, c.right, c.archived);
        EXPECT_EQ(got, c.expected) << c.name;
        // The right record carries the mirror.
        if (c.expected == CAT_NEWER) {
            EXPECT_EQ(Mirror(got), CAT_OLDER) << c.name;
        }
    }
    // 10:00:00 and 10:00:01 share the two-second count 0: equal in time.
    EXPECT_EQ(
        ClassifyPair(Entry("/l/a", 1, d, {10, 0, 0}), Entry("/r/a", 1, d, {10, 0, 1 / 2}), false),
        CAT_ALIKE);
}

TEST(ClassifyTest, FilterTable) {
    // The order here fixes the columns of the table below; changing one without the other would
    // test the wrong pairs.
    const Category all[] = {CAT_UNIQUE,       CAT_NEWER,          CAT_ALIKE,  CAT_OLDER,
                            CAT_SIZE_DIFFERS, CAT_ATTRIB_DIFFERS, CAT_CONTENT};
    // Rows: filter mode; columns in the order of `all`.
    const bool shown[5][7] = {
        {1, 1, 1, 1, 1, 1, 1},  // All
        {0, 0, 1, 0, 0, 0, 0},  // Alike
        {1, 1, 0, 1, 1, 1, 1},  // Different
        {0, 1, 0, 1, 1, 0, 1},  // Modified
        {1, 0, 0, 0, 0, 0, 0},  // Unique
    };
    for (int mode = 0; mode < 5; ++mode) {
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(FilterShows(mode, all[i]), shown[mode][i])
                << "mode " << mode << " cat " << all[i];
        }
    }
    // A mode outside 0 to 4 hides nothing here, as mode 0 does.
    EXPECT_TRUE(FilterShows(7, CAT_ALIKE));
}

TEST(KeyOrderTest, FoldedBytesAndPrefixes) {
    EXPECT_EQ(CompareFolded("readme.txt", "README.TXT"), 0);
    EXPECT_LT(CompareFolded("abc", "abcd"), 0);  // a prefix sorts first
    // Folded, 'a' is 0x41 and comes before 'B' at 0x42. Compared as raw bytes, 'a' at 0x61 would
    // come after it.
    EXPECT_LT(CompareFolded("a", "B"), 0);
    // The first differing byte decides before the length does: 'Z' (0x5A) against 'A' (0x41).
    EXPECT_GT(CompareFolded("Z", "a_"), 0);
    EXPECT_NE(CompareFolded("\x84", "\x8E"), 0);  // bytes above 127 are not folded
    // 0xE4 is 228 as an unsigned byte and sorts after 'Z'; as a signed char it would be negative
    // and sort first.
    EXPECT_GT(CompareFolded("\xE4", "z"), 0);     // and compare unsigned
    // Folding goes to upper case, so '_' (0x5F) sorts after every letter.
    EXPECT_GT(CompareFolded("_", "z"), 0);
    EXPECT_LT(CompareFolded("[", "_"), 0);
}

// Names that differ only in case are separate entries. They tie when folded, and the raw bytes
// then decide: 'R' (0x52) puts README.TXT before readme.txt.
TEST(SideSetTest, OrderKeepsCaseVariantsAndDropsExactDuplicates) {
    SideSet set;
    EXPECT_TRUE(set.Add(Entry("/d/b.txt", 1)));
    EXPECT_TRUE(set.Add(Entry("/d/README.TXT", 2)));
    EXPECT_TRUE(set.Add(Entry("/d/readme.txt", 3)));
    EXPECT_TRUE(set.Add(Entry("/d/a.txt", 4)));
    // The result is not checked here: the set has not been ordered yet, and a duplicate is only
    // sure to be noticed afterwards.
    set.Add(Entry("/d/b.txt", 99));  // the very same name: the first one stays
    std::vector<std::string> names;
    std::vector<uint64_t> sizes;
    for (const FileEntry& e : set.Entries()) {
        names.push_back(e.Name.str());
        sizes.push_back(e.Size);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"/d/a.txt", "/d/b.txt", "/d/README.TXT", "/d/readme.txt"}));
    // Size 1 shows that the first b.txt survived and not the later one with 99.
    EXPECT_EQ(sizes[1], 1u);
    EXPECT_FALSE(set.Add(Entry("/d/readme.txt")));  // known present once ordered
    set.RemoveAll();
    EXPECT_TRUE(set.Entries().empty());
}

TEST(EntryTest, RelativeAndBareNames) {
    FileEntry e = Entry("/base/sub/file.c");
    // The 6 is the length of "/base/", the part to cut off. The empty entry is shorter than that
    // and still yields an empty text.
    EXPECT_EQ(RelativeName(e, 6), "sub/file.c");
    EXPECT_EQ(BareName(e), "file.c");
    EXPECT_EQ(RelativeName(kEmptyEntry, 6), "");
    EXPECT_TRUE(kEmptyEntry.empty());
    FileEntry copy = e;  // plain value copy shares the name bytes
    EXPECT_EQ(copy.Name.Id(), e.Name.Id());
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Three inputs: one in order, one out of order, and one added to a set that already holds an
// entry. In each case the set ends up ordered and the earliest entry of a name wins, so /d/b keeps
// size 9 over the later 2.
TEST(SideSetTest, AddInOrderTakesOverASortedSideAndStillOrdersTheRest) {
    auto names = [](SideSet& set) {
        std::vector<std::string> out;
        for (const FileEntry& e : set.Entries()) {
            out.push_back(e.Name.str() + "#" + std::to_string(e.Size));
        }
        return out;
    };
    SideSet sorted;
    sorted.AddInOrder({Entry("/d/a", 1), Entry("/d/B", 2), Entry("/d/B", 3), Entry("/d/c", 4)});
    EXPECT_EQ(names(sorted), (std::vector<std::string>{"/d/a#1", "/d/B#2", "/d/c#4"}));

    SideSet unsorted;
    unsorted.AddInOrder({Entry("/d/c", 1), Entry("/d/a", 2), Entry("/d/c", 3)});
    EXPECT_EQ(names(unsorted), (std::vector<std::string>{"/d/a#2", "/d/c#1"}));

    SideSet filled;
    filled.Add(Entry("/d/b", 9));
    filled.AddInOrder({Entry("/d/a", 1), Entry("/d/b", 2)});
    EXPECT_EQ(names(filled), (std::vector<std::string>{"/d/a#1", "/d/b#9"}));
}

// Entries handed out are pointed at by container rows: whatever the set
// does next, they stay where they are and as they were, and the set goes
// on from a copy of them or from empty.
TEST(SideSetTest, SharedEntriesStayAsTheyAreWhateverTheSetDoesNext) {
    auto listed = [](const std::vector<FileEntry>& v) {
        std::vector<std::string> out;
        for (const FileEntry& e : v) out.push_back(e.Name.str() + "#" + std::to_string(e.Size));
        return out;
    };
    using Names = std::vector<std::string>;
    // change runs on a set holding b#1 and c#2 whose entries have already been handed out, and
    // after is what the set itself must list then.
    struct Case {
        const char* name;
        std::function<void(SideSet&)> change;
        Names after;
    };
    const Case cases[] = {
        {"emptied", [](SideSet& s) { s.RemoveAll(); }, {}},
        {"one added", [](SideSet& s) { s.Add(Entry("/d/a", 3)); }, {"/d/a#3", "/d/b#1", "/d/c#2"}},
        {"a batch added and ordered",
         [](SideSet& s) {
             s.AddAll({Entry("/d/d", 4), Entry("/d/a", 3)});
         },
         {"/d/a#3", "/d/b#1", "/d/c#2", "/d/d#4"}},
        {"added in order",
         [](SideSet& s) {
             s.AddInOrder({Entry("/d/b", 9), Entry("/d/e", 5)});
         },
         {"/d/b#1", "/d/c#2", "/d/e#5"}},
        {"adopted",
         [](SideSet& s) { s.AdoptOrdered({Entry("/d/f", 6)}); },
         {"/d/b#1", "/d/c#2", "/d/f#6"}},
        {"taken", [](SideSet& s) { EXPECT_EQ(s.TakeUnordered().size(), 2u); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SideSet set;
        set.Add(Entry("/d/c", 2));
        set.Add(Entry("/d/b", 1));
        // The list comes out ordered, with b in front although c was added first. Keeping this
        // pointer during the change is the point of the test.
        std::shared_ptr<const std::vector<FileEntry>> shared = set.SharedEntries();
        // Remembers where the first entry lies, so the check below catches a list that was moved
        // even if its contents stayed equal.
        const FileEntry* first = &shared->front();
        c.change(set);
        EXPECT_EQ(listed(set.Entries()), c.after);
        EXPECT_EQ(&shared->front(), first);
        EXPECT_EQ(listed(*shared), (Names{"/d/b#1", "/d/c#2"}));
    }
}

}  // namespace
}  // namespace zv
