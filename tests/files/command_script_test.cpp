// Generated command files run under Regina against real trees: each step
// does what acting directly does, and a file cut short runs nothing.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "files/command_file.h"
#include "support/case_print.h"
#include "support/script_fixture.h"

namespace zv {
namespace {

using test::TempDir;

// One step to be written to the command file. Delete leaves `second` as "", which Write() passes
// on as an empty path.
struct Step {
    CommandWord word;
    const char* first;  // relative to the scratch tree; "L/..." is on the left side
    const char* second = "";
    // Whether the step may act on a read-only file. With R/a at 0444, copying onto it is expected
    // to end with status 1 when this is false and 0 when it is true.
    bool overwrite = false;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Step.
void PrintTo(const Step& c, std::ostream* os) {
    test::PrintCase(os, "step", "word", c.word, "first", c.first, "second", c.second, "overwrite",
                    c.overwrite);
}

// Looks at the first character alone: "L/sub/a" is left and whatever does not begin with 'L' is
// right. An empty path would count as right too, which is why Write() tests for one before it
// calls this.
Side SideOf(const std::string& rel) {
    return rel[0] == 'L' ? Side::Left : Side::Right;
}

// A move carried out as copy and delete, as the file operations write it.
std::vector<Step> CopyDelete(const char* from, const char* to, bool overwrite = false) {
    // The delete has to come second and must depend on the copy, as it removes the source. Both
    // steps carry the same overwrite answer: CopyDelete("L/a", "R/a", true) gives Copy L/a to R/a,
    // then Delete L/a, each with true.
    return {{CommandWord::Copy, from, to, overwrite}, {CommandWord::Delete, from, "", overwrite}};
}

// Uses lstat, so a link reports S_IFLNK and not the type of the file it names. A path that cannot
// be examined gives 0, which equals none of the types the cases compare with.
mode_t Kind(const TempDir& tmp, const std::string& rel) {
    struct stat st;
    return ::lstat(tmp.Path(rel).c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// readlink adds no terminating null, so the string is built from the returned length. A missing
// path, or one that is not a link, gives "".
std::string LinkText(const TempDir& tmp, const std::string& rel) {
    char buf[256];
    ssize_t n = ::readlink(tmp.Path(rel).c_str(), buf, sizeof buf);
    return n < 0 ? "" : std::string(buf, static_cast<std::size_t>(n));
}

// Leaves a socket entry in the tree. bind creates the entry, and closing the descriptor does not
// remove it, so it is still there when the script runs.
void MakeSocket(const TempDir& tmp, const std::string& rel) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = tmp.Path(rel);
    // Strictly less, because the terminating null copied below needs a byte of sun_path as well.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

using Setup = std::function<void(TempDir&)>;
using Check = std::function<void(const TempDir&)>;

// One row of the table below. The fields stand in the order the test uses them, and the rows fill
// them by position.
struct RunCase {
    // Also the name of the generated test, so it must be unique and made of letters and digits.
    // "IsNot" in it has a meaning: it makes the test look for one more message.
    const char* name;
    Setup before;  // the tree while the file is written
    std::vector<Step> steps;
    Setup change;  // what changes between writing and running (may be empty)
    // The exit status expected of the whole script: a single refused step is enough for 1.
    int status;
    Check check;
};

void PrintTo(const RunCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "before", c.before, "steps", c.steps, "change", c.change, "status",
                    c.status, "check", c.check);
}

// Gives the table's cases the script fixture's scratch tree, and adds the writing of a list of
// steps.
class ScriptRunTest : public test::ScriptTest, public ::testing::WithParamInterface<RunCase> {
protected:
    // Writes the steps in the order of the vector, which matters where a delete follows the copy
    // it depends on. Each path is turned from "L/a" into its full path in the scratch tree, and
    // its side is taken from the same short form.
    void Write(const std::vector<Step>& steps) {
        ASSERT_TRUE(CommandFile::Open(script));
        for (const Step& s : steps) {
            std::string second = s.second;
            ASSERT_TRUE(CommandFile::WriteLine(
                s.word, tmp.Path(s.first), SideOf(s.first), second.empty() ? "" : tmp.Path(second),
                second.empty() ? Side::Left : SideOf(second), s.overwrite));
        }
        // The file must be complete before it is run: one that lacks even its last line does
        // nothing, as AFileCutAtAnyLineRunsNothing checks.
        ASSERT_TRUE(CommandFile::Close());
    }
};

// Builds the tree, writes the file, changes the tree if the case asks for it, and only then runs
// the script. A change made any earlier would not test a script that meets a tree other than the
// one it was written for.
TEST_P(ScriptRunTest, DoesWhatActingDoes) {
    const RunCase& c = GetParam();
    c.before(tmp);
    Write(c.steps);
    if (c.change) c.change(tmp);
    EXPECT_EQ(RunScript(), c.status) << output;
    // A failing status alone is not enough: the output has to tell the user that a step was not
    // done.
    if (c.status != 0) {
        EXPECT_NE(output.find("not done"), std::string::npos) << output;
    }
    // Picks the cases on special files by their names, such as FifoIsNotCopied and
    // SocketIsNotMoved. Renaming one of them so that "IsNot" goes away would silently drop this
    // check.
    if (std::string(c.name).find("IsNot") != std::string::npos) {
        EXPECT_NE(output.find("not a regular file"), std::string::npos) << output;
    }
    c.check(tmp);
    // No temporary copy is left anywhere.
    EXPECT_EQ(Tree(tmp.path()).find(".zv-"), std::string::npos) << Tree(tmp.path());
}

void NewAndOld(TempDir& t) {
    t.Write("L/a", "new");
    t.Write("R/a", "old");
}
// Mode 0444 takes the write permission from the target only; its directory stays as it was, so a
// plain rename or unlink could still replace or remove the file.
void NewAndProtected(TempDir& t) {
    NewAndOld(t);
    t.SetMode("R/a", 0444);
}
void JustA(TempDir& t) {
    t.Write("L/a", "a");
}
// Both sides' subdirectory "sub" holds a file; outside both sides "out"
// holds files of the same names.
void SubsAndOutside(TempDir& t) {
    // The three contents differ, so a check can tell which file was read or overwritten.
    t.Write("L/sub/a", "new");
    t.Write("R/sub/a", "old");
    t.Write("out/a", "outside");
}
// The side's subdirectory is swapped for a link to the directory outside
// the sides after the file was written.
Setup SubBecomesLink(const char* side) {
    // The lambda keeps only the pointer `side`, which is enough because the table passes string
    // literals. The link text is relative to the side's directory: from L/sub, "../out" leads to
    // the "out" beside L and R, so L/sub/a then reaches out/a.
    return [side](TempDir& t) {
        std::filesystem::remove_all(t.Path(std::string(side) + "/sub"));
        t.Symlink(std::string(side) + "/sub", "../out");
    };
}
// The content shows that out/a was not written through the link; the listing shows that nothing
// was added beside it or taken away.
void NothingOutsideChanged(const TempDir& t) {
    EXPECT_EQ(t.Read("out/a"), "outside");
    EXPECT_EQ(t.List("out"), "a");
}

// In each row, {} in the place of `change` makes an empty std::function, which the test skips.
const RunCase kRunCases[] = {
    {"CopyCreatesMissingDirectories",
     JustA,
     {{CommandWord::Copy, "L/a", "R/x/y/a"}},
     {},
     0,
     [](const TempDir& t) { EXPECT_EQ(t.Read("R/x/y/a"), "a"); }},
    {"CopyKeepsModeTimesAndXattrs",
     [](TempDir& t) {
         t.Write("L/a", "a");
         t.SetMode("L/a", 0640);
         t.SetXattr("L/a", "user.colour", "blue");
         // Set after the content, since writing a file renews its time. The nanoseconds are there
         // to catch a copy that keeps whole seconds only.
         t.SetMTime("L/a", 1600000000, 123456789);
     },
     {{CommandWord::Copy, "L/a", "R/a"}},
     {},
     0,
     [](const TempDir& t) {
         struct stat st;
         ASSERT_EQ(::lstat(t.Path("R/a").c_str(), &st), 0);
         // The mask drops the file type bits of st_mode and keeps the permission bits with setuid,
         // setgid and sticky.
         EXPECT_EQ(st.st_mode & 07777, 0640u);
         EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
         EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
         std::string value;
         // ReadXattr is given the name without its "user." prefix, while SetXattr above was given
         // the full name.
         EXPECT_TRUE(fs::ReadXattr(t.Path("R/a"), "colour", value).ok());
         EXPECT_EQ(value, "blue");
     }},
    {"CopyReplacesAWritableTarget",
     NewAndOld,
     {{CommandWord::Copy, "L/a", "R/a"}},
     {},
     0,
     [](const TempDir& t) { EXPECT_EQ(t.Read("R/a"), "new"); }},
    {"ReadOnlyTargetKeepsBothFiles",
     NewAndProtected,
     CopyDelete("L/a", "R/a"),
     {},
     1,
     [](const TempDir& t) {
         // The copy is refused, so the delete after it must not run either: L/a is the only place
         // that still holds "new".
         EXPECT_EQ(t.Read("R/a"), "old");
         EXPECT_EQ(t.Read("L/a"), "new");
     }},
    {"ReadOnlyTargetWithTheOverwriteAnswer",
     NewAndProtected,
     CopyDelete("L/a", "R/a", true),
     {},
     0,
     [](const TempDir& t) {
         EXPECT_EQ(t.Read("R/a"), "new");
         EXPECT_FALSE(t.Exists("L/a"));
     }},
    {"RenameOntoAReadOnlyTarget",
     NewAndProtected,
     {{CommandWord::Move, "L/a", "R/a"}},
     {},
     1,
     [](const TempDir& t) {
         // rename itself pays no heed to the mode of the file it replaces, so the refusal has to
         // come from the step.
         EXPECT_EQ(t.Read("R/a"), "old");
         EXPECT_EQ(t.Read("L/a"), "new");
     }},
    {"BothSidesOneDirectory",
     JustA,
     CopyDelete("L/a", "L/a"),
     {},
     1,
     [](const TempDir& t) { EXPECT_EQ(t.Read("L/a"), "a"); }},
    {"RenameOntoItself",
     JustA,
     {{CommandWord::Move, "L/a", "L/a"}},
     {},
     1,
     [](const TempDir& t) { EXPECT_EQ(t.Read("L/a"), "a"); }},
    {"MoveIntoAMissingDirectory",
     JustA,
     CopyDelete("L/a", "R/s/a"),
     {},
     0,
     [](const TempDir& t) {
         EXPECT_EQ(t.Read("R/s/a"), "a");
         EXPECT_FALSE(t.Exists("L/a"));
     }},
    {"RenameIntoAMissingDirectory",
     JustA,
     {{CommandWord::Move, "L/a", "R/s/a"}},
     {},
     0,
     [](const TempDir& t) {
         EXPECT_EQ(t.Read("R/s/a"), "a");
         EXPECT_FALSE(t.Exists("L/a"));
     }},
    {"DanglingLinkIsRecreated",
     [](TempDir& t) { t.Symlink("L/l", "nowhere"); },
     CopyDelete("L/l", "R/l"),
     {},
     0,
     [](const TempDir& t) {
         // A copy that followed the link would find no file to read. The link's own text is what
         // has to arrive.
         EXPECT_EQ(LinkText(t, "R/l"), "nowhere");
         EXPECT_FALSE(t.Exists("L/l"));
     }},
    {"LinkIsCopiedNotFollowed",
     [](TempDir& t) {
         t.Write("L/a", "a");
         t.Symlink("L/l", "a");
     },
     {{CommandWord::Copy, "L/l", "R/l"}},
     {},
     0,
     [](const TempDir& t) {
         EXPECT_EQ(Kind(t, "R/l"), S_IFLNK);
         // The text is carried over unchanged, although seen from R it now names R/a, which this
         // case does not have.
         EXPECT_EQ(LinkText(t, "R/l"), "a");
     }},
    {"TargetLinkIsReplacedNotWrittenThrough",
     [](TempDir& t) {
         t.Write("L/a", "new");
         t.Write("victim", "keep");
         // Opening R/a for writing would follow this link and overwrite "victim".
         t.Symlink("R/a", "../victim");
     },
     {{CommandWord::Copy, "L/a", "R/a"}},
     {},
     0,
     [](const TempDir& t) {
         EXPECT_EQ(Kind(t, "R/a"), S_IFREG);
         EXPECT_EQ(t.Read("victim"), "keep");
     }},
    // Special files are neither copied nor moved, also one that took a
    // file's place after the file was written.
    {"FifoIsNotCopied",
     [](TempDir& t) { t.MkFifo("L/p"); },
     {{CommandWord::Copy, "L/p", "R/p"}},
     {},
     1,
     [](const TempDir& t) {
         EXPECT_FALSE(t.Exists("R/p"));
         // The source must still be a FIFO, neither read nor removed.
         EXPECT_EQ(Kind(t, "L/p"), S_IFIFO);
     }},
    {"SocketIsNotMoved",
     [](TempDir& t) { MakeSocket(t, "L/s"); },
     {{CommandWord::Move, "L/s", "R/s"}},
     {},
     1,
     [](const TempDir& t) {
         EXPECT_FALSE(t.Exists("R/s"));
         // rename would move a socket like any other entry, so this too depends on the step
         // checking the type.
         EXPECT_EQ(Kind(t, "L/s"), S_IFSOCK);
     }},
    {"FifoSwappedInIsNotCopied",
     JustA,
     {{CommandWord::Copy, "L/a", "R/a"}},
     [](TempDir& t) {
         // The name has to be free first, because mkfifo fails on an existing entry.
         ASSERT_EQ(unlink(t.Path("L/a").c_str()), 0);
         t.MkFifo("L/a");
     },
     1,
     [](const TempDir& t) { EXPECT_FALSE(t.Exists("R/a")); }},
    {"DeleteOfAReadOnlyFileIsRefused",
     NewAndProtected,
     {{CommandWord::Delete, "R/a"}},
     {},
     1,
     [](const TempDir& t) { EXPECT_EQ(t.Read("R/a"), "old"); }},
    {"DeleteWithTheOverwriteAnswer",
     NewAndProtected,
     {{CommandWord::Delete, "R/a", "", true}},
     {},
     0,
     [](const TempDir& t) { EXPECT_FALSE(t.Exists("R/a")); }},
    {"DeleteRemovesALinkNotItsFile",
     [](TempDir& t) {
         t.Write("L/a", "a");
         t.Symlink("R/l", "../L/a");
     },
     {{CommandWord::Delete, "R/l"}},
     {},
     0,
     [](const TempDir& t) {
         EXPECT_FALSE(t.Exists("R/l"));
         EXPECT_EQ(t.Read("L/a"), "a");
     }},
    {"DeleteOfAMissingFileIsReported",
     JustA,
     {{CommandWord::Delete, "R/gone"}},
     {},
     1,
     [](const TempDir& t) { EXPECT_EQ(t.Read("L/a"), "a"); }},
    {"ADirectoryInPlaceOfTheSource", JustA, CopyDelete("L/a", "R/a"),
     [](TempDir& t) {
         ::unlink(t.Path("L/a").c_str());
         // Makes L/a a directory with a file in it, which is possible only once the file L/a is
         // gone.
         t.Write("L/a/inner", "i");
     },
     1,
     [](const TempDir& t) {
         // Neither step may act on the directory: the copy must not create R/a, and the delete
         // must not empty L/a.
         EXPECT_EQ(t.Read("L/a/inner"), "i");
         EXPECT_FALSE(t.Exists("R/a"));
     }},
    {"ADirectoryInPlaceOfTheTarget", JustA, CopyDelete("L/a", "R/a"),
     [](TempDir& t) { t.Write("R/a/inner", "i"); }, 1,
     [](const TempDir& t) {
         EXPECT_EQ(t.Read("R/a/inner"), "i");
         // The copy cannot replace a directory, so the delete of the source must be held back.
         EXPECT_EQ(t.Read("L/a"), "a");
     }},
    {"CopyThroughATargetDirectoryThatBecameALink",
     SubsAndOutside,
     {{CommandWord::Copy, "L/sub/a", "R/sub/a"}},
     SubBecomesLink("R"),
     1,
     NothingOutsideChanged},
    {"CopyAndDeleteThroughATargetDirectoryThatBecameALink", SubsAndOutside,
     CopyDelete("L/sub/a", "R/sub/a"), SubBecomesLink("R"), 1,
     [](const TempDir& t) {
         NothingOutsideChanged(t);
         // The refused copy also has to stop the delete, or the only "new" would be lost.
         EXPECT_EQ(t.Read("L/sub/a"), "new");
     }},
    {"RenameThroughATargetDirectoryThatBecameALink",
     SubsAndOutside,
     {{CommandWord::Move, "L/sub/a", "R/sub/a"}},
     SubBecomesLink("R"),
     1,
     [](const TempDir& t) {
         NothingOutsideChanged(t);
         EXPECT_EQ(t.Read("L/sub/a"), "new");
     }},
    {"RenameFromASourceDirectoryThatBecameALink",
     SubsAndOutside,
     {{CommandWord::Move, "L/sub/a", "R/sub/a"}},
     SubBecomesLink("L"),
     1,
     [](const TempDir& t) {
         NothingOutsideChanged(t);
         // Had the link been followed, out/a would have been moved here and this would read
         // "outside".
         EXPECT_EQ(t.Read("R/sub/a"), "old");
     }},
    {"CopyFromASourceDirectoryThatBecameALink",
     SubsAndOutside,
     {{CommandWord::Copy, "L/sub/a", "R/sub/a"}},
     SubBecomesLink("L"),
     1,
     [](const TempDir& t) { EXPECT_EQ(t.Read("R/sub/a"), "old"); }},
    {"DeleteThroughADirectoryThatBecameALink",
     SubsAndOutside,
     {{CommandWord::Delete, "R/sub/a"}},
     SubBecomesLink("R"),
     1,
     NothingOutsideChanged},
    {"AVanishedSource", JustA, CopyDelete("L/a", "R/a"),
     [](TempDir& t) { ::unlink(t.Path("L/a").c_str()); }, 1,
     [](const TempDir& t) { EXPECT_EQ(t.List("R"), ""); }},
};

// Names each test after its row, so that a failure or a filter shows the case and not its index.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptRunTest, ::testing::ValuesIn(kRunCases),
                         [](const auto& row) { return std::string(row.param.name); });

using ScriptTest = test::ScriptTest;

// A side reached through a link (a folder dropped or chosen by such a name)
// is acted on: the steps name its directory as it really is, so the link is
// not one below the side.
TEST_F(ScriptTest, ASideNamedThroughALinkIsActedOn) {
    tmp.Write("L/a", "a");
    tmp.Write("L/b", "b");
    tmp.Symlink("to-R", "R");
    // From here on the right side's directory is spelled with the link, and the steps below use
    // the same spelling.
    App().S(Side::Right).SetDir(tmp.Path("to-R/"));
    ASSERT_TRUE(CommandFile::Open(script));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Copy, L("a"), Side::Left, tmp.Path("to-R/a"),
                                       Side::Right));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Move, L("b"), Side::Left,
                                       tmp.Path("to-R/sub/b"), Side::Right));
    ASSERT_TRUE(CommandFile::Close());
    // The name of the link must not reach the file: the script would take it for a link on the
    // path and refuse the step.
    EXPECT_EQ(tmp.Read("run.cmd").find("to-R"), std::string::npos) << tmp.Read("run.cmd");
    ASSERT_EQ(RunScript(), 0) << output;
    EXPECT_EQ(tmp.Read("R/a"), "a");
    EXPECT_EQ(tmp.Read("R/sub/b"), "b");
    EXPECT_FALSE(tmp.Exists("L/b"));
}

