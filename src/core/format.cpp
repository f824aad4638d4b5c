#include "core/format.h"

#include <cstdio>

#include "core/ea_sizes.h"
#include "core/platform/files.h"
#include "core/remote_name.h"

namespace zv {

namespace {
// The separator is used whole: a locale's may be a character of several
// bytes (UTF-8), and an empty one must not end the text early.
std::string Triple(const char* fmt, int a, int b, int c, const std::string& sep) {
    char buf[3][16];
    std::snprintf(buf[0], sizeof buf[0], fmt, a);
    std::snprintf(buf[1], sizeof buf[1], "%02d", b);
    std::snprintf(buf[2], sizeof buf[2], "%02d", c);
    return std::string(buf[0]) + sep + buf[1] + sep + buf[2];
}
}  // namespace

// The calendar year, four digits: the stored count from 1900 is how entries
// and snapshots keep it, not how anyone reads a date.
std::string FormatDate(const CDate& d, const AppState& s) {
    char year[8];
    std::snprintf(year, sizeof year, "%04d", 1900 + d.year);
    char month[4];
    std::snprintf(month, sizeof month, "%02d", d.month);
    char day[4];
    std::snprintf(day, sizeof day, "%02d", d.day);
    const std::string& sep = s.DateSep;
    switch (s.DateOrder) {
        case 0:
            return month + sep + day + sep + year;
        case 1:
            return day + sep + month + sep + year;
        case 2:
            return year + sep + month + sep + day;
        default:
            return {};
    }
}

std::string FormatTime(const CTime& t, const AppState& s) {
    if (s.Clock24 == 1) return Triple("%02d", t.hours, t.minutes, t.seconds, s.TimeSep);
    if (s.Clock24 != 0) return {};
    // Hour 13 becomes 1 and takes PmText; hour 12 stays 12 and takes PmText too.
    int hours = t.hours > 12 ? t.hours - 12 : t.hours;
    return Triple("%d", hours, t.minutes, t.seconds, s.TimeSep) +
           (t.hours < 12 ? s.AmText : s.PmText);
}

std::string FormatThousands(uint64_t value, const AppState& s) {
    std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 * s.ThousandsSep.size());
    for (std::size_t i = 0; i < digits.size(); ++i) {
        out += digits[i];
        // Digits still to come after this one: a separator follows when they form whole groups of
        // three. For 1234567 that is after the 1 (6 left) and the 4 (3 left), giving 1,234,567
        // with a comma; the last digit has 0 left and gets none.
        std::size_t after = digits.size() - i - 1;
        if (after > 0 && after % 3 == 0) out += s.ThousandsSep;
    }
    return out;
}

const char* FilterName(int32_t filterMode) {
    switch (filterMode) {
        case 0:
            return "All";
        case 1:
            return "Alike";
        case 2:
            return "Different";
        case 3:
            return "Modified";
        case 4:
            return "Unique";
        default:
            return "";
    }
}

std::string TitleText(const PerSide<uint32_t>& marked, const AppState& s) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s-%s, %d/%d files marked", "Zorvalen",
                  FilterName(s.FilterMode), static_cast<int>(marked[Side::Left]),
                  static_cast<int>(marked[Side::Right]));
    return buf;
}

std::vector<std::pair<int, std::string>> StatisticsItems(const PerSide<uint64_t>& markedBytes,
                                                         const AppState& s) {
    auto bytes = [&](uint64_t v) { return FormatThousands(v, s) + " bytes"; };
    auto files = [&](uint64_t v) { return FormatThousands(v, s) + " files"; };
    const SideState& l = s.S(Side::Left);
    const SideState& r = s.S(Side::Right);
    const std::string leftDir = l.DirText();
    const std::string rightDir = r.DirText();
    // The disk of another machine is not asked (statvfs of its name would
    // answer for some local path, or fail as an empty disk).
    auto free = [&](const std::string& dir) {
        return LooksRemote(dir) ? std::string("not known (remote side)")
                                : bytes(fs::FreeSpace(dir));
    };
    // Said once, for a side listed on its machine by find.
    auto ea = [](const std::string& dir) {
        return LooksRemote(dir) && EaSizesUnknown(dir) ? std::string(kEaSizesUnknownText)
                                                       : std::string();
    };
    return {
        {DID_STATS_LEFT_DIR, leftDir},
        {DID_STATS_LEFT_FREE, free(leftDir)},
        {DID_STATS_RIGHT_DIR, rightDir},
        {DID_STATS_RIGHT_FREE, free(rightDir)},
        {DID_STATS_LEFT_DIRBYTES, bytes(l.TotalBytes)},
        {DID_STATS_RIGHT_DIRBYTES, bytes(r.TotalBytes)},
        {DID_STATS_LEFT_MARKED, bytes(markedBytes[Side::Left])},
        {DID_STATS_RIGHT_MARKED, bytes(markedBytes[Side::Right])},
        {DID_STATS_LEFT_FILES, files(l.FileCount)},
        {DID_STATS_RIGHT_FILES, files(r.FileCount)},
        {DID_STATS_LEFT_EA, ea(leftDir)},
        {DID_STATS_RIGHT_EA, ea(rightDir)},
    };
}

}  // namespace zv
