/*
 * Runs OptionParser over lists of command words and compares all it returns, and all it prints,
 * with expected text. Parse drives one parser to its end and writes each returned item in a short
 * notation, so a row of the table can state a whole run as one string. Messages go to a temporary
 * file that is read back afterwards. The last test calls the parser directly, since it needs to
 * switch the messages off.
 */
#include "core/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/case_print.h"

namespace zv {
namespace {

// A colon marks the letter before it as taking an argument: here C, c, F and f.
constexpr const char* kProgramOptions = "1AaBbC:c:DdF:f:GgHhLlMmRrSs";

// Renders everything a parser returns as one line, e.g. "a r W(/src) E".
struct ParseRun {
    // A letter is followed by "!" if illegal, "?" if its argument is missing, and "[...]" for an
    // argument; W(...) is a plain word and E the end.
    std::string items;
    std::string messages;
};

ParseRun Parse(std::vector<std::string> words, const char* optionString = kProgramOptions) {
    std::FILE* err = std::tmpfile();
    OptionParser parser(std::move(words), optionString);
    parser.SetErrorStream(err);
    ParseRun run;
    // The limit stops a parser that never reports its end; the result then lacks the closing "E"
    // and the comparison fails.
    for (int guard = 0; guard < 100; ++guard) {
        ParsedOption o = parser.Next();
        if (!run.items.empty()) run.items += ' ';
        if (o.kind == ParsedOption::Kind::End) {
            run.items += "E";
            break;
        }
        if (o.kind == ParsedOption::Kind::Word) {
            run.items += "W(" + o.word + ")";
            continue;
        }
        run.items += o.letter;
        if (o.illegal) run.items += "!";
        if (o.missingArgument) run.items += "?";
        if (!o.argument.empty()) run.items += "[" + o.argument + "]";
    }
    // Besides going back to the start, this is the repositioning that C requires between writing
    // to a stream and reading from it.
    std::rewind(err);
    char buf[512];
    while (std::fgets(buf, sizeof buf, err)) run.messages += buf;
    std::fclose(err);
    return run;
}

struct Case {
    const char* name;
    std::vector<std::string> words;
    const char* items;
    const char* messages;
};

void PrintTo(const Case& c, std::ostream* os) {
    test::PrintCase(os, c.name, "words", c.words, "items", c.items, "messages", c.messages);
}

class OptionParserCases : public ::testing::TestWithParam<Case> {};

TEST_P(OptionParserCases, ReturnsItemsAndMessages) {
    const Case& c = GetParam();
    // The first word is the program's name: it is not returned as an item but begins each message.
    std::vector<std::string> words{"/usr/bin/zorvalen"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    ParseRun run = Parse(words);
    EXPECT_EQ(run.items, c.items);
    EXPECT_EQ(run.messages, c.messages);
}

// In "-a-r" the inner dash ends the options: r is dropped and the following "-d" comes back as
// W(-d). In "-rcsnap" the letter c takes the rest of its word, "snap", as its argument. After "-C"
// a word such as "-r" is not taken as the argument but still parsed as an option.
INSTANTIATE_TEST_SUITE_P(
    Words, OptionParserCases,
    ::testing::Values(
        Case{"Empty", {}, "E", ""},
        Case{"GroupedLettersThenPaths",
             {"-ar", "/src/*.*", "other"},
             "a r W(/src/*.*) W(other) E",
             ""},
        Case{"SlashWordIsAPath", {"/ar"}, "W(/ar) E", ""},
        Case{"IllegalFirstDropsRestOfWord",
             {"-xA"},
             "x! E",
             "/usr/bin/zorvalen: illegal option -- x\n"},
        Case{"IllegalAfterLegal", {"-Ax"}, "A x! E", "/usr/bin/zorvalen: illegal option -- x\n"},
        Case{"IllegalLetterStillReturned",
             {"-o"},
             "o! E",
             "/usr/bin/zorvalen: illegal option -- o\n"},
        Case{"ColonIsNotALetter", {"-:"}, ":! E", "/usr/bin/zorvalen: illegal option -- :\n"},
        Case{"ArgumentInSameWord", {"-Csnap.zvl", "d"}, "C[snap.zvl] W(d) E", ""},
        Case{"ArgumentAfterGroupedLetters", {"-rcsnap"}, "r c[snap] E", ""},
        Case{"ArgumentInNextWord", {"-C", "snap.zvl"}, "C[snap.zvl] E", ""},
        Case{"AbsolutePathAsArgument", {"-F", "/home/u/list.txt"}, "F[/home/u/list.txt] E", ""},
        Case{"ArgumentMissingAtEnd",
             {"-C"},
             "C? E",
             "/usr/bin/zorvalen: option requires an argument -- C\n"},
        Case{"OptionWordIsNoArgument",
             {"-C", "-r"},
             "C? r E",
             "/usr/bin/zorvalen: option requires an argument -- C\n"},
        Case{"DoubleDashEndsOptions", {"-a", "--", "-r", "x"}, "a W(-r) W(x) E", ""},
        Case{"DashInsideGroupEndsOptions", {"-a-r", "-d"}, "a W(-d) E", ""},
        Case{"SlashInsideGroupEndsOptions", {"-a/r", "-d"}, "a W(-d) E", ""},
        Case{"LoneDashIsAWord", {"-", "-a"}, "W(-) a E", ""},
        Case{"WordsInterleaved", {"left", "-a", "right", "-r"}, "W(left) a W(right) r E", ""}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(OptionParser, OwnOptionStringAndFreshState) {
    // Another program's option string; two parsers over the same words do
    // not share their position.
    std::vector<std::string> words{"zorvcmp", "-vq", "-o", "out"};
    // With "vo:" the q in "-vq" is unknown, while o takes the next word, "out".
    ParseRun first = Parse(words, "vo:");
    ParseRun second = Parse(words, "vo:");
    EXPECT_EQ(first.items, "v q! o[out] E");
    EXPECT_EQ(first.items, second.items);
    EXPECT_EQ(first.messages, "zorvcmp: illegal option -- q\n");
}

TEST(OptionParser, MessagesCanBeTurnedOff) {
    std::FILE* err = std::tmpfile();
    OptionParser parser({"p", "-x"}, "a");
    parser.SetErrorStream(err);
    parser.SetErrorMessages(false);
    ParsedOption o = parser.Next();
    EXPECT_TRUE(o.illegal);
    // The position counts text still in the buffer too, so 0 means that nothing was written.
    EXPECT_EQ(std::ftell(err), 0);
    std::fclose(err);
}

}  // namespace
}  // namespace zv
