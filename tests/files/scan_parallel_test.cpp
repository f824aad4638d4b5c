// The pooled scan against the depth-first one on a random tree: whatever the
// threads and their timing, a side must come out entry for entry the same.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/app_state.h"
#include "core/report.h"
#include "core/scripted_ui_host.h"
#include "files/scan.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::TempDir;

// A tree of random depth and width whose names come in letter-case variants
// ("Data.txt", "data.TXT", "DATA.txt" side by side, directories "Sub" and
// "sub" too), with hidden entries, read-only files, user xattrs of several
// sizes and times spread over decades.
void MakeRandomTree(TempDir& tmp, std::mt19937& rng) {
    const std::vector<std::string> stems = {"data", "Report", "a", "readme", "Zeta", "m\xc3\xa4rz"};
    const std::vector<std::string> exts = {".txt", ".C", "", ".tar.gz"};
    auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto variant = [&](std::string name) {
        for (char& c : name)
            if (c >= 'a' && c <= 'z' && rng() % 2) c = static_cast<char>(c - 'a' + 'A');
        return name;
    };
    std::vector<std::string> dirs = {""};
    std::set<std::string> made;
    for (std::size_t d = 0; d < dirs.size() && dirs.size() < 60; ++d) {
        const std::string here = dirs[d];
        int depth = static_cast<int>(std::count(here.begin(), here.end(), '/'));
        int files = 4 + static_cast<int>(pick(16));
        for (int f = 0; f < files; ++f) {
            std::string name = variant(stems[pick(stems.size())] + exts[pick(exts.size())]);
            if (pick(8) == 0) name = "." + name;
            std::string rel = here + name;
            if (!made.insert(rel).second) continue;
            tmp.Write(rel, std::string(pick(300), 'x'));
            tmp.SetMTime(rel, static_cast<time_t>(300000000 + rng() % 1500000000));
            if (pick(4) == 0)
                tmp.SetXattr(rel, "user.k" + std::to_string(pick(3)), std::string(pick(200), 'v'));
            if (pick(6) == 0) tmp.SetMode(rel, 0444);
        }
        if (depth < 4) {
            // The top always holds directories that differ in case alone.
            std::vector<std::string> subdirs = {"Sub", "sub", "Dir"};
            if (depth > 0) subdirs.resize(1 + pick(3));
            for (std::string& sub : subdirs) {
                std::string rel = here + (depth > 0 ? variant(sub) : sub) + "/";
                if (std::find(dirs.begin(), dirs.end(), rel) != dirs.end()) continue;
                tmp.MkDir(rel);
                dirs.push_back(rel);
            }
        }
    }
}

using Row = std::tuple<std::string, uint16_t, uint64_t, uint32_t, uint32_t, CDate, CTime>;

class ParallelScanTest : public ::testing::Test {
protected:
    void SetUp() override { SetHost(&host_); }
    void TearDown() override {
        SetScanThreads(0);
        SetHost(nullptr);
    }

    struct Listing {
        bool result = false;
        std::vector<Row> rows;
        uint32_t count = 0;
        uint64_t bytes = 0;
    };

    Listing Scan(unsigned threads, uint32_t mask) {
        SetScanThreads(threads);
        SideSet set;
        std::atomic<uint32_t> count{0};
        std::atomic<uint64_t> bytes{0};
        Listing out;
        out.result = ScanDirectory(tmp_.path(), mask, true, set, count, bytes);
        for (const FileEntry& e : set.Entries())
            out.rows.emplace_back(e.Name.str(), e.NameOffset, e.Size, e.Attributes, e.EaSize,
                                  e.Date, e.Time);
        out.count = count;
        out.bytes = bytes;
        return out;
    }

    ScriptedUiHost host_;
    TempDir tmp_;
};

