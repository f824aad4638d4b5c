// zorvcmp --step, the building block of command files, run as the real
// program: one copy, move or delete below the directories it is given.

#include <gtest/gtest.h>

#include <functional>

#include "support/case_print.h"
#include "support/sides_fixture.h"
#include "support/zorvcmp_runner.h"

namespace zv {
namespace {

using test::TempDir;

struct StepCase {
    const char* name;
    std::function<void(TempDir&)> before;
    std::vector<std::string> args;  // after zorvcmp; relative to the scratch directory
    int status;
    const char* says;  // part of standard error ("" when it says nothing)
    std::function<void(const TempDir&)> check;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "before", c.before, "args", c.args, "status", c.status, "says",
                    c.says, "check", c.check);
}

void Pair(TempDir& t) {
    t.Write("L/sub/a", "new");
    t.Write("R/sub/a", "old");
}
// The two halves of a move made of a copy and a delete, after the copy.
void CopiedPair(TempDir& t) {
    for (const char* side : {"L/sub/a", "R/sub/a"}) {
        t.Write(side, "new");
        t.SetMTime(side, 1700000000, 123456789);
    }
}
void ProtectedPair(TempDir& t) {
    Pair(t);
    t.SetMode("R/sub/a", 0444);
}
void LeftAlone(TempDir& t) {
    t.Write("L/sub/a", "new");
}
void Unchanged(const TempDir& t) {
    EXPECT_EQ(t.Read("L/sub/a"), "new");
    EXPECT_EQ(t.Read("R/sub/a"), "old");
}
void Copied(const TempDir& t) {
    EXPECT_EQ(t.Read("L/sub/a"), "new");
    EXPECT_EQ(t.Read("R/sub/a"), "new");
}
void Moved(const TempDir& t) {
    EXPECT_FALSE(t.Exists("L/sub/a"));
    EXPECT_EQ(t.Read("R/sub/a"), "new");
}

const StepCase kCases[] = {
    {"Copy", Pair, {"--step", "copy", "--", "L", "sub/a", "R"}, 0, "", Copied},
    {"CopyUnderAnotherName",
     LeftAlone,
     {"--step", "copy", "--", "L/", "sub/a", "R/", "x/y/b"},
     0,
     "",
     [](const TempDir& t) { EXPECT_EQ(t.Read("R/x/y/b"), "new"); }},
    {"Move", LeftAlone, {"--step", "move", "--", "L", "sub/a", "R"}, 0, "", Moved},
    {"Delete",
     Pair,
     {"--step", "delete", "--", "R", "sub/a"},
     0,
     "",
     [](const TempDir& t) { EXPECT_EQ(t.List("R/sub"), ""); }},
    {"DeleteAfterItsCopy",
     CopiedPair,
     {"--step", "delete", "--", "L", "sub/a", "R"},
     0,
     "",
     [](const TempDir& t) { EXPECT_EQ(t.List("L/sub"), ""); }},
    {"DeleteOfAFileWrittenToAfterItsCopy",
     [](TempDir& t) {
         CopiedPair(t);
         t.Write("L/sub/a", "newer and longer");
     },
     {"--step", "delete", "--", "L", "sub/a", "R"},
     1,
     "changed while it was copied",
     [](const TempDir& t) { EXPECT_EQ(t.Read("L/sub/a"), "newer and longer"); }},
    {"DeleteOfAFileRewrittenInPlaceAfterItsCopy",
     [](TempDir& t) {
         CopiedPair(t);
         t.Write("L/sub/a", "NEW");
     },
     {"--step", "delete", "--", "L", "sub/a", "R"},
     1,
     "changed while it was copied",
     [](const TempDir& t) { EXPECT_EQ(t.Read("L/sub/a"), "NEW"); }},
    {"DeleteWhoseCopyIsNotThere",
     LeftAlone,
     {"--step", "delete", "--", "L", "sub/a", "R"},
     1,
     "kept, because its copy",
     [](const TempDir& t) { EXPECT_EQ(t.Read("L/sub/a"), "new"); }},
    {"AProtectedTargetIsRefused",
     ProtectedPair,
     {"--step", "copy", "--", "L", "sub/a", "R"},
     1,
     "'read-only', and/or 'system' attributes: not replaced",
     Unchanged},
    {"AProtectedTargetWithTheOverwriteAnswer",
     ProtectedPair,
     {"--step", "move", "--overwrite", "--", "L", "sub/a", "R"},
     0,
     "",
     Moved},
    {"ALinkBelowTheDirectoryIsNotFollowed",
     [](TempDir& t) {
         t.Write("L/sub/a", "new");
         t.Write("out/a", "outside");
         t.Symlink("R/sub", "../out");
     },
     {"--step", "copy", "--", "L", "sub/a", "R"},
     1,
     "a link on its path is not followed",
     [](const TempDir& t) { EXPECT_EQ(t.Read("out/a"), "outside"); }},
    {"ATargetPathThatCannotBeCreated",
     [](TempDir& t) {
         t.Write("L/sub/a", "new");
         t.Write("R/sub", "a file where the directory would go");
     },
     {"--step", "move", "--", "L", "sub/a", "R"},
     1,
     "Problem creating directory",
     [](const TempDir& t) { EXPECT_EQ(t.Read("L/sub/a"), "new"); }},
    {"AMissingFile", Pair, {"--step", "delete", "--", "R", "sub/gone"}, 1, "sub/gone", Unchanged},
    {"NamesThatLookLikeOptions",
     [](TempDir& t) { t.Write("-L/--", "dash"); },
     {"--step", "copy", "--", "-L", "--", "R", "-x"},
     0,
     "",
     [](const TempDir& t) { EXPECT_EQ(t.Read("R/-x"), "dash"); }},
    {"UnknownWord",
     Pair,
     {"--step", "link", "--", "L", "sub/a", "R"},
     2,
     "copy, move, delete, rename or stat",
     Unchanged},
    {"RenameBeneathOneDirectory",
     Pair,
     {"--step", "rename", "--", "R", "sub/a", "R/", "new/dir/b"},
     0,
     "",
     [](const TempDir& t) {
         EXPECT_FALSE(t.Exists("R/sub/a"));
         EXPECT_EQ(t.Read("R/new/dir/b"), "old");
     }},
    {"RenameStaysBelowItsDirectory",
     Pair,
     {"--step", "rename", "--", "L", "sub/a", "L", "sub/../sub/a2"},
     2,
     "is not a name below its directory",
     Unchanged},
    {"RenameOverAFileThatIsThere",
     [](TempDir& t) {
         Pair(t);
         t.Write("R/b", "taken");
     },
     {"--step", "rename", "--", "R", "sub/a", "R", "b"},
     1,
     "File exists",
     [](const TempDir& t) {
         Unchanged(t);
         EXPECT_EQ(t.Read("R/b"), "taken");
     }},
    {"RenameAcrossDirectoriesIsRefused",
     Pair,
     {"--step", "rename", "--", "L", "sub/a", "R", "b"},
     2,
     "the same DIR twice",
     Unchanged},
    {"TooFewOperands",
     Pair,
     {"--step", "copy", "--", "L", "sub/a"},
     2,
     "operands are missing",
     Unchanged},
    {"TooManyOperands",
     Pair,
     {"--step", "delete", "--", "R", "sub/a", "L", "sub/a", "x"},
     2,
     "too many operands",
     Unchanged},
    {"ANameAboveItsDirectory",
     Pair,
     {"--step", "delete", "--", "R/sub", "../sub/a"},
     2,
     "is not a name below its directory",
     Unchanged},
    {"AnAbsoluteName",
     Pair,
     {"--step", "delete", "--", "R", "/etc/passwd"},
     2,
     "is not a name below its directory",
     Unchanged},
    {"StatOfNames",
     Pair,
     {"--step", "stat", "--", "R", "sub/a", "sub/none", "sub"},
     0,
     "f 3 ",
     Unchanged},
    {"FromZeroIsForStatAndDelete",
     Pair,
     {"--step", "copy", "--from0", "--", "L"},
     2,
     "--from0 is for stat and delete",
     Unchanged},
    {"FromZeroTakesTheDirectoryAlone",
     Pair,
     {"--step", "delete", "--from0", "--", "R", "sub/a"},
     2,
     "give DIR alone",
     Unchanged},
    {"WithAnAction",
     Pair,
     {"--step", "copy", "-K", "4220", "--", "L", "sub/a", "R"},
     2,
     "takes no -K or -E",
     Unchanged},
};

class ZorvcmpStepTest : public test::ZorvcmpTestOn<test::SidesTest>,
                        public ::testing::WithParamInterface<StepCase> {};

TEST_P(ZorvcmpStepTest, OneStepAsActingDoes) {
    const StepCase& c = GetParam();
    c.before(tmp);
    EXPECT_EQ(Cmp(c.args), c.status) << output;
    if (*c.says) {
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    } else {
        EXPECT_EQ(output, "");
    }
    c.check(tmp);
}

// The names of --from0 are all checked before any is acted on.
class ZorvcmpStepListTest : public test::ZorvcmpTestOn<test::SidesTest> {};

TEST_F(ZorvcmpStepListTest, ANameOutsideItsDirectoryRefusesTheWholeList) {
    Pair(tmp);
    for (const char* bad : {"../L/sub/a", "/etc/passwd", "sub//a", "sub/./a"}) {
        SCOPED_TRACE(bad);
        const std::string feed = "printf 'sub/a\\0\\0%s\\0\\0' '" + std::string(bad) + "' | '" +
                                 program + "' --step delete --from0 -- R";
        EXPECT_EQ(test::RunProgram({"sh", "-c", feed}, tmp.path(), &output), 2) << output;
        EXPECT_NE(output.find("is not a name below its directory"), std::string::npos) << output;
        Unchanged(tmp);
    }
    // And the state it was listed in guards each file.
    const std::string feed = "printf 'sub/a\\0f 3 1.000000000\\0' | '" + program +
                             "' --step delete --from0 -- R | tr '\\0' '\\n'";
    EXPECT_EQ(test::RunProgram({"sh", "-c", feed}, tmp.path(), &output), 0);
    EXPECT_EQ(output, "-changed since the comparison\n");
    Unchanged(tmp);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZorvcmpStepTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zv
