#pragma once

// A profile of its own in a scratch directory, made current while it lives.

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "core/profile.h"
#include "core/settings.h"
#include "support/temp_dir.h"

namespace zv::test {

class ScratchProfile {
public:
    ScratchProfile() {
        char buf[4096];
        old_ = getcwd(buf, sizeof buf) ? buf : "/";
        tmp_.Write("Zorvalen.ini");
        EXPECT_EQ(chdir(tmp_.path().c_str()), 0);
        LoadSettings();
    }
    ~ScratchProfile() { EXPECT_EQ(chdir(old_.c_str()), 0); }
    std::string Record(const std::string& key) const {
        return Profile(tmp_.Path("Zorvalen.ini")).Query(key).value_or("(none)");
    }
    // The text of a string record, nothing when the key is absent.
    std::optional<std::string> Text(const std::string& key) const {
        auto r = Profile(tmp_.Path("Zorvalen.ini")).Query(key);
        if (!r) return std::nullopt;
        return RecordText(*r);
    }

private:
    TempDir tmp_;
    std::string old_;
};

}  // namespace zv::test
