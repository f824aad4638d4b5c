#pragma once

// The directories each side was last set to in the Select Directory
// dialog, newest first, for its fields' drop-downs. They live in the
// profile under LeftRecentDirs and RightRecentDirs (one path a line), so
// that they outlast the run. Main thread only.

#include <string>
#include <vector>

#include "core/side.h"

namespace zv {

inline constexpr std::size_t kRecentDirs = 10;

// The side's directories used last, newest first (empty without a profile).
std::vector<std::string> RecentDirs(Side side);
// Puts `dir` first in the side's list (once), keeps the newest kRecentDirs
// and writes the list, unless the directories stay out of the profile
// (NoDirsInProfile). A path that is neither absolute nor a usable remote
// side ("host:path"), or that holds a line end, is not remembered.
void RememberRecentDir(Side side, const std::string& dir);

}  // namespace zv
