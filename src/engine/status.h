#pragma once

// The frame title and the Statistics dialog, from the program state and
// the containers' marked totals.

#include <string>
#include <utility>
#include <vector>

namespace zv {

// "Zorvalen-<filter>, <left>/<right> files marked".
std::string TitleText();
// Sets the frame title through the user-interface host.
void UpdateTitle();

// The ten items of the Statistics dialog.
std::vector<std::pair<int, std::string>> StatisticsItems();
// Writes them into the open Statistics dialog; does nothing when none is open.
void FillStatistics();

}  // namespace zv
