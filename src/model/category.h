#pragma once

#include <cstddef>
#include <cstdint>

#include "model/file_entry.h"

namespace zv {

enum Category : uint32_t {
    CAT_UNIQUE = 0,
    CAT_NEWER = 1,
    CAT_ALIKE = 2,
    CAT_OLDER = 3,
    CAT_SIZE_DIFFERS = 4,
    CAT_ATTRIB_DIFFERS = 5,
    // Alike by the rules, but the bytes of the two files differ (or could
    // not be read to tell): set only by the content check.
    CAT_CONTENT = 6,
};
inline constexpr std::size_t kCategoryCount = 7;

// The left record's category; indicateArchived lets the archived bit count.
Category ClassifyPair(const FileEntry& left, const FileEntry& right, bool indicateArchived);
// Uses the IndicateArchived option.
Category ClassifyPair(const FileEntry& left, const FileEntry& right);

// The right record's view of a row: newer and older swapped.
constexpr Category Mirror(Category c) {
    return c == CAT_NEWER ? CAT_OLDER : (c == CAT_OLDER ? CAT_NEWER : c);
}

// Whether the category filter shows a row of this (left) category; any
// FilterMode outside 0 to 4 shows everything.
bool FilterShows(int32_t filterMode, Category c);

// The word zorvcmp prints: newer, older, size, attributes, alike, unique,
// content.
const char* CategoryWord(Category c);

}  // namespace zv
