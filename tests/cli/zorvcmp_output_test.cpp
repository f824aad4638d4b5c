/*
 * Fills the two shared containers with made-up rows and writes them twice, once through
 * StreamedListing while the rows come in and once through WriteListing afterwards, then compares
 * the two temporary files. The containers outlive a test, so the fixture clears them before and
 * after, and the test clears them again for each format. Named makes the entries, InsertRows
 * appends them in batches, and Contents reads a file back.
 */
#include "cli/zorvcmp_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/app_state.h"
#include "core/scripted_ui_host.h"
#include "engine/engine_state.h"
#include "support/held_entry.h"

namespace zv {
namespace {

// The stream was last written to, and C requires a reposition before it may be read; the rewind
// does that as well as going to the start.
std::string Contents(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    return text;
}

// The day stays within 1 to 28: size 30 gives 1 + 30 % 28 = 3. Year 124 counts from 1900.
FileEntry Named(const std::string& n, uint64_t size) {
    FileEntry e;
    e.Name = n;
    e.Size = size;
    e.Date = CDate{static_cast<uint8_t>(1 + size % 28), 3, 124};
    return e;
}

class ZorvcmpOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetHost(&host_);
        for (Side s : kSides) Cnr().RemoveAll(s);
        // Directory names of 3 and 7 characters give the two sides different TextOffset values.
        for (Side s : kSides) App().S(s).SetDir(s == Side::Left ? "/l/" : "/right/");
    }
    void TearDown() override {
        for (Side s : kSides) Cnr().RemoveAll(s);
        SetHost(nullptr);
    }
    // Rows inserted a few hundred at a time, as the fill does: every
    // category, one-sided rows, names with characters that are escaped.
    static void InsertRows(int count) {
        const Category cats[] = {CAT_ALIKE, CAT_NEWER, CAT_OLDER, CAT_SIZE_DIFFERS, CAT_UNIQUE};
        PerSide<std::vector<ContainerRecord>> rows;
        for (int i = 0; i < count; ++i) {
            std::string rel = "d" + std::to_string(i / 100) + (i % 997 == 0 ? "/t\tab" : "/f") +
                              std::to_string(i);
            Category c = cats[i % 5];
            for (Side side : kSides) {
                ContainerRecord& r = rows[side].emplace_back();
                r.TextOffset = static_cast<uint16_t>(App().S(side).Dir.size());
                // The right row holds the category seen from its own side, so newer on the left is
                // older on the right.
                r.Category = side == Side::Left ? c : Mirror(c);
                // Unique rows fall where i % 5 is 4 and alternate sides: row 4 is even and leaves
                // the left blank, row 9 is odd and leaves the right blank.
                bool blank = c == CAT_UNIQUE && (side == Side::Left) == (i % 2 == 0);
                if (!blank)
                    r.SetEntry(test::HeldEntry(
                        Cnr(), side, Named(App().S(side).Dir + rel, static_cast<uint64_t>(i))));
            }
            // 20000 rows make 66 batches of 300 and a last one of 200, which only the second
            // condition sends.
            if (rows[Side::Left].size() == 300 || i + 1 == count) {
                ASSERT_TRUE(Cnr().AppendRows(std::move(rows)));
                rows = {};
            }
        }
    }

    ScriptedUiHost host_;
};

// Rows formatted on several threads while they come in reach the output in
// the containers' order, the same bytes and totals as a listing written
// after the fill, in every format.
TEST_F(ZorvcmpOutputTest, StreamedListingWritesWhatTheListingAfterTheFillWrites) {
    struct Case {
        const char* name;
        RowFormat format;
        bool wide;
    };
    for (const Case& c :
         {Case{"text", RowFormat::Text, false}, Case{"wide", RowFormat::Text, true},
          Case{"json", RowFormat::Json, false}, Case{"null", RowFormat::Null, true}}) {
        SCOPED_TRACE(c.name);
        for (Side s : kSides) Cnr().RemoveAll(s);
        CmpRun run;
        run.format = c.format;
        run.wide = c.wide;
        run.totals = true;
        std::FILE* streamedOut = std::tmpfile();
        std::FILE* afterOut = std::tmpfile();
        ASSERT_TRUE(streamedOut && afterOut);
        bool streamedAlike = true;
        {
            // The listing must exist before the first row is appended, or nothing would be written
            // during the fill.
            StreamedListing streamed(run, streamedOut);
            InsertRows(20000);  // several pieces of every formatting thread
            EXPECT_EQ(streamed.Finish(stderr, streamedAlike), kCmpAllAlike);
        }
        bool afterAlike = true;
        EXPECT_EQ(WriteListing(run, afterOut, stderr, afterAlike), kCmpAllAlike);
        std::string streamedText = Contents(streamedOut);
        EXPECT_EQ(streamedText, Contents(afterOut));
        // Differing rows show in this flag, not in the returned kCmpAllAlike; it starts true, so
        // the listing must have cleared it.
        EXPECT_FALSE(streamedAlike);
        EXPECT_FALSE(afterAlike);
        // Two empty files would also be equal, so a minimum length is asked for.
        EXPECT_GT(streamedText.size(), 20000u * 10);
        std::fclose(streamedOut);
        std::fclose(afterOut);
    }
}

}  // namespace
}  // namespace zv
