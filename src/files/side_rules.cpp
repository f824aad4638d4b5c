/*
 * Drops from an already loaded side the entries that its masks and attribute bits leave out.
 * SideRules splits the mask strings once, then judges each entry by its path below the side's
 * directory: parent directories first, then the last name. ApplySideRules takes the entries out of
 * the set, filters and recounts them, and puts the rest back.
 */
#include "files/side_rules.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "files/mask.h"

namespace zv {

namespace {

struct SideRules {
    explicit SideRules(const SideMasks& masks)
        : includes(SplitMasks(masks.includeFilter)),
          excludes(SplitMasks(masks.excludeFilter)),
          excludedDirs(DirectoryMasks(masks.excludeFilter)),
          attributes(masks.attributesMask) {}

    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    std::vector<std::string> excludedDirs;
    uint32_t attributes;
    // Must stay declared after includes: members are initialised in declaration order, and this
    // one reads that list.
    bool everyName = std::any_of(includes.begin(), includes.end(), MatchesEveryName);

    bool HiddenAdmitted() const { return (attributes & FILE_HIDDEN) != 0; }

    // A directory on the way to an entry: listed and entered by a scan?
    bool Enters(std::string_view dir) const {
        // A parent directory is known only by name here, so a leading dot stands for the hidden
        // attribute. Callers must not pass an empty name.
        if (dir.front() == '.' && !HiddenAdmitted()) return false;
        return !AnyMaskMatches(dir, excludedDirs);
    }

    bool Keeps(const FileEntry& e, std::size_t dirLen) const {
        const std::string relName = RelativeName(e, dirLen);
        const std::string_view rel = relName;
        std::size_t start = 0;
        for (std::size_t slash = rel.find('/'); slash != std::string_view::npos;
             slash = rel.find('/', start)) {
            // For "a/.b/c" this tests "a", then ".b", which fails unless FILE_HIDDEN is admitted;
            // the empty part in "a//c" is skipped.
            if (slash > start && !Enters(rel.substr(start, slash - start))) return false;
            start = slash + 1;
        }
        const std::string_view name = rel.substr(start);
        if (name.empty()) return true;
        // The may-have rule of a listing: hidden and system entries only when admitted.
        if ((e.Attributes & (FILE_HIDDEN | FILE_SYSTEM)) & ~attributes) return false;
        if (e.Attributes & FILE_DIRECTORY) return Enters(name);
        return (everyName || AnyMaskMatches(name, includes)) && !AnyMaskMatches(name, excludes);
    }
};

}  // namespace

SideMasks SideMasksOf(const AppState& app) {
    return SideMasks{app.IncludeFilter, app.ExcludeFilter,
                     static_cast<uint32_t>(app.FileAttributesMask)};
}

void ApplySideRules(const SideMasks& masks, SideSet& set, std::size_t dirLen,
                    std::atomic<uint32_t>& count, std::atomic<uint64_t>& bytes) {
    const SideRules rules(masks);
    std::vector<FileEntry> entries = set.TakeUnordered();
    std::erase_if(entries, [&](const FileEntry& e) { return !rules.Keeps(e, dirLen); });
    uint64_t total = 0;
    for (const FileEntry& e : entries) total += CountedBytes(e);
    // Assigned, not added, so the totals of the unfiltered side are replaced.
    count = static_cast<uint32_t>(entries.size());
    bytes = total;
    set.AddInOrder(std::move(entries));
}

}  // namespace zv