// Under other roots a link between a root and a side's directory is the
// user's (the trees were moved, say); a link below a side is refused.
TEST_F(ScriptTest, UnderOtherRootsOnlyALinkBelowASideIsRefused) {
    tmp.Write("L/a", "a");
    tmp.Write("L/sub/b", "b");
    ASSERT_TRUE(CommandFile::Open(script));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Copy, L("a"), Side::Left, R("a"), Side::Right));
    ASSERT_TRUE(
        CommandFile::WriteLine(CommandWord::Copy, L("sub/b"), Side::Left, R("sub/b"), Side::Right));
    ASSERT_TRUE(CommandFile::Close());

    // The trees again below another root, whose first directory on the way
    // to the sides is a link; the right side's "sub" is a link to "out".
    const std::string below = Below(tmp.path());
    // Splits the way from the root to the scratch tree at its first directory. If `below` were
    // "tmp/x/", `first` would be "tmp" and `rest` "x/", so the left side's file goes to real/x/L/a
    // and is reached as tmp/x/L/a through the link.
    const std::string first = below.substr(0, below.find('/'));
    const std::string rest = below.substr(first.size() + 1);
    TempDir other;
    other.Write("real/" + rest + "L/a", "a2");
    other.Write("real/" + rest + "L/sub/b", "b2");
    other.Write("out/b", "outside");
    other.Symlink("real/" + rest + "R/sub", other.Path("out"));
    other.Symlink(first, "real");
    // Status 1 comes from the refused copy of sub/b alone. The copy of "a" passes through the link
    // above the side and still arrives.
    EXPECT_EQ(RunScript({other.path(), other.path()}), 1) << output;
    EXPECT_EQ(other.Read("real/" + rest + "R/a"), "a2");
    EXPECT_EQ(other.Read("out/b"), "outside");
    EXPECT_NE(output.find("a link on its path is not followed"), std::string::npos) << output;
}

