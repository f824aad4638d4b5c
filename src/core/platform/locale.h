#pragma once

// National date, time and number settings from the C library's locale.

#include <cstdint>
#include <string>

namespace zv {

struct AppState;

// How long the start-up logo stays up. A start that waits for a click is
// what users of such tools complain about first.
inline constexpr int32_t kLogoDisplayMs = 2000;

// Sets the process locale from the environment (setlocale(LC_ALL, "")) and
// fills DateOrder, Clock24, AmText, PmText, ThousandsSep, DateSep, TimeSep
// and LogoDisplayTime (kLogoDisplayMs: the desktop has no setting for it).
void ReadNationalSettings(AppState& state);

// The same from a named locale, leaving the process locale alone. False
// (and the fallbacks filled in: "/", ":", ",", month-day-year, 24 hours)
// when the locale does not exist.
bool ReadNationalSettings(AppState& state, const std::string& localeName);

// The pieces, for a date format such as "%d.%m.%Y" and a time format such as
// "%I:%M:%S %p" (the 12-hour format stands in for "%r").
struct DateFormatInfo {
    int order = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
    std::string separator = "/";
};
struct TimeFormatInfo {
    int clock24 = 1;
    std::string separator = ":";
};
DateFormatInfo ParseDateFormat(const std::string& dFmt);
TimeFormatInfo ParseTimeFormat(const std::string& tFmt, const std::string& tFmtAmPm);
// The first `count` characters (UTF-8 sequences, not bytes) of text.
std::string FirstCharacters(const std::string& text, std::size_t count);

}  // namespace zv
