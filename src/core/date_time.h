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

// The years a date can carry (those of the snapshot format): 1900 to 2107.
inline constexpr int kFirstYear = 0;
inline constexpr int kLastYear = 207;

// A date and time outside those years become the nearest one that can be
// shown, the whole of it and not the year alone: 2200-01-01 must still
// come after 2107-06-01.
inline void ClampToShownRange(int yearsSince1900, CDate& date, CTime& time) {
    if (yearsSince1900 > kLastYear) {
        date = CDate{31, 12, static_cast<uint16_t>(kLastYear)};
        time = CTime{23, 59, 29, 1};
    } else if (yearsSince1900 < kFirstYear) {
        date = CDate{1, 1, static_cast<uint16_t>(kFirstYear)};
        time = CTime{};
    }
}

}  // namespace zv
