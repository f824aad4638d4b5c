// What is written about zorvcmp's options comes from its option table: the
// help within 80 columns, every option in the manual page, and a completion
// that bash runs to offer the options and -K's values.

#include "cli/zorvcmp_docs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/zorvcmp.h"
#include "support/captured_run.h"
#include "support/temp_dir.h"

namespace zv::test {
namespace {

TEST(ZorvcmpDocs, WrappedBreaksAtBlanksWithinTheWidth) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t width;
        std::size_t indent;
        std::string wrapped;
    };
    const std::vector<Case> cases = {
        {"fits", "a few words", 20, 4, "a few words"},
        {"breaks and indents", "one two three four", 9, 2, "one two\n  three\n  four"},
        {"a word longer than a line", "a " + std::string(12, 'x') + " b", 8, 0,
         "a\n" + std::string(12, 'x') + "\nb"},
        {"blanks run together", "a   b", 10, 0, "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Wrapped(c.text, c.width, c.indent), c.wrapped);
    }
}

TEST(ZorvcmpDocs, EveryOptionIsInTheHelpAndThePageWithinTheirWidths) {
    const std::string help = CmpHelpText();
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    const std::string page = CmpManualPage("head\n@OPTIONS@\n.SH TAIL @VERSION@\n");
    EXPECT_EQ(page.find("@"), std::string::npos) << page;
    EXPECT_NE(page.find(ZORV_VERSION), std::string::npos);
    for (const CmpOption& o : CmpOptions()) {
        std::string roffName;
        for (char c : std::string(o.longName)) roffName += c == '-' ? "\\-" : std::string(1, c);
        EXPECT_NE(help.find(std::string("--") + o.longName), std::string::npos) << o.longName;
        EXPECT_NE(
            page.find(".TP\n" + (o.letter ? std::string("\\fB\\-") + o.letter + "\\fR, " : "") +
                      "\\fB\\-\\-" + roffName + "\\fR"),
            std::string::npos)
            << o.longName;
    }
    // The page's own markup: bold options, italic arguments.
    EXPECT_NE(page.find("unless \\fB\\-\\-trash\\fR is given"), std::string::npos);
    EXPECT_NE(page.find("\\fB\\-K\\fR, \\fB\\-\\-action\\fR \\fIcode[:side]\\fR"),
              std::string::npos);
}

// The completion as bash runs it, with the bash-completion helpers: the
// words of a command line in, what it offers out.
TEST(ZorvcmpDocs, TheCompletionOffersOptionsAndActionValues) {
    TempDir tmp;
    tmp.Write("zorvcmp.bash", CmpBashCompletion());
    tmp.Write("a.zvl", "");
    struct Case {
        const char* name;
        std::string line;  // as typed, the cursor at its end
        std::string offered;
    };
    const std::vector<Case> cases = {
        {"a code", "zorvcmp -K 432", "4320 4320:L 4320:R 4320:B"},
        {"a side after the code", "zorvcmp -K 4220:", "L R B"},
        {"a side begun", "zorvcmp -K 4240:B", "B"},
        {"the long name with =", "zorvcmp --action=421", "4210 4210:L 4210:R 4210:B"},
        {"a long option", "zorvcmp --act", "--action"},
        {"options", "zorvcmp -K 4210 --to", "--totals"},
        {"a file for -F", "zorvcmp -F a.", "a.zvl"},
        {"nothing for masks", "zorvcmp -I ", ""},
    };
    // The words readline makes of a line: blanks part them, and ':' and '='
    // stand as words of their own.
    auto wordsOf = [](const std::string& line) {
        std::string words;
        std::string word;
        auto end = [&] {
            words += "'" + word + "' ";
            word.clear();
        };
        for (char c : line) {
            if (c == ' ') {
                if (!word.empty()) end();
            } else if (c == ':' || c == '=') {
                if (!word.empty()) end();
                word = c;
                end();
            } else {
                word += c;
            }
        }
        if (!word.empty() || line.back() == ' ') end();
        return words;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string words = wordsOf(c.line);
        const std::string script =
            "source /usr/share/bash-completion/bash_completion || exit 3\n"
            "source zorvcmp.bash\n"
            "COMP_WORDS=(" +
            words +
            ")\n"
            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
            "COMP_LINE='" +
            c.line +
            "'\n"
            "COMP_POINT=${#COMP_LINE}\n"
            "_zorvcmp\n"
            "echo \"${COMPREPLY[*]}\"\n";
        tmp.Write("run.bash", script);
        CapturedRun r = RunCaptured("/bin/bash", {tmp.Path("run.bash")}, tmp.path(), tmp.path());
        ASSERT_EQ(r.status, 0) << r.err;
        std::string offered = r.out.substr(0, r.out.find('\n'));
        // compgen's order is the word list's; the file list is sorted.
        EXPECT_EQ(offered, c.offered) << r.err;
    }
}

}  // namespace
}  // namespace zv::test
