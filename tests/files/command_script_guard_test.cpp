// What keeps a command file from acting on the wrong files when it runs:
// directories swapped for links while its steps run, roots that hold
// blanks, and a program that is not there.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "files/command_file.h"
#include "files/files_state.h"
#include "support/captured_run.h"
#include "support/case_print.h"
#include "support/path_swapper.h"
#include "support/programs.h"
#include "support/script_fixture.h"

namespace zv {
namespace {

using test::TempDir;
using GuardTest = test::ScriptTest;

// Every entry below `dir` with its type and, for a file, its content: what
// a run changed there shows as a difference.
std::string Contents(const std::string& dir) {
    namespace sfs = std::filesystem;
    std::vector<std::string> rows;
    for (const auto& e : sfs::recursive_directory_iterator(dir)) {
        auto st = e.symlink_status();
        std::string row = e.path().string() + " " + std::to_string(int(st.type()));
        if (st.type() == sfs::file_type::regular) {
            row += " " + std::to_string(std::hash<std::string>{}(test::Slurp(e.path())));
        }
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const auto& r : rows) out += r + "\n";
    return out;
}

// The rows of one listing that the other lacks, each marked with the side
// it is on.
std::string Changes(const std::string& before, const std::string& after) {
    auto rows = [](const std::string& text) {
        std::vector<std::string> out;
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
             at = end + 1)
            out.push_back(text.substr(at, end - at));
        return out;
    };
    std::vector<std::string> a = rows(before), b = rows(after), gone, added;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(added));
    std::string out;
    for (const auto& r : gone) out += "- " + r + "\n";
    for (const auto& r : added) out += "+ " + r + "\n";
    return out;
}

// Another program exchanges each side's directory "sub" with a link to a
// decoy tree outside both sides, over and over, while the script copies,
// moves and deletes files of those directories in both directions. The
// decoy keeps every byte, and no file of it is carried into the trees.
TEST_F(GuardTest, DirectoriesSwappedForLinksWhileStepsRunNeverLeadOutside) {
    constexpr int kFiles = 12;
    ASSERT_TRUE(CommandFile::Open(script));
    for (int i = 0; i < kFiles; ++i) {
        const std::string n = std::to_string(i);
        for (const char* stem : {"c", "m", "x", "d", "k"}) {
            tmp.Write(std::string("outside/") + stem + n, "decoy");
        }
        tmp.Write("L/sub/c" + n, "left");   // copied to the right
        tmp.Write("R/sub/x" + n, "right");  // copied to the left
        tmp.Write("L/sub/m" + n, "left");   // moved by rename
        tmp.Write("L/sub/k" + n, "left");   // moved by copy and delete
        tmp.Write("R/sub/d" + n, "right");  // deleted
        CommandFile::WriteLine(CommandWord::Copy, L("sub/c" + n), Side::Left, R("sub/c" + n),
                               Side::Right);
        CommandFile::WriteLine(CommandWord::Copy, R("sub/x" + n), Side::Right, L("sub/x" + n),
                               Side::Left);
        CommandFile::WriteLine(CommandWord::Move, L("sub/m" + n), Side::Left, R("sub/m" + n),
                               Side::Right);
        CommandFile::WriteLine(CommandWord::Copy, L("sub/k" + n), Side::Left, R("sub/k" + n),
                               Side::Right);
        CommandFile::WriteLine(CommandWord::Delete, L("sub/k" + n), Side::Left);
        CommandFile::WriteLine(CommandWord::Delete, R("sub/d" + n), Side::Right, {}, Side::Left,
                               true);
    }
    ASSERT_TRUE(CommandFile::Close());
    tmp.Symlink("L/swap", tmp.Path("outside"));
    tmp.Symlink("R/swap", tmp.Path("outside"));
    const std::string decoy = Contents(tmp.Path("outside"));

    int status = 0;
    {
        test::PathSwapper left(tmp.Path("L/sub"), tmp.Path("L/swap"));
        test::PathSwapper right(tmp.Path("R/sub"), tmp.Path("R/swap"));
        status = RunScript();
        EXPECT_GT(left.Swaps() + right.Swaps(), 0u);
    }
    EXPECT_LE(status, 1) << output;
    EXPECT_EQ(Changes(decoy, Contents(tmp.Path("outside"))), "");
    for (const char* side : {"L/sub", "R/sub", "L/swap", "R/swap"}) {
        if (std::filesystem::is_symlink(tmp.Path(side))) continue;
        for (const auto& e : std::filesystem::directory_iterator(tmp.Path(side))) {
            EXPECT_NE(test::Slurp(e.path()), "decoy") << e.path();
        }
    }
}

// Roots given to the script, as the shell hands them to rexx; "{T}" is the
// scratch directory. Each root's tree holds the files of both sides below
// it; "My" is the tree a root "My Disk" split at its blank would name.
struct RootCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* left = "";  // the trees acted on; none when nothing is done
    const char* right = "";
    const char* says = "";  // part of what the script says when it stops
};

void PrintTo(const RootCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "args", c.args, "status", c.status, "left", c.left, "right",
                    c.right, "says", c.says);
}

