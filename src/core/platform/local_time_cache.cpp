// File times to local calendar fields through a few cached UTC offsets.

#include "core/platform/local_time_cache.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "core/platform/files.h"

namespace zv::fs::detail {

namespace {

struct Fields {
    int64_t year;  // since 1900
    int month;     // 1..12
    int day;
    int hour;
    int minute;
    int second;
};

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The proleptic Gregorian date of a count of days since 1970-01-01.
void CivilDate(int64_t days, int64_t& year, int& month, int& day) {
    // Days counted from 0000-03-01, in 400-year eras, so that the leap day
    // ends each year.
    days += 719468;
    int64_t era = FloorDiv(days, 146097);
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0) - 1900;
}

// The time of day of a count of seconds into the fields.
void TimeOfDay(int64_t rest, Fields& f) {
    f.hour = static_cast<int>(rest / 3600);
    f.minute = static_cast<int>(rest / 60 % 60);
    f.second = static_cast<int>(rest % 60);
}

// The proleptic Gregorian calendar of a count of seconds, as gmtime has it.
Fields CivilOf(int64_t seconds) {
    int64_t days = FloorDiv(seconds, 86400);
    Fields f;
    CivilDate(days, f.year, f.month, f.day);
    TimeOfDay(seconds - days * 86400, f);
    return f;
}

bool Same(const Fields& f, const struct tm& tm) {
    return f.year == tm.tm_year && f.month == tm.tm_mon + 1 && f.day == tm.tm_mday &&
           f.hour == tm.tm_hour && f.minute == tm.tm_min && f.second == tm.tm_sec;
}

// Far beyond any file time, and well inside what the arithmetic holds.
constexpr int64_t kLimit = int64_t{1} << 40;

// One UTC hour whose offset from UTC is known to hold throughout (or known
// not to be usable: a zone that counts leap seconds), packed into one word
// so that threads read and write it without a lock: bit 0 set when filled,
// bit 1 usable, bits 2-21 the offset + 2^19 seconds, bits 22-53 the hour
// (seconds / 3600, rounded down, in 32 bits: kLimit keeps it that small),
// bits 54-61 the generation of the zone it was learnt under.
constexpr int64_t kOffsetBias = int64_t{1} << 19;

uint64_t Pack(int64_t hour, int64_t offset, bool usable, uint32_t generation) {
    return 1u | (usable ? 2u : 0u) | (static_cast<uint64_t>(offset + kOffsetBias) & 0xFFFFF) << 2 |
           (static_cast<uint64_t>(hour) & 0xFFFFFFFF) << 22 |
           (static_cast<uint64_t>(generation) & 0xFF) << 54;
}

bool Unpack(uint64_t word, int64_t hour, uint32_t generation, int64_t& offset, bool& usable) {
    if ((word & 1) == 0 ||
        ((word >> 22) & 0xFFFFFFFF) != (static_cast<uint64_t>(hour) & 0xFFFFFFFF) ||
        ((word >> 54) & 0xFF) != (generation & 0xFF))
        return false;
    usable = (word & 2) != 0;
    offset = static_cast<int64_t>((word >> 2) & 0xFFFFF) - kOffsetBias;
    return true;
}

// File times scatter over years: one slot for each hour of seven years
// keeps the library's locked conversion to one pair of calls per hour seen.
constexpr unsigned kSlots = 65536;
std::atomic<uint64_t> g_slots[kSlots];

struct Zone {
    std::mutex mutex;
    std::string name;
    bool set = false;
    uint32_t generation = 1;
};

Zone& SharedZone() {
    static Zone* zone = new Zone;  // never destroyed: listings may run at exit
    return *zone;
}

// The offset of `hour` learnt from the library, when it holds for the whole
// hour: the library gives it at both ends and its fields there are plain
// calendar arithmetic. No zone changes its offset twice within an hour.
bool LearnHour(int64_t hour, int64_t& offset) {
    time_t first = static_cast<time_t>(hour * 3600);
    time_t last = first + 3599;
    struct tm a {};
    struct tm b {};
    if (localtime_r(&first, &a) != nullptr && localtime_r(&last, &b) != nullptr &&
        a.tm_gmtoff == b.tm_gmtoff && a.tm_gmtoff > -kOffsetBias && a.tm_gmtoff < kOffsetBias &&
        Same(CivilOf(first + a.tm_gmtoff), a) && Same(CivilOf(last + b.tm_gmtoff), b)) {
        offset = a.tm_gmtoff;
        return true;
    }
    return false;
}

// The offset of the UTC day holding `hour`, learnt from the library when
// it gives the same one at the day's start, every six hours and its last
// second, each time with plain calendar fields: zones change their offset
// months apart, so the day's 24 hours take one learning instead of 24, and
// the library's lock is taken a twelfth as often. False when the day holds
// a change (its hours are learnt one by one then).
bool LearnDay(int64_t hour, int64_t& offset) {
    const int64_t first = FloorDiv(hour, 24) * 86400;
    long seen = 0;
    for (int64_t at : {first, first + 21600, first + 43200, first + 64800, first + 86399}) {
        const time_t when = static_cast<time_t>(at);
        struct tm tm {};
        if (localtime_r(&when, &tm) == nullptr || tm.tm_gmtoff <= -kOffsetBias ||
            tm.tm_gmtoff >= kOffsetBias || !Same(CivilOf(at + tm.tm_gmtoff), tm))
            return false;
        if (at != first && tm.tm_gmtoff != seen) return false;
        seen = tm.tm_gmtoff;
    }
    offset = seen;
    return true;
}

}  // namespace

