/*
 * Decides how the two files of a row compare and which filters show the result. ClassifyPair looks
 * at dates, then sizes, then attributes; Info finds a category's table row through an index
 * computed at compile time, and FilterShows tests that row's bit for the filter mode. The table
 * stands in printing order rather than enumeration order, hence the index.
 */
#include "model/category.h"

#include <array>
#include <tuple>

#include "core/app_state.h"

namespace zv {

namespace {

constexpr uint32_t Shown(std::initializer_list<FilterModeValue> modes) {
    uint32_t bits = 0;
    for (FilterModeValue m : modes) bits |= 1u << m;
    return bits;
}

// In the order of zorvcmp's totals, which readers of its output rely on.
constexpr std::array<CategoryInfo, CAT_COUNT> kCategories{{
    {CAT_NEWER, "newer", "newer", true, Shown({kFilterDifferent, kFilterModified})},
    {CAT_OLDER, "older", "older", true, Shown({kFilterDifferent, kFilterModified})},
    {CAT_SIZE_DIFFERS, "size", "size differs", true, Shown({kFilterDifferent, kFilterModified})},
    {CAT_ATTRIB_DIFFERS, "attributes", "attributes differ", true, Shown({kFilterDifferent})},
    {CAT_ALIKE, "alike", "alike", true, Shown({kFilterAlike})},
    {CAT_UNIQUE, "unique", "on this side only", true, Shown({kFilterDifferent, kFilterUnique})},
    {CAT_CONTENT, "content", "contents differ", false, Shown({kFilterDifferent, kFilterModified})},
}};

// Where each category sits in the table; built, and checked complete, by the
// compiler, so a category added to the enumeration without a row here does
// not build.
constexpr std::array<std::size_t, CAT_COUNT> IndexCategories() {
    std::array<std::size_t, CAT_COUNT> at{};
    std::array<bool, CAT_COUNT> seen{};
    for (std::size_t i = 0; i < kCategories.size(); ++i) {
        const CategoryInfo& info = kCategories[i];
        // The range test comes first because the next one indexes seen with the category. A throw
        // reached during constant evaluation is a compile error, so a bad row stops the build.
        if (info.category >= CAT_COUNT || seen[info.category] || info.word == nullptr ||
            info.rowText == nullptr)
            throw "each category needs exactly one complete row";
        seen[info.category] = true;
        at[info.category] = i;
    }
    return at;
}
constexpr std::array<std::size_t, CAT_COUNT> kIndex = IndexCategories();

}  // namespace

// A value outside the enumeration gets the CAT_UNIQUE row, which keeps the lookup within the
// table.
const CategoryInfo& Info(Category c) {
    return kCategories[kIndex[c < CAT_COUNT ? c : CAT_UNIQUE]];
}

std::span<const CategoryInfo> CategoriesInTotalsOrder() {
    return kCategories;
}

Category ClassifyPair(const FileEntry& a, const FileEntry& b, bool indicateArchived) {
    if (a.empty() || b.empty()) return CAT_UNIQUE;
    auto stamp = [](const FileEntry& e) {
        return std::make_tuple(e.Date.year, e.Date.month, e.Date.day, e.Time.hours, e.Time.minutes,
                               e.Time.seconds);
    };
    auto sa = stamp(a);
    auto sb = stamp(b);
    if (sa == sb) {
        if (a.Size != b.Size) return CAT_SIZE_DIFFERS;
        constexpr uint32_t kCompared = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM;
        // An unknown EaSize on either side counts as equal, so a value that was not obtained
        // cannot make two files differ.
        bool same = (a.Attributes & kCompared) == (b.Attributes & kCompared) &&
                    (!indicateArchived ||
                     (a.Attributes & FILE_ARCHIVED) == (b.Attributes & FILE_ARCHIVED)) &&
                    (a.EaSize == b.EaSize || a.EaSize == kEaUnknown || b.EaSize == kEaUnknown);
        return same ? CAT_ALIKE : CAT_ATTRIB_DIFFERS;
    }
    // Tuples compare from the year down to the seconds, so 10:00:00 against 09:59:59 on the same
    // day is CAT_NEWER, whatever the sizes are.
    return sa > sb ? CAT_NEWER : CAT_OLDER;
}

Category ClassifyPair(const FileEntry& a, const FileEntry& b) {
    return ClassifyPair(a, b, App().IndicateArchived != 0);
}

bool FilterShows(int32_t mode, Category c) {
    // Besides showing everything for such modes, this keeps negative and oversized modes out of
    // the shift below.
    if (mode <= kFilterAll || mode > kFilterUnique) return true;
    return (Info(c).shownBy >> mode) & 1u;
}

}  // namespace zv