// Moves whose target lies on another file system, in both forms: the
// source goes only once its copy is complete there.
TEST_F(ScriptTest, MovesAcrossFileSystems) {
    TempDir other("/dev/shm/");
    // On a single file system a plain rename would succeed, and the test would show nothing about
    // moves across two.
    if (fs::MountPointOf(other.path()) == fs::MountPointOf(tmp.path())) {
        GTEST_SKIP() << "/dev/shm is not a file system of its own here";
    }
    App().S(Side::Right).SetDir(other.path());
    tmp.Write("L/a", "a");
    tmp.Write("L/b", "b");
    other.Write("b", "old");
    ASSERT_TRUE(CommandFile::Open(script));
    // rename cannot cross file systems, so even the Move form has to copy the file and then remove
    // the source. Its target directory "s" does not exist yet.
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Move, L("a"), Side::Left, other.Path("s/a"),
                                       Side::Right));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Copy, L("b"), Side::Left, other.Path("b"),
                                       Side::Right));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Delete, L("b"), Side::Left));
    ASSERT_TRUE(CommandFile::Close());
    EXPECT_EQ(RunScript(), 0) << output;
    EXPECT_EQ(other.Read("s/a"), "a");
    EXPECT_EQ(other.Read("b"), "b");
    EXPECT_EQ(tmp.List("L"), "");
    // The listing shows that nothing but the two targets was left behind.
    EXPECT_EQ(other.List(), "b s");
}