void LocalTimeCache::ForZone() {
    const char* tz = std::getenv("TZ");
    std::string zone = tz ? std::string("=") + tz : std::string();
    if (zoneSet_ && zone == zone_) return;
    Zone& shared = SharedZone();
    std::lock_guard lock(shared.mutex);
    // Another zone than the table was learnt under: its words no longer count.
    if (!shared.set || shared.name != zone) {
        shared.name = zone;
        shared.set = true;
        // Words keep 8 bits of the generation: once those come round, the
        // oldest words would count again.
        if ((++shared.generation & 0xFF) == 0) {
            for (auto& slot : g_slots) slot.store(0, std::memory_order_relaxed);
            ++shared.generation;
        }
    }
    generation_ = shared.generation;
    zone_ = std::move(zone);
    zoneSet_ = true;
}

void LocalTimeCache::Convert(int64_t seconds, CDate& date, CTime& time) {
    if (seconds < -kLimit || seconds > kLimit) {
        LocalDateTime(seconds, date, time);
        return;
    }
    if (!zoneSet_) ForZone();
    int64_t hour = FloorDiv(seconds, 3600);
    std::atomic<uint64_t>& slot = g_slots[static_cast<uint64_t>(hour) % kSlots];
    int64_t offset = 0;
    bool usable = false;
    if (!Unpack(slot.load(std::memory_order_relaxed), hour, generation_, offset, usable)) {
        if (LearnDay(hour, offset)) {
            usable = true;
            const int64_t first = FloorDiv(hour, 24) * 24;
            for (int64_t h = first; h < first + 24; ++h)
                g_slots[static_cast<uint64_t>(h) % kSlots].store(Pack(h, offset, true, generation_),
                                                                 std::memory_order_relaxed);
        } else {
            usable = LearnHour(hour, offset);
            slot.store(Pack(hour, offset, usable, generation_), std::memory_order_relaxed);
        }
    }
    if (!usable) {
        LocalDateTime(seconds, date, time);
        return;
    }
    const int64_t local = seconds + offset;
    const int64_t days = FloorDiv(local, 86400);
    const Day& d = DayOf(days);
    Fields f;
    f.year = d.year;
    f.month = d.month;
    f.day = d.day;
    TimeOfDay(local - days * 86400, f);
    date.day = static_cast<uint8_t>(f.day);
    date.month = static_cast<uint8_t>(f.month);
    date.year = static_cast<uint16_t>(f.year < 0 ? 0 : f.year);
    time.hours = static_cast<uint8_t>(f.hour);
    time.minutes = static_cast<uint8_t>(f.minute);
    time.seconds = static_cast<uint8_t>(f.second / 2);
    time.oddSecond = static_cast<uint8_t>(f.second % 2);
    ClampToShownRange(f.year > kLastYear ? kLastYear + 1
                      : f.year < 0       ? -1
                                         : static_cast<int>(f.year),
                      date, time);
    SetUtcOffset(time, static_cast<long>(offset));
}

const LocalTimeCache::Day& LocalTimeCache::DayOf(int64_t number) {
    Day& d = days_[static_cast<uint64_t>(number) % kDays];
    if (d.number != number) {
        int64_t year = 0;
        int month = 0;
        int day = 0;
        CivilDate(number, year, month, day);
        d.number = static_cast<int32_t>(number);
        d.year = static_cast<int32_t>(year);
        d.month = static_cast<uint8_t>(month);
        d.day = static_cast<uint8_t>(day);
    }
    return d;
}

}  // namespace zv::fs::detail
