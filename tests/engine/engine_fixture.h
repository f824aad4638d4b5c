#pragma once

// Shared set-up of the fill and pipeline tests, each on an engine of its own
// (empty sets and containers): a scripted host and a listener that records
// every container change.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "core/app_state.h"
#include "core/scripted_ui_host.h"
#include "core/worker.h"
#include "engine/engine_state.h"
#include "engine/fill.h"
#include "engine/pipeline.h"
#include "model/category.h"
#include "model/container.h"
#include "support/temp_dir.h"

namespace zv::test {

struct ChangeLog : ContainerListener {
    std::mutex m;
    std::vector<std::tuple<Side, ContainerChange, uint32_t, uint32_t>> events;
    void ContainerChanged(Side s, ContainerChange c, uint32_t first, uint32_t count) override {
        std::lock_guard l(m);
        events.emplace_back(s, c, first, count);
        if (c == ContainerChange::Reset) staleAtReset.push_back(App().ContainersStale.load());
    }
    std::vector<int32_t> staleAtReset;  // ContainersStale whenever a container was emptied
    // (side, count) of every insertion, in the order they were made.
    std::vector<std::pair<Side, uint32_t>> Inserts() {
        std::lock_guard l(m);
        std::vector<std::pair<Side, uint32_t>> out;
        for (auto& [s, c, first, count] : events) {
            if (c == ContainerChange::Inserted) out.emplace_back(s, count);
        }
        return out;
    }
    std::vector<Side> Invalidations() {
        std::lock_guard l(m);
        std::vector<Side> out;
        for (auto& [s, c, first, count] : events) {
            if (c == ContainerChange::Invalidated) out.push_back(s);
        }
        return out;
    }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        App().FilterMode = kFilterAll;
        SetHost(&host);
        Cnr().SetListener(&log);
    }
    // The host and the listener go with the fixture, before the engine.
    void TearDown() override {
        WaitForWorkers();
        EXPECT_EQ(Cnr().CheckConsistency(), "") << "after the test's last step";
        Cnr().SetListener(nullptr);
        SetHost(nullptr);
    }

    // An entry of a side whose base directory is App().S(side).Dir.
    static FileEntry Entry(Side side, const std::string& rel, uint64_t size = 10,
                           uint32_t attrs = 0, int day = 1) {
        FileEntry e;
        std::string full = App().S(side).Dir + rel;
        e.Name = full;
        std::size_t slash = full.rfind('/');
        e.NameOffset = static_cast<uint16_t>(slash == std::string::npos ? 0 : slash + 1);
        e.Size = size;
        e.Attributes = attrs;
        e.Date = CDate{static_cast<uint8_t>(day), 3, 124};
        e.Time = CTime{10, 0, 0, 0};
        return e;
    }
    static void SetBase(Side side, const std::string& dir) { App().S(side).SetDir(dir); }

    // The rows as "left|right" relative names.
    static std::vector<std::string> Rows() {
        std::vector<std::string> out;
        uint32_t n = Cnr().RowCount(Side::Left);
        EXPECT_EQ(n, Cnr().RowCount(Side::Right));
        for (uint32_t i = 0; i < n; ++i) {
            auto l = Cnr().Get(Cnr().RecordAt(Side::Left, i));
            auto r = Cnr().Get(Cnr().RecordAt(Side::Right, i));
            out.push_back(std::string(l->Text()) + "|" + std::string(r->Text()));
        }
        return out;
    }

    ScriptedUiHost host;
    ChangeLog log;
};

// Two trees of the test's own as the sides, subdirectories included, read
// by whole passes of the real pipeline.
class TwoTreesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        App().S(Side::Left).SetDir(left.path());
        App().S(Side::Right).SetDir(right.path());
        App().IncludeSubdirs = 1;
    }

    // One whole pass; the rows as key(left, right) -> left category.
    using RowKey = std::function<std::string(const ContainerRecord&, const ContainerRecord&)>;
    std::map<std::string, Category> PassBy(const RowKey& key) {
        for (Side s : kSides) App().S(s).Refresh = 1;
        EXPECT_TRUE(StartDirectoryProcessing());
        WaitForWorkers();
        std::map<std::string, Category> rows;
        for (uint32_t i = 0; i < Cnr().RowCount(Side::Left); ++i) {
            auto l = Cnr().Get(Cnr().RecordAt(Side::Left, i));
            auto r = Cnr().Get(Cnr().RecordAt(Side::Right, i));
            EXPECT_EQ(r->Category, Mirror(l->Category));
            rows[key(*l, *r)] = l->Category;
        }
        return rows;
    }

    // Each category filter shows exactly the rows of `all` it takes.
    void ExpectFiltersShow(const std::map<std::string, Category>& all,
                           const std::function<std::map<std::string, Category>()>& pass) {
        for (int32_t mode : {kFilterAlike, kFilterDifferent, kFilterModified, kFilterUnique}) {
            SCOPED_TRACE(mode);
            App().FilterMode = mode;
            std::map<std::string, Category> shown;
            for (const auto& [name, c] : all)
                if (FilterShows(mode, c)) shown[name] = c;
            EXPECT_EQ(pass(), shown);
        }
        App().FilterMode = kFilterAll;
    }

    TempDir left;
    TempDir right;
};

}  // namespace zv::test
