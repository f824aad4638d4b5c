#include "engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/format.h"
#include "core/scripted_ui_host.h"
#include "core/startup.h"
#include "engine/action_context.h"
#include "engine/engine_state.h"
#include "engine/row_operations.h"
#include "support/fresh_state.h"
#include "support/held_entry.h"

namespace zv {
namespace {

FileEntry Named(const std::string& name, uint64_t size) {
    FileEntry e;
    e.Name = name;
    e.Size = size;
    return e;
}

// One row with files on both sides; its (left, right) records.
std::pair<RecordId, RecordId> AddPair(uint64_t leftSize, uint64_t rightSize) {
    RecordId l = Cnr().Allocate(Side::Left, 1);
    RecordId r = Cnr().Allocate(Side::Right, 1);
    ContainerRecord lr;
    lr.SetEntry(test::HeldEntry(Cnr(), Side::Left, Named("/l/a", leftSize)));
    ContainerRecord rr;
    rr.SetEntry(test::HeldEntry(Cnr(), Side::Right, Named("/r/a", rightSize)));
    EXPECT_TRUE(Cnr().Fill(l, lr));
    EXPECT_TRUE(Cnr().Fill(r, rr));
    EXPECT_TRUE(Cnr().Insert(Side::Left, l, 1));
    EXPECT_TRUE(Cnr().Insert(Side::Right, r, 1));
    return {l, r};
}

TEST(EngineTest, ANewEngineStartsFromTheDefaults) {
    ScriptedUiHost host;
    SetHost(&host);
    App().FilterMode = kFilterUnique;
    Hooks().showFrame = [] {};
    Set(Side::Left).Add(Named("/l/a", 1));
    auto [left, right] = AddPair(1, 1);
    Cnr().SetEmphasis(Side::Left, left, CRA_SELECTED, true);
    Context().MarkLeft = true;
    ++Tally().Done;

    test::RestartState();
    EXPECT_NE(&Host(), &host);
    EXPECT_EQ(App().FilterMode, kFilterUnset);
    EXPECT_FALSE(Hooks().showFrame);
    EXPECT_TRUE(Set(Side::Left).Entries().empty());
    EXPECT_EQ(Cnr().RowCount(Side::Left), 0u);
    EXPECT_FALSE(Cnr().IsLive(left));
    EXPECT_EQ(Cnr().Marked(Side::Left).count, 0u);
    EXPECT_FALSE(Context().MarkLeft);
    EXPECT_EQ(Tally().Done, 0u);
}

// The child a death test runs in gets no engine from the fresh-state
// listener: the statement makes both.
TEST(EngineDeathTest, ASecondEngineWhileOneLivesIsAFault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            test::RestartState();
            Engine second;
        },
        "a second engine.* was made while one is alive");
}

// The containers tell the engine of a change of selection; the engine shows
// it: the warning alarm for a refused mark, the Statistics dialog when open,
// the title when idle.
TEST(EngineTest, AChangeOfSelectionReachesTheScreen) {
    ScriptedUiHost host;
    SetHost(&host);
    App().FilterMode = kFilterAll;
    host.StatsOpen = true;
    auto [left, right] = AddPair(100, 7);

    ASSERT_TRUE(Cnr().SetEmphasis(Side::Left, left, CRA_SELECTED, true));
    EXPECT_EQ(host.Title(), "Zorvalen-All, 1/0 files marked");
    const auto items = host.StatsItems();
    EXPECT_NE(std::find(items.begin(), items.end(),
                        std::pair<int, std::string>{DID_STATS_LEFT_MARKED, "100 bytes"}),
              items.end());
    EXPECT_TRUE(host.Alarms().empty());

    Cnr().SetEmphasis(Side::Right, right, CRA_SELECTED, true);  // its partner is marked
    EXPECT_EQ(host.Alarms(), std::vector<AlarmKind>{AlarmKind::Warning});

    // While busy the title is left alone.
    App().BusyCount = 1;
    Cnr().SetEmphasis(Side::Left, left, CRA_SELECTED, false);
    EXPECT_EQ(host.Title(), "Zorvalen-All, 1/0 files marked");
    EXPECT_EQ(Cnr().Marked(Side::Left).count, 0u);
    App().BusyCount = 0;
}

}  // namespace
}  // namespace zv
