#include "engine/fill.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>

#include "core/format.h"
#include "engine/engine_state.h"
#include "engine/status.h"
#include "engine_fixture.h"
#include "files/scan.h"

namespace zv::test {
namespace {

class FillTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SetBase(Side::Left, "/data/left/");
        SetBase(Side::Right, "/mnt/r/");
    }
    // Runs a whole fill pass as the pipeline would, busy state entered first.
    void RunFill() {
        host.SendBusy(true);
        FillThread();
    }
    void AddBoth(const std::string& rel) {
        Set(Side::Left).Add(Entry(Side::Left, rel));
        Set(Side::Right).Add(Entry(Side::Right, rel));
    }
};

// The marked totals are those of the rows shown: a refill takes them with
// the marks, rows a pass keeps keep theirs.
TEST_F(FillTest, MarkedTotalsFollowTheRows) {
    AddBoth("a.txt");
    AddBoth("b.txt");
    RunFill();
    auto markFirst = [] {
        ASSERT_TRUE(
            Cnr().SetEmphasis(Side::Left, Cnr().RecordAt(Side::Left, 0), CRA_SELECTED, true));
    };
    markFirst();
    EXPECT_EQ(Cnr().Marked(Side::Left).count, 1u);
    EXPECT_EQ(Cnr().Marked(Side::Left).bytes, 10u);

    App().S(Side::Left).Refresh = 1;
    RunFill();
    EXPECT_EQ(Cnr().Marked(Side::Left).count, 0u);
    EXPECT_EQ(Cnr().Marked(Side::Left).bytes, 0u);
    EXPECT_EQ(host.Title(), "Zorvalen-All, 0/0 files marked");

    markFirst();
    App().SingleDirMode = 1;
    App().S(Side::Right).Refresh = 1;
    RunFill();  // in single-directory mode the right alone refills nothing
    EXPECT_TRUE(Cnr().QueryEmphasis(Cnr().RecordAt(Side::Left, 0)) & CRA_SELECTED);
    EXPECT_EQ(Cnr().Marked(Side::Left).count, 1u);
    EXPECT_EQ(host.Title(), "Zorvalen-All, 1/0 files marked");
}

// Marking from another thread while fills run: whatever the order, a
// side's marked totals are those of its marked rows.
TEST_F(FillTest, MarkedTotalsStayRightWhileAFillAndMarkingRace) {
    for (int i = 0; i < 2000; ++i) AddBoth("f" + std::to_string(i));
    std::atomic<bool> stop{false};
    std::thread marker([&] {
        for (uint32_t round = 0; !stop; ++round) {
            const uint32_t rows = Cnr().RowCount(Side::Left);
            if (round % 4 == 0) {
                Cnr().SetEmphasis(Side::Left, kNoRecord, CRA_SELECTED, round % 8 == 0);
            } else if (rows) {
                Cnr().SetEmphasis(Side::Left, Cnr().RecordAt(Side::Left, round * 7919 % rows),
                                  CRA_SELECTED, true);
            }
        }
    });
    for (int pass = 0; pass < 20; ++pass) {
        App().S(Side::Left).Refresh = 1;
        RunFill();
    }
    stop = true;
    marker.join();

    MarkedTotals seen;
    Cnr().ForEachInRows(Side::Left, 0, UINT32_MAX, [&](uint32_t, const ContainerRecord& r) {
        if (r.Attr & CRA_SELECTED) {
            ++seen.count;
            seen.bytes += r.Entry().Size;
        }
    });
    EXPECT_EQ(Cnr().Marked(Side::Left).count, seen.count);
    EXPECT_EQ(Cnr().Marked(Side::Left).bytes, seen.bytes);
    EXPECT_EQ(Cnr().Marked(Side::Right).count, 0u);
}

