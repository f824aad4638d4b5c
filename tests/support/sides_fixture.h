#pragma once

// The world of a test of one file layer: a scratch tree with a left and a
// right directory named as the two sides, a scripted user interface, and
// the tree as the current directory. Needs nothing above the file layer.

#include <gtest/gtest.h>

#include <string>

#include "core/scripted_ui_host.h"
#include "support/temp_dir.h"

namespace zv::test {

class SidesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string L(const std::string& rel) const { return tmp.Path("L/" + rel); }
    std::string R(const std::string& rel) const { return tmp.Path("R/" + rel); }
    // The entry carries the read-only attribute.
    static bool ReadOnly(const std::string& path);

    TempDir tmp;
    ScriptedUiHost host;
    std::string savedCwd;
};

}  // namespace zv::test
