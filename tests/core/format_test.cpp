/*
 * Checks the text built for dates, times, grouped numbers, the title and the statistics rows. The
 * date, time and number tests fill an AppState of their own, so one row's separators cannot reach
 * the next. The last test writes to the shared App() instead, because TitleText and
 * StatisticsItems are handed no state.
 */
#include "core/format.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

TEST(FormatTest, Dates) {
    struct Case {
        int order;
        const char* sep;
        CDate date;
        const char* expected;
    };
    // A date is day, month and years since 1900, so {15, 3, 103} is 15 March 2003. Order 0 puts
    // the month first, 1 the day and 2 the year; 3 is none of these and gives empty text.
    const Case cases[] = {
        {0, "/", {15, 3, 95}, "03/15/1995"},
        {1, "/", {15, 3, 95}, "15/03/1995"},
        {2, "/", {15, 3, 95}, "1995/03/15"},
        {0, "/", {15, 3, 103}, "03/15/2003"},
        {1, ".", {1, 2, 0}, "01.02.1900"},
        {1, ".", {31, 12, 207}, "31.12.2107"},
        {3, "/", {15, 3, 95}, ""},
        // A locale's separator may take several bytes.
        {2,
         "\xE5\xB9\xB4",
         {22, 12, 126},
         "2026\xE5\xB9\xB4"
         "12\xE5\xB9\xB4"
         "22"},
    };
    for (const Case& c : cases) {
        AppState s;
        s.DateOrder = c.order;
        s.DateSep = c.sep;
        EXPECT_EQ(FormatDate(c.date, s), c.expected) << c.order << c.sep;
    }
}

TEST(FormatTest, Times) {
    struct Case {
        int clock24;
        CTime time;
        const char* expected;
    };
    // With Clock24 at 1 the hour takes two digits. At 0 it is unpadded: hour 0 stays 0, 12 is
    // already pm, and 23 becomes 11. A value of 2 gives empty text.
    const Case cases[] = {
        {1, {14, 5, 9}, "14:05:09"},     {0, {0, 30, 0}, "0:30:00am"},
        {0, {12, 0, 0}, "12:00:00pm"},   {0, {23, 59, 59}, "11:59:59pm"},
        {0, {11, 59, 59}, "11:59:59am"}, {2, {1, 2, 3}, ""},
    };
    for (const Case& c : cases) {
        AppState s;
        s.Clock24 = c.clock24;
        s.AmText = "am";
        s.PmText = "pm";
        EXPECT_EQ(FormatTime(c.time, s), c.expected) << c.expected;
    }
    AppState s;
    s.TimeSep = "\xE2\x88\xB6";  // RATIO, three bytes
    EXPECT_EQ(FormatTime({9, 5, 7}, s),
              "09\xE2\x88\xB6"
              "05\xE2\x88\xB6"
              "07");
}

TEST(FormatTest, Thousands) {
    AppState s;
    EXPECT_EQ(FormatThousands(0, s), "0");
    EXPECT_EQ(FormatThousands(999, s), "999");
    EXPECT_EQ(FormatThousands(1234567, s), "1,234,567");
    EXPECT_EQ(FormatThousands(4294967295u, s), "4,294,967,295");
    // Five times 2^30, which no longer fits in 32 bits.
    EXPECT_EQ(FormatThousands(5368709120ull, s), "5,368,709,120");
    s.ThousandsSep = ".";
    EXPECT_EQ(FormatThousands(1000, s), "1.000");
}

TEST(FormatTest, TitleAndStatistics) {
    App().FilterMode = 2;
    EXPECT_EQ(TitleText({{3, 0}}), "Zorvalen-Different, 3/0 files marked");

    App().SingleDirMode = 1;
    App().S(Side::Left).SetDir("/");
    App().S(Side::Right).SetDir("/dev/shm/");
    App().S(Side::Left).TotalBytes = 5368709120ull;
    App().S(Side::Right).FileCount = 1234;
    auto items = StatisticsItems({{0, 4294967296ull}});
    // The marker keeps an absent row apart from one with empty text, which the EA rows must have.
    auto find = [&](int id) {
        for (auto& [k, v] : items)
            if (k == id) return v;
        return std::string("<missing>");
    };
    EXPECT_EQ(items.size(), 12u);
    EXPECT_EQ(find(DID_STATS_RIGHT_DIR), "/dev/shm/");  // single-directory mode still shows it
    EXPECT_EQ(find(DID_STATS_LEFT_DIRBYTES), "5,368,709,120 bytes");
    EXPECT_EQ(find(DID_STATS_RIGHT_FILES), "1,234 files");
    EXPECT_EQ(find(DID_STATS_LEFT_MARKED), "0 bytes");
    EXPECT_EQ(find(DID_STATS_RIGHT_MARKED), "4,294,967,296 bytes");
    // Free space differs between machines, so only the row's presence is checked.
    EXPECT_NE(find(DID_STATS_RIGHT_FREE), "<missing>");
    EXPECT_EQ(find(DID_STATS_LEFT_EA), "");  // local sides know their EA sizes
    EXPECT_EQ(find(DID_STATS_RIGHT_EA), "");
}

}  // namespace
}  // namespace zv
