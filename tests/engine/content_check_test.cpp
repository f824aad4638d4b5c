#include "engine/content_check.h"

#include <algorithm>
#include <map>

#include "core/report.h"
#include "engine/engine_state.h"
#include "engine/pipeline.h"
#include "engine_fixture.h"
#include "support/temp_dir.h"

namespace zv::test {
namespace {

constexpr ContentRules kCheckAlike{false, true, false};

class ContentCheckTest : public TwoTreesTest {
protected:
    // The same bytes on the left; on the right `other` when given.
    void Pair(const std::string& rel, const std::string& bytes, const std::string& other = {}) {
        // An empty `other` stands for the same bytes, so this helper cannot pair a filled left
        // file with an empty right one.
        left.Write(rel, bytes);
        right.Write(rel, other.empty() ? bytes : other);
        Stamp(rel);
    }
    // Has to follow the writing, which gives a file a new modification time.
    void Stamp(const std::string& rel) {
        left.SetMTime(rel, 2024, 3, 1, 10, 0, 0);
        right.SetMTime(rel, 2024, 3, 1, 10, 0, 1);  // the same two-second count
    }

    // One whole pass; the rows as relative name -> left category.
    std::map<std::string, Category> Pass() {
        return PassBy([](const ContainerRecord& l, const ContainerRecord& r) {
            return std::string(l.Entry().empty() ? r.Text() : l.Text());
        });
    }

