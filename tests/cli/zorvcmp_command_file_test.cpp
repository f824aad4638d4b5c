// zorvcmp -E, run as the real program: what it writes, and how its exit
// status tells a script whether the command file is there and whole.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/sides_fixture.h"
#include "support/small_mount.h"
#include "support/zorvcmp_runner.h"

namespace zv {
namespace {

using ZorvcmpCommandFileTest = test::ZorvcmpTestOn<test::SidesTest>;

TEST_F(ZorvcmpCommandFileTest, MarkingOnlyOpensNoCommandFileAndRefusesNothing) {
    tmp.Write("L/a.txt", "a");
    tmp.Write("R/a.txt", "a");
    tmp.SetMTime("L/a.txt", 1600000000);
    tmp.SetMTime("R/a.txt", 1600000000);
    tmp.Write("old.cmd", "keep me");
    for (const char* code : {"4210", "4310:R"}) {
        EXPECT_EQ(CmpOnSides({"-K", code, "-E", "old.cmd"}), 0) << code << output;
        EXPECT_EQ(CmpOnSides({"-K", code, "-E", "new.cmd"}), 0) << code << output;
    }
    EXPECT_EQ(tmp.Read("old.cmd"), "keep me");
    EXPECT_EQ(tmp.List(), "L R old.cmd");
}

// A protected target is asked about as when acting: -Y gives the overwrite
// answer, which the step carries, so the script replaces the file even where
// it is read-only when the script runs; without it the script refuses it.
TEST_F(ZorvcmpCommandFileTest, ReadOnlyTargetsNeedTheOverwriteAnswer) {
    tmp.Write("L/p.txt", "new");
    tmp.Write("R/p.txt", "old");
    tmp.SetMTime("L/p.txt", 1700000000);
    tmp.SetMTime("R/p.txt", 1600000000);
    tmp.SetMode("R/p.txt", 0444);
    EXPECT_EQ(CmpOnSides({"-K", "4230", "-E", "no.cmd"}), 1) << output;
    EXPECT_EQ(tmp.Read("no.cmd").find(", 'overwrite'\n"), std::string::npos);
    EXPECT_EQ(Rexx("no.cmd"), 1) << output;
    EXPECT_NE(output.find("read-only"), std::string::npos) << output;
    EXPECT_EQ(tmp.Read("L/p.txt"), "new");
    EXPECT_EQ(tmp.Read("R/p.txt"), "old");

    EXPECT_EQ(CmpOnSides({"-K", "4230", "-E", "yes.cmd", "-Y"}), 1) << output;
    EXPECT_NE(tmp.Read("yes.cmd").find("p.txt', 'overwrite'\n"), std::string::npos);
    tmp.SetMode("R/p.txt", 0444);
    EXPECT_EQ(Rexx("yes.cmd"), 0) << output;
    EXPECT_EQ(tmp.Read("R/p.txt"), "new");
    EXPECT_FALSE(tmp.Exists("L/p.txt"));
}

// A move's source stays when its copy fails when the script runs, and the
// script says so in its status.
TEST_F(ZorvcmpCommandFileTest, AMoveWhoseCopyFailsKeepsItsSource) {
    tmp.Write("L/m.txt", "move me");
    EXPECT_EQ(CmpOnSides({"-K", "4230", "-E", "m.cmd"}), 1) << output;
    tmp.Write("R/m.txt", "protected since");
    tmp.SetMode("R/m.txt", 0444);
    EXPECT_EQ(Rexx("m.cmd"), 1) << output;
    EXPECT_EQ(tmp.Read("L/m.txt"), "move me");
    EXPECT_EQ(tmp.Read("R/m.txt"), "protected since");
}

TEST_F(ZorvcmpCommandFileTest, ACommandFileThatDoesNotFitIsTroubleAndLeftOut) {
    tmp.Write("L/a.txt", "a");
    tmp.MkDir("full");
    test::SmallMount mount(tmp.Path("full"), "8k");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    tmp.Write("full/filler", std::string(8 * 1024, 'f'));
    EXPECT_EQ(CmpOnSides({"-K", "4220", "-E", "full/x.cmd"}), 2) << output;
    EXPECT_NE(output.find("Problem writing command file"), std::string::npos) << output;
    EXPECT_EQ(tmp.List("full"), "filler");
    EXPECT_FALSE(tmp.Exists("R/a.txt"));
}

TEST_F(ZorvcmpCommandFileTest, AnUnwritableNameIsTroubleAndKeepsTheOldFile) {
    tmp.Write("L/a.txt", "a");
    tmp.MkDir("ro");
    test::SmallMount mount(tmp.Path("ro"), "64k");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    tmp.Write("ro/x.cmd", "old script");
    ASSERT_TRUE(mount.MakeReadOnly());
    EXPECT_EQ(CmpOnSides({"-K", "4220", "-E", "ro/x.cmd", "-Y"}), 2) << output;
    EXPECT_EQ(tmp.Read("ro/x.cmd"), "old script");
    EXPECT_EQ(tmp.List("ro"), "x.cmd");
}

TEST_F(ZorvcmpCommandFileTest, ADeviceThatTakesNothingIsTrouble) {
    tmp.Write("L/a.txt", "a");
    EXPECT_EQ(CmpOnSides({"-K", "4220", "-E", "/dev/full", "-Y"}), 2) << output;
    struct stat st;
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
}  // namespace zv
