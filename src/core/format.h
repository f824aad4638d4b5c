#pragma once

// National formats, the title and the Statistics dialog's texts.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/date_time.h"

namespace zv {

// "%02d<sep>%02d<sep>%02d" in the order of DateOrder; empty for an unknown order.
std::string FormatDate(const CDate& date, const AppState& state = App());
// Seconds as given (the Time column passes them doubled); empty for an unknown Clock24.
std::string FormatTime(const CTime& time, const AppState& state = App());
// Digits with ThousandsSep after each digit that has a positive multiple of 3 after it.
std::string FormatThousands(uint64_t value, const AppState& state = App());

// "Zorvalen-<filter>, <left>/<right> files marked" for the sides' marked counts.
std::string TitleText(const PerSide<uint32_t>& marked, const AppState& state = App());
const char* FilterName(int32_t filterMode);

// Statistics dialog control ids.
enum : int {
    DID_STATS_LEFT_DIR = 8080,
    DID_STATS_RIGHT_DIR = 8082,
    DID_STATS_LEFT_FREE = 10020,
    DID_STATS_LEFT_DIRBYTES = 10022,
    DID_STATS_LEFT_MARKED = 10024,
    DID_STATS_LEFT_FILES = 10026,
    DID_STATS_RIGHT_FREE = 10040,
    DID_STATS_RIGHT_DIRBYTES = 10042,
    DID_STATS_RIGHT_MARKED = 10044,
    DID_STATS_RIGHT_FILES = 10046,
    // Shown only while a side's EA sizes are not known (empty otherwise).
    DID_STATS_LEFT_EA = 10028,
    DID_STATS_RIGHT_EA = 10048,
};

// What the Statistics dialog says of the EA sizes of a side listed without them.
inline constexpr const char* kEaSizesUnknownText = "not known (listed without zorvcmp)";

// The items of the Statistics dialog from the counters and the sides'
// marked bytes.
std::vector<std::pair<int, std::string>> StatisticsItems(const PerSide<uint64_t>& markedBytes,
                                                         const AppState& state = App());

}  // namespace zv
