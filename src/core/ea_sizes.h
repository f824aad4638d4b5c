#pragma once

// The sides read without their EA sizes: a side on another machine listed
// by find there, which knows no EA figure. The Statistics dialog says so.
// Any thread.

#include <string>

namespace zv {

// Records, for the side `sideDir` as named, whether its last listing
// lacked EA sizes.
void SetEaSizesUnknown(const std::string& sideDir, bool unknown);
bool EaSizesUnknown(const std::string& sideDir);

}  // namespace zv