// ramfs holds no user extended attributes: the copy still arrives, as when
// acting.
TEST_F(ScriptTest, ATargetWithoutExtendedAttributesStillGetsTheCopy) {
    tmp.MkDir("ram");
    test::SmallMount mount(tmp.Path("ram"), "64k", "ramfs");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a ramfs here";
    App().S(Side::Right).SetDir(tmp.Path("ram/"));
    tmp.Write("L/a", "a");
    // Gives the copy something the target cannot hold. The status 0 below says that losing it does
    // not count as a failed step.
    tmp.SetXattr("L/a", "user.colour", "blue");
    ASSERT_TRUE(CommandFile::Open(script));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Copy, L("a"), Side::Left, tmp.Path("ram/a"),
                                       Side::Right));
    ASSERT_TRUE(CommandFile::Close());
    EXPECT_EQ(RunScript(), 0) << output;
    EXPECT_EQ(tmp.Read("ram/a"), "a");
}

// A full disk keeps the old target and the source of every move.
TEST_F(ScriptTest, AFullDiskLosesNothing) {
    tmp.MkDir("small");
    // Mounted before small/big is written, because a mount hides what the directory held before.
    test::SmallMount mount(tmp.Path("small"), "64k");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    App().S(Side::Right).SetDir(tmp.Path("small/"));
    // 256 KiB against a file system of 64 KiB, so neither file can fit.
    std::string big(256 * 1024, 'b');
    tmp.Write("L/big", big);
    tmp.Write("L/big2", big);
    tmp.Write("small/big", "old");
    ASSERT_TRUE(CommandFile::Open(script));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Copy, L("big"), Side::Left,
                                       tmp.Path("small/big"), Side::Right));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Delete, L("big"), Side::Left));
    ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Move, L("big2"), Side::Left,
                                       tmp.Path("small/big2"), Side::Right));
    ASSERT_TRUE(CommandFile::Close());
    EXPECT_EQ(RunScript(), 1) << output;
    EXPECT_EQ(tmp.Read("small/big"), "old");
    // No part of big2 may stay behind under its name.
    EXPECT_EQ(tmp.List("small"), "big");
    EXPECT_EQ(tmp.Read("L/big"), big);
    EXPECT_EQ(tmp.Read("L/big2"), big);
    EXPECT_NE(output.find("kept, because its copy failed"), std::string::npos) << output;
}

