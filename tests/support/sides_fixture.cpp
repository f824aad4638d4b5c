#include "support/sides_fixture.h"

#include <unistd.h>

#include <cstdlib>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/report.h"
#include "core/worker.h"

namespace zv::test {

void SidesTest::SetUp() {
    SetDosMessageStream(stderr);
    SetHost(&host);
    // A report of an error writes the crash file into the current directory.
    char* cwd = getcwd(nullptr, 0);
    savedCwd = cwd ? cwd : "/";
    std::free(cwd);
    EXPECT_EQ(chdir(tmp.path().c_str()), 0);
    tmp.MkDir("L");
    tmp.MkDir("R");
    App().S(Side::Left).SetDir(tmp.Path("L/"));
    App().S(Side::Right).SetDir(tmp.Path("R/"));
    for (Side s : kSides) App().S(s).Refresh = 0;
}

void SidesTest::TearDown() {
    // The host goes with the fixture, before the state.
    WaitForWorkers();
    SetHost(nullptr);
    EXPECT_EQ(chdir(savedCwd.c_str()), 0);
}

bool SidesTest::ReadOnly(const std::string& path) {
    fs::PathInfo info;
    return fs::QueryPathInfo(path, info).ok() && (info.attributes & FILE_READONLY);
}

}  // namespace zv::test
