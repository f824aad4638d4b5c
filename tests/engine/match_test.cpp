// Matching of real trees, loaded by the real scan: names that differ only in
// letter case, files beside directories of the same name, and the byte
// totals of directories on different file systems.

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/pipeline.h"
#include "engine_fixture.h"
#include "files/scan.h"
#include "support/temp_dir.h"

namespace zv::test {
namespace {

class MatchTest : public EngineTest {
protected:
    void TearDown() override {
        SetScanThreads(0);
        EngineTest::TearDown();
    }
    // One whole pass over both sides, subdirectories included.
    void Pass(const std::string& left, const std::string& right) {
        App().S(Side::Left).SetDir(left);
        App().S(Side::Right).SetDir(right);
        App().IncludeSubdirs = 1;
        for (Side s : kSides) App().S(s).Refresh = 1;
        int before = host.ProcessingDoneCount();
        ASSERT_TRUE(StartDirectoryProcessing());
        WaitForWorkers();
        ASSERT_EQ(host.ProcessingDoneCount(), before + 1);
    }
};

std::string Folded(std::string s) {
    for (char& c : s) c = static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
    return s;
}

// A small random tree of names that agree but for case, some files, some
// directories (two levels at most). Returns each entry's relative path and
// whether it is a directory.
std::map<std::string, bool> RandomTree(TempDir& dir, std::mt19937& rng) {
    static const char* const kNames[] = {"a", "A", "b", "B", "x.txt", "X.txt", "x.TXT", "Ab"};
    std::map<std::string, bool> made;
    std::vector<std::string> dirs = {""};
    const int entries = 1 + static_cast<int>(rng() % 9);
    for (int i = 0; i < entries; ++i) {
        const std::string& parent = dirs[rng() % dirs.size()];
        std::string rel = parent + kNames[rng() % std::size(kNames)];
        if (made.count(rel)) continue;
        const bool isDir = parent.empty() && rng() % 5 < 2;
        made[rel] = isDir;
        if (isDir) {
            dir.MkDir(rel);
            dirs.push_back(rel + "/");
        } else {
            dir.Write(rel, "f");
        }
    }
    return made;
}

// Every file of either side has exactly one row, whatever the mix of
// case variants and directories; rows pair folded-equal names only, the
// very same name whenever both sides hold it as a file, and as many files
// as the smaller side of each group has.
TEST_F(MatchTest, EveryFileOfEitherSideHasExactlyOneRow) {
    int trees = 0;
    for (unsigned seed : {1u, 7u, 42u, 1234u, 90001u}) {
        std::mt19937 rng(seed);
        for (int round = 0; round < 80; ++round, ++trees) {
            TempDir left;
            TempDir right;
            std::map<std::string, bool> made[2] = {RandomTree(left, rng), RandomTree(right, rng)};
            Pass(left.path(), right.path());
            SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
            if (HasFatalFailure()) return;

            const std::vector<std::string> rows = Rows();
            std::multiset<std::string> shown[2];
            std::map<std::string, int> pairs;  // per folded name
            for (const std::string& row : rows) {
                auto bar = row.find('|');
                std::string l = row.substr(0, bar);
                std::string r = row.substr(bar + 1);
                EXPECT_FALSE(l.empty() && r.empty());
                if (!l.empty()) shown[0].insert(l);
                if (!r.empty()) shown[1].insert(r);
                if (!l.empty() && !r.empty()) {
                    EXPECT_EQ(Folded(l), Folded(r)) << row;
                    ++pairs[Folded(l)];
                }
            }
            std::map<std::string, int> files[2];  // per folded name
            for (int s = 0; s < 2; ++s) {
                std::multiset<std::string> expected;
                for (auto& [rel, isDir] : made[s]) {
                    if (isDir) continue;
                    expected.insert(rel);
                    ++files[s][Folded(rel)];
                }
                EXPECT_EQ(shown[s], expected) << (s == 0 ? "left" : "right");
            }
            for (auto& [rel, isDir] : made[0]) {
                if (isDir || !made[1].count(rel) || made[1].at(rel)) continue;
                std::string both = rel + "|" + rel;
                EXPECT_EQ(std::count(rows.begin(), rows.end(), both), 1) << both;
            }
            for (auto& [name, n] : files[0]) {
                int expected = std::min(n, files[1].count(name) ? files[1][name] : 0);
                EXPECT_EQ(pairs[name], expected) << name;
            }
        }
    }
    EXPECT_EQ(trees, 400);
}

// A file opposite a directory of the same name shows on its side alone.
TEST_F(MatchTest, FileOppositeDirectoryIsUnique) {
    TempDir left;
    TempDir right;
    left.Write("report", "text");
    right.Write("report/inside", "x");
    Pass(left.path(), right.path());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"report|", "|report/inside"}));
    for (Side s : kSides) EXPECT_EQ(Cnr().Get(Cnr().RecordAt(s, 0))->Category, CAT_UNIQUE);
}

// A directory's own size depends on the file system (4096 on ext4, a few
// bytes per name on tmpfs); the totals count the files alone, in the plain
// scan and in the threaded one.
TEST_F(MatchTest, ByteTotalsCountFilesOnly) {
    TempDir ext4;
    TempDir tmpfs("/dev/shm/");
    uint64_t bytes = 0;
    for (TempDir* t : {&ext4, &tmpfs}) {
        bytes = 0;
        for (int d = 0; d < 6; ++d) {
            std::string dir = "d" + std::to_string(d) + "/sub/";
            t->Write(dir + "f", std::string(100 + d, 'x'));
            bytes += 100 + d;
        }
        t->MkDir("empty/also");
        t->Write("top", "12345");
        bytes += 5;
    }
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        SetScanThreads(threads);
        Pass(ext4.path(), tmpfs.path());
        EXPECT_EQ(App().S(Side::Left).TotalBytes, bytes);
        EXPECT_EQ(App().S(Side::Right).TotalBytes, bytes);
        EXPECT_EQ(App().S(Side::Left).FileCount, App().S(Side::Right).FileCount);
    }
}

}  // namespace
}  // namespace zv::test
