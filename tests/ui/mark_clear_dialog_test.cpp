// The 'Mark/Clear' modes dialog: how it opens from the stored values and
// what OK and Cancel store.
#include "ui/mark_clear_dialog.h"

#include <gtest/gtest.h>

#include <QRadioButton>
#include <algorithm>
#include <vector>

#include "options_fixture.h"
#include "ui/command_ids.h"

namespace zv {
namespace {

using namespace test;

// Each row sets the five options in memory over a rewritten profile, opens the dialog through its
// command and presses OK at once, so a record found afterwards comes from that OK.
TEST_F(OptionsDialogsTest, MarkClearOpensFromTheValuesAndOkStoresAllFive) {
    struct Values {
        int32_t markLeft, clearLeft, clearRight, allMode, newMode;
    };
    struct Case {
        const char* name;
        Values stored;
        // The order is free, and a button that is missing here must be unselected.
        std::vector<int> checked;  // the buttons selected when the dialog opens
        Values afterOk;            // OK without touching anything
    } cases[] = {
        {"defaults", {1, 1, 1, 4210, 4310}, {8100, 8124, 8110, 8130}, {1, 1, 1, 4210, 4310}},
        {"neither clear side: nothing selected, OK stores Both",
         {1, 0, 0, 4220, 4320},
         {8100, 8112, 8132},
         {1, 1, 1, 4220, 4320}},
        {"right marks, left clears",
         {0, 1, 0, 4230, 4330},
         {8102, 8120, 8114, 8134},
         {0, 1, 0, 4230, 4330}},
        {"right clears", {1, 0, 1, 4240, 4340}, {8100, 8122, 8116, 8136}, {1, 0, 1, 4240, 4340}},
        {"modes out of range: nothing selected, OK stores the Delete values",
         {1, 1, 1, 4250, 0},
         {8100, 8124},
         {1, 1, 1, 4240, 4340}},
    };
    // All thirteen buttons are examined in each row, so a button selected in excess fails just as
    // a missing one does.
    const int all[] = {8100, 8102, 8110, 8112, 8114, 8116, 8120,
                       8122, 8124, 8130, 8132, 8134, 8136};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmp_.Write("Zorvalen.ini");
        LoadSettings();
        AppState& a = App();
        a.MarkAllOnLeft = c.stored.markLeft;
        a.ClearAllOnLeft = c.stored.clearLeft;
        a.ClearAllOnRight = c.stored.clearRight;
        a.MarkAllMode = c.stored.allMode;
        a.MarkNewMode = c.stored.newMode;
        // Queued before the command is run, because RunCommand comes back only after the dialog
        // has been closed.
        WhenModal([&](QDialog& d) {
            auto& dialog = static_cast<MarkClearDialog&>(d);
            EXPECT_EQ(d.windowTitle(), "Mark/Clear modes");
            for (int id : all) {
                const bool expected =
                    std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
                EXPECT_EQ(dialog.Radio(id)->isChecked(), expected) << id;
            }
            EXPECT_EQ(d.focusWidget(), ButtonNamed(d, "1"));
            ButtonNamed(d, "1")->click();
        });
        window_->RunCommand(IDM_MARK_CLEAR_MODES);
        const Values& v = c.afterOk;
        EXPECT_EQ(a.MarkAllOnLeft, v.markLeft);
        EXPECT_EQ(a.ClearAllOnLeft, v.clearLeft);
        EXPECT_EQ(a.ClearAllOnRight, v.clearRight);
        EXPECT_EQ(a.MarkAllMode, v.allMode);
        EXPECT_EQ(a.MarkNewMode, v.newMode);
        // All five written, changed or not.
        EXPECT_EQ(StoredInt("MarkAllOnLeft"), v.markLeft);
        EXPECT_EQ(StoredInt("ClearAllOnLeft"), v.clearLeft);
        EXPECT_EQ(StoredInt("ClearAllOnRight"), v.clearRight);
        EXPECT_EQ(StoredInt("MarkAllMode"), v.allMode);
        EXPECT_EQ(StoredInt("MarkNewMode"), v.newMode);
    }
}

// Cancel is tried first because nothing is reset between the rounds. The OK round leaves its
// values and records behind, while the Cancel round expects 1, 1, 4210, 4310 and no record.
TEST_F(OptionsDialogsTest, MarkClearChoicesAreStoredOnOkOnly) {
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        WhenModal([&](QDialog& d) {
            auto& dialog = static_cast<MarkClearDialog&>(d);
            // Right marks, left clears, 4230 and 4340: each choice differs from the default
            // selection 8100, 8124, 8110 and 8130, so a lost click shows up below.
            for (int id : {8102, 8120, 8114, 8136}) dialog.Radio(id)->click();
            ButtonNamed(d, ok ? "1" : "2")->click();
        });
        window_->RunCommand(IDM_MARK_CLEAR_MODES);
        const AppState& a = App();
        EXPECT_EQ(a.MarkAllOnLeft, ok ? 0 : 1);
        EXPECT_EQ(a.ClearAllOnRight, ok ? 0 : 1);
        EXPECT_EQ(a.MarkAllMode, ok ? 4230 : 4210);
        EXPECT_EQ(a.MarkNewMode, ok ? 4340 : 4310);
        // An empty optional means that the key has no record: Cancel must not even write the old
        // value back.
        EXPECT_EQ(StoredInt("MarkAllMode"), ok ? std::optional<int32_t>(4230) : std::nullopt);
    }
}

}  // namespace
}  // namespace zv
