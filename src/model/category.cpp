/*
 * Compares the two records of a row, then decides from the resulting category whether a filter
 * shows the row and which word describes it. The timestamp is weighed first, size only between
 * equal stamps, and attributes only when the sizes match too. The comparison never returns
 * CAT_CONTENT, though the filter and the word lookup handle it.
 */
#include "model/category.h"

#include <tuple>

#include "core/app_state.h"

namespace zv {

Category ClassifyPair(const FileEntry& a, const FileEntry& b, bool indicateArchived) {
    // Two empty records also give CAT_UNIQUE.
    if (a.empty() || b.empty()) return CAT_UNIQUE;
    auto stamp = [](const FileEntry& e) {
        // Tuples compare from the left, so 31 December 23:59 of one year is older than 1 January
        // 00:00 of the next.
        return std::make_tuple(e.Date.year, e.Date.month, e.Date.day, e.Time.hours, e.Time.minutes,
                               e.Time.seconds);
    };
    auto sa = stamp(a);
    auto sb = stamp(b);
    if (sa == sb) {
        if (a.Size != b.Size) return CAT_SIZE_DIFFERS;
        constexpr uint32_t kCompared = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM;
        bool same = (a.Attributes & kCompared) == (b.Attributes & kCompared) &&
                    (!indicateArchived ||
                     (a.Attributes & FILE_ARCHIVED) == (b.Attributes & FILE_ARCHIVED)) &&
                    a.EaSize == b.EaSize;
        return same ? CAT_ALIKE : CAT_ATTRIB_DIFFERS;
    }
    return sa > sb ? CAT_NEWER : CAT_OLDER;
}

Category ClassifyPair(const FileEntry& a, const FileEntry& b) {
    return ClassifyPair(a, b, App().IndicateArchived != 0);
}

bool FilterShows(int32_t mode, Category c) {
    switch (mode) {
        case kFilterAlike: return c == CAT_ALIKE;
        case kFilterDifferent: return c != CAT_ALIKE;
        // Attribute-only differences and unique rows are left out here, though kFilterDifferent
        // shows both.
        case kFilterModified:
            return c == CAT_NEWER || c == CAT_OLDER || c == CAT_SIZE_DIFFERS || c == CAT_CONTENT;
        case kFilterUnique: return c == CAT_UNIQUE;
        default: return true;
    }
}

const char* CategoryWord(Category c) {
    switch (c) {
        case CAT_NEWER: return "newer";
        case CAT_OLDER: return "older";
        case CAT_SIZE_DIFFERS: return "size";
        case CAT_ATTRIB_DIFFERS: return "attributes";
        case CAT_ALIKE: return "alike";
        case CAT_CONTENT: return "content";
        default: return "unique";
    }
}

}  // namespace zv
