#pragma once

#include <cstdint>

namespace zv {

// Last-write date as the containers show it: year is years since 1900.
struct CDate {
    uint8_t day = 0;
    uint8_t month = 0;
    uint16_t year = 0;
    bool operator==(const CDate&) const = default;
};

// Last-write time; seconds is the two-second count (0..29), not doubled.
struct CTime {
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    // The second the two-second count drops (0 or 1), kept so that an exact
    // time can be reported; never part of a comparison, and not stored in
    // snapshots, which carry the two-second count only.
    uint8_t oddSecond = 0;
    bool operator==(const CTime& o) const {
        return hours == o.hours && minutes == o.minutes && seconds == o.seconds;
    }
};

}  // namespace zv
