#pragma once

// What every scan shares: the options it reads, taken once, and the making
// of an entry from what a listing found.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "files/mask.h"
#include "model/file_entry.h"
#include "model/shared_name.h"

namespace zv::scan_detail {

// The options one scan reads, taken once: the masks are split up front so
// that a file costs only the matching itself.
struct ScanRules {
    uint32_t attributes = 0;
    bool recurse = false;
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    std::vector<std::string> excludedDirs;
    bool everyName = false;  // the includes take every name

    ScanRules(uint32_t searchAttributes, bool recurseFlag)
        : attributes(searchAttributes), recurse(recurseFlag) {
        const AppState& app = App();
        includes = SplitMasks(app.IncludeFilter);
        excludes = SplitMasks(app.ExcludeFilter);
        // The Select Directory lists show every directory to choose from.
        if (!(searchAttributes & MUST_HAVE_DIRECTORY))
            excludedDirs = DirectoryMasks(app.ExcludeFilter);
        everyName = std::any_of(includes.begin(), includes.end(), MatchesEveryName);
    }

    bool Keep(const fs::FoundEntry& f) const {
        bool isDir = (f.attributes & FILE_DIRECTORY) != 0;
        if ((attributes & MUST_HAVE_DIRECTORY) && !isDir) return false;
        if (f.name == "." || f.name == "..") return false;
        // Directories pass the include masks; only an exclude mask ending
        // in '/' leaves one out, and then it is not entered either.
        if (isDir) return !AnyMaskMatches(f.name, excludedDirs);
        return (everyName || AnyMaskMatches(f.name, includes)) && !AnyMaskMatches(f.name, excludes);
    }

    bool Enters(const fs::FoundEntry& f) const {
        return recurse && (f.attributes & FILE_DIRECTORY) != 0;
    }
};

inline std::string WithSlash(const std::string& dir) {
    if (!dir.empty() && dir.back() == '/') return dir;
    return dir + '/';
}

// The entry's name continues its directory's: the shared name is the only
// allocation per entry, and its size that of the bare name.
inline FileEntry MakeEntry(const SharedName& dirName, std::size_t dirLength,
                           const fs::FoundEntry& f) {
    FileEntry e;
    e.Size = f.size;
    e.Attributes = f.attributes;
    e.EaSize = f.eaListSize <= 4 ? 0 : f.eaListSize / 2;
    e.Date = f.date;
    e.Time = f.time;
    e.NameOffset = static_cast<uint16_t>(std::min<std::size_t>(dirLength, UINT16_MAX));
    e.Name = SharedName::Below(dirName, f.name);
    return e;
}

// Room for a batch more. Most directories fit one batch: their entries then
// take exactly the room they need, which matters as a side is held twice
// over while it is put in order.
template <typename Entries>
void RoomFor(Entries& entries, std::size_t more) {
    if (entries.capacity() < entries.size() + more)
        entries.reserve(std::max(entries.size() + more, 2 * entries.capacity()));
}

}  // namespace zv::scan_detail
