/*
 * Pins down how a comma-separated list of file name masks is split and how one mask is compared
 * with a name. The first test runs whole lists through both steps, the last runs the splitting
 * alone, and the middle one ties the shortcut MatchesEveryName to what MatchMask really accepts. A
 * changed splitting rule can therefore fail the first and last tests together, while a changed
 * matching rule leaves the last one alone. The cases are constant data and the tests share no
 * other state, so their order does not matter.
 */
#include "files/mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

// What the filter fields mean to a user, one named row per consequence of
// the single-pass match.
struct MaskCase {
    const char* why;
    // A \x escape swallows every hex digit after it, so a new row must not put a digit or a letter
    // a to f straight behind one; the rows here go on with x, a dot or another escape.
    const char* name;
    const char* list;
    // The verdict for the whole list: one accepting mask is enough, as x.obj passes on the third
    // of "*.c,*.h,*.obj".
    bool matches;
};

// The star rows follow from one rule: a star runs to the first occurrence of the character after
// it, or to the end of the name, and never goes back. For "*.c" and a.b.c it halts at the first
// dot, then c meets b and fails. For "*x" and abc it runs to the end with no mask left, which
// counts as a match.
const MaskCase kMaskCases[] = {
    {"two masks split at the comma: first", "main.c", "*.c, *.h", true},
    {"two masks split at the comma: second", "main.h", "*.c, *.h", true},
    {"two masks split at the comma: neither", "main.o", "*.c, *.h", false},
    {"a blank inside a mask belongs to it", "main.c", "*.c *.h", false},
    {"a blank mask matches a name with that blank", "x.c y.h", "*.c *.h", true},
    {"a blank at the end belongs to the mask", "main.c", "*.c ,*.x", false},
    {"blanks of every kind before a mask are skipped", "a.h", " \t\r\n\v\f,,*.h", true},
    {"letters compare without case", "main.c", "*.C", true},
    {"upper-case name, lower-case mask", "MAIN.C", "main.c", true},
    {"bytes above 127 must be equal", "\xe4.c", "\xc4.c", false},
    {"trailing ? matches nothing", "abc", "abc?", true},
    {"trailing * matches nothing", "abc", "abc*", true},
    {"trailing * matches something", "abcdef", "abc*", true},
    {"? stands for exactly one character", "abcd", "ab?", false},
    {"? inside", "abc", "a?c", true},
    {"*.* matches a name without a dot", "README", "*.*", true},
    {"*.* matches a name with dots", "a.b.c", "*.*", true},
    {"*. matches a name without a dot", "README", "*.", true},
    {"*. refuses a name with a dot inside", "READ.ME", "*.", false},
    {"*. matches a name ending in a dot", "README.", "*.", true},
    {"a star stops at the first occurrence", "a.b.c", "*.c", false},
    {"a*c with nothing between", "ac", "a*c", true},
    {"a*c with something between", "abxc", "a*c", true},
    {"a*c stops at the first c", "abcbc", "a*c", false},
    {"*b stops at the first b", "aXbXc", "*b", false},
    {"the character after a star is literal, even ?", "abcx", "*?x", false},
    {"*? matches a name holding a ?", "a?x", "*?x", true},
    {"a missing character after a star lets the match go on", "abc", "*x", true},
    {"a mask longer than the name", "ab", "abc", false},
    {"a name longer than the mask", "abcd", "abc", false},
    {"exact name", "Makefile", "makefile", true},
    {"empty list matches nothing", "a.c", "", false},
    {"only blanks and commas match nothing", "a.c", " , ,\t, ", false},
    {"the second of several masks", "x.obj", "*.c,*.h,*.obj", true},
    // '?' and '*' step over characters of UTF-8, not bytes.
    {"? takes a two-byte character", "\xc3\xa4x", "?x", true},
    {"? takes a three-byte character", "\xe2\x82\xacx", "?x", true},
    {"? takes a four-byte character", "\xf0\x9f\x98\x80x", "?x", true},
    {"two ? for one two-byte character", "\xc3\xa4", "??", true},
    {"one ? is not two characters", "\xc3\xa4\xc3\xb6", "?", false},
    {"? takes a byte that is no UTF-8", "\xe4x", "?x", true},
    {"? takes a cut sequence byte by byte", "\xc3x", "??", true},
    {"a star stops at the character after it, not at its first byte", "\xc3\xb6\xc3\xa4x",
     "*\xc3\xa4x", true},
    {"a literal non-ASCII character", "\xc3\xa4.c", "\xc3\xa4.?", true},
    // The single pass keeps its rule: the documented examples.
    {"*.gz stops at the first dot", "backup.tar.gz", "*.gz", false},
    {"*.o stops at the first dot", "foo.bar.o", "*.o", false},
    {"*.gz with one dot", "backup.gz", "*.gz", true},
};

TEST(MaskTest, ConsequencesOfTheSinglePassMatch) {
    // EXPECT rather than ASSERT lets the remaining rows run after a failure.
    for (const auto& c : kMaskCases)
        EXPECT_EQ(MatchesMaskList(c.name, c.list), c.matches)
            << c.why << ": '" << c.name << "' against '" << c.list << "'";
}

// The scan takes every name without matching when the includes hold one of
// these masks: they must match whatever a directory can hold.
TEST(MaskTest, MasksThatMatchEveryNameDoSo) {
    const char* names[] = {"a",   ".", "..x", ".hidden", "x.",       "README", "a.b.c", "a*b",
                           "a?b", "*", "*.*", "...",     "\xff\xfe", " ",      "a\tb",  "\xe4.C"};
    for (const char* mask : {"*", "*.*"}) {
        EXPECT_TRUE(MatchesEveryName(mask));
        for (const char* name : names) EXPECT_TRUE(MatchMask(name, mask)) << name << " " << mask;
    }
    // A wrong yes here would list names the mask refuses. Even "**" is no match-all: its second
    // star is literal, so a*b would leave b over.
    for (const char* mask : {"**", "*.", "*.c", "?*", ""}) EXPECT_FALSE(MatchesEveryName(mask));
}

TEST(MaskTest, NextMaskSplitsAndConsumes) {
    struct Case {
        const char* why;
        const char* list;
        std::vector<std::string> masks;
    };
    const Case cases[] = {
        {"plain list", "*.c,*.h", {"*.c", "*.h"}},
        {"blanks and commas before a mask", "  ,, *.c , \t*.h", {"*.c ", "*.h"}},
        {"trailing comma", "*.c,", {"*.c"}},
        {"blank inside", "a b,c", {"a b", "c"}},
        {"nothing", " ,\n,", {}},
    };
    for (const auto& c : cases) {
        std::string_view pos = c.list;
        std::vector<std::string> got;
        // Reused for every call, so NextMask has to replace the old text; appending would turn the
        // second mask of "*.c,*.h" into "*.c*.h".
        std::string mask;
        while (NextMask(pos, mask)) got.push_back(mask);
        EXPECT_EQ(got, c.masks) << c.why;
        EXPECT_FALSE(NextMask(pos, mask)) << c.why << ": stays at the end";
    }
}

}  // namespace
}  // namespace zv
