/*
 * Checks the texts that show progress, with digits grouped by the national settings in the
 * application state, and the throttle that limits how often they are updated.
 */
#include "core/progress.h"

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/platform/locale.h"
#include "support/fresh_state.h"

namespace zv {
namespace {

TEST(ProgressCountTest, TextsWithAndWithoutATotal) {
    struct Case {
        const char* locale;
        const char* phase;
        uint64_t done, total;
        const char* text;
    };
    const Case cases[] = {
        {"C", "Copying files", 1234, 30000, "Copying files: 1,234 of 30,000"},
        {"C", "Reading directories", 412000, 0, "Reading directories: 412,000 files"},
        {"C", "Deleting files", 7, 5, "Deleting files: 5 of 5"},  // never past the total
        {"de_DE.utf8", "Moving files", 1234, 30000, "Moving files: 1.234 of 30.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The settings live in shared state, so each row starts afresh and reads its own locale
        // before it formats.
        test::RestartState();
        ASSERT_TRUE(ReadNationalSettings(App(), c.locale));
        EXPECT_EQ(CountProgressText(c.phase, c.done, c.total), c.text);
    }
    test::RestartState();
    ASSERT_TRUE(ReadNationalSettings(App(), "C"));
    EXPECT_EQ(SidesProgressText("Reading directories", 212000, 0),
              "Reading directories: 212,000 files left, 0 right");
}

TEST(ProgressCountTest, TheThrottleLetsOneUpdateThroughATenthOfASecond) {
    using std::chrono::milliseconds;
    ProgressThrottle throttle;
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The interval runs from the last update let through, not from the last call: 260 passes as
    // 160 ms after 100, though 199 was refused shortly before.
    const std::pair<int, bool> calls[] = {{0, true},    {1, false},   {99, false}, {100, true},
                                          {150, false}, {199, false}, {260, true}, {300, false}};
    for (auto [at, due] : calls) EXPECT_EQ(throttle.Due(t0 + milliseconds(at)), due) << at;
    throttle.Reset();
    // Only 41 ms after the update at 260, so it is Reset that lets this one through.
    EXPECT_TRUE(throttle.Due(t0 + milliseconds(301)));
}

}  // namespace
}  // namespace zv
