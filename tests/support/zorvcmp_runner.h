#pragma once

// zorvcmp of this build run as the real program in the scratch tree of a
// fixture, from the tree's own directory, with L/ and R/ of the tree as
// its two sides. ZorvcmpTestOn<Base> adds it to any fixture that holds its
// tree as `tmp`, so every test of the command line runs zorvcmp one way.

#include <string>
#include <vector>

#include "support/captured_run.h"
#include "support/programs.h"

namespace zv::test {

template <class Base>
class ZorvcmpTestOn : public Base {
protected:
    // Standard output and error apart, under the C locale; as the real
    // program under another user when `asUser` is set.
    CapturedRun Run(std::vector<std::string> args, std::string outPath = {}, bool asUser = false) {
        const std::string& dir = this->tmp.path();
        if (!asUser) return RunCaptured(program, args, dir, dir, outPath);
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
        return RunCaptured("/usr/bin/setpriv", args, dir, dir, outPath);
    }
    // The options, then both sides.
    CapturedRun RunOnSides(std::vector<std::string> options) { return Run(WithSides(options)); }

    // The exit status; standard output and error, as one text, in `output`.
    int Cmp(std::vector<std::string> args) {
        args.insert(args.begin(), program);
        return RunProgram(args, this->tmp.path(), &output);
    }
    int CmpOnSides(std::vector<std::string> options) { return Cmp(WithSides(options)); }
    // A command file of the tree run under Regina, as Cmp runs zorvcmp.
    int Rexx(const std::string& file) {
        return RunProgram({"rexx", this->tmp.Path(file)}, this->tmp.path(), &output);
    }

    const std::string program = ProgramPath("zorvcmp");
    std::string output;

private:
    std::vector<std::string> WithSides(std::vector<std::string> options) const {
        options.push_back(this->tmp.Path("L/"));
        options.push_back(this->tmp.Path("R/"));
        return options;
    }
};

}  // namespace zv::test
