#pragma once

// Runs a program as a script would: in a directory of the test's, waited
// for with a time limit. RunCaptured keeps standard output and error apart
// and runs under the C locale; RunProgram takes both as one text, in the
// order they were written.

#include <ostream>
#include <string>
#include <vector>

namespace zv::test {

struct CapturedRun {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string out;  // empty when the output went to a file the caller named
    std::string err;
};

// A failed expectation on a run shows what the run said, not its bytes.
void PrintTo(const CapturedRun& run, std::ostream* os);

// Standard error goes to scratchDir + "stderr", standard output to outPath
// when given, else to scratchDir + "stdout" (read back into `out`).
CapturedRun RunCaptured(const std::string& program, const std::vector<std::string>& args,
                        const std::string& cwd, const std::string& scratchDir,
                        const std::string& outPath = {});

// Runs a program with arguments in a directory, found on PATH when the
// name has no slash, and returns its exit status (-1 when it could not be
// run); its standard output and error, interleaved, go to `output`.
int RunProgram(const std::vector<std::string>& argv, const std::string& cwd,
               std::string* output = nullptr);

// The whole content of a file ("" when it cannot be read).
std::string Slurp(const std::string& path);

}  // namespace zv::test
