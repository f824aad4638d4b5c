/*
 * Drives a Containers object through its public calls and checks what it keeps: two sides of rows,
 * where the records at the same row number on both sides form a pair. Most tests build their rows
 * with AddRows, which allocates a chain per side, fills each record and only then inserts the
 * chains. Two recorders attached in SetUp collect what the container reports, and tests clear them
 * before the step whose reports they compare. The last tests add rows already built, through
 * AppendRows, and expect them to read like chained ones.
 */
#include "model/container.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/app_state.h"
#include "support/held_entry.h"

namespace zv {
namespace {

// Stores each notification as one tuple, so a test can compare side, kind of change, first row and
// row count in a single check. The lock guards the append.
struct Recorder : ContainerListener {
    std::mutex m;
    std::vector<std::tuple<Side, ContainerChange, uint32_t, uint32_t>> events;
    void ContainerChanged(Side s, ContainerChange c, uint32_t first, uint32_t count) override {
        std::lock_guard l(m);
        events.emplace_back(s, c, first, count);
    }
};

// What the containers tell their observer, in order: "refused Right",
// "marked Left" ...
struct Observer : SelectionObserver {
    // Order and repeats are kept, so a test can tell two marks from one and can see that a step
    // reported nothing at all.
    std::vector<std::string> told;
    void SelectionRefused(Side s) override {
        told.push_back(std::string("refused ") + SideName(s));
    }
    void MarkedChanged(Side s) override { told.push_back(std::string("marked ") + SideName(s)); }
};

// Sets no NameOffset, date or time. The container tests compare whole names, sizes and attributes,
// so the defaults do for them.
FileEntry Named(const std::string& n, uint64_t size = 10, uint32_t attrs = 0) {
    FileEntry e;
    e.Name = n;
    e.Size = size;
    e.Attributes = attrs;
    return e;
}

// A pair of containers of its own, with a listener and an observer.
class ContainerTest : public ::testing::Test {
protected:
    // Both are attached before any row exists, so what AddRows itself sets off is recorded too.
    // That is why a test clears the records before counting events.
    void SetUp() override {
        cnr.SetListener(&rec_);
        cnr.SetObserver(&observer_);
    }
    // Rows of (left, right) entries, inserted as one chain per side.
    std::vector<std::pair<RecordId, RecordId>> AddRows(
        const std::vector<std::pair<FileEntry, FileEntry>>& rows) {
        // One count serves both sides. Row i on the left is the partner of row i on the right only
        // while both sides grow by equal numbers of rows.
        auto n = static_cast<uint32_t>(rows.size());
        RecordId l = cnr.Allocate(Side::Left, n);
        RecordId r = cnr.Allocate(Side::Right, n);
        std::vector<std::pair<RecordId, RecordId>> ids;
        // li and ri walk along the chains while l and r stay at the heads, which Insert needs
        // later.
        RecordId li = l, ri = r;
        for (auto& [le, re] : rows) {
            ContainerRecord lr;
            // SetEntry takes a pointer. The record is pointed at what Held returns and not at le,
            // which belongs to the caller's list and usually goes away with that temporary.
            lr.SetEntry(Held(Side::Left, le));
            ContainerRecord rr;
            rr.SetEntry(Held(Side::Right, re));
            // A blank half, given as FileEntry{}, is filled like any other record, so it takes up
            // a row and keeps the two sides in step.
            EXPECT_TRUE(cnr.Fill(li, lr));
            EXPECT_TRUE(cnr.Fill(ri, rr));
            ids.emplace_back(li, ri);
            // The next id is worked out from the id alone, without asking the container. After the
            // last row the ids step past the chain, and nothing uses them then.
            li = Containers::NextInChain(li);
            ri = Containers::NextInChain(ri);
        }
        // Insertion waits until every record is filled, so no row is shown without its entry.
        // Between these two calls the left side is n rows longer than the right.
        EXPECT_TRUE(cnr.Insert(Side::Left, l, n));
        EXPECT_TRUE(cnr.Insert(Side::Right, r, n));
        return ids;
    }

    const FileEntry* Held(Side side, const FileEntry& e) { return test::HeldEntry(cnr, side, e); }

