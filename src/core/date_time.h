#pragma once

#include <cstdint>

namespace zv {

// Last-write date as the containers show it: year is years since 1900.
// Dates beyond what the fields hold are clamped to their range.
inline constexpr uint16_t kMaxDateYear = 207;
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
    // The second the two-second count drops (0 or 1), and the offset from
    // UTC in force at the file's instant, in quarter hours biased by
    // kOffsetBias (0: not known, as for a snapshot's times): kept so that
    // an exact instant can be reported (SetUtcOffset, UtcOffset). Never part
    // of a comparison, and not stored in snapshots, which carry the
    // two-second count only. One byte together, so that entries stay small.
    uint8_t oddSecond : 1 = 0;
    uint8_t utcQuarters : 7 = 0;
    bool operator==(const CTime& o) const {
        return hours == o.hours && minutes == o.minutes && seconds == o.seconds;
    }

    static constexpr int kOffsetBias = 64;
};

// Keeps the offset from UTC (seconds east) that was in force at the time;
// one that is no whole number of quarter hours, or beyond 15:45, is not
// kept, and the time's offset is then not known.
constexpr void SetUtcOffset(CTime& time, long seconds) {
    const long quarters = seconds / 900;
    const bool kept =
        seconds % 900 == 0 && quarters > -CTime::kOffsetBias && quarters < CTime::kOffsetBias;
    time.utcQuarters = kept ? static_cast<uint8_t>(quarters + CTime::kOffsetBias) & 0x7F : 0;
}

// Whether the offset is known, and then the offset in seconds east of UTC.
constexpr bool UtcOffset(const CTime& time, long& seconds) {
    if (time.utcQuarters == 0) return false;
    seconds = (static_cast<long>(time.utcQuarters) - CTime::kOffsetBias) * 900;
    return true;
}

static_assert(sizeof(CTime) == 4, "a time takes four bytes of an entry");

// The years a date can carry (those of the snapshot format): 1900 to 2107.
inline constexpr int kFirstYear = 0;
inline constexpr int kLastYear = kMaxDateYear;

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
