#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/platform/files.h"
#include "core/platform/local_time_cache.h"

namespace zv::fs {
namespace {

// Sets TZ for one test and puts the old one back.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

// Listings convert through cached offsets; they must give what the plain
// conversion gives everywhere, across offset changes, in zones with odd
// offsets and in one that counts leap seconds.
TEST(LocalTimeCache, AgreesWithThePlainConversion) {
    const char* zones[] = {
        "UTC",
        ":Europe/Berlin",
        ":America/St_Johns",           // -3:30, with summer time
        ":Asia/Kathmandu",             // +5:45, changed from +5:30 in 1986
        ":Australia/Lord_Howe",        // summer time of half an hour
        ":right/Europe/Berlin",        // leap seconds
        "XYZ5ABC,M3.2.0/2,M11.1.0/2",  // a rule, not a file
    };
    std::vector<int64_t> times;
    // Around the changes of 2024 in Europe and America, minute by minute
    // with odd seconds, and the leap second at the end of 2016.
    for (int64_t base : {1711846800LL, 1729990800LL, 1710054000LL, 1730613600LL, 1483228800LL})
        for (int64_t d = -7200; d <= 7200; d += 61) times.push_back(base + d);
    // Across the years a listing can show, in uneven steps.
    for (int64_t t = -2200000000LL; t < 4200000000LL; t += 7777777) times.push_back(t);
    times.push_back(-2500000000LL);  // before 1900: year 0
    times.push_back(7000000000LL);   // after 2107: year 207
    times.push_back(0);
    times.push_back(-1);
    // One cache kept across the zones forgets what it learnt in the last one.
    detail::LocalTimeCache kept;
    for (const char* zone : zones) {
        ZoneScope scope(zone);
        detail::LocalTimeCache fresh;
        kept.ForZone();
        for (detail::LocalTimeCache* cache : {&fresh, &kept})
            for (int64_t t : times) {
                CDate want;
                CTime wantTime;
                LocalDateTime(t, want, wantTime);
                CDate got;
                CTime gotTime;
                cache->Convert(t, got, gotTime);
                ASSERT_EQ(got, want) << zone << " at " << t;
                ASSERT_EQ(gotTime, wantTime) << zone << " at " << t;
            }
    }
}

// A date past 2107 cannot be shown as it is: the whole date and time become
// the last that can be (not the year alone), so that later stays later; a
// date before 1900 becomes the first.
TEST(LocalTimeCache, DatesOutsideTheShownYearsKeepTheirOrder) {
    ZoneScope scope("UTC");
    struct Case {
        const char* name;
        int64_t seconds;
        CDate date;
        CTime time;
    };
    const Case cases[] = {
        {"2107-06-01 12:00:00", 4336372800LL, {1, 6, 207}, {12, 0, 0, 0}},
        {"2107-12-31 23:59:59", 4354819199LL, {31, 12, 207}, {23, 59, 29, 1}},
        {"2108-01-01 00:00:00", 4354819200LL, {31, 12, 207}, {23, 59, 29, 1}},
        {"2200-01-01 00:00:00", 7258118400LL, {31, 12, 207}, {23, 59, 29, 1}},
        {"1899-12-31 23:59:59", -2208988801LL, {1, 1, 0}, {0, 0, 0, 0}},
        {"1900-01-01 00:00:00", -2208988800LL, {1, 1, 0}, {0, 0, 0, 0}},
    };
    detail::LocalTimeCache cache;
    cache.ForZone();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDate plain, cached;
        CTime plainTime, cachedTime;
        LocalDateTime(c.seconds, plain, plainTime);
        cache.Convert(c.seconds, cached, cachedTime);
        for (auto [d, t] : {std::pair{plain, plainTime}, std::pair{cached, cachedTime}}) {
            EXPECT_EQ(d, c.date);
            EXPECT_EQ(t, c.time);
            EXPECT_EQ(t.oddSecond, c.time.oddSecond);
        }
    }
}

}  // namespace
}  // namespace zv::fs
