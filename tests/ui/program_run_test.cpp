// The desktop program as a child process: what its main() wires up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/child_wait.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::TempDir;

// Runs the program in `cwd` with `args`; returns its exit status (-1 when
// it could not be run).
int RunProgram(const std::string& cwd, const std::vector<std::string>& args) {
    const char* binDir = std::getenv("ZORV_BIN_DIR");
    std::string program = std::string(binDir ? binDir : "bin") + "/zorvalen";
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<char*> argv{program.data()};
        std::vector<std::string> copies(args);
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (test::WaitChild(pid, &status) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Option F reads the include list while the command line is read; without
// it every row would be left out as not on the list.
TEST(ProgramRun, IncludeListOfOptionFIsReadAtStart) {
    TempDir dir;
    dir.Write("tree/listed.txt", "1");
    dir.Write("tree/other.txt", "2");
    dir.Write("list.txt", "listed.txt\n");
    ASSERT_EQ(RunProgram(dir.path(), {"-C", dir.Path("out.zvl"), "-F", dir.Path("list.txt"),
                                      dir.Path("tree/")}),
              0);
    std::string snapshot = dir.Read("out.zvl");
    EXPECT_NE(snapshot.find("listed.txt"), std::string::npos) << snapshot;
    EXPECT_EQ(snapshot.find("other.txt"), std::string::npos) << snapshot;
}

}  // namespace
}  // namespace zv
