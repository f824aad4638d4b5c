#pragma once

// The programs of this build, found by the directory the build compiled in,
// so that a test run bare from any directory (not only under ctest) runs
// the programs it was built with.

#include <string>

namespace zv::test {

// The full path of a program of this build ("zorvcmp", "zorvalen").
inline std::string ProgramPath(const std::string& name) {
    return std::string(ZORV_PROGRAM_DIR) + "/" + name;
}

// Whether this build has the desktop program (a build without the user
// interface, such as the sanitizer runs, has none).
inline constexpr bool kHaveDesktopProgram = ZORV_HAVE_DESKTOP_PROGRAM;

}  // namespace zv::test