// A pass that finds both sides empty still ends as every pass does: the
// window leaves its busy state and learns that the pass is over, the rows
// of the pass before are gone, and the views never drew the containers
// while they were being emptied.
TEST_F(FillTest, BothEmptyStillEndsThePass) {
    AddBoth("old.txt");
    RunFill();
    for (Side s : kSides) {
        Set(s).RemoveAll();
        App().S(s).Refresh = 1;
    }
    RunFill();
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(App().BusyCount, 0);
    EXPECT_EQ(host.ProcessingDoneCount(), 2);
    EXPECT_EQ(host.Title(), "Zorvalen-All, 0/0 files marked");
    EXPECT_EQ(log.staleAtReset, (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(App().ContainersStale, 0);
}

TEST_F(FillTest, LeftEmptyRightThree) {
    for (const char* n : {"a", "b", "c"}) Set(Side::Right).Add(Entry(Side::Right, n));
    RunFill();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"|a", "|b", "|c"}));
    for (uint32_t i = 0; i < 3; ++i) {
        auto l = Cnr().Get(Cnr().RecordAt(Side::Left, i));
        auto r = Cnr().Get(Cnr().RecordAt(Side::Right, i));
        EXPECT_TRUE(l->Entry().empty());
        EXPECT_EQ(l->Category, CAT_UNIQUE);
        EXPECT_EQ(r->Category, CAT_UNIQUE);
    }
}

// Names pair with a to z folded, below base directories of different
// lengths; everything else becomes a one-sided row in merged order.
TEST_F(FillTest, MergePairsFoldedRelativeNames) {
    for (const char* n : {"a.txt", "B.txt", "c.txt", "sub/x"})
        Set(Side::Left).Add(Entry(Side::Left, n));
    for (const char* n : {"A.TXT", "b.txt", "d.txt", "SUB/X"})
        Set(Side::Right).Add(Entry(Side::Right, n));
    auto newer = Entry(Side::Left, "e", 10, 0, 5);
    Set(Side::Left).Add(newer);
    Set(Side::Right).Add(Entry(Side::Right, "E", 10, 0, 4));
    RunFill();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt|A.TXT", "B.txt|b.txt", "c.txt|", "|d.txt",
                                                "e|E", "sub/x|SUB/X"}));
    auto l = Cnr().Get(Cnr().RecordAt(Side::Left, 4));
    auto r = Cnr().Get(Cnr().RecordAt(Side::Right, 4));
    EXPECT_EQ(l->Category, CAT_NEWER);
    EXPECT_EQ(r->Category, CAT_OLDER);
    EXPECT_EQ(Cnr().Get(Cnr().RecordAt(Side::Left, 0))->Category, CAT_ALIKE);
}

// A case-sensitive file system holds names that differ only in letter case:
// the same name pairs first, what is left pairs in order.
TEST_F(FillTest, NamesDifferingInCaseAloneThePairsSameNameFirst) {
    struct Case {
        const char* why;
        std::vector<const char*> left;
        std::vector<const char*> right;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"extra variant on the left",
         {"A.txt", "a.txt", "b"},
         {"a.txt", "b"},
         {"A.txt|", "a.txt|a.txt", "b|b"}},
        {"extra variant on the right", {"a.txt"}, {"A.txt", "a.txt"}, {"|A.txt", "a.txt|a.txt"}},
        {"no same name: pairs in order", {"Ab", "ab"}, {"AB", "aB"}, {"Ab|AB", "ab|aB"}},
        {"one same, the rest in order",
         {"AB", "Ab", "ab"},
         {"aB", "ab"},
         {"AB|aB", "Ab|", "ab|ab"}},
        {"below a directory", {"D/x", "d/x"}, {"d/x"}, {"D/x|", "d/x|d/x"}},
    };
    for (const Case& c : cases) {
        Set(Side::Left).RemoveAll();
        Set(Side::Right).RemoveAll();
        for (const char* n : c.left) Set(Side::Left).Add(Entry(Side::Left, n));
        for (const char* n : c.right) Set(Side::Right).Add(Entry(Side::Right, n));
        App().S(Side::Left).Refresh = 1;
        RunFill();
        EXPECT_EQ(Rows(), c.rows) << c.why;
    }
}

