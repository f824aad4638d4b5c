/*
 * Checks the snapshot file format by writing it, comparing exact bytes, and reading files back
 * into a SideSet, and covers the include-list reader, the SnapshotWriter and the comments
 * attribute. Rows go through Save into a scratch folder, Load hands the path to ReadSnapshot, and
 * Loaded turns the resulting entries into text that can be compared. Reader failures are judged by
 * the return value, by what was kept, and by the notes caught in a scripted host. The paths and
 * the include-list name travel through the global App() state, so they must be set there before
 * the readers run.
 */
#include "files/snapshot_file.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/report.h"
#include "core/scripted_ui_host.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::TempDir;

// Dates are built day first: {7, 3, 95} is written as 95/03/07. The third time value counts
// two-second steps, so 29 is the highest one the reader takes. The offset is the index in the full
// name where its last part starts, for example 10 for "/work/src/MAIN.C".
FileEntry Entry(std::string name, uint16_t offset, uint64_t size, CDate date, CTime time,
                uint32_t attributes = 0, uint32_t ea = 0) {
    FileEntry e;
    e.Name = SharedName(name);
    e.NameOffset = offset;
    e.Size = size;
    e.Date = date;
    e.Time = time;
    e.Attributes = attributes;
    e.EaSize = ea;
    return e;
}

// One string per entry lets a failed comparison print whole rows. The name is joined outside the
// fixed buffer, so a long path is not cut; the buffer holds just the numbers.
std::string Show(const FileEntry& e) {
    char buf[128];
    std::snprintf(buf, sizeof buf, " off=%u size=%llu %u/%u/%u %u:%u:%u attr=%u ea=%u",
                  e.NameOffset, static_cast<unsigned long long>(e.Size), e.Date.year, e.Date.month,
                  e.Date.day, e.Time.hours, e.Time.minutes, e.Time.seconds, e.Attributes, e.EaSize);
    return "'" + e.Name.str() + "'" + buf;
}

class SnapshotFileTest : public ::testing::Test {
protected:
    // The host lives in the fixture, so TearDown has to unset it before the fixture is destroyed,
    // or the global pointer would outlive its object.
    void SetUp() override { SetHost(&host_); }
    void TearDown() override { SetHost(nullptr); }

    // Writes a header and lines the way the side worker does.
    std::string Save(const std::string& rel, const std::string& comment, const std::string& dir,
                     const std::vector<std::pair<FileEntry, bool>>& rows) {
        // Checks here are EXPECT, since ASSERT returns without a value and cannot be used in a
        // function that returns the path. The file is closed before the path is handed out, so
        // buffered lines are on disk when a test reads them.
        std::string path = tmp_.Path(rel);
        std::FILE* out = std::fopen(path.c_str(), "w");
        EXPECT_NE(out, nullptr);
        EXPECT_TRUE(WriteSnapshotHeader(out, comment, dir));
        for (const auto& [e, marked] : rows) EXPECT_TRUE(WriteSnapshotLine(out, e, marked));
        std::fclose(out);
        return path;
    }

    // Empties the set and zeroes the counters first, so each case in a loop is judged alone. Dir
    // is set to the file's own path beforehand: a successful read replaces it, while a failed one
    // must leave it, and the tests check both.
    bool Load(const std::string& path, Side side = Side::Left) {
        set_.RemoveAll();
        count_ = 0;
        bytes_ = 0;
        App().S(side).Dir = path;
        return ReadSnapshot(path, side, set_, count_, bytes_);
    }

    // Entries come out in the set's own order, not in file order, so expected lists must be
    // written or built in that order.
    std::vector<std::string> Loaded() {
        std::vector<std::string> out;
        for (const auto& e : set_.Entries()) out.push_back(Show(e));
        return out;
    }

    ScriptedUiHost host_;
    TempDir tmp_;
    SideSet set_;
    std::atomic<uint32_t> count_{0};
    std::atomic<uint64_t> bytes_{0};
};

TEST_F(SnapshotFileTest, LinesHaveTheirExactForm) {
    // Pins the byte form: names quoted, month, day and time padded to two digits, the year and
    // other numbers unpadded, CR LF ends. The flag in each pair becomes the last field, N for
    // false and S for true.
    std::string path =
        Save("s.zvl", "", "/work/src/",
             {{Entry("/work/src/MAIN.C", 10, 1234, {7, 3, 95}, {14, 5, 12}, 32, 0), false},
              {Entry("/work/src/b", 10, 5, {5, 11, 103}, {9, 7, 3}, 1, 21), true}});
    EXPECT_EQ(tmp_.Read("s.zvl"),
              "\"/work/src/\"\r\n"
              "\"/work/src/MAIN.C\",10,1234,95/03/07,14:05:12,32,0,N\r\n"
              "\"/work/src/b\",10,5,103/11/05,09:07:03,1,21,S\r\n");
}

