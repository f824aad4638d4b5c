/*
 * Reads the marked totals of both sides at each call and passes them, left first, to the overloads
 * that build the output: file counts for the title, byte sums for the dialog.
 */
#include "engine/status.h"

#include "core/format.h"
#include "core/ui_host.h"
#include "engine/engine_state.h"

namespace zv {

std::string TitleText() {
    const Containers& cnr = Cnr();
    return TitleText({{cnr.Marked(Side::Left).count, cnr.Marked(Side::Right).count}});
}

void UpdateTitle() {
    Host().SetTitle(TitleText());
}

std::vector<std::pair<int, std::string>> StatisticsItems() {
    const Containers& cnr = Cnr();
    return StatisticsItems({{cnr.Marked(Side::Left).bytes, cnr.Marked(Side::Right).bytes}});
}

void FillStatistics() {
    UiHost& host = Host();
    if (!host.StatsDialogOpen()) return;
    host.SetStatsItems(StatisticsItems());
}

}  // namespace zv