TEST_F(FillTest, ChainsOf250InsertedInStep) {
    struct Case {
        const char* name;
        int rows;
        std::vector<uint32_t> inserts;
    };
    for (const Case& c : {Case{"exactly 250", 250, {250}}, Case{"251", 251, {250, 1}},
                          Case{"501", 501, {250, 250, 1}}}) {
        SCOPED_TRACE(c.name);
        log.events.clear();
        for (Side s : kSides) {
            Set(s).RemoveAll();
            App().S(s).Refresh = 1;
        }
        for (int i = 0; i < c.rows; ++i) AddBoth("f" + std::to_string(1000 + i));
        RunFill();
        std::vector<std::pair<Side, uint32_t>> expected;
        for (uint32_t n : c.inserts) {
            expected.emplace_back(Side::Left, n);
            expected.emplace_back(Side::Right, n);
        }
        EXPECT_EQ(log.Inserts(), expected);
        EXPECT_EQ(Cnr().RowCount(Side::Left), static_cast<uint32_t>(c.rows));
        EXPECT_EQ(Cnr().RowCount(Side::Right), static_cast<uint32_t>(c.rows));
        auto last = Cnr().Get(Cnr().RecordAt(Side::Left, c.rows - 1));
        EXPECT_EQ(last->Text(), "f" + std::to_string(1000 + c.rows - 1));
    }
}

// Directories never form rows, and never take a file's partner: among names
// that agree after folding, files pair with files, and a file opposite only
// a directory of its name is a one-sided row.
TEST_F(FillTest, DirectoriesNeverHideFiles) {
    struct Case {
        const char* why;
        std::vector<std::pair<const char*, uint32_t>> left, right;
        std::vector<std::string> rows;
    };
    const uint32_t D = FILE_DIRECTORY;
    const Case cases[] = {
        {"file opposite a directory", {{"a.txt", 0}}, {{"A.TXT", D}}, {"a.txt|"}},
        {"directory opposite a file", {{"a", D}}, {{"a", 0}}, {"|a"}},
        {"same bytes, one a directory", {{"x", 0}}, {{"x", D}}, {"x|"}},
        {"directories alone", {{"dir", D}}, {{"DIR", D}}, {}},
        {"the file partner wins over the directory",
         {{"a.txt", 0}},
         {{"A.TXT", D}, {"a.TXT", 0}},
         {"a.txt|a.TXT"}},
        {"directory of the exact name skipped",
         {{"A", 0}, {"a", D}},
         {{"A", D}, {"a", 0}},
         {"A|a"}},
        {"files below the directory still show",
         {{"a.txt", 0}},
         {{"A.TXT", D}, {"A.TXT/in", 0}},
         {"a.txt|", "|A.TXT/in"}},
    };
    for (const Case& c : cases) {
        Set(Side::Left).RemoveAll();
        Set(Side::Right).RemoveAll();
        for (auto [n, attrs] : c.left) Set(Side::Left).Add(Entry(Side::Left, n, 10, attrs));
        for (auto [n, attrs] : c.right) Set(Side::Right).Add(Entry(Side::Right, n, 10, attrs));
        App().S(Side::Left).Refresh = 1;
        RunFill();
        EXPECT_EQ(Rows(), c.rows) << c.why;
        for (uint32_t i = 0; i < Cnr().RowCount(Side::Left); ++i) {
            auto l = Cnr().Get(Cnr().RecordAt(Side::Left, i));
            auto r = Cnr().Get(Cnr().RecordAt(Side::Right, i));
            if (l->Entry().empty() || r->Entry().empty()) {
                EXPECT_EQ(l->Category, CAT_UNIQUE) << c.why;
                EXPECT_EQ(r->Category, CAT_UNIQUE) << c.why;
            }
        }
    }
}

