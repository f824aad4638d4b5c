#include "engine/fill.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/app_state.h"
#include "core/format.h"
#include "core/report.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "engine/content_check.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/include_match.h"
#include "engine/status.h"
#include "model/category.h"

namespace zv {

namespace {
constexpr const char* kModule = "cnrfuncs";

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

bool IsDirectory(const FileEntry& e) {
    return (e.Attributes & FILE_DIRECTORY) != 0;
}

// The files of [begin, end), in order: directories never form rows.
std::vector<const FileEntry*> FilesOf(const std::vector<FileEntry>& v, std::size_t begin,
                                      std::size_t end) {
    std::vector<const FileEntry*> files;
    for (std::size_t i = begin; i < end; ++i)
        if (!IsDirectory(v[i])) files.push_back(&v[i]);
    return files;
}

// The rows of a group of names that agree but for letter case, each side's
// files in exact byte order. A case-sensitive file system may hold "A.txt"
// and "a.txt" side by side: the very same name pairs first, so that "a.txt"
// on both sides is one row and not "A.txt" opposite "a.txt" with the left
// "a.txt" shown as missing on the right. The files left over then pair in
// order, as folded names always do, and the rest are one-sided rows. Only
// files take part: a directory of the group would otherwise take a file's
// partner, and a file opposite nothing but a directory still shows.
std::vector<CaseRow> PairCaseGroup(const std::vector<const FileEntry*>& ls, std::size_t leftLen,
                                   const std::vector<const FileEntry*>& rs, std::size_t rightLen) {
    std::vector<CaseRow> rows;
    std::vector<std::size_t> loneLeft;
    std::vector<std::size_t> loneRight;
    std::size_t li = 0;
    std::size_t ri = 0;
    while (li < ls.size() || ri < rs.size()) {
        int x = 0;
        if (li == ls.size()) {
            x = 1;
        } else if (ri < rs.size()) {
            x = RelativeName(*ls[li], leftLen).compare(RelativeName(*rs[ri], rightLen));
        } else {
            x = -1;
        }
        if (x == 0) {
            rows.push_back({ls[li++], rs[ri++]});
        } else if (x < 0) {
            loneLeft.push_back(rows.size());
            rows.push_back({ls[li++], nullptr});
        } else {
            loneRight.push_back(rows.size());
            rows.push_back({nullptr, rs[ri++]});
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

// The end of the group of names that agree with v[begin] but for case.
std::size_t CaseGroupEnd(const std::vector<FileEntry>& v, std::size_t begin, std::size_t dirLen) {
    std::string_view first = RelativeName(v[begin], dirLen);
    std::size_t end = begin + 1;
    while (end < v.size() && CompareFolded(RelativeName(v[end], dirLen), first) == 0) ++end;
    return end;
}

// A side's base directory as its entries carry it; empty for an empty side,
// whose base no row can come from.
std::string_view BaseOf(const std::vector<FileEntry>& v, std::size_t dirLen) {
    if (v.empty()) return {};
    std::string_view name = v.front().Name.view();
    return name.substr(0, std::min(dirLen, name.size()));
}

}  // namespace

void SetFillRowHook(std::function<void(uint32_t)> hook) {
    Engine::Current().fillRowHook = std::move(hook);
}

void RecordPool::Reset() {
    first = {};
    next = {};
    left = 0;
    pending = 0;
    for (Side side : kSides) rows[side].clear();
}

void EmptyContainer(Side side) {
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
    return FillClassified(pool, a, b, ClassifyPair(a, b, App().IndicateArchived != 0));
}

uint32_t FillClassified(RecordPool& pool, const FileEntry& a, const FileEntry& b, Category c) {
    const AppState& st = App();
    // Directories met by a subdirectory scan never form rows; the matching
    // hands a file opposite a directory of its name over as a one-sided row.
    if ((a.Attributes | b.Attributes) & FILE_DIRECTORY) return 0;
    if (!FilterShows(st.FilterMode, c)) return 0;
    if (pool.left == 0) {
        InsertPending(pool);
        AllocateChains(pool);
    }
    // The two halves differ only in their side, entry and category (the
    // pair's category is the left half's view). One body called per side
    // rather than a loop: the compiler keeps a loop rolled here, which costs
    // the fill of a large tree a few per cent.
    auto half = [&](Side side, const FileEntry& entry, Category category) {
        ContainerRecord& r = pool.rows[side].emplace_back();
        r.Entry = entry;
        r.TextOffset = static_cast<uint32_t>(st.S(side).DirLen);
        r.Category = category;
        r.Partner = pool.next[Other(side)];
    };
    half(Side::Left, a, c);
    half(Side::Right, b, Mirror(c));
    for (Side side : kSides) pool.next[side] = Containers::NextInChain(pool.next[side]);
    --pool.left;
    return 1;
}

void MatchAndFill() {
    AppState& a = App();
    SetProgressText("Freeing containers memory");
    // The views draw nothing while the containers are being emptied.
    a.ContainersStale = 1;
    for (Side side : kSides) EmptyContainer(side);
    a.ContainersStale = 0;

    RecordPool pool;
    const auto leftLen = static_cast<std::size_t>(a.S(Side::Left).DirLen);
    const auto rightLen = static_cast<std::size_t>(a.S(Side::Right).DirLen);
    const bool useIncludes = !a.IncludeListFile.empty();

    // The walk goes over the sets' ordered entries by index, which lets it
    // fetch names a few entries ahead (they live in blocks of their own,
    // scattered by the scan threads).
    const std::vector<FileEntry>& ls = Set(Side::Left).Entries();
    const std::vector<FileEntry>& rs = Set(Side::Right).Entries();
    IncludeIndex includes;
    if (useIncludes)
        includes.Build(Includes().Entries(), BaseOf(ls, leftLen), BaseOf(rs, rightLen));
    SetProgressText("Filling containers");

    uint32_t rows = 0;
    const std::function<void(uint32_t)>& rowHook = Engine::Current().fillRowHook;
    auto add = [&](const FileEntry* l, const FileEntry* r, std::optional<Category> c) {
        const FileEntry& le = l ? *l : kEmptyEntry;
        const FileEntry& re = r ? *r : kEmptyEntry;
        uint32_t added = c ? FillClassified(pool, le, re, *c) : FillPair(pool, le, re);
        pool.pending += added;
        if (added && rowHook) rowHook(++rows);
    };
    // With the content check the rows are gathered first: whether an alike
    // pair is shown is known only once its bytes have been read.
    const bool checkContents = ContentCheckApplies();
    std::vector<ContentPair> gathered;
    // Every row passes the include list by its relative name, the same on
    // both sides but for letter case.
    auto row = [&](const FileEntry* l, const FileEntry* r) {
        if (useIncludes &&
            !includes.IsIncluded(l ? RelativeName(*l, leftLen) : RelativeName(*r, rightLen)))
            return;
        if (checkContents)
            gathered.push_back({l, r});
        else
            add(l, r, std::nullopt);
    };
    auto oneSided = [&](const FileEntry& e, Side side) {
        if (IsDirectory(e)) return;
        side == Side::Left ? row(&e, nullptr) : row(nullptr, &e);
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
    while (li < ls.size() && ri < rs.size() && !cancel.IsPosted()) {
        const FileEntry& l = ls[li];
        const FileEntry& r = rs[ri];
        fetchAhead(ls, li);
        fetchAhead(rs, ri);
        std::string_view ln = RelativeName(l, leftLen);
        std::string_view rn = RelativeName(r, rightLen);
        int c = CompareFolded(ln, rn);
        if (c < 0) {
            oneSided(l, Side::Left);
            ++li;
        } else if (c > 0) {
            oneSided(r, Side::Right);
            ++ri;
        } else if (ln == rn && !IsDirectory(l) && !IsDirectory(r)) {
            // The very same name pairs whatever else its group holds.
            row(&l, &r);
            ++li;
            ++ri;
        } else {
            std::size_t le = CaseGroupEnd(ls, li, leftLen);
            std::size_t re = CaseGroupEnd(rs, ri, rightLen);
            for (const CaseRow& g :
                 PairCaseGroup(FilesOf(ls, li, le), leftLen, FilesOf(rs, ri, re), rightLen))
                row(g.left, g.right);
            li = le;
            ri = re;
        }
    }
    for (; li < ls.size() && !cancel.IsPosted(); ++li) {
        fetchAhead(ls, li);
        oneSided(ls[li], Side::Left);
    }
    for (; ri < rs.size() && !cancel.IsPosted(); ++ri) {
        fetchAhead(rs, ri);
        oneSided(rs[ri], Side::Right);
    }
    if (checkContents) {
        const PerSide<std::string> bases{
            {std::string(BaseOf(ls, leftLen)), std::string(BaseOf(rs, rightLen))}};
        std::size_t decided = 0;
        std::vector<Category> cats = ClassifyByContents(gathered, bases, cancel, decided);
        SetProgressText("Filling containers");
        // A cancelled check shows the rows up to the first pair it did not reach.
        for (std::size_t i = 0; i < decided; ++i) add(gathered[i].left, gathered[i].right, cats[i]);
    }
    InsertPending(pool);
}

void FillThread() {
    AppState& a = App();
    SideState& left = a.S(Side::Left);
    SideState& right = a.S(Side::Right);
    // In single-directory mode a change on the right alone does not refill.
    if (left.Refresh || (right.Refresh && !a.SingleDirMode)) MatchAndFill();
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
