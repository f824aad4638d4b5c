// A million rows in both container views, offscreen: how long the views take
// to take in a fill, to paint a screenful, to scroll a page, and to show
// marking every row.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTableView>
#include <cstdlib>
#include <memory>

#include "core/app_state.h"
#include "core/scripted_ui_host.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "model/container.h"
#include "ui/container/container_view.h"

namespace zv {
namespace {

constexpr uint32_t kRows = 1'000'000;
constexpr uint32_t kChain = 250;

void FillBoth(uint32_t rows) {
    for (Side s : kSides) Cnr().RemoveAll(s);
    App().S(Side::Left).SetDir("/left/");
    App().S(Side::Right).SetDir("/right/");
    // The records point at their entries, which the containers hold as they
    // hold a side set's; reserved whole, so that none of them moves.
    PerSide<std::shared_ptr<std::vector<FileEntry>>> entries;
    for (Side s : kSides) {
        entries[s] = std::make_shared<std::vector<FileEntry>>();
        entries[s]->reserve(rows);
        Cnr().Hold(s, entries[s]);
    }
    for (uint32_t done = 0; done < rows; done += kChain) {
        uint32_t n = std::min(kChain, rows - done);
        RecordId l = Cnr().Allocate(Side::Left, n);
        RecordId r = Cnr().Allocate(Side::Right, n);
        RecordId li = l, ri = r;
        for (uint32_t i = 0; i < n; ++i) {
            std::string rel =
                "dir" + std::to_string((done + i) / 1000) + "/file" + std::to_string(done + i);
            FileEntry& le = entries[Side::Left]->emplace_back();
            le.Name = "/left/" + rel;
            le.Size = done + i;
            FileEntry& re = entries[Side::Right]->emplace_back(le);
            re.Name = "/right/" + rel;
            ContainerRecord lr;
            lr.SetEntry(&le);
            lr.Category = (i % 3) ? CAT_ALIKE : CAT_NEWER;
            lr.TextOffset = 6;
            ContainerRecord rr = lr;
            rr.SetEntry(&re);
            rr.Category = Mirror(lr.Category);
            rr.TextOffset = 7;
            Cnr().Fill(li, lr);
            Cnr().Fill(ri, rr);
            li = Containers::NextInChain(li);
            ri = Containers::NextInChain(ri);
        }
        Cnr().Insert(Side::Left, l, n);
        Cnr().Insert(Side::Right, r, n);
    }
}

struct Views {
    ContainerFeed feed{Engine::Current()};
    std::unique_ptr<QWidget> frame = std::make_unique<QWidget>();
    PerSide<ContainerView*> v;
    Views() {
        auto* layout = new QHBoxLayout(frame.get());
        for (Side s : kSides) {
            v[s] = new ContainerView(s, feed, frame.get());
            layout->addWidget(v[s]);
        }
        v[Side::Left]->SyncScrollWith(v[Side::Right]);
        frame->resize(1000, 800);
        frame->show();
    }
    void Settle() {
        for (Side s : kSides) v[s]->model()->FlushNow();
        QCoreApplication::processEvents();
    }
    void Paint() {
        for (Side s : kSides) (void)v[s]->list()->viewport()->grab();
    }
};

// From the last chain inserted to both views knowing every row and painted.
void BM_TakeInAFill(benchmark::State& state) {
    ScriptedUiHost host;
    SetHost(&host);
    Views views;
    for (auto _ : state) {
        state.PauseTiming();
        FillBoth(kRows);
        state.ResumeTiming();
        views.Settle();
        views.Paint();
    }
    SetHost(nullptr);
}
BENCHMARK(BM_TakeInAFill)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScrollAPage(benchmark::State& state) {
    ScriptedUiHost host;
    SetHost(&host);
    Views views;
    FillBoth(kRows);
    views.Settle();
    QScrollBar* bar = views.v[Side::Left]->list()->verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value = (value + bar->pageStep()) % bar->maximum();
        bar->setValue(value);  // the right side follows
        views.Paint();
    }
    SetHost(nullptr);
}
BENCHMARK(BM_ScrollAPage)->Unit(benchmark::kMillisecond);

// Mark (F2) of every row of a side, until the view shows it.
void BM_MarkEveryRow(benchmark::State& state) {
    ScriptedUiHost host;
    SetHost(&host);
    Views views;
    FillBoth(kRows);
    views.Settle();
    bool on = true;
    for (auto _ : state) {
        Cnr().SetEmphasis(Side::Left, kNoRecord, CRA_SELECTED, on);
        on = !on;
        views.Settle();
        views.Paint();
    }
    SetHost(nullptr);
}
BENCHMARK(BM_MarkEveryRow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    zv::Engine engine;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
