/*
 * Turns an include list into two sorted sets of folded strings, bare names and relative paths, and
 * tests row names against them by binary search. Build must run before IsIncluded, which folds its
 * argument the same way so that both sides of the comparison agree. An empty list admits nothing.
 */
#include "engine/include_match.h"

#include <algorithm>

#include "core/app_state.h"

namespace zv {

namespace {

std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
    return out;
}

void SortUnique(std::vector<std::string>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Needs the order SortUnique leaves; on an unsorted vector the search could miss a present key.
bool Contains(const std::vector<std::string>& sorted, std::string_view key) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                               [](const std::string& a, std::string_view b) { return a < b; });
    return it != sorted.end() && *it == key;
}

}  // namespace

void IncludeIndex::Build(const std::vector<FileEntry>& includes, std::string_view leftBase,
                         std::string_view rightBase) {
    bare_.clear();
    paths_.clear();
    const std::string bases[] = {Folded(leftBase), Folded(rightBase)};
    for (const FileEntry& e : includes) {
        // A directory names no file, and directories never form rows.
        if (e.Attributes & FILE_DIRECTORY) continue;
        const std::string name = e.Name.str();
        if (name.find('/') == std::string_view::npos) {
            bare_.push_back(Folded(BareName(e)));
            continue;
        }
        std::string path = Folded(name);
        // The name holds a slash here, so front() never meets an empty string.
        if (path.front() != '/') {
            paths_.push_back(std::move(path));
            continue;
        }
        bool inSide = false;
        // No break after a match: when one base lies inside the other, both remainders are stored.
        for (const std::string& base : bases) {
            if (!base.empty() && path.size() > base.size() && path.starts_with(base)) {
                paths_.push_back(path.substr(base.size()));
                inSide = true;
            }
        }
        if (inSide) continue;
        // /c/src/x.c stores c/src/x.c, src/x.c and x.c. That last one goes to paths_, so it admits
        // only a top-level x.c, not one in every directory.
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            if (slash + 1 < path.size()) paths_.push_back(path.substr(slash + 1));
        }
    }
    SortUnique(bare_);
    SortUnique(paths_);
}

bool IncludeIndex::IsIncluded(std::string_view relativeName) const {
    std::string rel = Folded(relativeName);
    std::size_t slash = rel.rfind('/');
    std::string_view bare = slash == std::string::npos ? std::string_view(rel)
                                                       : std::string_view(rel).substr(slash + 1);
    return Contains(bare_, bare) || Contains(paths_, rel);
}

}  // namespace zv
