#pragma once

// zorvcmp run as the real program on the two sides L/ and R/ of a scratch
// tree, from the tree's own directory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/captured_run.h"
#include "support/programs.h"
#include "support/temp_dir.h"

namespace zv::test {

class ZorvcmpFixture : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = ProgramPath("zorvcmp");
        L = tree.Path("L/");
        R = tree.Path("R/");
    }

    // As the real program under another user, when `asUser` is set.
    CapturedRun Run(std::vector<std::string> args, std::string outPath = {}, bool asUser = false) {
        if (!asUser) return RunCaptured(program_, args, tree.path(), tree.path(), outPath);
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program_});
        return RunCaptured("/usr/bin/setpriv", args, tree.path(), tree.path(), outPath);
    }

    // The options, then both sides.
    CapturedRun RunOnSides(std::vector<std::string> options) {
        options.push_back(L);
        options.push_back(R);
        return Run(options);
    }

    TempDir tree;
    std::string L, R;
    std::string program_;
};

}  // namespace zv::test
