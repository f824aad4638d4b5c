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
        ASSERT_EQ(copies[i].view(), Text(i)) << i;
        ASSERT_EQ(copies[i].c_str()[copies[i].size()], '\0') << i;
        if (i % 2)
            ASSERT_EQ(names[i], copies[i]) << i;
        else
            ASSERT_TRUE(names[i].empty()) << i;
    }
    copies.clear();
    names.clear();
    // Blocks given back are not touched again: a new round starts cleanly.
    SharedName again("again");
    EXPECT_EQ(again.view(), "again");
    EXPECT_TRUE(SharedName("").empty());
}

}  // namespace
}  // namespace zv
