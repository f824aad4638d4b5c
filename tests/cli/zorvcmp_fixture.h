#pragma once

// zorvcmp run as the real program on the two sides L/ and R/ of a scratch
// tree, from the tree's own directory.

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "support/zorvcmp_runner.h"

namespace zv::test {

// The scratch tree alone, with the paths of its two sides.
class ZorvcmpTree : public ::testing::Test {
protected:
    TempDir tmp;
    std::string L = tmp.Path("L/");
    std::string R = tmp.Path("R/");
};

using ZorvcmpFixture = ZorvcmpTestOn<ZorvcmpTree>;

}  // namespace zv::test
