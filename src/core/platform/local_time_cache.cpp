// File times to local calendar fields through a few cached UTC offsets.

#include "core/platform/local_time_cache.h"

#include <cstdlib>
#include <ctime>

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

// The proleptic Gregorian calendar of a count of seconds, as gmtime has it.
Fields CivilOf(int64_t seconds) {
    int64_t days = FloorDiv(seconds, 86400);
    int64_t rest = seconds - days * 86400;
    // Days counted from 0000-03-01, in 400-year eras, so that the leap day
    // ends each year.
    days += 719468;
    int64_t era = FloorDiv(days, 146097);
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    Fields f;
    f.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    f.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    f.year = yearOfEra + era * 400 + (f.month <= 2 ? 1 : 0) - 1900;
    f.hour = static_cast<int>(rest / 3600);
    f.minute = static_cast<int>(rest / 60 % 60);
    f.second = static_cast<int>(rest % 60);
    return f;
}

bool Same(const Fields& f, const struct tm& tm) {
    return f.year == tm.tm_year && f.month == tm.tm_mon + 1 && f.day == tm.tm_mday &&
           f.hour == tm.tm_hour && f.minute == tm.tm_min && f.second == tm.tm_sec;
}

// Far beyond any file time, and well inside what the arithmetic holds.
constexpr int64_t kLimit = int64_t{1} << 40;

}  // namespace

void LocalTimeCache::ForZone() {
    const char* tz = std::getenv("TZ");
    std::string zone = tz ? std::string("=") + tz : std::string();
    if (zoneSet_ && zone == zone_) return;
    zone_ = std::move(zone);
    zoneSet_ = true;
    for (Slot& slot : slots_) slot = Slot{};
}

void LocalTimeCache::Convert(int64_t seconds, CDate& date, CTime& time) {
    if (seconds < -kLimit || seconds > kLimit) {
        LocalDateTime(seconds, date, time);
        return;
    }
    int64_t hour = FloorDiv(seconds, 3600);
    Slot& slot = slots_[static_cast<uint64_t>(hour) % kSlots];
    if (slot.hour != hour) {
        // The offset holds for the whole hour when the library gives it at
        // both ends and its fields there are plain calendar arithmetic (they
        // are not under a zone that counts leap seconds). No zone changes
        // its offset twice within an hour.
        slot.hour = hour;
        slot.usable = false;
        time_t first = static_cast<time_t>(hour * 3600);
        time_t last = first + 3599;
        struct tm a {};
        struct tm b {};
        if (localtime_r(&first, &a) != nullptr && localtime_r(&last, &b) != nullptr &&
            a.tm_gmtoff == b.tm_gmtoff && Same(CivilOf(first + a.tm_gmtoff), a) &&
            Same(CivilOf(last + b.tm_gmtoff), b)) {
            slot.offset = a.tm_gmtoff;
            slot.usable = true;
        }
    }
    if (!slot.usable) {
        LocalDateTime(seconds, date, time);
        return;
    }
    Fields f = CivilOf(seconds + slot.offset);
    int64_t year = f.year < 0 ? 0 : (f.year > 207 ? 207 : f.year);
    date.day = static_cast<uint8_t>(f.day);
    date.month = static_cast<uint8_t>(f.month);
    date.year = static_cast<uint16_t>(year);
    time.hours = static_cast<uint8_t>(f.hour);
    time.minutes = static_cast<uint8_t>(f.minute);
    time.seconds = static_cast<uint8_t>(f.second / 2);
    time.oddSecond = static_cast<uint8_t>(f.second % 2);
}

}  // namespace zv::fs::detail
