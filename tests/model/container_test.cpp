#include "model/container.h"

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/scripted_ui_host.h"

namespace zv {
namespace {

struct Recorder : ContainerListener {
    std::mutex m;
    std::vector<std::tuple<Side, ContainerChange, uint32_t, uint32_t>> events;
    void ContainerChanged(Side s, ContainerChange c, uint32_t first, uint32_t count) override {
        std::lock_guard l(m);
        events.emplace_back(s, c, first, count);
    }
};

FileEntry Named(const std::string& n, uint64_t size = 10, uint32_t attrs = 0) {
    FileEntry e;
    e.Name = n;
    e.Size = size;
    e.Attributes = attrs;
    return e;
}

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppState();
        SetHost(&host_);
        Cnr().SetListener(&rec_);
        for (Side s : kSides) Cnr().RemoveAll(s);
    }
    void TearDown() override {
        Cnr().SetListener(nullptr);
        for (Side s : kSides) Cnr().RemoveAll(s);
        SetHost(nullptr);
    }
    // Rows of (left, right) entries, inserted as one chain per side.
    std::vector<std::pair<RecordId, RecordId>> AddRows(const std::vector<std::pair<FileEntry, FileEntry>>& rows) {
        auto n = static_cast<uint32_t>(rows.size());
        RecordId l = Cnr().Allocate(Side::Left, n);
        RecordId r = Cnr().Allocate(Side::Right, n);
        std::vector<std::pair<RecordId, RecordId>> ids;
        RecordId li = l, ri = r;
        for (auto& [le, re] : rows) {
            ContainerRecord lr;
            lr.Entry = le;
            lr.Partner = ri;
            ContainerRecord rr;
            rr.Entry = re;
            rr.Partner = li;
            EXPECT_TRUE(Cnr().Fill(li, lr));
            EXPECT_TRUE(Cnr().Fill(ri, rr));
            ids.emplace_back(li, ri);
            li = Containers::NextInChain(li);
            ri = Containers::NextInChain(ri);
        }
        EXPECT_TRUE(Cnr().Insert(Side::Left, l, n));
        EXPECT_TRUE(Cnr().Insert(Side::Right, r, n));
        return ids;
    }

    ScriptedUiHost host_;
    Recorder rec_;
};

TEST_F(ContainerTest, ChainsAreShownOnlyOnceInsertedAndInOrder) {
    RecordId first = Cnr().Allocate(Side::Left, 3);
    ASSERT_NE(first, kNoRecord);
    EXPECT_EQ(Cnr().QueryFirst(Side::Left), kNoRecord);  // allocated is not shown
    EXPECT_FALSE(Cnr().Insert(Side::Right, first, 3));   // wrong side
    ASSERT_TRUE(Cnr().Insert(Side::Left, first, 2));     // the third stays unused
    EXPECT_EQ(Cnr().RowCount(Side::Left), 2u);
    RecordId second = Cnr().QueryNext(Cnr().QueryFirst(Side::Left));
    EXPECT_EQ(Cnr().RowOf(second), 1u);
    EXPECT_EQ(Cnr().QueryNext(second), kNoRecord);
}

TEST_F(ContainerTest, RemovedRecordsAreRecognisedAsGone) {
    auto ids = AddRows({{Named("/l/a"), Named("/r/a")}});
    EXPECT_TRUE(Cnr().IsLive(ids[0].first));
    Cnr().RemoveAll(Side::Left);
    AddRows({{Named("/l/b"), Named("/r/b")}});
    EXPECT_FALSE(Cnr().IsLive(ids[0].first));
    EXPECT_FALSE(Cnr().SetEmphasis(Side::Left, ids[0].first, CRA_INUSE, true));
    EXPECT_EQ(Cnr().Get(ids[0].first), std::nullopt);
}

