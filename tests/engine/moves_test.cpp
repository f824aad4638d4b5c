#include "engine/moves.h"

#include <map>
#include <string>

#include "core/report.h"
#include "engine/engine_state.h"
#include "engine/pipeline.h"
#include "engine_fixture.h"
#include "support/temp_dir.h"

namespace zv::test {
namespace {

class MovesTest : public TwoTreesTest {
protected:
    void SetUp() override {
        TwoTreesTest::SetUp();
        App().DetectMoves = 1;
    }

    // One whole pass; the rows as "left name|right name" -> left category.
    std::map<std::string, Category> Pass() {
        return PassBy([](const ContainerRecord& l, const ContainerRecord& r) {
            return std::string(l.Text()) + "|" + std::string(r.Text());
        });
    }
};

// Every case of one tree: which one-sided files become one moved row.
TEST_F(MovesTest, OneSidedFilesOfEqualBytesPairByTheRules) {
    struct File {
        const char* rel;
        const char* bytes;
        int day = 1;  // of March 2024
    };
    const File lefts[] = {
        {"a/renamed.txt", "renamed in place"},
        {"a/moved.txt", "moved across folders"},
        {"touched.txt", "moved with a new time"},
        // Five equal files on the left, four on the right.
        {"d1/p.txt", "dup"},
        {"d2/q.txt", "dup"},
        {"d3/r.txt", "dup"},
        {"d4/s.txt", "dup"},
        {"d5/t.txt", "dup"},
        {"same-size-1", "abcd"},
        {"zero-1", ""},
        {"kept.txt", "stays"},
    };
    const File rights[] = {
        {"a/new-name.txt", "renamed in place"},
        {"b/c/moved.txt", "moved across folders"},
        {"elsewhere/touched-too.txt", "moved with a new time", 9},
        {"e/p.txt", "dup"},   // p.txt by its name
        {"d2/z.txt", "dup"},  // q.txt by its folder
        {"k/b.txt", "dup"},   // r.txt and s.txt by name order
        {"k/a.txt", "dup"},
        {"same-size-2", "abce"},
        {"zero-2", ""},
        {"kept.txt", "stays"},
    };
    for (const File& f : lefts) {
        left.Write(f.rel, f.bytes);
        left.SetMTime(f.rel, 2024, 3, f.day, 10, 0, 0);
    }
    for (const File& f : rights) {
        right.Write(f.rel, f.bytes);
        right.SetMTime(f.rel, 2024, 3, f.day, 10, 0, 0);
    }
    const std::map<std::string, Category> want = {
        {"a/moved.txt|b/c/moved.txt", CAT_MOVED},
        {"a/renamed.txt|a/new-name.txt", CAT_MOVED},
        {"touched.txt|elsewhere/touched-too.txt", CAT_MOVED},
        {"d1/p.txt|e/p.txt", CAT_MOVED},
        {"d2/q.txt|d2/z.txt", CAT_MOVED},
        {"d3/r.txt|k/a.txt", CAT_MOVED},
        {"d4/s.txt|k/b.txt", CAT_MOVED},
        {"d5/t.txt|", CAT_UNIQUE},
        {"same-size-1|", CAT_UNIQUE},
        {"|same-size-2", CAT_UNIQUE},
        {"zero-1|", CAT_UNIQUE},
        {"|zero-2", CAT_UNIQUE},
        {"kept.txt|kept.txt", CAT_ALIKE},
    };
    EXPECT_EQ(Pass(), want);
    EXPECT_TRUE(host.Reports().empty());

    // The filters that show moved rows; with the search off they are unique.
    ExpectFiltersShow(want, [&] { return Pass(); });
    EXPECT_TRUE(FilterShows(kFilterDifferent, CAT_MOVED));
    EXPECT_TRUE(FilterShows(kFilterUnique, CAT_MOVED));
    EXPECT_FALSE(FilterShows(kFilterModified, CAT_MOVED));
    EXPECT_FALSE(FilterShows(kFilterAlike, CAT_MOVED));
    App().FilterMode = kFilterAll;
    App().DetectMoves = 0;
    for (const auto& [name, c] : Pass()) EXPECT_NE(c, CAT_MOVED) << name;
}

// Files too large to keep while they are hashed are compared again, byte for
// byte; those of equal size and other bytes stay one-sided.
TEST_F(MovesTest, LargeEqualFilesAreConfirmedByReadingThemAgain) {
    const std::string big(100 * 1024, 'b');
    const std::string other = big.substr(0, big.size() - 1) + "c";
    left.Write("l1", big);
    left.Write("l2", other);
    left.Write("l3", big);
    right.Write("dir/l1", big);
    right.Write("dir/r2", big);
    right.Write("dir/r3", big.substr(0, big.size() - 1) + "d");
    const std::map<std::string, Category> want = {{"l1|dir/l1", CAT_MOVED},
                                                  {"l3|dir/r2", CAT_MOVED},
                                                  {"l2|", CAT_UNIQUE},
                                                  {"|dir/r3", CAT_UNIQUE}};
    EXPECT_EQ(Pass(), want);
}

// Compared by content as well, the moved rows come out the same.
TEST_F(MovesTest, WithComparingByContentAMovedFileIsFoundToo) {
    left.Write("old/name", "bytes");
    right.Write("new/name2", "bytes");
    left.Write("both", "one");
    right.Write("both", "two");
    left.SetMTime("both", 2024, 3, 1, 10, 0, 0);
    right.SetMTime("both", 2024, 3, 1, 10, 0, 0);
    App().CompareBy = kCompareByContent;
    const std::map<std::string, Category> want = {{"old/name|new/name2", CAT_MOVED},
                                                  {"both|both", CAT_CONTENT}};
    EXPECT_EQ(Pass(), want);
}

// Only regular files move: links and FIFOs (never opened) stay one-sided.
TEST_F(MovesTest, LinksAndSpecialFilesNeverPair) {
    App().FileAttributesMask |= FILE_SYSTEM;
    left.Symlink("link-a", "target");
    right.Symlink("link-b", "target");
    left.MkFifo("fifo-a");
    right.MkFifo("fifo-b");
    const std::map<std::string, Category> want = {{"link-a|", CAT_UNIQUE},
                                                  {"|link-b", CAT_UNIQUE},
                                                  {"fifo-a|", CAT_UNIQUE},
                                                  {"|fifo-b", CAT_UNIQUE}};
    EXPECT_EQ(Pass(), want);
    EXPECT_TRUE(host.Reports().empty());
}

// A snapshot holds no bytes: with one on either side nothing pairs.
TEST_F(MovesTest, OnlyBetweenTwoDirectories) {
    EXPECT_TRUE(ContentRulesOf(App()).detectMoves);
    App().S(Side::Left).SnapshotFile = left.Path("week.zvl");
    EXPECT_FALSE(ContentRulesOf(App()).detectMoves);
}

// A file that changed since it was listed, in a group that is hashed and
// in one that is compared at once, is reported and stays one-sided.
TEST_F(MovesTest, AFileThatChangedSinceItWasListedIsNoMove) {
    const std::string lb = left.path();
    const std::string rb = right.path();
    auto at = [](const std::string& base, const std::string& rel, uint64_t size) {
        FileEntry e;
        e.Name = base + rel;
        e.NameOffset = static_cast<uint16_t>((base + rel).rfind('/') + 1);
        e.Size = size;
        return e;
    };
    left.Write("grown", "12345678");
    right.Write("grown2", "12345678");
    // Two of one size on each side: these are hashed, h1 grown meanwhile.
    left.Write("h1", "12345678901");
    left.Write("h2", "1234567890");
    for (const char* f : {"h3", "h4"}) right.Write(f, "1234567890");
    std::vector<FileEntry> ls = {at(lb, "grown", 4), at(lb, "h1", 10), at(lb, "h2", 10)};
    std::vector<FileEntry> rs = {at(rb, "grown2", 4), at(rb, "h3", 10), at(rb, "h4", 10)};
    std::vector<const FileEntry*> lp, rp;
    for (auto& e : ls) lp.push_back(&e);
    for (auto& e : rs) rp.push_back(&e);
    MoveSearch search;
    search.bases = {{lb, rb}};
    search.dirLens = {{lb.size(), rb.size()}};
    Event cancel;
    MoveOutcome found = FindMoves(lp, rp, search, cancel);
    EXPECT_EQ(found.moves, (std::vector<MovedPair>{{2, 1}}));
    std::string failures;
    for (const ContentFailure& f : found.failures) failures += ContentFailureText(f) + "\n";
    for (const std::string& name : {lb + "grown", rb + "grown2", lb + "h1"})
        EXPECT_NE(failures.find(name + ": it changed while it was read"), std::string::npos)
            << name << " in\n"
            << failures;

    // A file reached through a link below the side is never read.
    right.Write("real/f", "1234567890");
    right.Symlink("via", "real");
    right.Write("real2/f2", "1234567890");
    std::vector<FileEntry> linked = {at(rb, "via/f", 10), at(rb, "real2/f2", 10)};
    std::vector<const FileEntry*> lp2 = {&ls[2], &ls[1]};
    std::vector<const FileEntry*> rp2 = {&linked[0], &linked[1]};
    left.Write("h1", "1234567890");
    found = FindMoves(lp2, rp2, search, cancel);
    ASSERT_EQ(found.failures.size(), 1u);
    EXPECT_EQ(found.failures[0].path, rb + "via/f");
    EXPECT_EQ(found.moves.size(), 1u);
    EXPECT_EQ(found.moves[0].right, 1u);

    // Cancelled, the search finds nothing.
    Event cancelled(true);
    EXPECT_TRUE(FindMoves(lp, rp, search, cancelled).moves.empty());
}

}  // namespace
}  // namespace zv::test
