/*
 * Checks two text helpers around starting other programs: SplitWords, which cuts a command line
 * into words, and QuickFailureText, which turns a wait status and captured output into a message.
 * Both are compared with exact expected results from tables of cases, and no process is started.
 */
#include "files/spawn.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/case_print.h"

namespace zv {
namespace {

struct SplitCase {
    const char* name;
    const char* text;
    std::vector<std::string> words;
};

// GoogleTest finds this by argument lookup and uses it to print a failing case readably.
void PrintTo(const SplitCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "text", c.text, "words", c.words);
}

class SplitWordsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitWordsTest, ShellRulesWithoutExpansion) {
    EXPECT_EQ(SplitWords(GetParam().text), GetParam().words);
}

// Quotes group words and join with text they touch, so x'y z' is one word, and '' still yields an
// empty word. Variables, command substitutions and wildcards stay as typed. The case names become
// test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitWordsTest,
    ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"Blanks", "  \t ", {}},
                      SplitCase{"OneSwitch", "-w", {"-w"}},
                      SplitCase{"Several", " -a  --b=1 c", {"-a", "--b=1", "c"}},
                      SplitCase{"SingleQuotes", "'two words' x'y z'", {"two words", "xy z"}},
                      SplitCase{"DoubleQuotes", "\"a \\\"b\\\" $HOME\"", {"a \"b\" $HOME"}},
                      SplitCase{"Backslash", "a\\ b \\'", {"a b", "'"}},
                      SplitCase{"EmptyQuoted", "'' x", {"", "x"}},
                      SplitCase{"NothingExpanded", "$(id) `id` *", {"$(id)", "`id`", "*"}},
                      SplitCase{"UnclosedQuote", "'open end", {"open end"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(QuickFailureTextTest, ShowsTheLastLinesOfAFailure) {
    std::string fifteen;
    for (int i = 1; i <= 15; ++i) fifteen += "line " + std::to_string(i) + "\n";
    std::string lastTen;
    for (int i = 6; i <= 15; ++i) lastTen += (i > 6 ? "\n" : "") + ("line " + std::to_string(i));
    struct Case {
        const char* name;
        int status;
        std::string output, text;
    };
    // W_EXITCODE builds a raw status as wait would return it, with the exit code first and the
    // signal second. Output of nothing but blanks counts as silent, so even exit status 1 then
    // gives an empty text.
    const Case cases[] = {
        {"success says nothing", W_EXITCODE(0, 0), "warning\n", ""},
        {"a silent failure needs no box", W_EXITCODE(1, 0), " \n", ""},
        {"exit status", W_EXITCODE(2, 0), "meld: cannot open display\n\n",
         "meld ended at once with exit status 2:\n\nmeld: cannot open display"},
        {"only the last ten lines", W_EXITCODE(1, 0), fifteen,
         "meld ended at once with exit status 1:\n\n" + lastTen},
        {"a signal", W_EXITCODE(0, SIGSEGV), "crash",
         "meld ended at once with signal 11:\n\ncrash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuickFailureText("meld", c.status, c.output), c.text);
    }
}

}  // namespace
}  // namespace zv
