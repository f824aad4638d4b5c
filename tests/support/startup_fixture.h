#pragma once

// A test that runs the start-up code in a scratch current directory with a
// scratch configuration and state directory and a scripted screen; everything it
// changes (cwd, XDG_CONFIG_HOME, XDG_STATE_HOME, program state, hooks, the profile) is put
// back afterwards.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/scripted_ui_host.h"
#include "support/temp_dir.h"

namespace zv::test {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The scratch directory in canonical form (symbolic links resolved).
    std::string Dir() const { return dir_; }
    // Where the profile lives when the current directory has none.
    std::string UserProfile() const { return dir_ + "config/zorvalen/Zorvalen.ini"; }
    // Where the error logs and the crash file go.
    std::string LogDir() const { return dir_ + "state/zorvalen/"; }
    // Changes the current directory (put back at the end of the test).
    void ChangeTo(const std::string& dir);

    ScriptedUiHost host;
    std::unique_ptr<TempDir> tmp;

private:
    std::string dir_;
    std::string oldCwd_;
    std::optional<std::string> oldXdg_;
    std::optional<std::string> oldState_;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace zv::test
