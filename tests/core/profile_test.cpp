/*
 * Exercises the text form of profile records and the file that holds them. A line of key, form,
 * size and value parses into raw bytes and is formatted back, with no file involved. The file
 * tests then put a profile in place, open it, and compare the values it answers and the exact text
 * after a write. They hold the writer to changing only the records it was given, taking in what
 * others wrote meanwhile, and replacing the file through a temporary one, so that a failure leaves
 * the old content.
 */
#include "core/profile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/case_print.h"
#include "support/startup_fixture.h"

namespace zv {
namespace {

using test::ReadFile;
using test::StartupTest;
using test::WriteFile;

// A str size counts the closing NUL and the zero padding, and a hex size counts bytes, not digits,
// so bytes has exactly the stated size when the line is valid.
struct LineCase {
    const char* name;
    const char* line;
    bool valid;
    std::string bytes;  // when valid
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing row with it;
// otherwise it would dump the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "line", c.line, "valid", c.valid, "bytes", c.bytes);
}

class RecordLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(RecordLines, ParseAsTheyShould) {
    const LineCase& c = GetParam();
    auto record = ParseRecordLine(c.line);
    ASSERT_EQ(record.has_value(), c.valid) << c.line;
    if (!c.valid) return;
    EXPECT_EQ(record->bytes, c.bytes);
    // What parses is written back in the same form.
    EXPECT_EQ(ParseRecordLine(FormatRecordLine(*record))->bytes, c.bytes);
}

using namespace std::string_literals;

// Integers are stored low byte first: -2 is 0xfffffffe and becomes fe ff ff ff. The upper bound is
// that of an unsigned 32-bit value, so 4294967295 is taken and 4294967296 is not. v1.09.11 has 8
// characters and needs size 9 for its NUL. The expected strings need the s suffix, because a plain
// literal would end at its first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Forms, RecordLines,
    ::testing::Values(
        LineCase{"Int", "FilterMode=int:4:3", true, "\x03\0\0\0"s},
        LineCase{"NegativeInt", "Framex=int:4:-2", true, "\xfe\xff\xff\xff"s},
        LineCase{"UnsignedIntWraps", "Color=int:4:4294967295", true, "\xff\xff\xff\xff"s},
        LineCase{"IntWithBlanksAndCrLf", " Framey = int:4: 12 \r", true, "\x0c\0\0\0"s},
        LineCase{"IntTooBig", "X=int:4:4294967296", false, ""},
        LineCase{"IntWrongSize", "X=int:3:1", false, ""},
        LineCase{"IntNotANumber", "X=int:4:1a", false, ""},
        LineCase{"String", "Editor=str:6:gio", true, "gio\0\0\0"s},
        LineCase{"StringFull", "V=str:9:v1.09.11", true, "v1.09.11\0"s},
        LineCase{"StringTooLongForSize", "V=str:8:v1.09.11", false, ""},
        LineCase{"StringEscapes", "P=str:8:a\\\\b\\x09c\\x20", true, "a\\b\tc \0\0"s},
        LineCase{"StringRawUtf8", "P=str:8:\xc3\xa9t\xc3\xa9", true, "\xc3\xa9t\xc3\xa9\0\0\0"s},
        LineCase{"StringNulEscapeRefused", "P=str:8:a\\x00b", false, ""},
        LineCase{"StringBadEscape", "P=str:8:a\\qb", false, ""},
        LineCase{"StringCutEscape", "P=str:8:a\\x4", false, ""},
        LineCase{"Hex", "B=hex:3:00ff7A", true, "\0\xff\x7a"s},
        LineCase{"HexOddLength", "B=hex:2:abc", false, ""},
        LineCase{"HexWrongLength", "B=hex:4:00ff", false, ""},
        LineCase{"HexBadDigit", "B=hex:1:0g", false, ""},
        LineCase{"UnknownForm", "B=bin:1:0", false, ""},
        LineCase{"ZeroSize", "B=hex:0:", false, ""}, LineCase{"NoEquals", "garbage", false, ""},
        LineCase{"EmptyKey", "=int:4:1", false, ""},
        LineCase{"BlankInKey", "Filter Mode=int:4:1", false, ""},
        LineCase{"Comment", "# FilterMode=int:4:1", false, ""}),
    [](const ::testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

TEST(RecordLine, EdgeBlanksAndControlBytesAreEscaped) {
    auto record = StringRecord("K", " a\tb\x7f ", 10);
    ASSERT_TRUE(record);
    EXPECT_EQ(FormatRecordLine(*record), "K=str:10:\\x20a\\x09b\\x7f\\x20");
    EXPECT_FALSE(StringRecord("K", "abc", 3)) << "no room for the NUL";
    // This one would fit, 3 bytes and a NUL in 5, but read as a string it would end at the inner
    // NUL.
    EXPECT_FALSE(StringRecord("K", "a\0b"s, 5));
}

TEST(RecordLine, StringFormFallsBackToHexForOtherBytes) {
    // Bytes after the NUL that are not zero are kept exactly, as hex.
    ProfileRecord record{"K", "ab\0c"s, RecordForm::String};
    // The four bytes are 61 62 00 63. Written as str:4:ab they would come back as 61 62 00 00 and
    // lose the last one.
    EXPECT_EQ(FormatRecordLine(record), "K=hex:4:61620063");
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    // Hidden names are listed too, so a leftover temporary file shows up whatever its name. A
    // directory that cannot be opened gives an empty list.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    // readdir returns names in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

using ProfileTest = StartupTest;

TEST_F(ProfileTest, MissingFileIsCreatedWithItsDirectoriesOnFirstWrite) {
    const std::string path = Dir() + "a/b/Zorvalen.ini";
    Profile p(path);
    // A missing file is an empty profile that may be written, unlike one that exists and cannot be
    // read.
    EXPECT_TRUE(p.Keys().empty());
    EXPECT_TRUE(p.Writable());
    ASSERT_TRUE(p.Write(IntRecord("FilterMode", 2)));
    ASSERT_TRUE(p.Write(*StringRecord("Editor", "vi", 261)));
    EXPECT_EQ(ReadFile(path), "[ZorvalenClient]\nFilterMode=int:4:2\nEditor=str:261:vi\n");
    Profile again(path);
    EXPECT_EQ(again.QueryInt("FilterMode"), 2);
    EXPECT_EQ(again.QuerySize("Editor"), 261u);
}

// An editor that saves with a byte-order mark: the section is still ours,
// and a rewrite keeps one section, without the mark.
TEST_F(ProfileTest, ByteOrderMarkBeforeTheSectionIsSkipped) {
    const std::string path = Dir() + "Zorvalen.ini";
    WriteFile(path, "\xEF\xBB\xBF[ZorvalenClient]\r\nFilterMode=int:4:2\r\n");
    Profile p(path);
    EXPECT_EQ(p.QueryInt("FilterMode"), 2);
    ASSERT_TRUE(p.Write(IntRecord("FilterMode", 3)));
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos) << text;
    EXPECT_EQ(text.find("[ZorvalenClient]"), text.rfind("[ZorvalenClient]")) << text;
    EXPECT_EQ(Profile(path).QueryInt("FilterMode"), 3);
}

TEST_F(ProfileTest, DamagedFileIsReadAsFarAsValidAndNeverMadeWorse) {
    // The s suffix on one piece turns the whole joined literal into a std::string, which keeps the
    // zero bytes in the middle.
    const std::string original =
        "; written by hand\n"
        "FilterMode=int:4:1\n"  // before any section: not ours
        "[Other]\n"
        "FilterMode=int:4:2\n"
        "[ZorvalenClient]\r\n"
        "FilterMode=int:4:3\r\n"
        "Editor=str:261:vi\n"
        "LeftDir=str:261:/home/u/src/\n"
        "garbage \x01\x02 line\n"
        "Comparitor=str:4:toolong\n"
        "Editor=str:261:emacs\n"  // a later line wins
        "ButtonBackColors=hex:32:00ff\n"
        "\0\0\0binary\n"s
        "\n"
        "[Trailer]\n"
        "x=1\n"
        "ClientFontSizeName=str:63:10.Sans";  // no line end: section Trailer, not ours
    WriteFile("Zorvalen.ini", original);
    Profile p(Dir() + "Zorvalen.ini");
    EXPECT_EQ(p.QueryInt("FilterMode"), 3);
    EXPECT_EQ(RecordText(*p.Query("Editor")), "emacs");
    // toolong has 7 characters for a size of 4, and the ButtonBackColors line gives 2 bytes where
    // 32 are stated.
    EXPECT_FALSE(p.Query("Comparitor"));
    EXPECT_FALSE(p.Query("ButtonBackColors"));
    EXPECT_FALSE(p.Query("ClientFontSizeName"));

    // FilterMode is replaced where it stands and loses its carriage return, while ExcludeFilter is
    // new and goes behind the last non-blank line of the section, ahead of the blank one before
    // [Trailer]. The invalid lines stay untouched, and the unfinished last line gains a line end.
    ASSERT_TRUE(p.Write({IntRecord("FilterMode", 4), *StringRecord("ExcludeFilter", "*.o", 128)}));
    std::string written = ReadFile(Dir() + "Zorvalen.ini");
    EXPECT_EQ(written,
              "; written by hand\n"
              "FilterMode=int:4:1\n"
              "[Other]\n"
              "FilterMode=int:4:2\n"
              "[ZorvalenClient]\r\n"
              "FilterMode=int:4:4\n"
              "Editor=str:261:vi\n"
              "LeftDir=str:261:/home/u/src/\n"
              "garbage \x01\x02 line\n"
              "Comparitor=str:4:toolong\n"
              "Editor=str:261:emacs\n"
              "ButtonBackColors=hex:32:00ff\n"
              "\0\0\0binary\n"s
              "ExcludeFilter=str:128:*.o\n"
              "\n"
              "[Trailer]\n"
              "x=1\n"
              "ClientFontSizeName=str:63:10.Sans\n");
    Profile again(Dir() + "Zorvalen.ini");
    EXPECT_EQ(RecordText(*again.Query("LeftDir")), "/home/u/src/");
    EXPECT_EQ(RecordText(*again.Query("ExcludeFilter")), "*.o");
}

// Each short line below stands for a record of a mebibyte: a damaged file of
// such lines must not take memory without bound. Once 16 MiB more than the
// lines themselves are taken, such records are kept as the text they are,
// and written back unchanged.
TEST_F(ProfileTest, RecordsThatWouldTakeUnboundedMemoryStayText) {
    std::string content = "[ZorvalenClient]\n";
    for (int i = 0; i < 20; ++i) content += "Pad" + std::to_string(i) + "=str:1048576:x\n";
    content += "FilterMode=int:4:2\n";
    WriteFile("Zorvalen.ini", content);
    Profile p(Dir() + "Zorvalen.ini");
    EXPECT_EQ(p.QuerySize("Pad0"), 1048576u);
    // Pad0 to Pad15 are 16 records of 1048576 bytes, together 16777216 or 16 MiB; Pad16 is the
    // first beyond that.
    EXPECT_EQ(p.QuerySize("Pad15"), 1048576u);
    EXPECT_FALSE(p.Query("Pad16"));
    EXPECT_EQ(p.QueryInt("FilterMode"), 2) << "small records still fit";
    ASSERT_TRUE(p.Write(IntRecord("FilterMode", 3)));
    std::string expected = content;
    expected.replace(expected.find("FilterMode=int:4:2"), 18, "FilterMode=int:4:3");
    EXPECT_EQ(ReadFile(Dir() + "Zorvalen.ini"), expected);
}

TEST_F(ProfileTest, CrashBeforeTheRenameLeavesTheOldFile) {
    const std::string path = Dir() + "Zorvalen.ini";
    WriteFile(path, "[ZorvalenClient]\nFilterMode=int:4:1\n");
    Profile p(path);
    std::string seenTemp;
    // The hook runs after the temporary file is written and before it is renamed; returning false
    // abandons the write as a crash would.
    SetProfileCommitHook([&](const std::string& tempPath) {
        seenTemp = tempPath;
        // The new content is complete in the temporary file at this point.
        EXPECT_NE(ReadFile(tempPath).find("FilterMode=int:4:2"), std::string::npos);
        return false;
    });
    EXPECT_FALSE(p.Write(IntRecord("FilterMode", 2)));
    // rfind from position 0 can match only at the start, so this tests a prefix. A rename replaces
    // a file atomically only within one file system, which the same directory ensures.
    EXPECT_EQ(seenTemp.rfind(Dir(), 0), 0u) << "the temporary file lies beside the profile";
    EXPECT_EQ(ReadFile(path), "[ZorvalenClient]\nFilterMode=int:4:1\n");
    EXPECT_EQ(FilesIn(Dir()), std::vector<std::string>{"Zorvalen.ini"});
    // The failed write must not leave the new value in memory either.
    EXPECT_EQ(p.QueryInt("FilterMode"), 1);
}

TEST_F(ProfileTest, UnreadableProfileIsNeverReplaced) {
    tmp->MkDir("Zorvalen.ini");  // a directory where the file should be
    // Something exists here but cannot be read as a file, so it does not count as missing and
    // writing is refused.
    Profile p(Dir() + "Zorvalen.ini");
    EXPECT_FALSE(p.Writable());
    EXPECT_FALSE(p.Write(IntRecord("FilterMode", 1)));
    struct stat st {};
    ASSERT_EQ(::stat((Dir() + "Zorvalen.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // A FIFO by that name has no writer: reading it must not wait for one.
    tmp->MkFifo("fifo.ini");
    Profile fifo(Dir() + "fifo.ini");
    EXPECT_FALSE(fifo.Writable());
    EXPECT_FALSE(fifo.Write(IntRecord("FilterMode", 1)));
    ASSERT_EQ(::lstat((Dir() + "fifo.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ProfileTest, WriteKeepsChangesMadeMeanwhileAndTheFileMode) {
    const std::string path = Dir() + "Zorvalen.ini";
    WriteFile(path, "[ZorvalenClient]\nFilterMode=int:4:1\n");
    ::chmod(path.c_str(), 0600);
    Profile p(path);
    // Another instance adds a key after this one read the file.
    WriteFile(path, "[ZorvalenClient]\nFilterMode=int:4:1\nConfirmExit=int:4:0\n");
    ::chmod(path.c_str(), 0600);
    // p still knows only the old content, so Write has to read the file again before changing its
    // line; writing out what p read first would drop ConfirmExit.
    ASSERT_TRUE(p.Write(IntRecord("FilterMode", 2)));
    EXPECT_EQ(ReadFile(path), "[ZorvalenClient]\nFilterMode=int:4:2\nConfirmExit=int:4:0\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The replacement is a new file, so the mode has to be carried over to it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProfileTest, SymbolicLinkIsUpdatedWhereItPoints) {
    tmp->Write("dotfiles/Zorvalen.ini", "[ZorvalenClient]\n");
    tmp->Symlink("Zorvalen.ini", Dir() + "dotfiles/Zorvalen.ini");
    Profile p(Dir() + "Zorvalen.ini");
    ASSERT_TRUE(p.Write(IntRecord("FilterMode", 4)));
    struct stat st {};
    ASSERT_EQ(::lstat((Dir() + "Zorvalen.ini").c_str(), &st), 0);
    // Renaming a new file onto the link's own name would turn the link into a regular file and
    // leave the target stale.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(Dir() + "dotfiles/Zorvalen.ini"), "[ZorvalenClient]\nFilterMode=int:4:4\n");
}

TEST_F(ProfileTest, SomeoneElsesLinkIsReplacedNotWrittenThrough) {
    tmp->Write("victim.txt", "precious");
    tmp->Symlink("Zorvalen.ini", Dir() + "victim.txt");
    const uid_t other = ::geteuid() + 1234;
    // lchown changes the link and not its target; a group of -1 stays as it is. Giving a file away
    // needs privileges, so an ordinary user skips this test.
    if (::lchown((Dir() + "Zorvalen.ini").c_str(), other, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "cannot give the link to another user here";
    Profile p(Dir() + "Zorvalen.ini");
    ASSERT_TRUE(p.Write(IntRecord("FilterMode", 4)));
    EXPECT_EQ(ReadFile(Dir() + "victim.txt"), "precious");
    struct stat st {};
    ASSERT_EQ(::lstat((Dir() + "Zorvalen.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(ProfileTest, UserProfileFollowsXdgConfigHome) {
    EXPECT_EQ(UserProfilePath(), UserProfile());
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
    const char* home = std::getenv("HOME");
    // Copied, because the setenv below may invalidate the pointer from getenv; home is then used
    // only as a null check.
    std::string saved = home ? home : "";
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(UserProfilePath(), "/home/someone/.config/zorvalen/Zorvalen.ini");
    if (home) {
        ::setenv("HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

}  // namespace
}  // namespace zv