TEST_F(FillTest, CategoryFilters) {
    // One row of each category, then what every filter shows.
    auto add = [](const std::string& n, FileEntry l, FileEntry r) {
        if (!l.empty()) Set(Side::Left).Add(l);
        if (!r.empty()) Set(Side::Right).Add(r);
        (void)n;
    };
    add("alike", Entry(Side::Left, "alike"), Entry(Side::Right, "alike"));
    add("attr", Entry(Side::Left, "attr", 10, FILE_READONLY), Entry(Side::Right, "attr"));
    FileEntry eaL = Entry(Side::Left, "ea");
    eaL.EaSize = 42;
    add("ea", eaL, Entry(Side::Right, "ea"));
    add("newer", Entry(Side::Left, "newer", 10, 0, 9), Entry(Side::Right, "newer"));
    add("older", Entry(Side::Left, "older"), Entry(Side::Right, "older", 10, 0, 9));
    add("size", Entry(Side::Left, "size", 11), Entry(Side::Right, "size"));
    add("uniq", Entry(Side::Left, "uniq"), FileEntry{});

    struct Case {
        int32_t mode;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {kFilterAll,
         {"alike|alike", "attr|attr", "ea|ea", "newer|newer", "older|older", "size|size", "uniq|"}},
        {kFilterAlike, {"alike|alike"}},
        {kFilterDifferent,
         {"attr|attr", "ea|ea", "newer|newer", "older|older", "size|size", "uniq|"}},
        {kFilterModified, {"newer|newer", "older|older", "size|size"}},
        {kFilterUnique, {"uniq|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FilterName(c.mode));
        App().FilterMode = c.mode;
        App().S(Side::Left).Refresh = 1;
        RunFill();
        EXPECT_EQ(Rows(), c.rows);
    }
}

TEST_F(FillTest, UniqueFilterOnIdenticalSidesShowsNothing) {
    for (const char* n : {"a", "b", "c"}) AddBoth(n);
    App().FilterMode = kFilterUnique;
    RunFill();
    EXPECT_EQ(Cnr().RowCount(Side::Left), 0u);
    EXPECT_EQ(Cnr().RowCount(Side::Right), 0u);
}

TEST_F(FillTest, CancelAfter600RowsKeepsTheRowsFilled) {
    for (int i = 0; i < 1000; ++i) AddBoth("f" + std::to_string(1000 + i));
    SetFillRowHook([](uint32_t rows) {
        if (rows == 600) App().CancelEvent.Post();
    });
    RunFill();
    EXPECT_EQ(log.Inserts(), (std::vector<std::pair<Side, uint32_t>>{{Side::Left, 250},
                                                                     {Side::Right, 250},
                                                                     {Side::Left, 250},
                                                                     {Side::Right, 250},
                                                                     {Side::Left, 100},
                                                                     {Side::Right, 100}}));
    EXPECT_EQ(Cnr().RowCount(Side::Right), 600u);
    EXPECT_EQ(Cnr().Get(Cnr().RecordAt(Side::Left, 599))->Text(), "f1599");
    // The pass still ends normally, and the next one is not cancelled.
    EXPECT_EQ(host.ProcessingDoneCount(), 1);
    EXPECT_EQ(App().BusyCount, 0);
    EXPECT_FALSE(App().CancelEvent.IsPosted());
    EXPECT_EQ(App().S(Side::Left).Refresh, 0);
}

// The include list admits rows by their relative names: a bare name in every
// directory, a name listed with a directory at that one path.
TEST_F(FillTest, IncludeList) {
    struct Inc {
        std::string path;
        uint16_t offset = 0;
        uint32_t attrs = 0;
    };
    struct Case {
        const char* name;
        std::vector<Inc> includes;
        std::vector<std::string> left, right;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"files named",
         {{"A.TXT"}, {"C.TXT"}},
         {"a.txt", "b.txt", "c.txt"},
         {"a.txt", "b.txt", "c.txt"},
         {"a.txt|a.txt", "c.txt|c.txt"}},
        {"list empty", {}, {"a.txt", "b.txt"}, {"a.txt", "b.txt"}, {}},
        {"a directory entry names no file", {{"SUB", 0, FILE_DIRECTORY}}, {"a.txt"}, {"sub/a"}, {}},
        {"right-only tail tested with its own names",
         {{"A.TXT"}, {"Y.TXT"}},
         {"a.txt"},
         {"a.txt", "x.txt", "y.txt"},
         {"a.txt|a.txt", "|y.txt"}},
        {"left-only and right-only rows",
         {{"B.TXT"}, {"C.TXT"}},
         {"a.txt", "b.txt"},
         {"c.txt", "d.txt"},
         {"b.txt|", "|c.txt"}},
        {"a bare name matches in every directory",
         {{"A.TXT"}},
         {"a.txt", "sub/a.txt", "sub/b.txt", "z/deep/A.txt"},
         {},
         {"a.txt|", "sub/a.txt|", "z/deep/A.txt|"}},
        {"a relative path matches that path only",
         {{"SUB/A.TXT", 4}, {"x/B.C"}},
         {"a.txt", "b.c", "sub/a.txt", "x/b.c", "x/sub/a.txt"},
         {"sub/a.txt"},
         {"sub/a.txt|sub/a.txt", "x/b.c|"}},
        {"full paths below either side, in no order of bare names",
         {{"/data/left/z/a.txt", 12}, {"/data/left/b.txt", 11}, {"/mnt/r/m/Q.C", 9}},
         {"a.txt", "b.txt", "z/a.txt", "z/b.txt"},
         {"b.txt", "m/q.c", "q.c"},
         {"b.txt|b.txt", "|m/q.c", "z/a.txt|"}},
        {"a full path outside both sides matches by its end",
         {{"/old/copy/sub/a.txt", 14}},
         {"a.txt", "b.txt", "sub/a.txt", "sub2/a.txt"},
         {},
         {"a.txt|", "sub/a.txt|"}},
        {"upper-case match of a quoted name with a comma",
         {{"/data/left/X,Y/N.C", 15}},
         {"x,y/n.c", "x,y/m.c"},
         {},
         {"x,y/n.c|"}},
    };
    App().IncludeListFile = "/lists/include.lst";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Includes().RemoveAll();
        for (Side s : kSides) Set(s).RemoveAll();
        for (const Inc& i : c.includes) {
            FileEntry e;
            e.Name = i.path;
            e.NameOffset = i.offset;
            e.Attributes = i.attrs;
            Includes().Add(e);
        }
        for (auto& n : c.left) Set(Side::Left).Add(Entry(Side::Left, n));
        for (auto& n : c.right) Set(Side::Right).Add(Entry(Side::Right, n));
        App().S(Side::Left).Refresh = 1;
        RunFill();
        EXPECT_EQ(Rows(), c.rows);
    }
}