TEST_F(SnapshotFileTest, CommentBlockAndDirectoryLine) {
    struct Case {
        const char* why;
        std::string comment;
        std::string dir;
        std::string text;
    };
    // The comment block is the comment behind "* " plus one empty line, and is absent when there
    // is no comment. For a side that is itself a snapshot, "/data/-week1.zvl" is cut after its
    // last slash, so "/data/" is recorded.
    const Case cases[] = {
        {"no comment: the directory line comes first", "", "/data/", "\"/data/\"\r\n"},
        {"a comment and an empty line come first", "weekly run", "/data/",
         "* weekly run\r\n\r\n\"/data/\"\r\n"},
        {"a snapshot side's base string records its directory", "", "/data/-week1.zvl",
         "\"/data/\"\r\n"},
        {"a line end in the comment cannot split it", "two\nlines", "/d/",
         "* two lines\r\n\r\n\"/d/\"\r\n"},
        {"a quote in the directory is doubled", "", "/say \"hi\"/", "\"/say \"\"hi\"\"/\"\r\n"},
    };
    for (const auto& c : cases) {
        Save("h.zvl", c.comment, c.dir, {});
        EXPECT_EQ(tmp_.Read("h.zvl"), c.text) << c.why;
    }
}

TEST_F(SnapshotFileTest, EveryFieldRoundTrips) {
    // The directory holds quotes, a comma and a blank, the characters most likely to confuse field
    // splitting. It is 17 characters long, so entries directly inside have offset 17 and the one
    // under "sub/" has 21.
    const std::string dir = "/base \"dir\", two/";
    const uint16_t off = static_cast<uint16_t>(dir.size());
    // The first row sits at the upper limits: a size beyond 32 bits, year 207 and 23:59:29. The
    // others put quotes, commas and line ends into names, including a name that ends with a quote,
    // where the doubled quote meets the closing one.
    const std::vector<std::pair<FileEntry, bool>> rows = {
        {Entry(dir + "huge.iso", off, 5'000'000'123ULL, {31, 12, 207}, {23, 59, 29}, 0x37, 4000),
         true},
        {Entry(dir + "say \"hi\".txt", off, 0, {1, 1, 80}, {0, 0, 0}), false},
        {Entry(dir + "a,b c.txt", off, 7, {5, 11, 103}, {9, 7, 3}, 0x20, 1), false},
        {Entry(dir + "line\r\nend", off, 1, {2, 2, 99}, {1, 2, 3}), true},
        {Entry(dir + "sub/\"\"", off + 4, 2, {3, 3, 100}, {4, 5, 6}), false},
        {Entry(dir + "ends with quote\"", off, 3, {4, 4, 101}, {7, 8, 9}), false},
    };
    std::string path = Save("round.zvl", "kept", dir, rows);
    ASSERT_TRUE(Load(path, Side::Right));
    // The expected rows pass through a SideSet as well, so the comparison does not depend on
    // knowing its sort order.
    SideSet expected;
    uint64_t bytes = 0;
    for (const auto& [e, marked] : rows) {
        expected.Add(e);
        bytes += CountedBytes(e);  // 0x37 holds the directory bit
    }
    std::vector<std::string> want;
    for (const auto& e : expected.Entries()) want.push_back(Show(e));
    EXPECT_EQ(Loaded(), want);
    EXPECT_EQ(count_, rows.size());
    EXPECT_EQ(bytes_, bytes);
    // After a good read, Dir is the recorded directory, a dash and the snapshot's file name.
    // DirLen counts the directory part alone, here 17, so the text past it is the marker for the
    // snapshot.
    EXPECT_EQ(App().S(Side::Right).Dir, dir + "-round.zvl");
    EXPECT_EQ(App().S(Side::Right).DirLen, static_cast<int32_t>(dir.size()));
    EXPECT_EQ(App().S(Side::Left).Dir, "/");  // the other side is not touched
    EXPECT_TRUE(host_.Reports().empty());
}

TEST_F(SnapshotFileTest, ReaderAcceptsTheShorterAndLooserForms) {
    struct Case {
        const char* why;
        std::string text;
        std::vector<std::string> entries;
    };
    // The common start of the expected rows; each case adds its own EA size, which is 0 when the
    // line stops before that field.
    const std::string a = "'/d/a' off=3 size=1 95/3/7 14:5:12 attr=32";
    // Each text must load as directory "/d/", whatever its line ends, blanks or missing trailing
    // fields. That includes the directory written as "/d": the reader adds the slash, which is why
    // DirLen is 3 there too.
    const Case cases[] = {
        {"line ends after the attributes",
         "\"/d/\"\r\n\"/d/a\",3,1,95/03/07,14:05:12,32\r\n",
         {a + " ea=0"}},
        {"line ends after the EA size",
         "\"/d/\"\r\n\"/d/a\",3,1,95/03/07,14:05:12,32,9\r\n",
         {a + " ea=9"}},
        {"lower-case marks",
         "\"/d/\"\n\"/d/a\",3,1,95/03/07,14:05:12,32,0,s\n\"/d/b\",3,2,95/03/07,14:05:12,32,0,n\n",
         {a + " ea=0", "'/d/b' off=3 size=2 95/3/7 14:5:12 attr=32 ea=0"}},
        {"bare line feeds, no mark, no final line end",
         "\"/d/\"\n\"/d/a\",3,1,95/03/07,14:05:12,32",
         {a + " ea=0"}},
        {"comments, blanks and empty lines before the lines",
         "* note\r\n\r\n  indented\r\n\"/d/\"\r\n\r\n* "
         "between\r\n\"/d/a\",3,1,95/03/07,14:05:12,32,0,N\r\n\r\n",
         {a + " ea=0"}},
        {"blanks before numbers",
         "\"/d/\"\r\n\"/d/a\", 3, 1,95/ 03/07,14:05: 12, 32, 0,N\r\n",
         {a + " ea=0"}},
        {"directory line then the end of the file", "\"/d/\"\r\n", {}},
        {"directory line without its line end", "\"/d/\"", {}},
        {"a long comment line", "* " + std::string(5000, 'c') + "\r\n\"/d/\"\r\n", {}},
        {"directory without its closing slash",
         "\"/d\"\r\n\"/d/a\",3,1,95/03/07,14:05:12,32\r\n",
         {a + " ea=0"}},
        {"carriage returns alone end the lines",
         "* note\r\r\"/d/\"\r\"/d/a\",3,1,95/03/07,14:05:12,32,0,N\r"
         "\"/d/b\",3,2,95/03/07,14:05:12,32\r",
         {a + " ea=0", "'/d/b' off=3 size=2 95/3/7 14:5:12 attr=32 ea=0"}},
    };
    for (const auto& c : cases) {
        tmp_.Write("r.zvl", c.text);
        EXPECT_TRUE(Load(tmp_.Path("r.zvl"))) << c.why;
        EXPECT_EQ(Loaded(), c.entries) << c.why;
        EXPECT_EQ(App().S(Side::Left).Dir, "/d/-r.zvl") << c.why;
        EXPECT_EQ(App().S(Side::Left).DirLen, 3) << c.why;
    }
    EXPECT_TRUE(host_.Reports().empty());
}

TEST_F(SnapshotFileTest, InvalidLineKeepsWhatCameBeforeAndFails) {
    const std::string good =
        "\"/d/\"\r\n\"/d/one\",3,10,95/03/07,14:05:12,32,0,N\r\n"
        "\"/d/two\",3,20,95/03/07,14:05:12,32,0,S\r\n";
    struct Case {
        const char* why;
        std::string line;
    };
    // Each line breaks one rule. Month 257 would become 1 if stored in eight bits before the range
    // check, so the check must see the full number. "/d/x" has four characters, so offset 3 is its
    // last valid one and 4 is refused. The NUL case passes its length, 39, because a plain literal
    // would end at that byte.
    const Case cases[] = {
        {"month 13", "\"/d/x\",3,1,95/13/07,14:05:12,32,0,N\r\n"},
        {"month that would wrap into a valid one", "\"/d/x\",3,1,95/257/07,14:05:12,32,0,N\r\n"},
        {"day 32", "\"/d/x\",3,1,95/03/32,14:05:12,32,0,N\r\n"},
        {"year 208", "\"/d/x\",3,1,208/03/07,14:05:12,32,0,N\r\n"},
        {"hours 24", "\"/d/x\",3,1,95/03/07,24:05:12,32,0,N\r\n"},
        {"minutes 60", "\"/d/x\",3,1,95/03/07,14:60:12,32,0,N\r\n"},
        {"two-second count 30", "\"/d/x\",3,1,95/03/07,14:05:30,32,0,N\r\n"},
        {"two-second count 59", "\"/d/x\",3,1,95/03/07,14:05:59,32,0,N\r\n"},
        {"name offset 0", "\"/d/x\",0,1,95/03/07,14:05:12,32,0,N\r\n"},
        {"name offset at the end of the name", "\"/d/x\",4,1,95/03/07,14:05:12,32,0,N\r\n"},
        {"empty name", "\"\",3,1,95/03/07,14:05:12,32,0,N\r\n"},
        {"a number that is not one", "\"/d/x\",3,big,95/03/07,14:05:12,32,0,N\r\n"},
        {"line cut after the size", "\"/d/x\",3,1\r\n"},
        {"unquoted name", "/d/x,3,1,95/03/07,14:05:12,32,0,N\r\n"},
        {"unterminated name", "\"/d/x,3,1,95/03/07,14:05:12,32,0,N\r\n"},
        {"NUL byte in the name", std::string("\"/d/x\0y\",3,1,95/03/07,14:05:12,32,0,N\r\n", 39)},
        // Shown from the directory's length on, it would be a row named "sswd".
        {"a path outside the recorded directory",
         "\"/etc/passwd\",5,1,95/03/07,14:05:12,32,0,N\r\n"},
        {"a path that only begins like it", "\"/dx/y\",4,1,95/03/07,14:05:12,32,0,N\r\n"},
        {"the directory itself", "\"/d/\",1,1,95/03/07,14:05:12,32,0,N\r\n"},
    };
    // A valid entry follows the bad line, so a count of 2 proves that reading stops at the failure
    // instead of skipping the line. The log is cleared per case because exactly one note is
    // expected from each.
    for (const auto& c : cases) {
        host_.ClearLog();
        tmp_.Write("bad.zvl", good + c.line + "\"/d/three\",3,30,95/03/07,14:05:12,32,0,N\r\n");
        EXPECT_FALSE(Load(tmp_.Path("bad.zvl"))) << c.why;
        EXPECT_EQ(Loaded().size(), 2u) << c.why;
        EXPECT_EQ(count_, 2u) << c.why;
        EXPECT_EQ(bytes_, 30u) << c.why;
        EXPECT_EQ(App().S(Side::Left).Dir, tmp_.Path("bad.zvl")) << c.why;
        auto reports = host_.Reports();
        ASSERT_EQ(reports.size(), 1u) << c.why;
        EXPECT_EQ(reports[0].first,
                  "Snapshot file '" + tmp_.Path("bad.zvl") +
                      "' either does not exist or has an invalid internal format... (line 4)")
            << c.why;
        EXPECT_EQ(reports[0].second, REPORT_NOTE);
    }
}

// The note names the line that failed, counted as the reader counts lines.
TEST_F(SnapshotFileTest, TheNoteNamesTheLineThatFailed) {
    // The fields after a name, valid for a path directly inside "/d/", so these cases fail because
    // of where the path lies and not because of the numbers.
    const std::string line = ",3,1,95/03/07,14:05:12,32,0,N";
    struct Case {
        const char* why;
        std::string text;
        int badLine;
        std::size_t entriesBefore;
    };
    const Case cases[] = {
        {"a directory line longer than its entries", "\"/d/deeper/\"\r\n\"/d/a\"" + line + "\r\n",
         2, 0},
        {"after a comment block", "* c\r\n\r\n\"/d/\"\r\n\"/d/a\"" + line + "\r\n\"/x/b\"" + line,
         5, 1},
        {"lines ended by a carriage return alone", "\"/d/\"\r\"/d/a\"" + line + "\r\"/d/b\",3,1,\r",
         3, 1},
        {"a byte-order mark before the directory line", "\xEF\xBB\xBF\"/d/\"\r\n", 1, 0},
    };
    for (const auto& c : cases) {
        host_.ClearLog();
        tmp_.Write("bad.zvl", c.text);
        EXPECT_FALSE(Load(tmp_.Path("bad.zvl"))) << c.why;
        EXPECT_EQ(Loaded().size(), c.entriesBefore) << c.why;
        auto reports = host_.Reports();
        ASSERT_EQ(reports.size(), 1u) << c.why;
        EXPECT_NE(reports[0].first.find("invalid internal format... (line " +
                                        std::to_string(c.badLine) + ")"),
                  std::string::npos)
            << c.why << ": " << reports[0].first;
    }
}

TEST_F(SnapshotFileTest, FilesThatAreNoSnapshotFail) {
    struct Case {
        const char* why;
        const char* text;  // nullptr: no file at all
    };
    // A snapshot needs a directory line that is not empty; comments alone do not make one. In each
    // case the side keeps the path it had and one note is given.
    const Case cases[] = {
        {"missing file", nullptr},
        {"empty file", ""},
        {"only comments", "* a\r\n\r\n"},
        {"plain text", "hello world\n"},
        {"empty directory line", "\"\"\r\n"},
    };
    for (const auto& c : cases) {
        host_.ClearLog();
        if (c.text) tmp_.Write("no.zvl", c.text);
        std::string path = c.text ? tmp_.Path("no.zvl") : tmp_.Path("missing.zvl");
        EXPECT_FALSE(Load(path)) << c.why;
        EXPECT_EQ(App().S(Side::Left).Dir, path) << c.why;
        EXPECT_EQ(host_.Reports().size(), 1u) << c.why;
    }
    EXPECT_FALSE(Load(tmp_.path()));  // a directory opens but does not read
    // Neither a FIFO nor a device that never ends holds the loader.
    std::string fifo = tmp_.Path("pipe.zvl");
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never reaches an end,
    // so a reader that did not turn such files away would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(Load(fifo));
    EXPECT_FALSE(Load("/dev/zero"));
    App().IncludeListFile = fifo;
    EXPECT_FALSE(ReadIncludeList(set_));
}

TEST_F(SnapshotFileTest, IncludeListLines) {
    EXPECT_TRUE(ReadIncludeList(set_));  // no file named: nothing to read
    EXPECT_TRUE(set_.Entries().empty());

    // Lines are a name, quoted or not, with an optional offset. Names ending in a slash and empty
    // lines give no entry. An offset that is no number or lies past the name becomes 0, as with
    // 999 for "/p/far.c", while 7 stays for the eight-character "/a,b/x.c". For "/open/quote" the
    // name runs over the line feed to the next quote, and the rest of that line is dropped, so
    // "/skip/" never appears.
    tmp_.Write("list.txt",
               "README.TXT\r\n"
               "\"/a,b/x.c\",7\r\n"
               "/a/\r\n"
               "\r\n"
               "\"/q/\"\"quoted\"\"\", 3 rest ignored\n"
               "/p/file.c,abc\n"
               "/p/far.c,999\n"
               // A line feed inside quotes belongs to the name, as in a snapshot.
               "\"/open/quote\n"
               "\"/skip/\",4\n"
               "/cr/one,4\r/cr/two,4\r\"/cr/in\rname\",4\r"
               // A quote never closed ends with its line.
               "\"/never/closed\n");
    App().IncludeListFile = tmp_.Path("list.txt");
    ASSERT_TRUE(ReadIncludeList(set_));
    std::vector<std::pair<std::string, int>> got;
    for (const auto& e : set_.Entries()) got.emplace_back(e.Name.str(), e.NameOffset);
    const std::vector<std::pair<std::string, int>> want = {
        {"/a,b/x.c", 7},      {"/cr/in\rname", 4},  {"/cr/one", 4},  {"/cr/two", 4},
        {"/never/closed", 0}, {"/open/quote\n", 0}, {"/p/far.c", 0}, {"/p/file.c", 0},
        {"/q/\"quoted\"", 3}, {"README.TXT", 0},
    };
    EXPECT_EQ(got, want);
    EXPECT_TRUE(host_.Reports().empty());
}

TEST_F(SnapshotFileTest, SnapshotServesAsIncludeList) {
    // An include list has no comment syntax, so the comment line turns into an entry named "* my
    // comment". The directory line vanishes because it ends in a slash, and the fields after the
    // offset are ignored.
    std::string path = Save("inc.zvl", "my comment", "/d/",
                            {{Entry("/d/a.c", 3, 1, {1, 1, 99}, {0, 0, 0}), false},
                             {Entry("/d/sub/b.h", 7, 2, {1, 1, 99}, {0, 0, 0}), true}});
    App().IncludeListFile = path;
    ASSERT_TRUE(ReadIncludeList(set_));
    std::vector<std::pair<std::string, int>> got;
    for (const auto& e : set_.Entries()) got.emplace_back(e.Name.str(), e.NameOffset);
    const std::vector<std::pair<std::string, int>> want = {
        {"* my comment", 0}, {"/d/a.c", 3}, {"/d/sub/b.h", 7}};
    EXPECT_EQ(got, want);
}

// Names holding line ends read back the same from a snapshot and from the
// same file taken as an include list.
TEST_F(SnapshotFileTest, LineEndsInNamesAgreeInBothReaders) {
    std::string path = Save("nl.zvl", "", "/d/",
                            {{Entry("/d/two\nlines", 3, 1, {1, 1, 99}, {0, 0, 0}), false},
                             {Entry("/d/cr\r\nlf", 3, 1, {1, 1, 99}, {0, 0, 0}), false},
                             {Entry("/d/plain", 3, 1, {1, 1, 99}, {0, 0, 0}), false}});
    // The snapshot goes into a set and counters of its own, so both results exist side by side for
    // the comparison.
    std::atomic<uint32_t> count{0};
    std::atomic<uint64_t> bytes{0};
    SideSet snapshot;
    ASSERT_TRUE(ReadSnapshot(path, Side::Left, snapshot, count, bytes));
    App().IncludeListFile = path;
    ASSERT_TRUE(ReadIncludeList(set_));
    std::vector<std::string> fromSnapshot, fromList;
    for (const auto& e : snapshot.Entries()) fromSnapshot.push_back(e.Name.str());
    for (const auto& e : set_.Entries()) fromList.push_back(e.Name.str());
    EXPECT_EQ(fromSnapshot, (std::vector<std::string>{"/d/cr\r\nlf", "/d/plain", "/d/two\nlines"}));
    EXPECT_EQ(fromList, fromSnapshot);
}

// Writes `lines` file lines of a snapshot through a writer and commits it.
bool WriteThrough(const std::string& path, int lines) {
    SnapshotWriter writer;
    if (!writer.Open(path)) return false;
    bool ok = WriteSnapshotHeader(writer.Stream(), "", "/d/");
    for (int i = 0; i < lines && ok; ++i)
        ok = WriteSnapshotLine(writer.Stream(),
                               Entry("/d/file" + std::to_string(i), 3, 1, {1, 1, 99}, {0, 0, 0}),
                               false);
    // Commit is called even when a line could not be written. The full-disk test therefore also
    // requires Commit itself to leave the old file alone after a failed write.
    return writer.Commit() && ok;
}

TEST_F(SnapshotFileTest, AWriterReplacesTheSnapshotOnlyWhenComplete) {
    tmp_.Write("snap.zvl", "old");
    // 0640 differs from what a new file commonly gets, so finding it later shows that the mode was
    // carried over from the replaced file.
    tmp_.SetMode("snap.zvl", 0640);
    {
        // The inner block ends the writer's life without a Commit, and its destructor must then
        // remove the temporary file.
        SnapshotWriter cut;
        ASSERT_TRUE(cut.Open(tmp_.Path("snap.zvl")));
        std::fputs("\"/d/\"\r\n", cut.Stream());
    }  // never committed, as when the run ends part-way
    EXPECT_EQ(tmp_.Read("snap.zvl"), "old");
    EXPECT_EQ(tmp_.List(), "snap.zvl") << "nothing of the cut write is left";

    ASSERT_TRUE(WriteThrough(tmp_.Path("snap.zvl"), 2));
    EXPECT_EQ(tmp_.Read("snap.zvl").rfind("\"/d/\"\r\n\"/d/file0\"", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(tmp_.Path("snap.zvl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "a replaced snapshot keeps its permissions";

    // Saved through a link: the file it names is replaced, the link stays.
    tmp_.Symlink("link.zvl", "snap.zvl");
    // Three lines this time, since the write before stopped at file1: finding file2 in snap.zvl
    // proves that the target of the link received the new content.
    ASSERT_TRUE(WriteThrough(tmp_.Path("link.zvl"), 3));
    ASSERT_EQ(::lstat(tmp_.Path("link.zvl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(tmp_.Read("snap.zvl").find("/d/file2"), std::string::npos);
    EXPECT_EQ(tmp_.List(), "link.zvl snap.zvl");
}

// What a killed run left while it wrote a snapshot goes when the next one
// is written in that folder, once its mark proves the writer gone; a
// user's file of such a name stays, and the snapshot itself has no mark.
TEST_F(SnapshotFileTest, AKilledRunsTemporarySnapshotGoesAUsersFileStays) {
    // This name has the same shape as a temporary snapshot, down to a process number and a
    // counter, but carries no writer's mark. The cleanup must not go by the name alone.
    tmp_.Write(".mine.zvl.zvtmp5-0", "a user's file");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SnapshotWriter killed;
        // _exit runs no destructors, so the writer's temporary file stays behind as it would after
        // a kill. The exit code tells the parent whether Open worked.
        _exit(killed.Open(tmp_.Path("snap.zvl")) ? 0
                                                 : 1);  // ends without committing or cleaning up
    }
    int status = 0;
    // Waiting makes sure the child has ended before the next writer looks at its file.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string left = ".snap.zvl.zvtmp" + std::to_string(pid) + "-0";
    // Without this check, the file's absence further down could also mean that it was never
    // created.
    ASSERT_TRUE(tmp_.Exists(left));

    // A different snapshot is written on purpose: the cleanup covers the folder, not just
    // leftovers of the same file name.
    ASSERT_TRUE(WriteThrough(tmp_.Path("other.zvl"), 1));
    EXPECT_EQ(tmp_.List(), ".mine.zvl.zvtmp5-0 other.zvl");
    char buf[8];
    EXPECT_LT(::getxattr(tmp_.Path("other.zvl").c_str(), "user.zorvalen.writer", buf, sizeof buf),
              0);
}

// A full disk part-way through: the old snapshot stays, whole, and no
// partial file is left to be read later as a valid, shorter one.
TEST_F(SnapshotFileTest, AFullDiskKeepsTheOldSnapshot) {
    tmp_.MkDir("small");
    const std::string dir = tmp_.Path("small");
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    // Unmounts on every way out, including a failed ASSERT, and does so before the fixture removes
    // its scratch folder, which could not be deleted while something is mounted in it.
    struct Unmount {
        std::string dir;
        ~Unmount() { ::umount(dir.c_str()); }
    } unmount{dir};
    ASSERT_TRUE(WriteThrough(tmp_.Path("small/snap.zvl"), 3));
    const std::string old = tmp_.Read("small/snap.zvl");
    // Each line takes at least 40 bytes, so 20000 lines need 800000 bytes or more, far beyond the
    // 64k of the file system. The three lines saved before fit easily.
    EXPECT_FALSE(WriteThrough(tmp_.Path("small/snap.zvl"), 20000));
    EXPECT_EQ(tmp_.Read("small/snap.zvl"), old);
    EXPECT_EQ(tmp_.List("small"), "snap.zvl");
}

TEST_F(SnapshotFileTest, MissingIncludeListIsNoted) {
    App().IncludeListFile = tmp_.Path("none.txt");
    EXPECT_FALSE(ReadIncludeList(set_));
    auto reports = host_.Reports();
    ASSERT_EQ(reports.size(), 1u);
    // Unlike the note for a snapshot, this one ends without a line number.
    EXPECT_EQ(reports[0].first, "Include-list file '" + tmp_.Path("none.txt") +
                                    "' either does not exist or has an invalid internal format...");
    EXPECT_EQ(reports[0].second, REPORT_NOTE);
}

TEST_F(SnapshotFileTest, CommentsAttributeHasTheMultiValueForm) {
    tmp_.Write("c.zvl", "x");
    std::string path = tmp_.Path("c.zvl");
    ASSERT_TRUE(WriteCommentsEA(path, "Week 1"));
    char buf[64];
    ssize_t n = getxattr(path.c_str(), "user..COMMENTS", buf, sizeof buf);
    ASSERT_GT(n, 0);
    // The length, 16, is given because the value contains NUL bytes: ten bytes come before the
    // text and "Week 1" adds six. The two bytes just before the text hold its length, low byte
    // first.
    const std::string want("\xDF\xFF\x00\x00\x01\x00\xFD\xFF\x06\x00Week 1", 16);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), want);
    // A text of 300 characters needs both length bytes, 300 being 0x012C and stored as 2C 01. The
    // short text above would not show a wrong byte order in the high half.
    EXPECT_EQ(CommentsEAValue(std::string(300, 'x')).substr(8, 2), std::string("\x2C\x01", 2));
}

}  // namespace
}  // namespace zv
