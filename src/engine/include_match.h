#pragma once

// Which rows an include list admits, by the row's relative name. A name
// listed with a directory stands for that one path: below either side's base
// directory (a snapshot of a side lists full paths), or relative to both
// bases when it is written without a leading '/'. A full path outside both
// sides admits the relative names it ends with, so a snapshot of a third
// copy of a tree still selects its files. A bare name admits a file of that
// name in every directory. Letters a to z match in either case.

#include <string>
#include <string_view>
#include <vector>

#include "model/file_entry.h"

namespace zv {

class IncludeIndex {
public:
    // Replaces what the index admits with the entries of an include list.
    void Build(const std::vector<FileEntry>& includes, std::string_view leftBase,
               std::string_view rightBase);
    // Whether a row of this relative name is admitted.
    bool IsIncluded(std::string_view relativeName) const;

private:
    std::vector<std::string> bare_;   // folded bare names, sorted
    std::vector<std::string> paths_;  // folded relative paths, sorted
};

}  // namespace zv