// Read-only means the same to a user who could write the file anyway: the
// script run by the files' owner refuses what it was not told to overwrite.
TEST_F(ScriptTest, ProtectedFilesAsTheirUnprivilegedOwner) {
    // Both the chown and the change of user below need root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the script as another user";
    // File "a" is for the steps without the overwrite answer and "b" for those with it. R/a and
    // R/b are copied onto, R/da and R/db are deleted, and all of these are read-only.
    for (const char* n : {"a", "b"}) {
        tmp.Write(std::string("L/") + n, "new");
        tmp.Write(std::string("R/") + n, "old");
        tmp.Write(std::string("R/d") + n, "old");
        tmp.SetMode(std::string("R/") + n, 0444);
        tmp.SetMode(std::string("R/d") + n, 0444);
    }
    ASSERT_TRUE(CommandFile::Open(script));
    for (bool overwrite : {false, true}) {
        std::string n = overwrite ? "b" : "a";
        ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Copy, L(n), Side::Left, R(n), Side::Right,
                                           overwrite));
        ASSERT_TRUE(CommandFile::WriteLine(CommandWord::Delete, R("d" + n), Side::Right, {},
                                           Side::Left, overwrite));
    }
    ASSERT_TRUE(CommandFile::Close());
    // Done last, so that the script file and the directories also belong to the user who runs it;
    // deleting and replacing files needs write permission on their directories.
    ASSERT_EQ(test::RunProgram({"chown", "-R", "65534:65534", tmp.path()}, "/"), 0);
    // The status is 1 because the steps for "a" are refused. Those for "b" come later in the file
    // and must still be carried out.
    EXPECT_EQ(test::RunProgram(
                  {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "rexx", script},
                  tmp.path(), &output),
              1)
        << output;
    EXPECT_EQ(tmp.Read("R/a"), "old");
    EXPECT_EQ(tmp.Read("R/da"), "old");
    EXPECT_EQ(tmp.Read("R/b"), "new");
    EXPECT_FALSE(tmp.Exists("R/db"));
}

