/*
 * Keeps one process-wide set of side names under a mutex; a name is in it only while last recorded
 * as unknown, so a side never recorded reads as known.
 */
#include "core/ea_sizes.h"

#include <mutex>
#include <set>

namespace zv {

namespace {
std::mutex gMutex;
std::set<std::string> gUnknown;
}  // namespace

void SetEaSizesUnknown(const std::string& sideDir, bool unknown) {
    const std::lock_guard<std::mutex> lock(gMutex);
    if (unknown)
        gUnknown.insert(sideDir);
    else
        gUnknown.erase(sideDir);
}

bool EaSizesUnknown(const std::string& sideDir) {
    const std::lock_guard<std::mutex> lock(gMutex);
    return gUnknown.count(sideDir) != 0;
}

}  // namespace zv
