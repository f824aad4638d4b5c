#pragma once

// Tests that write command files and run them under Regina REXX against the
// scratch tree: ScriptTest for the file layer's own tests, ScriptTestOn<Base>
// for a fixture of a layer above it that adds its own (container rows).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "files/command_file.h"
#include "support/captured_run.h"
#include "support/sides_fixture.h"
#include "support/small_mount.h"

namespace zv::test {

template <class Base>
class ScriptTestOn : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        App().GenerateCmdFile = 1;
        script = this->tmp.Path("run.cmd");
    }
    void TearDown() override {
        CommandFile::Close();
        Base::TearDown();
    }
    // Runs a script under Regina in the scratch directory; the exit status.
    int RunScript(const std::vector<std::string>& roots = {}, const std::string& file = {}) {
        std::vector<std::string> argv{"rexx", file.empty() ? script : file};
        argv.insert(argv.end(), roots.begin(), roots.end());
        return RunProgram(argv, this->tmp.path(), &output);
    }
    // The path below the mount point of the scratch tree.
    static std::string Below(const std::string& full) {
        return full.substr(fs::MountPointOf(full).size());
    }
    // Every entry below `dir` with its type and size, links not followed:
    // what a run changed shows as a difference.
    static std::string Tree(const std::string& dir) {
        namespace sfs = std::filesystem;
        std::vector<std::string> rows;
        for (const auto& e : sfs::recursive_directory_iterator(dir)) {
            auto st = e.symlink_status();
            std::string row = e.path().string() + " " + std::to_string(int(st.type()));
            if (st.type() == sfs::file_type::regular) row += " " + std::to_string(e.file_size());
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        std::string out;
        for (const auto& r : rows) out += r + "\n";
        return out;
    }
    std::string script;
    std::string output;
};

using ScriptTest = ScriptTestOn<SidesTest>;

// Names the shell would expand or split if they were not quoted for it.
inline const std::vector<std::string>& HostileNames() {
    static const std::vector<std::string> names = {
        "two words.txt",
        "it's.txt",
        "say \"hi\".txt",
        "back\\slash.txt",
        "$(touch PWNED).txt",
        "`touch PWNED2`.txt",
        "$HOME.txt",
        "semi;colon&amp.txt",
        "'; touch PWNED3; '",
        "\"; touch PWNED4; \"",
        "star*?.txt",
        "-dash-first.txt",
        "--",
        "tab\tname.txt",
        "*",
        "\xff\xfe not utf-8 \x80.txt",
        "ctl\x01\x1a\x1b[0m.txt",
        "x;exit 1",
        "~tilde",
        "a|b>c<d",
        std::string(240, 'n'),
    };
    return names;
}

}  // namespace zv::test