TEST_F(FillTest, NoIncludeListNameShowsEverything) {
    AddBoth("a.txt");
    RunFill();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt|a.txt"}));
}

TEST_F(FillTest, SingleDirModeWithOnlyRightRefreshKeepsTheRows) {
    AddBoth("a.txt");
    RunFill();
    ASSERT_EQ(Rows().size(), 1u);
    log.events.clear();
    Set(Side::Left).RemoveAll();
    App().SingleDirMode = 1;
    App().S(Side::Left).Refresh = 0;
    App().S(Side::Right).Refresh = 1;
    RunFill();
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_TRUE(log.Inserts().empty());
    EXPECT_EQ(App().BusyCount, 0);
    EXPECT_EQ(host.ProcessingDoneCount(), 2);
    EXPECT_EQ(App().S(Side::Right).Refresh, 0);
}

// The records point at their side sets' entries. A loader empties and
// refills a set while the window still shows the rows, and a view keeps
// records and copies of them: whatever it reads stays as the fill made it,
// by a fill on one thread or on several, until a refill frees the rows,
// and a copy read out longer still.
TEST_F(FillTest, RowsKeepTheirEntriesWhileTheirSetsAreEmptiedAndRefilled) {
    for (unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(threads);
        SetScanThreads(threads);
        for (Side s : kSides) Set(s).RemoveAll();
        for (int i = 0; i < 9000; ++i)
            AddBoth("d" + std::to_string(i % 7) + "/f" + std::to_string(i));
        App().S(Side::Left).Refresh = 1;
        RunFill();
        const uint32_t rows = Cnr().RowCount(Side::Left);
        ASSERT_EQ(rows, 9000u);
        PerSide<std::vector<std::span<const ContainerRecord>>> spans;
        for (Side s : kSides) spans[s] = Cnr().RowSpans(s, 0, rows);
        auto shown = [&](Side s) {
            std::vector<std::string> out;
            for (auto span : spans[s])
                for (const ContainerRecord& r : span)
                    out.push_back(r.Text() + " " + std::to_string(r.Entry().Size));
            return out;
        };
        const PerSide<std::vector<std::string>> before{{shown(Side::Left), shown(Side::Right)}};
        std::optional<RecordCopy> copy = Cnr().Get(Cnr().RecordAt(Side::Right, rows - 1));
        ASSERT_TRUE(copy);
        const std::string copied = copy->Entry().Name.str();

        // As the loaders do: each set emptied, refilled with other files
        // and put in order; in single-directory mode the right set is only
        // emptied, and its rows stay.
        for (Side s : kSides) {
            Set(s).RemoveAll();
            for (int i = 0; i < 12000; ++i) Set(s).Add(Entry(s, "new/g" + std::to_string(i), 77));
            Set(s).Order();
        }
        App().SingleDirMode = 1;
        App().S(Side::Right).Refresh = 1;
        Set(Side::Right).RemoveAll();
        RunFill();
        App().SingleDirMode = 0;
        for (Side s : kSides) EXPECT_EQ(shown(s), before[s]) << SideName(s);

        App().S(Side::Left).Refresh = 1;
        RunFill();
        EXPECT_EQ(Rows().front(), "new/g0|");
        EXPECT_EQ(copy->Entry().Name.str(), copied);
        EXPECT_EQ(copy->Entry().Size, 10u);
    }
}