    Containers cnr;
    Recorder rec_;
    Observer observer_;
};

// Allocating reserves records, and inserting turns them into rows. A chain may be inserted in
// part: of 3 records allocated here 2 become rows, numbered 0 and 1.
TEST_F(ContainerTest, ChainsAreShownOnlyOnceInsertedAndInOrder) {
    RecordId first = cnr.Allocate(Side::Left, 3);
    ASSERT_NE(first, kNoRecord);
    EXPECT_EQ(cnr.QueryFirst(Side::Left), kNoRecord);  // allocated is not shown
    EXPECT_FALSE(cnr.Insert(Side::Right, first, 3));   // wrong side
    // This succeeds with the same chain that the wrong side has just refused, so a refused Insert
    // leaves the chain usable.
    ASSERT_TRUE(cnr.Insert(Side::Left, first, 2));     // the third stays unused
    EXPECT_EQ(cnr.RowCount(Side::Left), 2u);
    RecordId second = cnr.QueryNext(cnr.QueryFirst(Side::Left));
    EXPECT_EQ(cnr.RowOf(second), 1u);
    // The walk stops after row 1 although a third record was allocated behind it.
    EXPECT_EQ(cnr.QueryNext(second), kNoRecord);
}

TEST_F(ContainerTest, RemovedRecordsAreRecognisedAsGone) {
    auto ids = AddRows({{Named("/l/a"), Named("/r/a")}});
    EXPECT_TRUE(cnr.IsLive(ids[0].first));
    cnr.RemoveAll(Side::Left);
    // New rows go in before the old id is checked, so the test would notice if that id came to
    // name a new record in place of the freed one.
    AddRows({{Named("/l/b"), Named("/r/b")}});
    EXPECT_FALSE(cnr.IsLive(ids[0].first));
    // Changing a record through a stale id must fail, and reading through one gives nullopt, not
    // another record's data.
    EXPECT_FALSE(cnr.SetEmphasis(Side::Left, ids[0].first, CRA_INUSE, true));
    EXPECT_EQ(cnr.Get(ids[0].first), std::nullopt);
}

// A record's partner is the record of its row on the other side, as long as
// both are there.
TEST_F(ContainerTest, PartnersAreTheRecordsOfTheSameRow) {
    // The second row has a blank right half. It is still a record, so it has a partner and is one.
    auto ids = AddRows({{Named("/l/a"), Named("/r/a")}, {Named("/l/b"), FileEntry{}}});
    for (const auto& [l, r] : ids) {
        EXPECT_EQ(cnr.PartnerOf(l), r);
        EXPECT_EQ(cnr.PartnerOf(r), l);
    }
    EXPECT_EQ(cnr.PartnerOf(kNoRecord), kNoRecord);
    cnr.RemoveAll(Side::Right);
    // The left record is still live here; it lacks a partner because the right side no longer has
    // a row 0.
    EXPECT_EQ(cnr.PartnerOf(ids[0].first), kNoRecord);   // its side has no rows now
    EXPECT_EQ(cnr.PartnerOf(ids[0].second), kNoRecord);  // itself gone
    // Selecting a record is refused while its row's other half is selected.
    cnr.RemoveAll(Side::Left);
    // Both sides are empty by now, so the new records meet in row 0. Had one side kept its old
    // rows, the two would have landed in different rows and not been partners.
    auto row = AddRows({{Named("/l/c"), Named("/r/c")}});
    EXPECT_TRUE(cnr.SetEmphasis(Side::Right, row[0].second, CRA_SELECTED, true));
    // The refusal is read from the record's emphasis on the next line; the return value is not
    // looked at.
    cnr.SetEmphasis(Side::Left, row[0].first, CRA_SELECTED, true);
    EXPECT_EQ(cnr.QueryEmphasis(row[0].first) & CRA_SELECTED, 0u);
}

// A record read out keeps its entry alive: a view may still show it after
// RemoveAll freed the records and let go of what held their entries.
TEST_F(ContainerTest, ARecordReadOutOutlivesRemoveAll) {
    auto ids = AddRows({{Named("/l/a", 7), Named("/r/a")}});
    std::optional<RecordCopy> copy = cnr.Get(ids[0].first);
    ASSERT_TRUE(copy);
    cnr.RemoveAll(Side::Left);
    // The replacement differs in name and size, 9 against 7, so a copy that merely looked into
    // reused storage would show the wrong values below.
    AddRows({{Named("/l/other", 9), Named("/r/b")}});
    EXPECT_EQ(copy->Entry().Name.str(), "/l/a");
    EXPECT_EQ(copy->Entry().Size, 7u);
    EXPECT_EQ(copy->Text(), "/l/a");
}

// Follows one set of three rows through marking, refusal, unmarking and removal. Each step builds
// on the state left by the one before, so the steps cannot be reordered.
TEST_F(ContainerTest, SelectionRulesTotalsAndTheObserver) {
    auto ids = AddRows({
        {Named("/l/a", 100), Named("/r/a", 7)},
        {Named("/l/b", 50), FileEntry{}},
        {Named("/l/dir", 4096, FILE_DIRECTORY), FileEntry{}},
    });
    // Packs count and bytes into a pair, so one comparison covers both.
    auto totals = [&](Side s) {
        MarkedTotals t = cnr.Marked(s);
        return std::make_pair(t.count, t.bytes);
    };
    using Totals = std::pair<uint32_t, uint64_t>;

    ASSERT_TRUE(cnr.SetEmphasis(Side::Left, ids[0].first, CRA_SELECTED, true));
    ASSERT_TRUE(cnr.SetEmphasis(Side::Left, ids[1].first, CRA_SELECTED, true));
    // The two marked files give a count of 2 and 100 + 50 = 150 bytes.
    EXPECT_EQ(totals(Side::Left), (Totals{2, 150}));
    // CheckConsistency answers with a text describing what is wrong, and an empty text means that
    // nothing was found.
    EXPECT_EQ(cnr.CheckConsistency(), "");
    EXPECT_EQ(observer_.told, (std::vector<std::string>{"marked Left", "marked Left"}));
    observer_.told.clear();

    // The partner is marked: refused, and the observer told.
    cnr.SetEmphasis(Side::Right, ids[0].second, CRA_SELECTED, true);
    EXPECT_FALSE(cnr.QueryEmphasis(ids[0].second) & CRA_SELECTED);
    // A blank half cannot be marked.
    cnr.SetEmphasis(Side::Right, ids[1].second, CRA_SELECTED, true);
    EXPECT_FALSE(cnr.QueryEmphasis(ids[1].second) & CRA_SELECTED);
    EXPECT_EQ(observer_.told, (std::vector<std::string>{"refused Right", "refused Right"}));
    EXPECT_EQ(totals(Side::Right), (Totals{0, 0}));
    EXPECT_EQ(cnr.CheckConsistency(), "");
    observer_.told.clear();

    // Directories are marked but not counted.
    cnr.SetEmphasis(Side::Left, ids[2].first, CRA_SELECTED, true);
    EXPECT_TRUE(cnr.QueryEmphasis(ids[2].first) & CRA_SELECTED);
    // The directory's 4096 bytes are left out, and so is the directory itself: the totals stay at
    // 2 and 150 although three records are now marked.
    EXPECT_EQ(totals(Side::Left), (Totals{2, 150}));

    // Selecting again changes nothing and tells nothing; clearing counts down.
    observer_.told.clear();
    cnr.SetEmphasis(Side::Left, ids[0].first, CRA_SELECTED, true);
    EXPECT_TRUE(observer_.told.empty());
    cnr.SetEmphasis(Side::Left, ids[0].first, CRA_SELECTED, false);
    // Taking the 100-byte file away leaves one file and 150 - 100 = 50 bytes.
    EXPECT_EQ(totals(Side::Left), (Totals{1, 50}));
    EXPECT_EQ(observer_.told, std::vector<std::string>{"marked Left"});
    // Passing kNoRecord starts the search at the top. The walk goes by the mark and not by the
    // totals, so it also stops at the directory: two records are found while the count is 1.
    EXPECT_EQ(cnr.QueryNextSelected(Side::Left, kNoRecord), ids[1].first);
    EXPECT_EQ(cnr.QueryNextSelected(Side::Left, ids[1].first), ids[2].first);
    EXPECT_EQ(cnr.QueryNextSelected(Side::Left, ids[2].first), kNoRecord);
    EXPECT_EQ(cnr.CheckConsistency(), "");

    // Other emphasis is no change of selection.
    observer_.told.clear();
    // With kNoRecord in place of a record, SetEmphasis applies to the whole side.
    cnr.SetEmphasis(Side::Left, kNoRecord, CRA_SOURCE, true);
    EXPECT_TRUE(observer_.told.empty());

    // Emptying a side takes its totals with its rows; until the other side
    // follows, the rows are out of step.
    cnr.RemoveAll(Side::Left);
    EXPECT_EQ(totals(Side::Left), (Totals{0, 0}));
    EXPECT_EQ(cnr.CheckConsistency(), "rows out of step: 0 left, 3 right");
    cnr.RemoveAll(Side::Right);
    EXPECT_EQ(cnr.CheckConsistency(), "");
}

// A change to a whole side is reported once with its range of rows, not once per row: three calls
// give three events, the first covering 2 rows from row 0.
TEST_F(ContainerTest, ContainerWideEmphasisAndNotifications) {
    auto ids = AddRows({{Named("/l/a"), Named("/r/a")}, {Named("/l/b"), Named("/r/b")}});
    rec_.events.clear();
    cnr.SetEmphasis(Side::Left, kNoRecord, CRA_SOURCE, true);
    EXPECT_TRUE(cnr.QueryEmphasis(ids[1].first) & CRA_SOURCE);
    cnr.SetEmphasis(Side::Left, kNoRecord, CRA_SOURCE, false);
    EXPECT_FALSE(cnr.QueryEmphasis(ids[0].first) & CRA_SOURCE);
    cnr.Invalidate(Side::Right);
    // Asserted, not merely expected, because the lines below index into events.
    ASSERT_EQ(rec_.events.size(), 3u);
    EXPECT_EQ(rec_.events[0], std::make_tuple(Side::Left, ContainerChange::Changed, 0u, 2u));
    EXPECT_EQ(std::get<1>(rec_.events[2]), ContainerChange::Invalidated);
}

TEST_F(ContainerTest, RowRangesVisitOnlyInsertedRowsInOrder) {
    AddRows({{Named("/l/a"), Named("/r/a")},
             {Named("/l/b"), FileEntry{}},
             {Named("/l/c"), Named("/r/c")}});
    // Allocated but not inserted: never visited.
    ASSERT_NE(cnr.Allocate(Side::Left, 2), kNoRecord);
    // Collects the row number and name of each visited record. Both bounds are inclusive: asking
    // for 0 to 1 yields two rows.
    auto visit = [this](Side side, uint32_t first, uint32_t last) {
        std::vector<std::pair<uint32_t, std::string>> seen;
        cnr.ForEachInRows(side, first, last, [&](uint32_t row, const ContainerRecord& r) {
            seen.emplace_back(row, r.Entry().Name.str());
        });
        return seen;
    };
    using Seen = std::vector<std::pair<uint32_t, std::string>>;
    // The upper bound is cut to the rows there are, so 1 to 100 yields rows 1 and 2. Ranges that
    // start past the end, run backwards or meet an empty side visit nothing.
    EXPECT_EQ(visit(Side::Left, 1, 100), (Seen{{1, "/l/b"}, {2, "/l/c"}}));
    // The blank half in row 1 is visited too, with an empty name.
    EXPECT_EQ(visit(Side::Right, 0, 1), (Seen{{0, "/r/a"}, {1, ""}}));
    EXPECT_EQ(visit(Side::Left, 3, 4), Seen{});
    EXPECT_EQ(visit(Side::Left, 2, 1), Seen{});
    cnr.RemoveAll(Side::Left);
    EXPECT_EQ(visit(Side::Left, 0, 0), Seen{});
}

// Rows made elsewhere join whole, between chains filled record by record,
// and read back as any others: partners, rows, walks, stretches, emphasis.
TEST_F(ContainerTest, RowsAppendedWholeReadLikeChainedOnes) {
    std::vector<std::string> names;
    // Each name encodes its row number, so row 2 is "/n100002" and any row can be checked without
    // a list of expected names.
    auto name = [&](int i) { return "/n" + std::to_string(100000 + i); };
    AddRows({{Named(name(0)), Named(name(0))}, {Named(name(1)), FileEntry{}}});
    PerSide<std::vector<ContainerRecord>> whole;
    const int kWhole = 5000;  // more than one block of the store
    for (int i = 2; i < 2 + kWhole; ++i) {
        for (Side side : kSides) whole[side].emplace_back().SetEntry(Held(side, Named(name(i))));
    }
    ASSERT_TRUE(cnr.AppendRows(std::move(whole)));
    AddRows({{Named(name(kWhole + 2)), Named(name(kWhole + 2))}});
    // Two chained rows, 5000 appended ones and one more chained row make 5003.
    const uint32_t rows = kWhole + 3;
    ASSERT_EQ(cnr.RowCount(Side::Left), rows);
    ASSERT_EQ(cnr.RowCount(Side::Right), rows);
    // Rows 0 and 1 come from the first chain, 2 and rows - 2 = 5001 are the first and last of
    // those appended whole, and rows - 1 = 5002 comes from the later chain. The joins on both ends
    // are thus checked.
    for (uint32_t i : {0u, 1u, 2u, 4095u, 4096u, rows - 2, rows - 1}) {
        RecordId l = cnr.RecordAt(Side::Left, i);
        RecordId r = cnr.RecordAt(Side::Right, i);
        EXPECT_EQ(cnr.PartnerOf(l), r) << i;
        EXPECT_EQ(cnr.PartnerOf(r), l) << i;
        EXPECT_EQ(cnr.RowOf(l), i);
        EXPECT_EQ(cnr.Get(l)->Entry().Name.str(), name(static_cast<int>(i)));
    }
    std::vector<std::string> walked;
    for (RecordId id = cnr.QueryFirst(Side::Left); id != kNoRecord; id = cnr.QueryNext(id))
        walked.push_back(cnr.Get(id)->Entry().Name.str());
    std::vector<std::string> spanned;
    // The end lies beyond the last row and is cut back. The start is row 1, so the result is
    // compared with the walk minus its first name.
    for (auto span : cnr.RowSpans(Side::Left, 1, rows + 10))
        for (const ContainerRecord& r : span) spanned.push_back(r.Entry().Name.str());
    ASSERT_EQ(walked.size(), rows);
    EXPECT_EQ(std::vector<std::string>(walked.begin() + 1, walked.end()), spanned);
    for (uint32_t i = 0; i < rows; ++i) EXPECT_EQ(walked[i], name(static_cast<int>(i)));
    EXPECT_EQ(cnr.CheckConsistency(), "");
    EXPECT_TRUE(cnr.SetEmphasis(Side::Left, kNoRecord, CRA_SELECTED, true));
    // No left entry is blank or a directory and nothing on the right is marked, so no row is
    // refused and all 5003 count.
    EXPECT_EQ(cnr.Marked(Side::Left).count, rows);
    EXPECT_EQ(cnr.CheckConsistency(), "");
}

TEST_F(ContainerTest, RowsAppendedWholeAreRefusedWhileAChainWaitsOrWhenUneven) {
    PerSide<std::vector<ContainerRecord>> rows;
    // Only the left side gets a row, which makes the sides uneven at 1 against 0.
    rows[Side::Left].emplace_back().SetEntry(Held(Side::Left, Named("/l/a")));
    EXPECT_FALSE(cnr.AppendRows(std::move(rows)));
    // The vectors were handed over with std::move above, so they are reset to a known empty state
    // before being filled again.
    rows = {};
    for (Side side : kSides) rows[side].emplace_back().SetEntry(Held(side, Named("/x/a")));
    // This time the rows are even, and the chain allocated but not yet inserted is the only reason
    // for the refusal. One on a single side is enough.
    ASSERT_NE(cnr.Allocate(Side::Right, 1), kNoRecord);
    EXPECT_FALSE(cnr.AppendRows(std::move(rows)));
    // Neither refusal left rows behind on either side.
    EXPECT_EQ(cnr.RowCount(Side::Left), 0u);
    EXPECT_EQ(cnr.RowCount(Side::Right), 0u);
}

}  // namespace
}  // namespace zv
