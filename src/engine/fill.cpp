#include "engine/fill.h"

#include <algorithm>
#include <vector>

#include "core/app_state.h"
#include "core/format.h"
#include "core/report.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "engine/category.h"
#include "engine/engine_state.h"

namespace zv {

namespace {
constexpr const char* kModule = "cnrfuncs";

std::function<void(uint32_t)> g_rowHook;

void AllocateChains(RecordPool& pool) {
    for (Side side : kSides) {
        RecordId id = Cnr().Allocate(side, kChainRecords);
        if (id == kNoRecord) {
            ZV_REPORT(
                REPORT_ERROR, 0,
                std::string("Cannot allocate records in the ") + SideName(side) + " container");
        }
        pool.first[side] = id;
        pool.next[side] = id;
        pool.rows[side].clear();
        pool.rows[side].reserve(kChainRecords);
    }
    pool.left = kChainRecords;
}

struct CaseRow {
    const FileEntry* left = nullptr;
    const FileEntry* right = nullptr;
};

// The rows of names that agree but for letter case, [li, le) on the left and
// [ri, re) on the right, each run in exact byte order. A case-sensitive file
// system may hold "A.txt" and "a.txt" side by side: the very same name pairs
// first, so that "a.txt" on both sides is one row and not "A.txt" opposite
// "a.txt" with the left "a.txt" shown as missing on the right. The names left
// over then pair in order, as folded names always do.
std::vector<CaseRow> PairCaseGroup(const std::vector<FileEntry>& ls, std::size_t li, std::size_t le,
                                   std::size_t leftLen, const std::vector<FileEntry>& rs,
                                   std::size_t ri, std::size_t re, std::size_t rightLen) {
    std::vector<CaseRow> rows;
    std::vector<std::size_t> loneLeft;
    std::vector<std::size_t> loneRight;
    while (li < le || ri < re) {
        int x = li == le   ? 1
                : ri == re ? -1
                           : RelativeName(ls[li], leftLen).compare(RelativeName(rs[ri], rightLen));
        if (x == 0) {
            rows.push_back({&ls[li++], &rs[ri++]});
        } else if (x < 0) {
            loneLeft.push_back(rows.size());
            rows.push_back({&ls[li++], nullptr});
        } else {
            loneRight.push_back(rows.size());
            rows.push_back({nullptr, &rs[ri++]});
        }
    }
    std::size_t pairs = std::min(loneLeft.size(), loneRight.size());
    for (std::size_t n = 0; n < pairs; ++n) {
        rows[loneLeft[n]].right = rows[loneRight[n]].right;
        rows[loneRight[n]].right = nullptr;
    }
    std::erase_if(rows, [](const CaseRow& r) { return !r.left && !r.right; });
    return rows;
}

}  // namespace

void SetFillRowHook(std::function<void(uint32_t)> hook) {
    g_rowHook = std::move(hook);
}

void RecordPool::Reset() {
    first = {};
    next = {};
    left = 0;
    pending = 0;
    for (Side side : kSides) rows[side].clear();
}

void EmptyContainer(Side side, bool /*alsoColumns*/) {
    if (!Cnr().RemoveAll(side)) {
        ZV_REPORT(REPORT_ERROR, 0,
                  std::string("Cannot remove the records of the ") + SideName(side) + " container");
    }
}

void InsertPending(RecordPool& pool) {
    if (pool.pending == 0) return;
    for (Side side : kSides) {
        if (!Cnr().Fill(pool.first[side], std::move(pool.rows[side])) ||
            !Cnr().Insert(side, pool.first[side], pool.pending)) {
            ZV_REPORT(
                REPORT_ERROR, 0,
                std::string("Cannot insert records into the ") + SideName(side) + " container");
        }
        pool.rows[side].clear();
    }
    pool.pending = 0;
}

uint32_t FillPair(RecordPool& pool, const FileEntry& a, const FileEntry& b) {
    const AppState& st = App();
    Category c = ClassifyPair(a, b, st.IndicateArchived != 0);
    // Directories met by a subdirectory scan never form rows, not even
    // opposite a file of the same name.
    if ((a.Attributes | b.Attributes) & FILE_DIRECTORY) return 0;
    if (!FilterShows(st.FilterMode, c)) return 0;
    if (pool.left == 0) {
        InsertPending(pool);
        AllocateChains(pool);
    }
    ContainerRecord& l = pool.rows[Side::Left].emplace_back();
    l.Entry = a;
    l.TextOffset = static_cast<uint32_t>(st.S(Side::Left).DirLen);
    l.Category = c;
    l.Partner = pool.next[Side::Right];
    ContainerRecord& r = pool.rows[Side::Right].emplace_back();
    r.Entry = b;
    r.TextOffset = static_cast<uint32_t>(st.S(Side::Right).DirLen);
    r.Category = Mirror(c);
    r.Partner = pool.next[Side::Left];
    for (Side side : kSides) pool.next[side] = Containers::NextInChain(pool.next[side]);
    --pool.left;
    return 1;
}

bool IsIncluded(std::string_view name) {
    IncludeSet& inc = Includes();
    while (inc.Valid() && CompareFolded(BareName(inc.Current()), name) < 0) inc.Next();
    if (!inc.Valid()) return false;
    const FileEntry& e = inc.Current();
    return CompareFolded(BareName(e), name) == 0 || (e.Attributes & FILE_DIRECTORY);
}

void MatchAndFill() {
    AppState& a = App();
    SetProgressText("Freeing containers memory");
    // The views draw nothing while the containers are being emptied.
    a.ContainersStale = 1;
    EmptyContainer(Side::Left, false);
    EmptyContainer(Side::Right, false);
    a.ContainersStale = 0;

    RecordPool pool;
    const auto leftLen = static_cast<std::size_t>(a.S(Side::Left).DirLen);
    const auto rightLen = static_cast<std::size_t>(a.S(Side::Right).DirLen);
    const bool useIncludes = !a.IncludeListFile.empty();

    // The cursors walk the sets' ordered entries; walking those vectors by
    // index lets the loop fetch names a few entries ahead (they live in
    // blocks of their own, scattered by the scan threads).
    const std::vector<FileEntry>& ls = Set(Side::Left).Entries();
    const std::vector<FileEntry>& rs = Set(Side::Right).Entries();
    Set(Side::Left).First();
    Includes().First();
    Set(Side::Right).First();
    SetProgressText("Filling containers");

    uint32_t rows = 0;
    auto add = [&](const FileEntry& l, const FileEntry& r) {
        uint32_t added = FillPair(pool, l, r);
        pool.pending += added;
        if (added && g_rowHook) g_rowHook(++rows);
    };
    constexpr std::size_t kAhead = 8;
    auto fetchAhead = [](const std::vector<FileEntry>& v, std::size_t i) {
        if (i + kAhead < v.size()) __builtin_prefetch(v[i + kAhead].Name.c_str());
    };
    const Event& cancel = a.CancelEvent;
    std::size_t li = 0;
    std::size_t ri = 0;

    // The walk is a merge: each set is in key order, which below a common
    // base directory is the order of the relative names.
    while (li < ls.size() && !cancel.IsPosted()) {
        const FileEntry& l = ls[li];
        fetchAhead(ls, li);
        if (ri < rs.size()) {
            const FileEntry& r = rs[ri];
            fetchAhead(rs, ri);
            int c = CompareFolded(RelativeName(l, leftLen), RelativeName(r, rightLen));
            if (c > 0) {
                if (!useIncludes || IsIncluded(BareName(r))) add(kEmptyEntry, r);
                ++ri;
                continue;
            }
            if (c == 0 && RelativeName(l, leftLen) != RelativeName(r, rightLen)) {
                std::size_t le = li + 1;
                while (le < ls.size() &&
                       CompareFolded(RelativeName(ls[le], leftLen), RelativeName(l, leftLen)) == 0)
                    ++le;
                std::size_t re = ri + 1;
                while (re < rs.size() && CompareFolded(RelativeName(rs[re], rightLen),
                                                       RelativeName(r, rightLen)) == 0)
                    ++re;
                for (const CaseRow& row :
                     PairCaseGroup(ls, li, le, leftLen, rs, ri, re, rightLen)) {
                    const FileEntry& gl = row.left ? *row.left : kEmptyEntry;
                    const FileEntry& gr = row.right ? *row.right : kEmptyEntry;
                    if (!useIncludes || IsIncluded(BareName(row.left ? gl : gr))) add(gl, gr);
                }
                li = le;
                ri = re;
                continue;
            }
            if (c == 0) {
                if (!useIncludes || IsIncluded(BareName(l))) add(l, r);
                ++li;
                ++ri;
                continue;
            }
        }
        if (!useIncludes || IsIncluded(BareName(l))) add(l, kEmptyEntry);
        ++li;
    }
    while (ri < rs.size() && !cancel.IsPosted()) {
        const FileEntry& r = rs[ri];
        fetchAhead(rs, ri);
        if (!useIncludes || IsIncluded(BareName(r))) add(kEmptyEntry, r);
        ++ri;
    }
    InsertPending(pool);
}

void FillThread() {
    AppState& a = App();
    SideState& left = a.S(Side::Left);
    SideState& right = a.S(Side::Right);
    // In single-directory mode a change on the right alone does not refill.
    if (left.Refresh || (right.Refresh && !a.SingleDirMode)) MatchAndFill();
    for (Side side : kSides) {
        a.S(side).MarkedCount = 0;
        a.S(side).MarkedBytes = 0;
    }
    FillStatistics();
    left.Refresh = 0;
    right.Refresh = 0;
    Cnr().Invalidate(Side::Left);
    Cnr().Invalidate(Side::Right);
    Host().PostBusy(false);
    Host().PostProcessingDone();
    // A cancellation asked for during this pass must not stop the next one.
    a.CancelEvent.Reset();
    UpdateTitle();
}

}  // namespace zv
