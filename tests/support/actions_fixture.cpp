/*
 * Prepares the two containers for tests of actions, either by loading real directories through the
 * pipeline or by filling records by hand from relative names. Both ways work on the current
 * program state, which Find and Rows then use. Container consistency is checked after a load and
 * at the end of the test, each time once the workers have been waited for.
 */
#include "support/actions_fixture.h"

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/pipeline.h"
#include "support/held_entry.h"

namespace zv::test {

void ActionsTest::SetUp() {
    SidesTest::SetUp();
    App().FilterMode = kFilterAll;
}

void ActionsTest::TearDown() {
    // Must come first: a running worker could still change the containers while they are checked.
    WaitForWorkers();
    EXPECT_EQ(Cnr().CheckConsistency(), "") << "after the test's last step";
    SidesTest::TearDown();
}

void ActionsTest::Load() {
    for (Side s : kSides) App().S(s).Refresh = 1;
    ASSERT_TRUE(StartDirectoryProcessing());
    WaitForWorkers();
    ASSERT_EQ(App().BusyCount, 0);
    EXPECT_EQ(Cnr().CheckConsistency(), "") << "after loading";
    host.ClearLog();  // what the load showed is not what a test looks at
}

RecordId ActionsTest::Find(Side side, const std::string& rel) const {
    // Records hold full names, so the side's directory goes in front; it must end with a slash.
    std::string full = App().S(side).Dir + rel;
    for (RecordId r = Cnr().QueryFirst(side); r != kNoRecord; r = Cnr().QueryNext(r)) {
        if (auto rec = Cnr().Get(r); rec && rec->Entry().Name == full) return r;
    }
    return kNoRecord;
}

namespace {
FileEntry EntryFor(const std::string& dir, const std::string& rel) {
    FileEntry e;
    // A blank half keeps a default entry, with no name and no file lookup.
    if (rel.empty()) return e;
    std::string full = dir + rel;
    e.Name = full;
    // The offset of the last component: 12 for "/t/left/sub/b.txt".
    e.NameOffset = static_cast<uint16_t>(full.rfind('/') + 1);
    fs::PathInfo info;
    if (fs::QueryPathInfo(full, info).ok()) {
        e.Size = info.size;
        e.Attributes = info.attributes;
        e.Date = info.date;
        e.Time = info.time;
    }
    return e;
}
}  // namespace

std::vector<RowIds> ActionsTest::AddRows(const std::vector<RowPlan>& rows) {
    auto n = static_cast<uint32_t>(rows.size());
    // Each side gets a chain of n records; l and r advance together below, so that row i pairs the
    // i-th record of both.
    RecordId l = Cnr().Allocate(Side::Left, n);
    RecordId r = Cnr().Allocate(Side::Right, n);
    std::vector<RowIds> ids;
    for (const RowPlan& plan : rows) {
        ContainerRecord lr;
        lr.SetEntry(HeldEntry(Cnr(), Side::Left, EntryFor(App().S(Side::Left).Dir, plan.left)));
        lr.Category = plan.category;
        ContainerRecord rr;
        rr.SetEntry(HeldEntry(Cnr(), Side::Right, EntryFor(App().S(Side::Right).Dir, plan.right)));
        rr.Category = Mirror(plan.category);
        EXPECT_TRUE(Cnr().Fill(l, lr));
        EXPECT_TRUE(Cnr().Fill(r, rr));
        ids.push_back({l, r});
        l = Containers::NextInChain(l);
        r = Containers::NextInChain(r);
    }
    // With no rows there is no ids[0] to insert from.
    if (n) {
        EXPECT_TRUE(Cnr().Insert(Side::Left, ids[0].left, n));
        EXPECT_TRUE(Cnr().Insert(Side::Right, ids[0].right, n));
    }
    return ids;
}

RowOps ActionsTest::Rows() {
    return RowOpsOf(Engine::Current(), Host());
}

}  // namespace zv::test
