/*
 * Checks the lookup tables behind categories and action codes against rows written out by hand, so
 * a changed entry shows up as a mismatch. The category tests go from the enum value to Info and
 * CategoryWord, then through CategoriesInTotalsOrder; the action test takes each code through
 * ChangesFiles, NextStage and ActionCodeFromNumber. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/app_state.h"
#include "model/action_code.h"
#include "model/category.h"

namespace zv {
namespace {

TEST(CategoryTableTest, EveryCategoryHasItsOwnRow) {
    struct Row {
        Category category;
        const char* word;
        const char* rowText;
        Totalled totalled;
    };
    const Row rows[] = {
        {CAT_NEWER, "newer", "newer", Totalled::Always},
        {CAT_OLDER, "older", "older", Totalled::Always},
        {CAT_SIZE_DIFFERS, "size", "size differs", Totalled::Always},
        {CAT_ATTRIB_DIFFERS, "attributes", "attributes differ", Totalled::Always},
        {CAT_ALIKE, "alike", "alike", Totalled::Always},
        {CAT_UNIQUE, "unique", "on this side only", Totalled::Always},
        {CAT_CONTENT, "content", "contents differ", Totalled::WhenRead},
        {CAT_MOVED, "moved", "moved or renamed", Totalled::WhenMovesSought},
    };
    // If kCategoryCount is no longer eight the test stops here, so a new category can't slip past
    // the loop unchecked.
    ASSERT_EQ(std::size(rows), kCategoryCount);
    std::set<std::string> words;
    for (const Row& r : rows) {
        const CategoryInfo& info = Info(r.category);
        EXPECT_EQ(info.category, r.category);
        EXPECT_STREQ(info.word, r.word);
        EXPECT_STREQ(CategoryWord(r.category), r.word);
        EXPECT_STREQ(info.rowText, r.rowText);
        EXPECT_EQ(info.totalled, r.totalled) << r.word;
        words.insert(info.word);
    }
    // The set drops duplicates, so a full count means that all the words differ.
    EXPECT_EQ(words.size(), kCategoryCount) << "two categories print the same word";
}

TEST(CategoryTableTest, TotalsKeepTheirOrder) {
    std::string order;
    for (const CategoryInfo& info : CategoriesInTotalsOrder())
        order += std::string(info.word) + " ";
    // A blank follows each word, the last one too, hence the blank before the closing quote.
    EXPECT_EQ(order, "newer older size attributes alike unique content moved ");
}

TEST(ActionCodeTableTest, CodesStagesAndChanges) {
    struct Row {
        ActionCode code;
        bool changesFiles;
        ActionCode next;
    };
    // ACT_MARK_ALL_COPY counts as changing files and goes on to ACT_COPY, while ACT_MARK_ALL_ONLY
    // changes none and ends there: ACT_NONE as next means that no stage follows.
    const Row rows[] = {
        {ACT_MARK_ALL, false, ACT_NONE},
        {ACT_CLEAR_ALL, false, ACT_NONE},
        {ACT_COPY, true, ACT_NONE},
        {ACT_MOVE, true, ACT_NONE},
        {ACT_DELETE, true, ACT_NONE},
        {ACT_SAVE_SNAPSHOT, false, ACT_NONE},
        {ACT_MARK_NEWER, false, ACT_NONE},
        {ACT_NONE, false, ACT_NONE},
        {ACT_COPY_ONE, true, ACT_NONE},
        {ACT_MOVE_ONE, true, ACT_NONE},
        {ACT_DELETE_ONE, true, ACT_NONE},
        {ACT_MARK_ALL_ONLY, false, ACT_NONE},
        {ACT_MARK_ALL_COPY, true, ACT_COPY},
        {ACT_MARK_ALL_MOVE, true, ACT_MOVE},
        {ACT_MARK_ALL_DELETE, true, ACT_DELETE},
        {ACT_MARK_NEWER_ONLY, false, ACT_NONE},
        {ACT_MARK_NEWER_COPY, true, ACT_COPY},
        {ACT_MARK_NEWER_MOVE, true, ACT_MOVE},
        {ACT_MARK_NEWER_DELETE, true, ACT_DELETE},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ChangesFiles(r.code), r.changesFiles) << r.code;
        EXPECT_EQ(NextStage(r.code), r.next) << r.code;
        EXPECT_EQ(ActionCodeFromNumber(r.code), r.code);
    }
    // Numbers that belong to no code give an empty optional, not ACT_NONE, which is itself a code
    // that converts back.
    for (int32_t number : {5, 11, 4081, 4200, 4250, 4350, -1})
        EXPECT_EQ(ActionCodeFromNumber(number), std::nullopt) << number;
}

}  // namespace
}  // namespace zv