TEST_F(ContainerTest, SelectionRulesAndCounts) {
    auto ids = AddRows({
        {Named("/l/a", 100), Named("/r/a", 7)},
        {Named("/l/b", 50), FileEntry{}},
        {Named("/l/dir", 4096, FILE_DIRECTORY), FileEntry{}},
    });
    SideState& left = App().S(Side::Left);
    SideState& right = App().S(Side::Right);

    ASSERT_TRUE(Cnr().SetEmphasis(Side::Left, ids[0].first, CRA_SELECTED, true));
    ASSERT_TRUE(Cnr().SetEmphasis(Side::Left, ids[1].first, CRA_SELECTED, true));
    EXPECT_EQ(left.MarkedCount.load(), 2u);
    EXPECT_EQ(left.MarkedBytes.load(), 150u);
    EXPECT_EQ(host_.Title(), "Zorvalen-, 2/0 files marked");

    // The partner is marked: refused with the warning alarm.
    Cnr().SetEmphasis(Side::Right, ids[0].second, CRA_SELECTED, true);
    EXPECT_FALSE(Cnr().QueryEmphasis(ids[0].second) & CRA_SELECTED);
    // A blank half cannot be marked.
    Cnr().SetEmphasis(Side::Right, ids[1].second, CRA_SELECTED, true);
    EXPECT_FALSE(Cnr().QueryEmphasis(ids[1].second) & CRA_SELECTED);
    EXPECT_EQ(host_.Alarms(), (std::vector<AlarmKind>{AlarmKind::Warning, AlarmKind::Warning}));
    EXPECT_EQ(right.MarkedCount.load(), 0u);

    // Directories are marked but not counted.
    Cnr().SetEmphasis(Side::Left, ids[2].first, CRA_SELECTED, true);
    EXPECT_TRUE(Cnr().QueryEmphasis(ids[2].first) & CRA_SELECTED);
    EXPECT_EQ(left.MarkedCount.load(), 2u);

    // Selecting again changes nothing; clearing counts down.
    Cnr().SetEmphasis(Side::Left, ids[0].first, CRA_SELECTED, true);
    Cnr().SetEmphasis(Side::Left, ids[0].first, CRA_SELECTED, false);
    EXPECT_EQ(left.MarkedCount.load(), 1u);
    EXPECT_EQ(left.MarkedBytes.load(), 50u);
    EXPECT_EQ(Cnr().QueryNextSelected(Side::Left, kNoRecord), ids[1].first);
    EXPECT_EQ(Cnr().QueryNextSelected(Side::Left, ids[1].first), ids[2].first);
    EXPECT_EQ(Cnr().QueryNextSelected(Side::Left, ids[2].first), kNoRecord);

    // While busy the title is left alone.
    std::string title = host_.Title();
    App().BusyCount = 1;
    Cnr().SetEmphasis(Side::Left, ids[1].first, CRA_SELECTED, false);
    EXPECT_EQ(host_.Title(), title);
    EXPECT_EQ(left.MarkedCount.load(), 0u);
}

TEST_F(ContainerTest, ContainerWideEmphasisAndNotifications) {
    auto ids = AddRows({{Named("/l/a"), Named("/r/a")}, {Named("/l/b"), Named("/r/b")}});
    rec_.events.clear();
    Cnr().SetEmphasis(Side::Left, kNoRecord, CRA_SOURCE, true);
    EXPECT_TRUE(Cnr().QueryEmphasis(ids[1].first) & CRA_SOURCE);
    Cnr().SetEmphasis(Side::Left, kNoRecord, CRA_SOURCE, false);
    EXPECT_FALSE(Cnr().QueryEmphasis(ids[0].first) & CRA_SOURCE);
    Cnr().Invalidate(Side::Right);
    ASSERT_EQ(rec_.events.size(), 3u);
    EXPECT_EQ(rec_.events[0], std::make_tuple(Side::Left, ContainerChange::Changed, 0u, 2u));
    EXPECT_EQ(std::get<1>(rec_.events[2]), ContainerChange::Invalidated);
}

TEST_F(ContainerTest, RowRangesVisitOnlyInsertedRowsInOrder) {
    AddRows({{Named("/l/a"), Named("/r/a")},
             {Named("/l/b"), FileEntry{}},
             {Named("/l/c"), Named("/r/c")}});
    // Allocated but not inserted: never visited.
    ASSERT_NE(Cnr().Allocate(Side::Left, 2), kNoRecord);
    auto visit = [](Side side, uint32_t first, uint32_t last) {
        std::vector<std::pair<uint32_t, std::string>> seen;
        Cnr().ForEachInRows(side, first, last, [&](uint32_t row, const ContainerRecord& r) {
            seen.emplace_back(row, std::string(r.Entry.Name.view()));
        });
        return seen;
    };
    using Seen = std::vector<std::pair<uint32_t, std::string>>;
    EXPECT_EQ(visit(Side::Left, 1, 100), (Seen{{1, "/l/b"}, {2, "/l/c"}}));
    EXPECT_EQ(visit(Side::Right, 0, 1), (Seen{{0, "/r/a"}, {1, ""}}));
    EXPECT_EQ(visit(Side::Left, 3, 4), Seen{});
    EXPECT_EQ(visit(Side::Left, 2, 1), Seen{});
    Cnr().RemoveAll(Side::Left);
    EXPECT_EQ(visit(Side::Left, 0, 0), Seen{});
}

}  // namespace
}  // namespace zv
