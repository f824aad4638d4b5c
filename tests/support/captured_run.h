#pragma once

// Runs a program of this build as a script would: in a directory of the
// test's, under the C locale, standard output and error each into a file,
// waited for with a time limit.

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

// The whole content of a file ("" when it cannot be read).
std::string Slurp(const std::string& path);

}  // namespace zv::test
