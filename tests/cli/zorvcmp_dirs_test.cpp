// Directories as the command line sees them: exclude masks ending in '/'
// on a directory side and on a snapshot side, the masks and the
// hidden/system rule applied to a snapshot, and --dirs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "files/snapshot_file.h"
#include "zorvcmp_fixture.h"

namespace zv::test {
namespace {

// Every file of both trees has this date, so that a snapshot line written
// here is alike to the file it names.
constexpr CDate kDate{1, 3, 124};
constexpr CTime kTime{10, 0, 2, 0};

struct SnapFile {
    std::string rel;  // below the recorded directory
    uint64_t size;
    uint32_t attributes;
};

class ZorvcmpDirsTest : public ZorvcmpFixture {
protected:
    // The same tree of files on the left and (when `right`) on the right.
    void Files(const std::vector<std::string>& rels, bool right = true) {
        for (const std::string& rel : rels) {
            for (const std::string& side :
                 right ? std::vector<std::string>{"L/", "R/"} : std::vector<std::string>{"L/"}) {
                tmp.Write(side + rel, "x");
                tmp.SetMTime(side + rel, 2024, 3, 1, 10, 0, 4);
            }
        }
    }

    // A snapshot of a directory recorded as /old/place/, holding `files`.
    std::string Snapshot(const std::vector<SnapFile>& files) {
        const std::string path = tmp.Path("snap.zvl");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(WriteSnapshotHeader(f, "", "/old/place/"));
        for (const SnapFile& s : files) {
            FileEntry e;
            const std::string full = "/old/place/" + s.rel;
            e.Name = full;
            e.NameOffset = static_cast<uint16_t>(full.rfind('/') + 1);
            e.Size = s.size;
            e.Attributes = s.attributes;
            e.Date = kDate;
            e.Time = kTime;
            EXPECT_TRUE(WriteSnapshotLine(f, e, false));
        }
        std::fclose(f);
        return path;
    }
};

// An exclude mask that ends in '/' leaves out directories of that name at
// every depth, and nothing below them is compared; the same mask without
// the '/' leaves out files only, and include masks never leave out a
// directory.
TEST_F(ZorvcmpDirsTest, DirectoryExcludesAtEveryDepth) {
    Files({"keep.c", "src/main.c", "docs/build"});
    // Only the left side has these: any of them that is compared shows.
    Files({"build/out.o", "src/build/gen.c", "src/a/b/build/deep.c", "node_modules/x/y.js",
           "src/a/node_modules/z.js", ".git/HEAD", "src/.git/x"},
          false);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int status;
        std::string out;
    };
    const std::string alike =
        "alike\tdocs/build\tdocs/build\nalike\tkeep.c\tkeep.c\nalike\tsrc/main.c\tsrc/main.c\n";
    const Case cases[] = {
        {"three directory masks", {"-R", "-O", "-X", "build/,.git/,node_modules/"}, 0, alike},
        {"a wildcard directory mask", {"-R", "-O", "-X", "b*d/,*_modules/,.g?t/"}, 0, alike},
        {"blanks before a mask", {"-R", "-O", "-X", "build/, .git/,\tnode_modules/"}, 0, alike},
        {"letters without case", {"-R", "-O", "-X", "BUILD/,.Git/,Node_Modules/"}, 0, alike},
        {"no slash: files only",
         {"-R", "-X", "build,*.js"},
         1,
         "unique\tbuild/out.o\t\n"
         "alike\tkeep.c\tkeep.c\n"
         "unique\tsrc/a/b/build/deep.c\t\n"
         "unique\tsrc/build/gen.c\t\n"
         "alike\tsrc/main.c\tsrc/main.c\n"},
        {"include masks enter every directory",
         {"-R", "-I", "*.c,build/", "-X", "node_modules/"},
         1,
         "alike\tkeep.c\tkeep.c\n"
         "unique\tsrc/a/b/build/deep.c\t\n"
         "unique\tsrc/build/gen.c\t\n"
         "alike\tsrc/main.c\tsrc/main.c\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedRun r = RunOnSides(c.options);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status) << r.err;
    }
}

// A snapshot holds what its own run listed; compared with a directory read
// under masks, it is held to the same masks and to the hidden/system rule.
TEST_F(ZorvcmpDirsTest, MasksApplyToASnapshotSide) {
    Files({"a.c", "b.h", "sub/c.c"});
    const std::string snap = Snapshot({{"a.c", 1, 0},
                                       {"b.h", 1, 0},
                                       {"sub/c.c", 1, 0},
                                       {"notes.txt", 5, 0},
                                       {".hidden", 1, FILE_HIDDEN},
                                       {"link", 4, FILE_SYSTEM},
                                       {".git/HEAD", 1, 0},
                                       {"build/out.o", 9, 0},
                                       {"sub/build/x.c", 1, 0}});
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string out;
    };
    const Case cases[] = {
        {"include masks",
         {"-R", "-I", "*.c", "-X", "build/"},
         "alike\ta.c\ta.c\nalike\tsub/c.c\tsub/c.c\n"},
        {"exclude masks, files and directories",
         {"-R", "-X", "*.txt,build/"},
         "alike\ta.c\ta.c\nalike\tb.h\tb.h\nalike\tsub/c.c\tsub/c.c\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot on either side.
        for (bool snapLeft : {true, false}) {
            std::vector<std::string> args = c.options;
            args.push_back(snapLeft ? snap : L);
            args.push_back(snapLeft ? R : snap);
            CapturedRun r = Run(args);
            if (snapLeft) {
                EXPECT_EQ(r.out, c.out);
            }
            EXPECT_EQ(r.status, 0) << r.out << r.err;
        }
    }
    // Hidden and system entries of the snapshot show only with -O.
    CapturedRun r = Run({"-R", "-O", "-X", "*.txt,build/", snap, L});
    EXPECT_NE(r.out.find("unique\t.hidden\t\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("unique\tlink\t\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("unique\t.git/HEAD\t\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

// Directories form no rows by default, so trees that differ only by
// folders compare alike; --dirs shows each directory present on one side
// only as a unique row, named with a trailing '/', and the exit status
// counts it.
TEST_F(ZorvcmpDirsTest, DirsShowsDirectoriesOnOneSideOnly) {
    Files({"common/a.txt", "top.txt"});
    tmp.MkDir("L/emptyL");
    tmp.MkDir("R/emptyR");
    tmp.MkDir("R/onlyR/sub");
    tmp.MkDir("L/Both");
    tmp.MkDir("R/both");
    tmp.Write("L/clash", "file");
    tmp.SetMTime("L/clash", 2024, 3, 1, 10, 0, 4);
    tmp.MkDir("R/clash");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {"default: no directory rows",
         {"-R", "-X", "clash"},
         0,
         "alike\tcommon/a.txt\tcommon/a.txt\nalike\ttop.txt\ttop.txt\n"},
        {"with subdirectories",
         {"-R", "--dirs", "-U"},
         1,
         "unique\tclash\t\nunique\t\tclash/\nunique\temptyL/\t\nunique\t\temptyR/\n"
         "unique\t\tonlyR/\nunique\t\tonlyR/sub/\n"},
        {"the top level only",
         {"--dirs", "-U", "-X", "clash,clash/"},
         1,
         "unique\temptyL/\t\nunique\t\temptyR/\nunique\t\tonlyR/\n"},
        {"an excluded directory forms no row",
         {"-R", "--dirs", "-U", "-X", "only*/,empty?/,clash,clash/"},
         0,
         ""},
        {"json names", {"--dirs", "--json", "-U", "-X", "clash,e*/"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedRun r = RunOnSides(c.options);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (std::string(c.name) == "json names")
            EXPECT_NE(r.out.find("\"name\": \"onlyR/\""), std::string::npos) << r.out;
        else
            EXPECT_EQ(r.out, c.out);
    }
}

// A directory row only shows a missing directory: marking all and copying
// copies the files and never the row itself.
TEST_F(ZorvcmpDirsTest, DirectoryRowsAreNeverActedOn) {
    tmp.MkDir("L/emptyL");
    tmp.Write("L/full/f.txt", "x");
    tmp.MkDir("R");
    CapturedRun r = RunOnSides({"-R", "--dirs", "-K", "4220"});
    EXPECT_TRUE(tmp.Exists("R/full/f.txt")) << r.err;
    EXPECT_FALSE(tmp.Exists("R/emptyL"));
    EXPECT_NE(r.out.find("unique\temptyL/\t\n"), std::string::npos) << r.out;
}

// Dates past 2107 cannot be shown as they are: the whole date becomes the
// last one that can be, so a file of 2200 is still newer than one of 2107.
TEST_F(ZorvcmpDirsTest, DatesPast2107KeepTheirOrder) {
    tmp.Write("L/f.txt", "x");
    tmp.Write("R/f.txt", "x");
    tmp.SetMTime("L/f.txt", 7258118400);  // 2200-01-01 UTC
    tmp.SetMTime("R/f.txt", 4336372800);  // 2107-06-01 UTC
    CapturedRun r = Run({"-W", L, R});
    EXPECT_EQ(r.out.rfind("newer\tf.txt\tf.txt", 0), 0u) << r.out;
    EXPECT_EQ(r.status, 1);
}

// '?' takes one character of UTF-8.
TEST_F(ZorvcmpDirsTest, QuestionMarkTakesOneCharacter) {
    Files({"\xc3\xa4x", "ax",
           "\xe2\x82\xac"
           "x",
           "abx"});
    CapturedRun r = RunOnSides({"-I", "?x"});
    EXPECT_EQ(r.out,
              "alike\tax\tax\nalike\t\xc3\xa4x\t\xc3\xa4x\nalike\t\xe2\x82\xacx\t\xe2\x82\xacx\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace zv::test