const RootCase kRootCases[] = {
    {"QuotedLeft", {"\"{T}My Disk\"", "{T}B"}, 0, "My Disk", "B"},
    {"BothQuoted", {"\"{T}My Disk\"", "\"{T}B two\""}, 0, "My Disk", "B two"},
    {"BothInOneArgument", {"\"{T}My Disk\" {T}B"}, 0, "My Disk", "B"},
    {"QuotedWithoutABlank", {"\"{T}My\"", "{T}B"}, 0, "My", "B"},
    {"DoubledQuoteInside", {"\"{T}say \"\"hi\"\" disk\"", "{T}B"}, 0, "say \"hi\" disk", "B"},
    {"PlainRoots", {"{T}My", "{T}B"}, 0, "My", "B"},
    {"UnquotedBlankSplitsIntoAMissingRoot",
     {"{T}My Disk"},
     1,
     "",
     "",
     "the root \"Disk\" is not an existing directory"},
    {"UnquotedBlankGivesThreeRoots", {"{T}My Disk", "{T}B"}, 1, "", "", "3 roots were given"},
    {"NoClosingQuote", {"\"{T}My Disk", "{T}B"}, 1, "", "", "has no closing double quote"},
    {"TextAfterTheClosingQuote", {"\"{T}My\"Disk", "{T}B"}, 1, "", "", "without a blank"},
    {"MissingRightRoot", {"{T}My", "{T}nowhere"}, 1, "", "", "is not an existing directory"},
    {"RootIsAFile", {"{T}file", "{T}B"}, 1, "", "", "is not an existing directory"},
};

class RootsTest : public test::ScriptTest, public ::testing::WithParamInterface<RootCase> {};

TEST_P(RootsTest, ARootIsTakenWholeOrNothingIsDone) {
    const RootCase& c = GetParam();
    const std::vector<std::string> trees = {"My Disk", "My", "say \"hi\" disk", "B", "B two"};
    for (const std::string& t : trees) {
        tmp.Write(t + "/" + Below(L("a.txt")), "from " + t);
        tmp.Write(t + "/" + Below(L("d.txt")), "delete me");
    }
    tmp.Write("file", "not a directory");
    ASSERT_TRUE(CommandFile::Open(script));
    ASSERT_TRUE(
        CommandFile::WriteLine(CommandWord::Copy, L("a.txt"), Side::Left, R("a.txt"), Side::Right));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Delete, L("d.txt"), Side::Left));
    ASSERT_TRUE(CommandFile::Close());
    std::vector<std::string> args;
    for (std::string a : c.args) {
        for (std::size_t at; (at = a.find("{T}")) != std::string::npos;) {
            a.replace(at, 3, tmp.path());
        }
        args.push_back(a);
    }
    const std::string before = Contents(tmp.path());

    EXPECT_EQ(RunScript(args), c.status) << output;
    if (c.status != 0) {
        EXPECT_EQ(Contents(tmp.path()), before);
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_NE(output.find("nothing was done"), std::string::npos) << output;
        return;
    }
    const std::string left = c.left;
    const std::string right = c.right;
    EXPECT_EQ(tmp.Read(right + "/" + Below(R("a.txt"))), "from " + left);
    EXPECT_FALSE(tmp.Exists(left + "/" + Below(L("d.txt"))));
    for (const std::string& t : trees) {
        if (t != right) {
            EXPECT_FALSE(tmp.Exists(t + "/" + Below(R("a.txt")))) << t;
        }
        if (t != left) {
            EXPECT_TRUE(tmp.Exists(t + "/" + Below(L("d.txt")))) << t;
        }
    }
    EXPECT_EQ(tmp.List("R"), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RootsTest, ::testing::ValuesIn(kRootCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The program is named by the path the file was written with, whatever it
// holds.
TEST_F(GuardTest, TheProgramIsRunByItsPathAsItIs) {
    tmp.Write("L/a", "a");
    const std::string odd = "bin $(touch PWNED) it's \"q\"/zorvcmp";
    tmp.Symlink(odd, test::ProgramPath("zorvcmp"));
    Files().commandFile.stepProgram = tmp.Path(odd);
    ASSERT_TRUE(CommandFile::Open(script));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Copy, L("a"), Side::Left, R("a"), Side::Right));
    ASSERT_TRUE(CommandFile::Close());
    EXPECT_EQ(RunScript(), 0) << output;
    EXPECT_EQ(tmp.Read("R/a"), "a");
    EXPECT_FALSE(tmp.Exists("PWNED"));
}

// The program the file names is gone: the one on PATH does the steps; with
// none there either, the script says what is missing and does nothing.
TEST_F(GuardTest, AMissingProgramIsLookedForOnPathAndElseNothingIsDone) {
    tmp.Write("L/a", "a");
    tmp.Write("L/b", "b");
    const std::string gone = tmp.Path("gone/zorvcmp");
    Files().commandFile.stepProgram = gone;
    ASSERT_TRUE(CommandFile::Open(script));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Copy, L("a"), Side::Left, R("a"), Side::Right));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Move, L("b"), Side::Left, R("b"), Side::Right));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Delete, L("a"), Side::Left));
    ASSERT_TRUE(CommandFile::Close());
    EXPECT_NE(tmp.Read("run.cmd").find(gone), std::string::npos);

    // A PATH with rexx alone, then with zorvcmp beside it.
    TempDir bin;
    bin.Symlink("rexx", "/usr/bin/rexx");
    const std::string path = "PATH=" + bin.path();
    const std::string before = Contents(tmp.path());
    EXPECT_EQ(test::RunProgram({"env", path, "rexx", script}, tmp.path(), &output), 1) << output;
    EXPECT_EQ(Contents(tmp.path()), before);
    EXPECT_NE(output.find("the program " + gone + " is not there, and no zorvcmp is on PATH"),
              std::string::npos)
        << output;

    bin.Symlink("zorvcmp", test::ProgramPath("zorvcmp"));
    EXPECT_EQ(test::RunProgram({"env", path, "rexx", script}, tmp.path(), &output), 0) << output;
    EXPECT_EQ(tmp.List("L"), "");
    EXPECT_EQ(tmp.List("R"), "a b");
}

}  // namespace
}  // namespace zv
