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

}  // namespace
}  // namespace zv::fs
