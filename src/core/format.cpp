#include "core/format.h"

#include <cstdio>

#include "core/platform/files.h"
#include "core/ui_host.h"

namespace zv {

namespace {
char SepChar(const std::string& sep) { return sep.empty() ? '\0' : sep[0]; }

std::string Triple(const char* fmt, int a, int b, int c, char sep) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, sep, b, sep, c);
    return buf;
}
}  // namespace

std::string FormatDate(const CDate& d, const AppState& s) {
    const char* fmt = "%02d%c%02d%c%02d";
    char sep = SepChar(s.DateSep);
    switch (s.DateOrder) {
        case 0: return Triple(fmt, d.month, d.day, d.year, sep);
        case 1: return Triple(fmt, d.day, d.month, d.year, sep);
        case 2: return Triple(fmt, d.year, d.month, d.day, sep);
        default: return {};
    }
}

std::string FormatTime(const CTime& t, const AppState& s) {
    char sep = SepChar(s.TimeSep);
    if (s.Clock24 == 1) return Triple("%02d%c%02d%c%02d", t.hours, t.minutes, t.seconds, sep);
    if (s.Clock24 != 0) return {};
    int hours = t.hours > 12 ? t.hours - 12 : t.hours;
    return Triple("%d%c%02d%c%02d", hours, t.minutes, t.seconds, sep) +
           (t.hours < 12 ? s.AmText : s.PmText);
}

std::string FormatThousands(uint64_t value, const AppState& s) {
    std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 * s.ThousandsSep.size());
    for (std::size_t i = 0; i < digits.size(); ++i) {
        out += digits[i];
        std::size_t after = digits.size() - i - 1;
        if (after > 0 && after % 3 == 0) out += s.ThousandsSep;
    }
    return out;
}

const char* FilterName(int32_t filterMode) {
    switch (filterMode) {
        case 0: return "All";
        case 1: return "Alike";
        case 2: return "Different";
        case 3: return "Modified";
        case 4: return "Unique";
        default: return "";
    }
}

std::string TitleText(const AppState& s) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s-%s, %d/%d files marked", "Zorvalen",
                  FilterName(s.FilterMode), static_cast<int>(s.S(Side::Left).MarkedCount.load()),
                  static_cast<int>(s.S(Side::Right).MarkedCount.load()));
    return buf;
}

void UpdateTitle() { Host().SetTitle(TitleText()); }

std::vector<std::pair<int, std::string>> StatisticsItems(const AppState& s) {
    auto bytes = [&](uint64_t v) { return FormatThousands(v, s) + " bytes"; };
    auto files = [&](uint64_t v) { return FormatThousands(v, s) + " files"; };
    const SideState& l = s.S(Side::Left);
    const SideState& r = s.S(Side::Right);
    return {
        {DID_STATS_LEFT_DIR, l.Dir},
        {DID_STATS_LEFT_FREE, bytes(fs::FreeSpace(l.Dir))},
        {DID_STATS_RIGHT_DIR, r.Dir},
        {DID_STATS_RIGHT_FREE, bytes(fs::FreeSpace(r.Dir))},
        {DID_STATS_LEFT_DIRBYTES, bytes(l.TotalBytes)},
        {DID_STATS_RIGHT_DIRBYTES, bytes(r.TotalBytes)},
        {DID_STATS_LEFT_MARKED, bytes(l.MarkedBytes)},
        {DID_STATS_RIGHT_MARKED, bytes(r.MarkedBytes)},
        {DID_STATS_LEFT_FILES, files(l.FileCount)},
        {DID_STATS_RIGHT_FILES, files(r.FileCount)},
    };
}

void FillStatistics() {
    UiHost& host = Host();
    if (!host.StatsDialogOpen()) return;
    host.SetStatsItems(StatisticsItems());
}

}  // namespace zv
