// Names are carved from large blocks per thread: they must outlive the
// thread that made them, span many blocks, and be released from any thread.

#include "model/shared_name.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zv {
namespace {

std::string Text(std::size_t i) {
    // Lengths from 1 to a few hundred bytes, and now and then one far larger
    // than a name carved from a block may be.
    std::size_t length = i % 97 == 0 ? 40000 + i : 1 + (i * 37) % 300;
    std::string s(length, static_cast<char>('a' + i % 26));
    s += std::to_string(i);
    return s;
}

TEST(SharedName, NamesOutliveTheirThreadAndAreReleasedAnywhere) {
    constexpr std::size_t kNames = 20000;  // several megabytes: many blocks
    std::vector<SharedName> names(kNames);
    std::thread maker([&] {
        for (std::size_t i = 0; i < kNames; ++i) names[i] = SharedName(Text(i));
    });
    maker.join();
    std::vector<SharedName> copies(names.begin(), names.end());
    // Every other name released on another thread; the copies keep theirs.
    std::thread releaser([&] {
        for (std::size_t i = 0; i < kNames; i += 2) names[i] = SharedName();
    });
    releaser.join();
    for (std::size_t i = 0; i < kNames; ++i) {
        ASSERT_EQ(copies[i].str(), Text(i)) << i;
        if (i % 2)
            ASSERT_EQ(names[i], copies[i]) << i;
        else
            ASSERT_TRUE(names[i].empty()) << i;
    }
    copies.clear();
    names.clear();
    // Blocks given back are not touched again: a new round starts cleanly.
    SharedName again("again");
    EXPECT_EQ(again.str(), "again");
    EXPECT_TRUE(SharedName("").empty());
}

TEST(SharedName, NamesBelowADirectorySpellItsPathOnce) {
    const SharedName top("/base/");
    const SharedName sub = SharedName::Below(top, "Sub");
    const SharedName file = SharedName::Below(sub, "file.c");
    const std::string longDir = "/" + std::string(9000, 'D');
    const std::string shortMax(8191, 'l');
    struct Row {
        const SharedName& name;
        std::string whole;
        std::string last;
    };
    for (const Row& row :
         {Row{sub, "/base/Sub", "Sub"}, Row{file, "/base/Sub/file.c", "file.c"},
          Row{SharedName::Below(SharedName("/"), "etc"), "/etc", "etc"},
          Row{SharedName::Below(SharedName("rel"), "x"), "rel/x", "x"},
          Row{SharedName::Below(SharedName(), "alone"), "alone", "alone"},
          // Texts past what a block's header can count keep their length
          // apart; the longest short one just below.
          Row{SharedName::Below(SharedName(longDir), shortMax), longDir + "/" + shortMax, shortMax},
          Row{SharedName::Below(top, shortMax + "x"), "/base/" + shortMax + "x", shortMax + "x"}}) {
        EXPECT_EQ(row.name.str(), row.whole);
        EXPECT_EQ(row.name.size(), row.whole.size());
        EXPECT_EQ(row.name.Last(), row.last);
        EXPECT_EQ(row.name.LastOffset(), row.whole.size() - row.last.size());
        EXPECT_TRUE(row.name == row.whole);
        EXPECT_TRUE(row.name == SharedName(row.whole));
        EXPECT_FALSE(row.name == row.whole + "x");
        for (std::size_t from = 0; from <= row.whole.size() + 1; ++from) {
            std::string tail = "<";
            row.name.AppendTo(tail, from);
            EXPECT_EQ(tail, "<" + (from < row.whole.size() ? row.whole.substr(from) : ""))
                << row.whole << " from " << from;
        }
    }
    EXPECT_EQ(file.DirId(), sub.Id());
    EXPECT_FALSE(SharedName::Below(sub, "file.C") == file);
    EXPECT_FALSE(file == "/base/Sub\\file.c");

    NameSpeller speller;
    const SharedName other = SharedName::Below(SharedName::Below(top, "Other"), "f");
    for (const SharedName* n : {&file, &sub, &other, &file, &other})
        EXPECT_EQ(speller.Spell(*n, 6), n->str().substr(6));
    EXPECT_EQ(speller.Spell(file, 100), "");
}

// The last name of a deep tree holds every directory's name above it: they
// go, one after the other, when it goes.
TEST(SharedName, ADeepChainIsReleasedWithItsLastName) {
    SharedName name("/top");
    std::string expected = "/top";
    for (int level = 0; level < 20000; ++level) {
        name = SharedName::Below(name, "d");
        expected += "/d";
    }
    EXPECT_EQ(name.str(), expected);
    std::thread([&] { name = SharedName(); }).join();
    EXPECT_TRUE(name.empty());
}

}  // namespace
}  // namespace zv
