// zorvcmp's actions, run as the real program on real trees.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/platform/files.h"
#include "support/case_print.h"
#include "support/sides_fixture.h"
#include "support/zorvcmp_runner.h"

namespace zv {
namespace {

// Runs zorvcmp with -K menu codes on two small trees and checks what the user sees: the exit
// status, the printed rows and the files left on each side. A test builds its trees below tmp,
// calls Cmp, which leaves the program's text in output, and reads the trees back; with -E it also
// runs the written file through Rexx, since until then neither side has changed. Status 0 means
// the sides ended alike, 1 that a difference remains, 2 that rows were skipped or the request
// could not be carried out.
class ZorvcmpActionsTest : public test::ZorvcmpTestOn<test::SidesTest> {
protected:
    // Anchored at the end of a row by the newline but not at its start, so pass the whole row from
    // its status word on.
    bool Printed(const std::string& line) const {
        return output.find(line + "\n") != std::string::npos;
    }
};

TEST_F(ZorvcmpActionsTest, MarkAllAndCopyPrintsTheRowsAfterTheRefresh) {
    tmp.Write("L/a.txt", "a");
    tmp.Write("L/sub/b.txt", "bb");
    // Three directories missing on the right, each with a file of the same name, show that
    // creating directories does not stop at the first.
    for (const char* dir : {"s1", "s2", "s3"}) tmp.Write(std::string("L/") + dir + "/c.txt", "c");
    // Without a side letter the left files are marked. Status 0 comes from comparing again after
    // the copy; before it every row was unique.
    EXPECT_EQ(Cmp({"-R", "-K", "4220", L(""), R("")}), 0) << output;
    EXPECT_EQ(tmp.Read("R/a.txt"), "a");
    EXPECT_EQ(tmp.Read("R/sub/b.txt"), "bb");  // the missing directory was created
    EXPECT_EQ(tmp.Read("R/s3/c.txt"), "c");    // every one of them
    EXPECT_TRUE(Printed("alike\ta.txt\ta.txt")) << output;
    EXPECT_TRUE(Printed("alike\tsub/b.txt\tsub/b.txt")) << output;
}

TEST_F(ZorvcmpActionsTest, NewerFromTheRightMovesOnlyTheNewerFiles) {
    tmp.Write("L/n.txt", "old");
    tmp.Write("R/n.txt", "new");
    tmp.Write("L/o.txt", "new");
    tmp.Write("R/o.txt", "old");
    // All four files are three bytes long, so the dates alone tell which is newer: n.txt on the
    // right, o.txt on the left.
    tmp.SetMTime("L/n.txt", 1600000000);
    tmp.SetMTime("R/n.txt", 1700000000);
    tmp.SetMTime("L/o.txt", 1700000000);
    tmp.SetMTime("R/o.txt", 1600000000);
    // The move takes n.txt to the left over the old one, which leaves it unique there, and o.txt
    // still differs, hence 1. The side letter is accepted in lower case too.
    EXPECT_EQ(Cmp({"-K", "4330:r", L(""), R("")}), 1) << output;
    EXPECT_EQ(tmp.Read("L/n.txt"), "new");
    EXPECT_FALSE(tmp.Exists("R/n.txt"));
    EXPECT_EQ(tmp.Read("R/o.txt"), "old");
    EXPECT_TRUE(Printed("unique\tn.txt\t")) << output;
}

struct ProtectedCase {
    const char* name;
    bool yes;
    int status;
    const char* target;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// the struct.
void PrintTo(const ProtectedCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "yes", c.yes, "status", c.status, "target", c.target);
}

class ZorvcmpProtectedTest : public ZorvcmpActionsTest,
                             public ::testing::WithParamInterface<ProtectedCase> {};

TEST_P(ZorvcmpProtectedTest, ReadOnlyTargetsAreSkippedUnlessYes) {
    const ProtectedCase& c = GetParam();
    // Two files, so that the answer is seen to hold beyond the first protected target.
    for (const char* n : {"p.txt", "q.txt"}) {
        tmp.Write(std::string("L/") + n, "new");
        tmp.Write(std::string("R/") + n, "old");
        tmp.SetMode(std::string("R/") + n, 0444);
    }
    std::vector<std::string> args{"-K", "4220"};
    if (c.yes) args.push_back("-Y");
    args.push_back(L(""));
    args.push_back(R(""));
    EXPECT_EQ(Cmp(args), c.status) << output;
    EXPECT_EQ(tmp.Read("R/p.txt"), c.target);
    EXPECT_EQ(tmp.Read("R/q.txt"), c.target);
}

INSTANTIATE_TEST_SUITE_P(Answers, ZorvcmpProtectedTest,
                         ::testing::Values(ProtectedCase{"Skip", false, 2, "old"},
                                           ProtectedCase{"Overwrite", true, 0, "new"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ZorvcmpActionsTest, CommandFileInsteadOfActing) {
    tmp.Write("R/x.txt", "x");
    // The apostrophe is also the quote of the script's strings, so this name only survives if it
    // is escaped when written.
    tmp.Write("R/it's.txt", "y");
    // Status 1, because both files are still on the right only while the deletion is merely
    // written down.
    EXPECT_EQ(Cmp({"-K", "4240:R", "-E", "del.cmd", L(""), R("")}), 1) << output;
    EXPECT_EQ(tmp.List("R"), "it's.txt x.txt");
    EXPECT_EQ(Rexx("del.cmd"), 0) << output;
    EXPECT_EQ(tmp.List("R"), "");
}

TEST_F(ZorvcmpActionsTest, AnExistingCommandFileIsReplacedOnlyWithYes) {
    tmp.Write("L/a.txt", "a");
    tmp.Write("old.cmd", "keep me");
    EXPECT_EQ(Cmp({"-K", "4220", "-E", "old.cmd", L(""), R("")}), 2) << output;
    EXPECT_EQ(tmp.Read("old.cmd"), "keep me");
    EXPECT_NE(output.find("give -Y"), std::string::npos) << output;
    EXPECT_EQ(Cmp({"-K", "4220", "-E", "old.cmd", "-Y", L(""), R("")}), 1) << output;
    // The step ends right after the name: -Y let the script be replaced, but R/a.txt does not
    // exist, so no 'overwrite' answer follows.
    EXPECT_NE(tmp.Read("old.cmd").find("a.txt'\n"), std::string::npos);
    EXPECT_FALSE(tmp.Exists("R/a.txt"));
}

TEST_F(ZorvcmpActionsTest, ACommandFileThatCannotBeCreatedIsTrouble) {
    tmp.Write("L/a.txt", "a");
    EXPECT_EQ(Cmp({"-K", "4220", "-E", "no/dir/x.cmd", L(""), R("")}), 2) << output;
    EXPECT_NE(output.find("could not be created"), std::string::npos) << output;
    EXPECT_FALSE(tmp.Exists("no"));
    // Failing to create the script must not turn into doing the copy directly.
    EXPECT_FALSE(tmp.Exists("R/a.txt"));
}

TEST_F(ZorvcmpActionsTest, MarkingOnlyKeepsTheUsualStatus) {
    tmp.Write("L/a.txt", "a");
    tmp.Write("R/a.txt", "a");
    tmp.SetMTime("L/a.txt", 1600000000);
    tmp.SetMTime("R/a.txt", 1600000000);
    // Marking changes no file, so the status is that of the plain comparison, here of two files
    // equal in size and date.
    EXPECT_EQ(Cmp({"-K", "4210", L(""), R("")}), 0) << output;
    EXPECT_EQ(Cmp({"-K", "4310:R", L(""), R("")}), 0) << output;
}

struct BothSidesCase {
    const char* name;
    const char* code;
    bool commandFile;  // -E, then the file run under rexx
    int status;
    const char* left;   // a.txt b.txt c.txt d.txt afterwards, "-" for none
    const char* right;  // the same on the right
    bool skipped;       // a.txt and d.txt named as skipped
};

void PrintTo(const BothSidesCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "code", c.code, "commandFile", c.commandFile, "status", c.status,
                    "left", c.left, "right", c.right, "skipped", c.skipped);
}

class ZorvcmpBothSidesTest : public ZorvcmpActionsTest,
                             public ::testing::WithParamInterface<BothSidesCase> {
protected:
    // Joins the contents in a fixed order, with "-" for a missing file, so one string describes a
    // side: "La - Rc Ld" means b.txt has gone and c.txt has arrived.
    std::string Files(const std::string& side) const {
        std::string out;
        for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
            std::string rel = side + "/" + n;
            if (!out.empty()) out += ' ';
            out += tmp.Exists(rel) ? tmp.Read(rel) : "-";
        }
        return out;
    }
};

// a.txt is newer on the left, d.txt on the right; b.txt is on the left
// only, c.txt on the right only.
TEST_P(ZorvcmpBothSidesTest, RowsMarkedOnBothSidesKeepBothVersions) {
    const BothSidesCase& c = GetParam();
    // Each content names the side and the file it was written as, so the final strings show where
    // every version came from.
    tmp.Write("L/a.txt", "La");
    tmp.Write("R/a.txt", "Ra");
    tmp.SetMTime("L/a.txt", 1700000000);
    tmp.SetMTime("R/a.txt", 1600000000);
    tmp.Write("L/d.txt", "Ld");
    tmp.Write("R/d.txt", "Rd");
    tmp.SetMTime("L/d.txt", 1600000000);
    tmp.SetMTime("R/d.txt", 1700000000);
    tmp.Write("L/b.txt", "Lb");
    tmp.Write("R/c.txt", "Rc");
    std::vector<std::string> args{"-K", c.code};
    if (c.commandFile) args.insert(args.end(), {"-E", "both.cmd"});
    args.insert(args.end(), {L(""), R("")});
    EXPECT_EQ(Cmp(args), c.status) << output;
    // Worked out before Rexx runs, as that puts its own text in output.
    const bool named = output.find("Skipped 2 rows") != std::string::npos &&
                       output.find(": a.txt, d.txt") != std::string::npos;
    EXPECT_EQ(named, c.skipped) << output;
    if (c.commandFile) {
        EXPECT_EQ(Rexx("both.cmd"), 0) << output;
    }
    EXPECT_EQ(Files("L"), c.left);
    EXPECT_EQ(Files("R"), c.right);
}

// Marking all on both sides marks a.txt and d.txt twice, and acting on them would lose a version,
// so they are skipped with status 2 while b.txt and c.txt are handled. Marking newer files picks
// one side per row: a.txt goes right, d.txt goes left, and b.txt and c.txt stay unique, which
// gives 1.
INSTANTIATE_TEST_SUITE_P(
    Codes, ZorvcmpBothSidesTest,
    ::testing::Values(
        BothSidesCase{"Copy", "4220:B", false, 2, "La Lb Rc Ld", "Ra Lb Rc Rd", true},
        BothSidesCase{"Move", "4230:b", false, 2, "La - Rc Ld", "Ra Lb - Rd", true},
        BothSidesCase{"Delete", "4240:B", false, 2, "La - - Ld", "Ra - - Rd", true},
        BothSidesCase{"CopyWritten", "4220:B", true, 2, "La Lb Rc Ld", "Ra Lb Rc Rd", true},
        // Newer files are never newer on both sides of a row: nothing to skip.
        BothSidesCase{"NewerCopy", "4320:B", false, 1, "La Lb - Rd", "La - Rc Rd", false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ZorvcmpActionsTest, BothSidesWithNothingToSkipEndsAlike) {
    tmp.Write("L/b.txt", "Lb");
    tmp.Write("R/c.txt", "Rc");
    EXPECT_EQ(Cmp({"-K", "4220:B", L(""), R("")}), 0) << output;
    EXPECT_EQ(tmp.List("L"), "b.txt c.txt");
    EXPECT_EQ(tmp.List("R"), "b.txt c.txt");
    EXPECT_EQ(output.find("Skipped"), std::string::npos) << output;
}

// LEFT and RIGHT stand for the two directories, whose paths are not known until a test has its own
// tree.
struct BadCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "args", c.args);
}

class ZorvcmpBadActionTest : public ZorvcmpActionsTest,
                             public ::testing::WithParamInterface<BadCase> {};

TEST_P(ZorvcmpBadActionTest, IsRefusedBeforeAnythingHappens) {
    // A file that a copy would carry over, so an empty right side afterwards shows that nothing
    // was done.
    tmp.Write("L/a.txt", "a");
    std::vector<std::string> args = GetParam().args;
    for (auto& a : args) {
        if (a == "LEFT") a = L("");
        if (a == "RIGHT") a = R("");
    }
    EXPECT_EQ(Cmp(args), 2) << output;
    EXPECT_EQ(tmp.List("R"), "");
}

// With -1 there is no second side, so even 4210, which only marks, is refused when it asks for
// both.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZorvcmpBadActionTest,
    ::testing::Values(BadCase{"NotAMenuCode", {"-K", "4250", "LEFT", "RIGHT"}},
                      BadCase{"PlainCopyCode", {"-K", "2", "LEFT", "RIGHT"}},
                      BadCase{"BadSide", {"-K", "4220:X", "LEFT", "RIGHT"}},
                      BadCase{"NoNumber", {"-K", "copy", "LEFT", "RIGHT"}},
                      BadCase{"CopyWithOneDirectory", {"-1", "-K", "4220", "LEFT"}},
                      BadCase{"BothSidesWithOneDirectory", {"-1", "-K", "4210:B", "LEFT"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zv
