// The names a scan keeps (each holding its last part and its directory's
// name) against a listing made here without them: full paths as plain
// strings, walked with readdir and lstat and put in key order by a plain
// sort. Random trees with names that differ in letter case alone, long
// shared starts, deep chains of directories and extended attributes.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "files/scan_fixture.h"
#include "model/container.h"

namespace zv {
namespace {

struct Plain {
    std::string path;
    bool dir = false;
    uint64_t size = 0;
    bool xattrs = false;
};

// Every entry below `dir` (ending with '/'), depth first.
void PlainListing(const std::string& dir, std::vector<Plain>& out) {
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    std::vector<std::string> subdirs;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        Plain p;
        p.path = dir + name;
        struct stat st {};
        ASSERT_EQ(lstat(p.path.c_str(), &st), 0) << p.path;
        p.dir = S_ISDIR(st.st_mode);
        p.size = static_cast<uint64_t>(st.st_size);
        p.xattrs = !p.dir && llistxattr(p.path.c_str(), nullptr, 0) > 0;
        if (p.dir) subdirs.push_back(p.path + "/");
        out.push_back(std::move(p));
    }
    closedir(d);
    for (const std::string& sub : subdirs) PlainListing(sub, out);
}

class ScanNames : public test::ScanFixture {
protected:
    static constexpr uint32_t kTreeMask =
        FILE_ARCHIVED | FILE_READONLY | FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM;

    uint32_t Next(uint32_t n) {
        seed_ = seed_ * 1103515245u + 12345u;
        return (seed_ >> 16) % n;
    }

    // A name from letters in both cases and bytes around '/' and between
    // 'Z' and 'a'; now and then a case variant or a longer form of one
    // already in the directory.
    std::string Name(const std::vector<std::string>& seen) {
        static const std::string alphabet = "aAbBzZ.-0~_[` \xE4";
        if (!seen.empty() && Next(3) == 0) {
            std::string name = seen[Next(static_cast<uint32_t>(seen.size()))];
            if (Next(2) == 0) {
                for (char& c : name)
                    c = static_cast<char>(Next(2) ? std::toupper(c) : std::tolower(c));
            } else {
                name += alphabet[Next(static_cast<uint32_t>(alphabet.size()))];
            }
            return name;
        }
        std::string name;
        for (uint32_t len = 1 + Next(Next(4) == 0 ? 24 : 4); len > 0; --len)
            name += alphabet[Next(static_cast<uint32_t>(alphabet.size()))];
        return name;
    }

    // A random tree below `rel`, with a deep chain now and then.
    void Grow(const std::string& rel, int depth, int& budget) {
        std::vector<std::string> seen;
        for (uint32_t n = Next(9); n > 0 && budget > 0; --n) {
            std::string name = Name(seen);
            if (name == "." || name == ".." ||
                std::find(seen.begin(), seen.end(), name) != seen.end())
                continue;
            seen.push_back(name);
            --budget;
            if (depth < 6 && Next(3) == 0) {
                tmp_.MkDir(rel + name);
                Grow(rel + name + "/", depth + 1, budget);
            } else {
                tmp_.Write(rel + name, std::string(Next(50), 'x'));
                if (Next(5) == 0) {
                    ASSERT_EQ(setxattr(tmp_.Path(rel + name).c_str(), "user.tag", "v", 1, 0), 0);
                }
            }
        }
        if (depth == 2 && Next(2) == 0) {
            std::string chain = rel;
            for (int level = 0; level < 120; ++level) {
                chain += (level % 2 ? "D" : "d");
                tmp_.MkDir(chain);
                chain += "/";
            }
            tmp_.Write(chain + "end");
        }
    }

    uint32_t seed_ = 20250101;
};

TEST_P(ScanNames, ListedAsAPlainListingOfFullPaths) {
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const std::string top = "round" + std::to_string(round) + "/";
        tmp_.MkDir(top);
        int budget = 300;
        Grow(top, 0, budget);
        ASSERT_TRUE(Scan(tmp_.Path(top), kTreeMask, true));

        std::vector<Plain> plain;
        PlainListing(tmp_.Path(top), plain);
        std::stable_sort(plain.begin(), plain.end(), [](const Plain& a, const Plain& b) {
            return CompareKeys(std::string_view(a.path), std::string_view(b.path)) < 0;
        });
        const std::vector<FileEntry>& listed = set_.Entries();
        ASSERT_EQ(listed.size(), plain.size());
        const std::size_t base = tmp_.Path(top).size();
        NameSpeller speller;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const FileEntry& e = listed[i];
            const Plain& p = plain[i];
            ASSERT_EQ(e.Name.str(), p.path) << i;
            EXPECT_EQ(e.Name.size(), p.path.size());
            EXPECT_TRUE(e.Name == p.path);
            EXPECT_EQ(speller.Spell(e.Name, base), p.path.substr(base));
            EXPECT_EQ(RelativeName(e, base), p.path.substr(base));
            EXPECT_EQ(BareName(e), p.path.substr(p.path.rfind('/') + 1));
            EXPECT_EQ(e.NameOffset, std::min<std::size_t>(p.path.rfind('/') + 1, UINT16_MAX));
            EXPECT_EQ((e.Attributes & FILE_DIRECTORY) != 0, p.dir) << p.path;
            if (!p.dir) {
                EXPECT_EQ(e.Size, p.size) << p.path;
            }
            EXPECT_EQ(e.EaSize != 0, p.xattrs) << p.path;
            ContainerRecord r;
            r.SetEntry(&e);
            r.TextOffset = static_cast<uint16_t>(base);
            EXPECT_EQ(r.Text(), p.path.substr(base));
        }
        // The key order of the names themselves is that of the plain paths,
        // across directories too.
        for (int pair = 0; pair < 300 && listed.size() > 1; ++pair) {
            const auto a = Next(static_cast<uint32_t>(listed.size()));
            const auto b = Next(static_cast<uint32_t>(listed.size()));
            const int plainOrder = CompareKeys(std::string_view(plain[a].path), plain[b].path);
            EXPECT_EQ(CompareKeys(listed[a], listed[b]), plainOrder)
                << plain[a].path << " " << plain[b].path;
            EXPECT_EQ(listed[a].Name == listed[b].Name, a == b);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, ScanNames, ::testing::Values(1u, 4u),
                         [](const auto& p) { return p.param == 1 ? "Serial" : "Pooled"; });

}  // namespace
}  // namespace zv