// Puts the newline back on each line, so that joining the first k entries gives exactly the first
// k lines of the file.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

// Every step kind with every hostile name; each prefix of whole lines of
// the file is run: none may change anything or run anything a name holds.
TEST_F(ScriptTest, AFileCutAtAnyLineRunsNothing) {
    ASSERT_TRUE(CommandFile::Open(script));
    for (const std::string& n : test::HostileNames()) {
        // Each file holds its own name, so a step that mixed up two names would show in the
        // content. The stems stand for copy (c), copy and delete (m), rename (r) and delete (d).
        for (const char* stem : {"L/c-", "L/m-", "L/r-", "R/d-"}) tmp.Write(stem + n, n);
        // Read-only, so the delete below works only if its overwrite answer survives next to such
        // a name.
        tmp.SetMode("R/d-" + n, 0444);
        CommandFile::WriteLine(CommandWord::Copy, L("c-" + n), Side::Left, R("sub/c-" + n),
                               Side::Right);
        CommandFile::WriteLine(CommandWord::Copy, L("m-" + n), Side::Left, R("m-" + n),
                               Side::Right);
        CommandFile::WriteLine(CommandWord::Delete, L("m-" + n), Side::Left);
        CommandFile::WriteLine(CommandWord::Move, L("r-" + n), Side::Left, R("r-" + n),
                               Side::Right);
        CommandFile::WriteLine(CommandWord::Delete, R("d-" + n), Side::Right, {}, Side::Left, true);
    }
    ASSERT_TRUE(CommandFile::Close());
    std::vector<std::string> lines = Lines(tmp.Read("run.cmd"));
    // Each name is written as five steps. This makes sure there is a file of real length to cut,
    // or the loop below would prove little.
    ASSERT_GT(lines.size(), 5 * test::HostileNames().size());

    // A directory of its own, so that the cut files do not show up in the tree being compared.
    TempDir cuts;
    const std::string before = Tree(tmp.path());
    std::string prefix;
    // The prefix grows after each run, so pass k runs exactly k lines: the first pass runs an
    // empty file, the last one everything but the final line.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string cut = cuts.Path("cut.cmd");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the script is run.
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << prefix;
        RunScript({}, cut);
        // Compared after each run, so a failure names the shortest prefix that changed something.
        ASSERT_EQ(Tree(tmp.path()), before) << "cut after " << k << " lines:\n"
                                            << prefix << "\n"
                                            << output;
        prefix += lines[k];
    }

    // The whole file does it all.
    ASSERT_EQ(RunScript(), 0) << output;
    for (const std::string& n : test::HostileNames()) {
        EXPECT_EQ(tmp.Read("R/sub/c-" + n), n) << n;
        EXPECT_EQ(tmp.Read("R/m-" + n), n) << n;
        EXPECT_EQ(tmp.Read("R/r-" + n), n) << n;
        EXPECT_FALSE(tmp.Exists("R/d-" + n)) << n;
        EXPECT_TRUE(tmp.Exists("L/c-" + n)) << n;
        EXPECT_FALSE(tmp.Exists("L/m-" + n)) << n;
        EXPECT_FALSE(tmp.Exists("L/r-" + n)) << n;
    }
    // Looked for again after the full run, where the tree is meant to change and can no longer be
    // compared with `before`.
    for (const char* trap : {"PWNED", "PWNED2", "PWNED3", "PWNED4"}) {
        EXPECT_FALSE(tmp.Exists(trap)) << trap;
    }
}

}  // namespace
}  // namespace zv
