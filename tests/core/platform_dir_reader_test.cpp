/*
 * Checks directory listings, attribute list sizes, extended attributes and date conversion against
 * real entries made in a temporary directory. Many cases go through ListAll, which drains a reader
 * into a map keyed by name, so that the order in which the file system hands out entries does not
 * matter. The remaining cases drive a DirReader by hand, where the result of a single Open,
 * OpenBelow or Next is the point. Expected sizes are worked out by arithmetic from name and value
 * lengths, and some cases ask for the same figure by path to see that both ways agree.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/platform/xattr_list.h"
#include "support/temp_dir.h"

namespace zv::fs {
namespace {

using test::TempDir;

// Opens the directory once and calls Next until it answers ERROR_NO_MORE_FILES. The checks are
// EXPECT because the fatal ASSERT forms of gtest only work in functions that return void.
std::map<std::string, FoundEntry> ListAll(const std::string& dir, uint32_t mask,
                                          std::size_t batchSize = 200) {
    std::map<std::string, FoundEntry> out;
    DirReader reader;
    Status opened = reader.Open(dir, mask);
    EXPECT_TRUE(opened.ok()) << dir << " rc " << opened.rc;
    std::vector<FoundEntry> batch;
    for (;;) {
        Status st = reader.Next(batch, batchSize);
        // The end is an answer of its own and comes with an empty batch. Entries therefore always
        // arrive with an ok status: 23 files in batches of at most 5 need at least five ok answers
        // before this one.
        if (st.rc == ERROR_NO_MORE_FILES) {
            EXPECT_TRUE(batch.empty());
            break;
        }
        EXPECT_TRUE(st.ok()) << st.rc;
        EXPECT_FALSE(batch.empty());
        EXPECT_LE(batch.size(), batchSize);
        for (auto& e : batch) {
            // emplace leaves the map as it is when the name is already there and returns false in
            // second, which is how an entry handed out by two batches is noticed.
            EXPECT_TRUE(out.emplace(e.name, e).second) << "listed twice: " << e.name;
        }
    }
    return out;
}

// Joins the names in map order, which is byte order. A dot sorts before the letters, so expected
// strings must begin with the dot names, as in ".dotfile .hiddendir fifo".
std::string Names(const std::map<std::string, FoundEntry>& entries) {
    std::string out;
    for (const auto& [name, e] : entries) out += (out.empty() ? "" : " ") + name;
    return out;
}

// One entry of each kind the attribute bits tell apart.
class MayHaveRule : public ::testing::Test {
protected:
    void SetUp() override {
        tmp.Write("plain.txt", "x");
        tmp.Write(".dotfile", "x");
        tmp.Write("readonly.txt", "x");
        tmp.SetMode("readonly.txt", 0444);
        tmp.Symlink("link", "plain.txt");
        tmp.MkFifo("fifo");
        tmp.MkDir("subdir");
        tmp.MkDir(".hiddendir");
    }
    TempDir tmp;
};

TEST_F(MayHaveRule, MaskDecidesWhichEntriesAreListed) {
    struct Row {
        const char* label;
        uint32_t mask;
        const char* names;
    };
    // Masks work in two ways. The low bits admit kinds that are otherwise left out: 0x02 is what
    // brings in .hiddendir between 0x1010 and 0x1012, and 0x10 brings in subdir. The bit 0x1000
    // demands directories, so 0x1010 drops the plain files that 0x10 still lists. A read-only file
    // needs no bit of its own: 0x10 lists readonly.txt as well.
    const Row rows[] = {
        {"default files only", 0x21, "plain.txt readonly.txt"},
        {"hidden and system added", 0x27, ".dotfile fifo link plain.txt readonly.txt"},
        {"with directories", 0x37, ".dotfile .hiddendir fifo link plain.txt readonly.txt subdir"},
        {"directories only, no hidden", 0x1010, "subdir"},
        {"directories only, hidden too", 0x1012, ".hiddendir subdir"},
        {"directory bit alone", 0x10, "plain.txt readonly.txt subdir"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Names(ListAll(tmp.path(), row.mask)), row.names) << row.label;
    }
}

TEST_F(MayHaveRule, AttributeBitsPerKind) {
    // This mask admits all seven entries of the fixture, so each row below has something to
    // compare.
    auto all = ListAll(tmp.path(), 0x37);
    struct Row {
        const char* name;
        uint32_t attributes;
    };
    const Row rows[] = {
        {"plain.txt", 0},
        {".dotfile", FILE_HIDDEN},
        {"readonly.txt", FILE_READONLY},
        {"link", FILE_SYSTEM},
        {"fifo", FILE_SYSTEM},
        {"subdir", FILE_DIRECTORY},
        {".hiddendir", FILE_DIRECTORY | FILE_HIDDEN},
    };
    for (const Row& row : rows) {
        // The name is looked up first because operator[] would insert a default entry for a
        // missing one and so hide that it was not listed.
        ASSERT_TRUE(all.count(row.name)) << row.name;
        EXPECT_EQ(all[row.name].attributes, row.attributes) << row.name;
    }
    // A link is listed as itself, with its own size: the length of its text.
    EXPECT_EQ(all["link"].size, std::string("plain.txt").size());
}

TEST(DirReader, BatchesCoverEveryEntryOnce) {
    TempDir tmp;
    std::set<std::string> made;
    for (int i = 0; i < 23; ++i) {
        std::string name = "f" + std::to_string(i);
        // The size repeats the number in the name: f0 is empty and f17 holds 17 bytes. Sizes that
        // got attached to the wrong entry of a batch would then show up.
        tmp.Write(name, std::string(static_cast<std::size_t>(i), 'a'));
        made.insert(name);
    }
    auto listed = ListAll(tmp.path(), 0x21, 5);
    ASSERT_EQ(listed.size(), made.size());
    for (const auto& name : made) {
        ASSERT_TRUE(listed.count(name));
        // Dropping the leading letter leaves the expected size, so "f17" must be listed with 17
        // bytes.
        EXPECT_EQ(listed[name].size, std::stoul(name.substr(1))) << name;
    }
}

TEST(DirReader, EmptyDirectoryEndsAtOnceAndNeverListsDots) {
    TempDir tmp;
    DirReader reader;
    // The mask admits hidden entries and directories, which is what "." and ".." would count as,
    // so their absence cannot be put down to the filter.
    ASSERT_TRUE(reader.Open(tmp.path(), 0x37 | FILE_HIDDEN).ok());
    std::vector<FoundEntry> batch;
    EXPECT_EQ(reader.Next(batch, 200).rc, ERROR_NO_MORE_FILES);
    EXPECT_TRUE(batch.empty());
    // Asking again after the end must repeat the same answer.
    EXPECT_EQ(reader.Next(batch, 200).rc, ERROR_NO_MORE_FILES);
}

TEST(DirReader, OpenFailures) {
    TempDir tmp;
    tmp.Write("file", "x");
    struct Row {
        const char* label;
        std::string path;
        int rc;
    };
    // All three paths give one code, whether the last part, a part before it or the kind of the
    // entry is at fault.
    const Row rows[] = {
        {"missing directory", tmp.Path("missing/"), ERROR_PATH_NOT_FOUND},
        {"missing parent too", tmp.Path("a/b/"), ERROR_PATH_NOT_FOUND},
        {"a file, not a directory", tmp.Path("file/"), ERROR_PATH_NOT_FOUND},
    };
    for (const Row& row : rows) {
        DirReader reader;
        EXPECT_EQ(reader.Open(row.path, 0x37).rc, row.rc) << row.label;
    }
}

// Below the top, directories are opened from their parent's descriptor and
// never through a link, whatever took the place of the directory listed.
TEST(DirReader, OpenBelowRefusesLinksAndEndsVanishedDirectories) {
    TempDir tmp;
    tmp.Write("sub/inner", "x");
    tmp.Write("file", "x");
    tmp.MkDir("elsewhere");
    tmp.Symlink("link", tmp.Path("elsewhere"));
    tmp.Symlink("dangling", tmp.Path("nowhere"));
    DirReader top;
    ASSERT_TRUE(top.Open(tmp.path(), 0x37).ok());
    struct Row {
        const char* name;
        int rc;
        int hostErrno;
    };
    // The target of "link" is a real directory and that of "dangling" does not exist, yet both are
    // refused with ELOOP: what a link points to makes no difference. A plain file where a
    // directory was expected is reported just like a name that is gone, with ENOENT and not
    // ENOTDIR.
    const Row rows[] = {
        {"sub", NO_ERROR, 0},
        {"link", ERROR_ACCESS_DENIED, ELOOP},
        {"dangling", ERROR_ACCESS_DENIED, ELOOP},
        {"file", ERROR_PATH_NOT_FOUND, ENOENT},
        {"gone", ERROR_PATH_NOT_FOUND, ENOENT},
    };
    for (const Row& row : rows) {
        DirReader below;
        Status st = below.OpenBelow(top.Handle(), row.name, tmp.Path(row.name) + "/", 0x37);
        EXPECT_EQ(st.rc, row.rc) << row.name;
        EXPECT_EQ(st.hostErrno, row.hostErrno) << row.name;
    }
    // The handle outlives the reader that opened it.
    DirHandle handle = top.Handle();
    top.Close();
    DirReader sub;
    ASSERT_TRUE(sub.OpenBelow(handle, "sub", tmp.Path("sub/"), 0x37).ok());
    std::vector<FoundEntry> batch;
    ASSERT_TRUE(sub.Next(batch, 10).ok());
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].name, "inner");
    EXPECT_TRUE(batch[0].problem.ok());
}

TEST(DirReader, ADirectoryRemovedWhileOpenEndsAsEmpty) {
    TempDir tmp;
    tmp.MkDir("doomed");
    DirReader reader;
    ASSERT_TRUE(reader.Open(tmp.Path("doomed/"), 0x37).ok());
    // Linux lets an empty directory be removed while a descriptor is open on it. Reading it
    // afterwards fails with ENOENT, which the reader must report as the ordinary end of a listing.
    ASSERT_EQ(::rmdir(tmp.Path("doomed").c_str()), 0);
    std::vector<FoundEntry> batch;
    EXPECT_EQ(reader.Next(batch, 200).rc, ERROR_NO_MORE_FILES);
    EXPECT_TRUE(batch.empty());
}

TEST(DirReader, LocalDateAndTwoSecondTime) {
    TempDir tmp;
    tmp.Write("a", "x");
    tmp.SetMTime("a", 2024, 3, 5, 14, 7, 9);
    tmp.Write("far", "x");
    tmp.SetMTime("far", 2150, 6, 1, 12, 0, 0);
    auto all = ListAll(tmp.path(), 0x21);
    // Years count from 1900, so 2024 is 124. Seconds are kept in steps of two, so 9 seconds
    // becomes 4.
    EXPECT_EQ(all["a"].date, (CDate{5, 3, 124}));
    EXPECT_EQ(all["a"].time, (CTime{14, 7, 4, 0}));
    // The years that entries can carry are 1900 to 2107 (file systems
    // cannot store times before 1901, so the low end is checked directly).
    EXPECT_EQ(all["far"].date.year, 207);
    CDate date;
    CTime time;
    LocalDateTime(-2500000000LL, date, time);  // 1890
    EXPECT_EQ(date.year, 0);

    PathInfo info;
    // A query by path must give the same date and time as the listing of the directory.
    ASSERT_TRUE(QueryPathInfo(tmp.Path("a"), info).ok());
    EXPECT_EQ(info.date, all["a"].date);
    EXPECT_EQ(info.time, all["a"].time);
}

TEST(EaListFigure, CountsOnlyUserAttributes) {
    TempDir tmp;
    tmp.Write("none");
    tmp.Write("one");
    tmp.SetXattr("one", "user.ab", "xyz");  // 9 + 2 + 3 = 14, padded to 16
    tmp.Write("two");
    tmp.SetXattr("two", "user.ab", "xyz");
    tmp.SetXattr("two", "user.c", "");  // 9 + 1 = 10, padded to 12
    tmp.Write("trusted");
    tmp.SetXattr("trusted", "trusted.zorv", "not the user's");
    tmp.Symlink("link", "one");
    struct Row {
        const char* name;
        uint32_t figure;
    };
    // Each figure is 4 bytes for the list plus one padded record per user attribute, named without
    // "user.". So "one" is 4 + 16 = 20, "two" is 4 + 16 + 12 = 32, and a file without any still
    // has 4. The link has 4 although its target has an attribute, because it is measured as
    // itself.
    const Row rows[] = {
        {"none", 4}, {"one", 20}, {"two", 32}, {"trusted", 4}, {"link", 4},
    };
    auto all = ListAll(tmp.path(), 0x27);
    for (const Row& row : rows) {
        EXPECT_EQ(EaListSize(tmp.Path(row.name)), row.figure) << row.name;
        EXPECT_EQ(all[row.name].eaListSize, row.figure) << row.name;
    }
}

// Listings ask for the figure relative to the open directory where the
// kernel can, and fall back to the full path where it cannot; both ways must
// give the same figures. A large value and a long name list exercise the
// second, sized request.
TEST(EaListFigure, DirectoryRelativeAndPathCallsAgree) {
    TempDir tmp;
    tmp.Write("none");
    tmp.Write("one");
    tmp.SetXattr("one", "user.ab", "xyz");
    tmp.Write("two");
    tmp.SetXattr("two", "user.ab", "xyz");
    tmp.SetXattr("two", "user.c", "");
    tmp.Write("large");
    tmp.SetXattr("large", "user.big", std::string(3000, 'v'));
    tmp.Write("many");
    const std::string longName(50, 'n');
    uint32_t manyFigure = 4;
    // Starting at 10 keeps the number two digits wide, so each name has 50 + 2 = 52 characters
    // after the prefix. Adding 3 and clearing the low two bits rounds up to a multiple of four: 9
    // + 52 + 1 = 62 becomes 64, and 40 records give 4 + 2560 = 2564.
    for (int i = 10; i < 50; ++i) {
        tmp.SetXattr("many", "user." + longName + std::to_string(i), "1");
        manyFigure += (9 + 52 + 1 + 3) & ~3u;
    }
    tmp.MkDir("subdir");
    tmp.SetXattr("subdir", "user.d", "12345");
    tmp.Symlink("link", "two");
    struct Row {
        const char* name;
        uint32_t figure;
    };
    const Row rows[] = {
        {"none", 4},        {"one", 20}, {"two", 32}, {"large", 4 + ((9 + 3 + 3000 + 3) & ~3u)},
        {"subdir", 4 + 16}, {"link", 4},
    };
    // The switch is shared state and the call returns its former setting. It is put back before
    // the first ASSERT below, so a failed check cannot leave later tests on the wrong path.
    const bool hadAtCalls = detail::SetXattrAtCalls(true);
    auto fast = ListAll(tmp.path(), 0x37);
    detail::SetXattrAtCalls(false);
    auto fallback = ListAll(tmp.path(), 0x37);
    detail::SetXattrAtCalls(hadAtCalls);
    ASSERT_EQ(Names(fast), Names(fallback));
    for (const Row& row : rows) {
        EXPECT_EQ(fast[row.name].eaListSize, row.figure) << row.name;
        EXPECT_EQ(fallback[row.name].eaListSize, row.figure) << row.name;
        EXPECT_EQ(EaListSize(tmp.Path(row.name)), row.figure) << row.name;
    }
    // 40 names of 58 bytes: more than the first request's buffer holds.
    EXPECT_EQ(fast["many"].eaListSize, manyFigure);
    EXPECT_EQ(fallback["many"].eaListSize, fast["many"].eaListSize);
}

TEST(Xattrs, CommentsRoundTripAsUserAttribute) {
    TempDir tmp;
    tmp.Write("snap.zvl", "x");
    // The length is given because the value contains zero bytes; built from the literal alone, the
    // string would end at the first of them. It is 10 bytes followed by the 5 of "hello".
    const std::string value("\xDF\xFF\x00\x00\x01\x00\xFD\xFF\x05\x00hello", 15);
    ASSERT_TRUE(WriteXattr(tmp.Path("snap.zvl"), ".COMMENTS", value).ok());
    std::string back;
    ASSERT_TRUE(ReadXattr(tmp.Path("snap.zvl"), ".COMMENTS", back).ok());
    EXPECT_EQ(back, value);
    // The record is 9 + 9 + 15 = 33 bytes, padded to 36, which makes 40 with the leading 4.
    EXPECT_EQ(EaListSize(tmp.Path("snap.zvl")), 4 + ((9 + 9 + 15 + 3) & ~3u));

    // A missing attribute gets the same code as a missing file; ENODATA tells what was absent.
    // Since back still held the earlier value, finding it empty shows that a failed read clears
    // its output.
    Status missing = ReadXattr(tmp.Path("snap.zvl"), "absent", back);
    EXPECT_EQ(missing.rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing.hostErrno, ENODATA);
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(WriteXattr(tmp.Path("gone"), ".COMMENTS", "x").rc, ERROR_FILE_NOT_FOUND);

    // A snapshot named through a link keeps its comments on the file.
    tmp.Symlink("link.zvl", "snap.zvl");
    // Writing follows the link, unlike the size figure, which is taken from the link itself.
    ASSERT_TRUE(WriteXattr(tmp.Path("link.zvl"), ".COMMENTS", "via link").ok());
    ASSERT_TRUE(ReadXattr(tmp.Path("snap.zvl"), ".COMMENTS", back).ok());
    EXPECT_EQ(back, "via link");
}

}  // namespace
}  // namespace zv::fs
