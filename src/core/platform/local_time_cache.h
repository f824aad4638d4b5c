#pragma once

// Local date and time of many file times in a row, without the C library's
// conversion for each: that takes a process-wide lock, which listings on
// several threads at once queue up on. Not part of the services' API.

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
    // One UTC hour whose offset from UTC is known to hold throughout.
    struct Slot {
        int64_t hour = INT64_MIN;  // seconds / 3600, rounded down
        int64_t offset = 0;        // seconds east of UTC
        bool usable = false;       // false: convert each time (a zone with leap seconds)
    };
    // File times scatter over years: one slot for each hour of a few months
    // keeps the library's locked conversion to a few calls per hour.
    static constexpr unsigned kSlots = 4096;
    Slot slots_[kSlots];
    std::string zone_;
    bool zoneSet_ = false;
};

}  // namespace zv::fs::detail
