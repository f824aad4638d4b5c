#pragma once

// Scans of a scratch tree into one side set, with as many scan threads as
// the test's parameter says (0: as many as the scan chooses).

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/report.h"
#include "core/scripted_ui_host.h"
#include "files/scan.h"
#include "model/side_set.h"
#include "support/temp_dir.h"

namespace zv::test {

// A host that can change the world while a box is up, as a user fixing a
// problem before pressing Retry would.
class ActingHost : public ScriptedUiHost {
public:
    std::function<void()> onBox;
    int MessageBox(const std::string& text, const std::string& title, uint32_t style) override {
        if (onBox) onBox();
        return ScriptedUiHost::MessageBox(text, title, style);
    }
};

class ScanFixture : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        SetHost(&host_);
        SetDosMessageStream(stderr);
        SetScanThreads(GetParam());
    }
    void TearDown() override {
        SetScanThreads(0);
        SetDosMessageStream(nullptr);
        SetHost(nullptr);
    }

    bool Scan(const std::string& dir, uint32_t mask, bool recurse) {
        set_.RemoveAll();
        count_ = 0;
        bytes_ = 0;
        return ScanDirectory(dir, mask, recurse, set_, count_, bytes_);
    }

    // The names listed, below the directory `below`, in key order.
    std::vector<std::string> ListedBelow(const std::string& below) {
        std::vector<std::string> out;
        for (const auto& e : set_.Entries())
            out.push_back(std::string(RelativeName(e, below.size())));
        return out;
    }

    ActingHost host_;
    TempDir tmp_;
    SideSet set_;
    std::atomic<uint32_t> count_{0};
    std::atomic<uint64_t> bytes_{0};
};

}  // namespace zv::test