    static FileEntry At(const std::string& base, const std::string& rel, uint64_t size) {
        FileEntry e;
        e.Name = base + rel;
        // With base "/t/" and rel "real/f" the last slash is at index 7, so the name starts at 8.
        e.NameOffset = static_cast<uint16_t>((base + rel).rfind('/') + 1);
        e.Size = size;
        e.Date = CDate{1, 3, 124};
        e.Time = CTime{10, 0, 0, 0};
        return e;
    }
};

TEST_F(ContentCheckTest, AlikePairsWhoseBytesDifferBecomeContentInEveryFilter) {
    Pair("same.txt", "same bytes");
    Pair("other.txt", "abcd", "abce");
    Pair("sub/deep.txt", "x", "y");
    Pair("empty", "");
    // Larger than one block of reading, differing in the last byte only.
    std::string big(600 * 1024, 'b');
    Pair("big.bin", big, big.substr(0, big.size() - 1) + "c");
    Pair("bigsame.bin", big);
    left.Write("newer.txt", "n");
    right.Write("newer.txt", "m");
    left.SetMTime("newer.txt", 2024, 3, 2, 10, 0, 0);
    right.SetMTime("newer.txt", 2024, 3, 1, 10, 0, 0);
    // Two links compare by their targets, never by what they point at.
    App().FileAttributesMask |= FILE_SYSTEM;
    left.Symlink("link-same", "same.txt");
    right.Symlink("link-same", "same.txt");
    left.Symlink("link-other", "abcd.txt");
    right.Symlink("link-other", "efgh.txt");
    for (const char* link : {"link-same", "link-other"}) Stamp(link);

    auto off = Pass();
    for (const char* alike : {"same.txt", "other.txt", "sub/deep.txt", "big.bin"})
        EXPECT_EQ(off[alike], CAT_ALIKE) << alike << ": without the option";

    App().CompareContents = 1;
    const std::map<std::string, Category> all = {
        {"same.txt", CAT_ALIKE},  {"other.txt", CAT_CONTENT}, {"sub/deep.txt", CAT_CONTENT},
        {"empty", CAT_ALIKE},     {"big.bin", CAT_CONTENT},   {"bigsame.bin", CAT_ALIKE},
        {"newer.txt", CAT_NEWER}, {"link-same", CAT_ALIKE},   {"link-other", CAT_CONTENT},
    };
    EXPECT_EQ(Pass(), all);
    auto texts = host.ProgressTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Comparing contents (8 of 8)"), texts.end());
    EXPECT_TRUE(host.Reports().empty());

    ExpectFiltersShow(all, [&] { return Pass(); });
    EXPECT_FALSE(FilterShows(kFilterAlike, CAT_CONTENT));
    EXPECT_TRUE(FilterShows(kFilterDifferent, CAT_CONTENT));
    EXPECT_TRUE(FilterShows(kFilterModified, CAT_CONTENT));
}

// Compared by content, dates only tell apart files whose bytes differ.
TEST_F(ContentCheckTest, ByContentBytesDecideAndDatesOnlyOrderDifferingFiles) {
    struct Case {
        const char* name;
        const char* leftBytes;
        const char* rightBytes;
        int leftDay;  // of March 2024; the right file is always of the 2nd
        bool readOnlyLeft;
        Category byTime;
        Category byContent;
    };
    const Case cases[] = {
        {"other-size", "abc", "abcd", 3, false, CAT_NEWER, CAT_SIZE_DIFFERS},
        {"other-size-same-date", "abc", "abcd", 2, false, CAT_SIZE_DIFFERS, CAT_SIZE_DIFFERS},
        {"same-bytes-newer", "same", "same", 3, false, CAT_NEWER, CAT_ALIKE},
        {"same-bytes-older", "same", "same", 1, false, CAT_OLDER, CAT_ALIKE},
        {"same-bytes-same-date", "same", "same", 2, false, CAT_ALIKE, CAT_ALIKE},
        {"same-bytes-read-only", "same", "same", 3, true, CAT_NEWER, CAT_ATTRIB_DIFFERS},
        {"other-bytes-newer", "abcd", "abce", 3, false, CAT_NEWER, CAT_NEWER},
        {"other-bytes-older", "abcd", "abce", 1, false, CAT_OLDER, CAT_OLDER},
        {"other-bytes-same-date", "abcd", "abce", 2, false, CAT_ALIKE, CAT_CONTENT},
        {"empty-newer", "", "", 3, false, CAT_NEWER, CAT_ALIKE},
    };
    std::map<std::string, Category> byTime;
    std::map<std::string, Category> byContent;
    for (const Case& c : cases) {
        left.Write(c.name, c.leftBytes);
        right.Write(c.name, c.rightBytes);
        left.SetMTime(c.name, 2024, 3, c.leftDay, 10, 0, 0);
        right.SetMTime(c.name, 2024, 3, 2, 10, 0, 0);
        if (c.readOnlyLeft) left.SetMode(c.name, 0444);
        byTime[c.name] = c.byTime;
        byContent[c.name] = c.byContent;
    }
    left.Write("only-left", "x");
    byTime["only-left"] = byContent["only-left"] = CAT_UNIQUE;
    EXPECT_EQ(Pass(), byTime);
    App().CompareBy = kCompareByContent;
    EXPECT_EQ(Pass(), byContent);
    // The byte check of alike pairs adds nothing to it.
    App().CompareContents = 1;
    EXPECT_EQ(Pass(), byContent);
    EXPECT_TRUE(host.Reports().empty());
    // A snapshot holds no bytes: its side is compared by time.
    App().S(Side::Right).SnapshotFile = right.Path("week.zvl");
    EXPECT_FALSE(ContentRulesOf(App()).Reads());
}

// A file whose size or time moved on since it was listed, or while it was
// read, gives bytes that tell nothing: reported, never alike.
TEST_F(ContentCheckTest, AFileThatChangedIsReportedAndNotAlike) {
    const std::string lb = left.path();
    const std::string rb = right.path();
    Pair("grew", "12345678");
    std::vector<FileEntry> ls = {At(lb, "grew", 4)};
    std::vector<FileEntry> rs = {At(rb, "grew", 4)};
    std::vector<ContentPair> rows = {{&ls[0], &rs[0]}};
    Event cancel;
    std::size_t decided = 0;
    for (const ContentRules& rules : {kCheckAlike, ContentRules{true, false, false}}) {
        host.ClearLog();
        auto cats =
            ClassifyByContents(rows, PerSide<std::string>{{lb, rb}}, rules, cancel, decided);
        EXPECT_EQ(cats, std::vector<Category>{CAT_CONTENT});
        ASSERT_EQ(host.Reports().size(), 2u);
        EXPECT_NE(host.Reports()[0].first.find("Cannot compare the contents of " + lb +
                                               "grew: it changed while it was read"),
                  std::string::npos);
    }
}

// Enough pairs for every reading thread to take several groups.
TEST_F(ContentCheckTest, ManyPairsAtOnceEachGetsItsOwnAnswer) {
    App().CompareContents = 1;
    std::map<std::string, Category> want;
    for (int i = 0; i < 300; ++i) {
        std::string name = "d" + std::to_string(i / 50) + "/f" + std::to_string(i);
        // True for 3, 10, 17 and so on, 43 of the 300. The changed bytes keep their length,
        // "content 3" against "CONTENT 3", so the size gives nothing away.
        bool differs = i % 7 == 3;
        Pair(name, "content " + std::to_string(i), differs ? "CONTENT " + std::to_string(i) : "");
        want[name] = differs ? CAT_CONTENT : CAT_ALIKE;
    }
    // An answer stored for the wrong row would put CAT_CONTENT on another name and fail here.
    EXPECT_EQ(Pass(), want);
}

// A file that cannot be read is reported and its pair is never taken for
// alike: one gone since it was listed, a FIFO in a file's place (never
// opened, so nothing waits for a writer), a link in the path below the side.
TEST_F(ContentCheckTest, FilesThatCannotBeReadAreReportedAndNotAlike) {
    const std::string lb = left.path();
    const std::string rb = right.path();
    Pair("ok", "same");
    left.MkFifo("fifo");
    right.Write("fifo", "");
    right.Write("real/f", "z");
    left.Write("real/f", "z");
    right.Symlink("via", "real");
    std::vector<FileEntry> ls = {At(lb, "gone", 4), At(lb, "ok", 4), At(lb, "fifo", 0),
                                 At(lb, "real/f", 1)};
    std::vector<FileEntry> rs = {At(rb, "gone", 4), At(rb, "ok", 4), At(rb, "fifo", 0),
                                 At(rb, "via/f", 1)};
    std::vector<ContentPair> rows;
    for (std::size_t i = 0; i < ls.size(); ++i) rows.push_back({&ls[i], &rs[i]});
    FileEntry lonely = At(lb, "lonely", 1);
    rows.push_back({&lonely, nullptr});

    Event cancel;
    std::size_t decided = 0;
    auto cats =
        ClassifyByContents(rows, PerSide<std::string>{{lb, rb}}, kCheckAlike, cancel, decided);
    EXPECT_EQ(decided, rows.size());
    EXPECT_EQ(cats, (std::vector<Category>{CAT_CONTENT, CAT_ALIKE, CAT_CONTENT, CAT_CONTENT,
                                           CAT_UNIQUE}));
    std::string reports;
    for (const auto& [text, severity] : host.Reports()) {
        EXPECT_EQ(severity, REPORT_WARNING);
        reports += text + "\n";
    }
    for (const std::string& part :
         {"Cannot compare the contents of " + lb + "gone", "contents of " + rb + "gone",
          "contents of " + lb + "fifo: it is a FIFO", "contents of " + rb + "via/f"})
        EXPECT_NE(reports.find(part), std::string::npos) << part << " in\n" << reports;
    EXPECT_EQ(reports.find(lb + "ok"), std::string::npos);
}

// Cancelled before the check: rows up to the first pair not compared stand.
TEST_F(ContentCheckTest, CancelledCheckDecidesTheRowsBeforeTheFirstPairLeft) {
    const std::string lb = left.path();
    const std::string rb = right.path();
    Pair("a", "1");
    Pair("b", "2");
    std::vector<FileEntry> ls = {At(lb, "0", 1), At(lb, "a", 1), At(lb, "b", 1)};
    std::vector<FileEntry> rs = {At(rb, "a", 1), At(rb, "b", 1)};
    std::vector<ContentPair> rows = {{&ls[0], nullptr}, {&ls[1], &rs[0]}, {&ls[2], &rs[1]}};
    Event cancel(true);
    std::size_t decided = 99;
    ClassifyByContents(rows, PerSide<std::string>{{lb, rb}}, kCheckAlike, cancel, decided);
    EXPECT_EQ(decided, 1u);
}

// A snapshot records no bytes: with one on either side the option does nothing.
TEST_F(ContentCheckTest, OnlyBetweenTwoDirectories) {
    App().CompareContents = 1;
    EXPECT_TRUE(ContentRulesOf(App()).Reads());
    App().S(Side::Right).SnapshotFile = right.Path("week.zvl");
    EXPECT_FALSE(ContentRulesOf(App()).Reads());
    App().S(Side::Right).SnapshotFile.clear();
    App().CompareContents = 0;
    EXPECT_FALSE(ContentRulesOf(App()).Reads());
}

}  // namespace
}  // namespace zv::test
