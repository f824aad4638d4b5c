// Finding the next and the previous row that is not alike.
#include "engine/differences.h"

#include <gtest/gtest.h>

#include "support/actions_fixture.h"

namespace zv {
namespace {

// Both directions are checked through NextDifferentRow, whose answer is a row index, or an empty
// optional when no differing row lies that way.
class DifferencesTest : public test::ActionsTest {};

TEST_F(DifferencesTest, TheNearestRowThatIsNotAlikeInEitherDirection) {
    AddRows({
        {"a", "a", CAT_ALIKE},    // 0
        {"b", "b", CAT_NEWER},    // 1
        {"c", "c", CAT_ALIKE},    // 2
        {"d", "", CAT_UNIQUE},    // 3 left only
        {"", "e", CAT_UNIQUE},    // 4 right only
        {"f", "f", CAT_ALIKE},    // 5
        {"g", "g", CAT_CONTENT},  // 6 alike by the rules, not by the bytes
        {"h", "h", CAT_ALIKE},    // 7
    });
    struct Case {
        // The row at `from` is itself never the answer: from 1 forward gives 3. An index outside
        // the rows, -1 or 99 here, means no starting row, so forward begins at the top (1) and
        // backward at the end (6).
        int64_t from;
        bool forward;
        // Empty when the search runs out, as it doesn't wrap round: 6 forward finds nothing
        // although row 1 differs.
        std::optional<uint32_t> found;
    } cases[] = {
        {-1, true, 1}, {1, true, 3},   {3, true, 4},   {4, true, 6},   {6, true, {}},
        {7, true, {}}, {99, true, 1},  {-1, false, 6}, {7, false, 6},  {6, false, 4},
        {2, false, 1}, {1, false, {}}, {0, false, {}}, {99, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.forward ? " forward" : " backward"));
        EXPECT_EQ(NextDifferentRow(c.from, c.forward), c.found);
    }
}

// Far more rows than one look at the containers takes.
TEST_F(DifferencesTest, LongStretchesOfAlikeRows) {
    std::vector<test::RowPlan> rows;
    for (int i = 0; i < 10000; ++i) {
        const std::string name = "f" + std::to_string(i);
        // Only rows 123 and 9000 differ, which leaves 8876 alike rows between them to be crossed.
        rows.push_back({name, name, i == 9000 || i == 123 ? CAT_OLDER : CAT_ALIKE});
    }
    AddRows(rows);
    EXPECT_EQ(NextDifferentRow(-1, true), 123u);
    EXPECT_EQ(NextDifferentRow(123, true), 9000u);
    EXPECT_EQ(NextDifferentRow(9000, true), std::nullopt);
    // Starting at the end, this passes the alike rows 9999 to 9001 first.
    EXPECT_EQ(NextDifferentRow(-1, false), 9000u);
    EXPECT_EQ(NextDifferentRow(8999, false), 123u);
}

TEST_F(DifferencesTest, NoRowsOrOnlyAlikeOnesGiveNothing) {
    // Asked before AddRows, so there is no row to look at.
    EXPECT_EQ(NextDifferentRow(-1, true), std::nullopt);
    AddRows({{"a", "a", CAT_ALIKE}, {"b", "b", CAT_ALIKE}});
    EXPECT_EQ(NextDifferentRow(-1, true), std::nullopt);
    EXPECT_EQ(NextDifferentRow(-1, false), std::nullopt);
}

}  // namespace
}  // namespace zv