TEST_F(FillTest, RecordsShowTheRelativeNameAndAreUnmarked) {
    Set(Side::Left).Add(Entry(Side::Left, "sub/deep/f.c", 1234));
    App().S(Side::Left).Refresh = 1;
    host.StatsOpen = true;
    RunFill();
    auto l = Cnr().Get(Cnr().RecordAt(Side::Left, 0));
    EXPECT_EQ(l->Text(), "sub/deep/f.c");
    EXPECT_EQ(l->Attr, 0u);
    EXPECT_EQ(l->Entry().Size, 1234u);
    EXPECT_FALSE(host.StatsItems().empty());
}

// A large fill is matched on several threads, in stretches split where the
// folded names change: its rows, their order, categories and partners are
// those of the fill on one thread, with case variants on both sides and
// files opposite directories of their name, in every filter and with an
// include list.
TEST_F(FillTest, FillOnSeveralThreadsMakesTheRowsOfTheFillOnOne) {
    std::mt19937 rng(20241222);
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    auto mixed = [&](std::string s) {
        for (char& c : s)
            if (chance(30)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::vector<std::string> bare;
    for (int i = 0; i < 12000; ++i) {
        std::string name = "f" + std::to_string(i % 997) + "_" + std::to_string(i) + ".txt";
        std::string rel = "dir" + std::to_string(i / 150) + "/" + name;
        if (i % 240 == 0) bare.push_back(name);
        int day = 1 + static_cast<int>(rng() % 3);
        uint64_t size = chance(95) ? 10 : 11;
        if (!chance(5)) Set(Side::Left).Add(Entry(Side::Left, mixed(rel), 10, 0, day));
        if (!chance(5)) {
            uint32_t attrs = chance(2) ? uint32_t{FILE_DIRECTORY} : 0u;
            Set(Side::Right).Add(Entry(Side::Right, mixed(rel), size, attrs, chance(90) ? day : 4));
        }
        // The same name again in other letter case, on one side or both.
        if (chance(3)) Set(Side::Left).Add(Entry(Side::Left, mixed(rel), 10, 0, day));
        if (chance(3)) Set(Side::Right).Add(Entry(Side::Right, mixed(rel), 10, 0, day));
    }
    auto fill = [&](unsigned threads) {
        SetScanThreads(threads);
        App().S(Side::Left).Refresh = 1;
        RunFill();
        std::vector<std::string> rows = Rows();
        for (uint32_t i = 0; i < rows.size(); ++i) {
            auto l = Cnr().Get(Cnr().RecordAt(Side::Left, i));
            auto r = Cnr().Get(Cnr().RecordAt(Side::Right, i));
            rows[i] += "|" + std::to_string(l->Category) + std::to_string(r->Category);
        }
        return rows;
    };
    for (int32_t mode :
         {kFilterAll, kFilterAlike, kFilterDifferent, kFilterModified, kFilterUnique}) {
        SCOPED_TRACE(mode);
        App().FilterMode = mode;
        std::vector<std::string> one = fill(1);
        EXPECT_GT(one.size(), mode == kFilterAll ? 12000u : 100u);
        EXPECT_EQ(fill(8), one);
    }
    App().FilterMode = kFilterAll;
    App().IncludeListFile = "/lists/include.lst";
    for (const std::string& name : bare) {
        FileEntry e;
        e.Name = name;
        Includes().Add(e);
    }
    std::vector<std::string> one = fill(1);
    EXPECT_GT(one.size(), bare.size() / 2);
    EXPECT_EQ(fill(8), one);
    App().IncludeListFile.clear();
    Includes().RemoveAll();
    SetScanThreads(0);
}

}  // namespace
}  // namespace zv::test
