#pragma once

// Local date and time of many file times in a row, without the C library's
// conversion for each: that takes a process-wide lock, which listings on
// several threads at once queue up on. Not part of the services' API.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/date_time.h"

namespace zv::fs::detail {

class LocalTimeCache {
public:
    // The same fields as fs::LocalDateTime gives.
    void Convert(int64_t seconds, CDate& date, CTime& time);
    // Forgets every offset when TZ names another zone than when they were
    // learnt; a cache kept across listings calls it as each listing opens.
    void ForZone();

private:
    // The calendar date of a local day (days since 1970-01-01), which is
    // plain arithmetic whatever the zone: file times fall on few days, so a
    // small table of the days seen last spares most of it.
    struct Day {
        int32_t number = INT32_MIN;  // file times stay within 2^40 seconds: 2^24 days
        int32_t year = 0;            // since 1900
        uint8_t month = 0;
        uint8_t day = 0;
    };
    static constexpr std::size_t kDays = 512;
    const Day& DayOf(int64_t number);
    std::array<Day, kDays> days_{};

    // The offsets live in one table for the whole process, so every listing
    // thread learns each hour from the others; a thread keeps only the
    // generation of the zone it saw last.
    std::string zone_;
    uint32_t generation_ = 0;
    bool zoneSet_ = false;
};

}  // namespace zv::fs::detail