TEST_F(ParallelScanTest, ListsARandomTreeAsTheDepthFirstScanDoes) {
    std::mt19937 rng(20261222);
    MakeRandomTree(tmp_, rng);
    constexpr uint32_t kPlain = FILE_ARCHIVED | FILE_READONLY | FILE_DIRECTORY;
    for (uint32_t mask : {kPlain, kPlain | FILE_HIDDEN | FILE_SYSTEM}) {
        Listing serial = Scan(1, mask);
        ASSERT_TRUE(serial.result);
        ASSERT_GT(serial.rows.size(), 300u);  // enough to be put together on several threads
        EXPECT_EQ(serial.count, serial.rows.size());
        // The tree holds what it is meant to: case variants, attributes, hidden names.
        std::size_t variants = 0, withXattrs = 0, hidden = 0;
        for (std::size_t i = 0; i < serial.rows.size(); ++i) {
            const auto& [name, offset, size, attributes, eaSize, date, time] = serial.rows[i];
            // The key order itself, worked out here entry by entry.
            if (i > 0) {
                ASSERT_LT(CompareKeys(std::get<0>(serial.rows[i - 1]), name), 0) << name;
            }
            if (i > 0 && CompareFolded(name, std::get<0>(serial.rows[i - 1])) == 0) ++variants;
            if (eaSize > 0) ++withXattrs;
            if (attributes & FILE_HIDDEN) ++hidden;
        }
        EXPECT_GT(variants, 3u);
        EXPECT_GT(withXattrs, 3u);
        EXPECT_EQ(hidden > 0, (mask & FILE_HIDDEN) != 0);
        for (unsigned threads : {2u, 4u, 15u}) {
            Listing pooled = Scan(threads, mask);
            EXPECT_TRUE(pooled.result);
            EXPECT_EQ(pooled.count, serial.count) << threads << " threads";
            EXPECT_EQ(pooled.bytes, serial.bytes) << threads << " threads";
            ASSERT_EQ(pooled.rows.size(), serial.rows.size()) << threads << " threads";
            for (std::size_t i = 0; i < serial.rows.size(); ++i)
                ASSERT_TRUE(pooled.rows[i] == serial.rows[i])
                    << threads << " threads, entry " << i << ": " << std::get<0>(pooled.rows[i])
                    << " where the depth-first scan has " << std::get<0>(serial.rows[i]);
        }
    }
    EXPECT_TRUE(host_.Boxes().empty());
}

// A directory large enough that its names are read first and looked up in
// parts on several threads: subdirectories met in any part, names in letter
// case variants, hidden names, xattrs and read-only files come out as the
// depth-first scan lists them.
TEST_F(ParallelScanTest, ListsALargeDirectoryInPartsAsTheDepthFirstScanDoes) {
    std::mt19937 rng(7);
    auto variant = [&](std::string name) {
        for (char& c : name)
            if (c >= 'a' && c <= 'z' && rng() % 2) c = static_cast<char>(c - 'a' + 'A');
        return name;
    };
    std::set<std::string> made;
    for (int i = 0; i < 5000; ++i) {
        std::string name = variant("file" + std::to_string(i % 2500) + ".txt");
        if (i % 13 == 0) name = "." + name;
        std::string rel = "big/" + name;
        if (!made.insert(rel).second) continue;
        tmp_.Write(rel, std::string(static_cast<std::size_t>(i % 50), 'x'));
        tmp_.SetMTime(rel, static_cast<time_t>(300000000 + rng() % 1500000000));
        if (i % 17 == 0)
            tmp_.SetXattr(rel, "user.k", std::string(static_cast<std::size_t>(i % 90), 'v'));
        if (i % 19 == 0) tmp_.SetMode(rel, 0444);
        if (i % 400 == 0) {
            std::string sub = "big/" + variant("dir" + std::to_string(i % 1200)) + "/";
            if (made.insert(sub).second) tmp_.Write(sub + "inner.txt", "i");
        }
    }
    tmp_.Write("small/a.txt", "a");
    constexpr uint32_t kPlain = FILE_ARCHIVED | FILE_READONLY | FILE_DIRECTORY;
    for (uint32_t mask : {kPlain, kPlain | FILE_HIDDEN | FILE_SYSTEM}) {
        Listing serial = Scan(1, mask);
        ASSERT_TRUE(serial.result);
        ASSERT_GT(serial.rows.size(), 4000u);
        for (unsigned threads : {3u, 15u}) {
            Listing pooled = Scan(threads, mask);
            EXPECT_TRUE(pooled.result);
            EXPECT_EQ(pooled.count, serial.count) << threads << " threads";
            EXPECT_EQ(pooled.bytes, serial.bytes) << threads << " threads";
            EXPECT_TRUE(pooled.rows == serial.rows) << threads << " threads";
        }
    }
    EXPECT_TRUE(host_.Boxes().empty());
}

}  // namespace
}  // namespace zv
