#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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
    // A file on one side only whose bytes are those of a file on the other
    // side only: one row holds both, each half its own side's name.
    CAT_MOVED = 7,
    // Not a category: the number of them, for tables indexed by category.
    CAT_COUNT
};
inline constexpr std::size_t kCategoryCount = CAT_COUNT;

enum class Totalled : uint8_t {
    Always,
    WhenRead,         // files are read: the content check or comparing by content
    WhenMovesSought,  // moved and renamed files are looked for
};

// What the rest of the program needs to know of one category; every
// category has exactly one of these (checked where the table is built).
struct CategoryInfo {
    Category category;
    const char* word;     // what zorvcmp prints: newer, older, size, ...
    const char* rowText;  // what a row of it tells a reader of the window
    // The runs whose totals count it: every run, or only those that can
    // give it, so that the totals of other runs read as they always have.
    Totalled totalled;
    // The filter modes beyond "all" that show it: kFilterAlike,
    // kFilterDifferent, kFilterModified and kFilterUnique as bits 1 << mode.
    uint32_t shownBy;
};

// The table entry of a category.
const CategoryInfo& Info(Category c);

// The categories in the order zorvcmp's totals give them.
std::span<const CategoryInfo> CategoriesInTotalsOrder();

// The left record's category; indicateArchived lets the archived bit count.
Category ClassifyPair(const FileEntry& left, const FileEntry& right, bool indicateArchived);
// Alike or attributes differ: the rules that decide once dates and sizes agree.
Category ClassifyAttributes(const FileEntry& left, const FileEntry& right, bool indicateArchived);

// The right record's view of a row: newer and older swapped.
constexpr Category Mirror(Category c) {
    return c == CAT_NEWER ? CAT_OLDER : (c == CAT_OLDER ? CAT_NEWER : c);
}

// Whether the category filter shows a row of this (left) category; any
// FilterMode outside 0 to 4 shows everything.
bool FilterShows(int32_t filterMode, Category c);

// The word zorvcmp prints: newer, older, size, attributes, alike, unique,
// content, moved.
inline const char* CategoryWord(Category c) {
    return Info(c).word;
}

}  // namespace zv
