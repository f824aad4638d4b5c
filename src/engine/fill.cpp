#include "engine/fill.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
#include "engine/moves.h"
#include "engine/status.h"
#include "files/scan.h"
#include "files/scan_pool.h"
#include "model/category.h"

namespace zv {

namespace {
constexpr const char* kModule = "cnrfuncs";

void AllocateChains(RecordPool& pool) {
    for (Side side : kSides) {
        RecordId id = pool.containers.Allocate(side, kChainRecords);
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

// A row's side as it is classified: the empty entry for a blank half.
const FileEntry& EntryOf(const FileEntry* e) {
    return e ? *e : kEmptyEntry;
}

bool IsDirectory(const FileEntry& e) {
    return (e.Attributes & FILE_DIRECTORY) != 0;
}

// The files (or the directories) of [begin, end), in order: files pair with
// files, directories with directories.
std::vector<const FileEntry*> FilesOf(const std::vector<FileEntry>& v, std::size_t begin,
                                      std::size_t end, bool directories = false) {
    std::vector<const FileEntry*> files;
    for (std::size_t i = begin; i < end; ++i)
        if (IsDirectory(v[i]) == directories) files.push_back(&v[i]);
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
std::size_t CaseGroupEnd(const std::vector<FileEntry>& v, std::size_t begin, std::size_t last,
                         std::size_t dirLen) {
    // A name inside the directory v[begin] is longer than its name: the
    // entry after a directory, mostly the first inside it, ends the group
    // unspelt, which in a deep tree would cost the whole path at each level.
    const void* inside = v[begin].Name.Id();
    auto mayAgree = [&](std::size_t i) { return i < last && v[i].Name.DirId() != inside; };
    std::size_t end = begin + 1;
    if (!mayAgree(end)) return end;
    const std::string first = RelativeName(v[begin], dirLen);
    NameSpeller speller;
    while (mayAgree(end) && CompareFolded(speller.Spell(v[end].Name, dirLen), first) == 0) ++end;
    return end;
}

// A stretch of both sides' ordered entries: left [left, leftEnd) and right
// [right, rightEnd). Stretches split the sides where the folded names
// change, so the rows of consecutive stretches follow each other as the rows
// of the whole.
struct Stretch {
    std::size_t left = 0, leftEnd = 0, right = 0, rightEnd = 0;
};

// Hands the rows of a stretch to row(left, right) in order (a null side for
// a one-sided row): the merge of the two sides on their relative names.
// Directories form no rows, unless ShowDirectories asks for those on one
// side only; a file opposite only a directory of its name is one-sided.
// Stops early when `cancel` is posted.
template <typename Row>
void MergeStretch(const std::vector<FileEntry>& ls, std::size_t leftLen,
                  const std::vector<FileEntry>& rs, std::size_t rightLen, const Stretch& s,
                  const Event& cancel, bool showDirs, Row row) {
    auto oneSided = [&](const FileEntry& e, bool left) {
        if (IsDirectory(e) && !showDirs) return;
        left ? row(&e, nullptr) : row(nullptr, &e);
    };
    // The names live in blocks of their own, scattered by the scan threads:
    // fetching a few entries ahead hides the wait for them.
    constexpr std::size_t kAhead = 8;
    auto fetchAhead = [](const std::vector<FileEntry>& v, std::size_t i, std::size_t end) {
        if (i + kAhead < end) v[i + kAhead].Name.Prefetch();
    };
    std::size_t li = s.left;
    std::size_t ri = s.right;
    // Each side's names spelt out as the walk reaches them, once each.
    NameSpeller leftNames;
    NameSpeller rightNames;
    std::size_t spelt[2] = {SIZE_MAX, SIZE_MAX};
    std::string_view ln;
    std::string_view rn;
    // Each set is in key order, which below a common base directory is the
    // order of the relative names.
    while (li < s.leftEnd && ri < s.rightEnd && !cancel.IsPosted()) {
        const FileEntry& l = ls[li];
        const FileEntry& r = rs[ri];
        if (spelt[0] != li) {
            fetchAhead(ls, li, s.leftEnd);
            ln = leftNames.Spell(l.Name, leftLen);
            spelt[0] = li;
        }
        if (spelt[1] != ri) {
            fetchAhead(rs, ri, s.rightEnd);
            rn = rightNames.Spell(r.Name, rightLen);
            spelt[1] = ri;
        }
        int c = CompareFolded(ln, rn);
        if (c < 0) {
            oneSided(l, true);
            ++li;
        } else if (c > 0) {
            oneSided(r, false);
            ++ri;
        } else if (ln == rn && !IsDirectory(l) && !IsDirectory(r)) {
            // The very same name pairs whatever else its group holds.
            row(&l, &r);
            ++li;
            ++ri;
        } else {
            std::size_t le = CaseGroupEnd(ls, li, s.leftEnd, leftLen);
            std::size_t re = CaseGroupEnd(rs, ri, s.rightEnd, rightLen);
            for (const CaseRow& g :
                 PairCaseGroup(FilesOf(ls, li, le), leftLen, FilesOf(rs, ri, re), rightLen))
                row(g.left, g.right);
            if (showDirs) {
                for (const CaseRow& g : PairCaseGroup(FilesOf(ls, li, le, true), leftLen,
                                                      FilesOf(rs, ri, re, true), rightLen))
                    if (!g.left || !g.right) row(g.left, g.right);
            }
            li = le;
            ri = re;
        }
    }
    for (; li < s.leftEnd && !cancel.IsPosted(); ++li) {
        fetchAhead(ls, li, s.leftEnd);
        oneSided(ls[li], true);
    }
    for (; ri < s.rightEnd && !cancel.IsPosted(); ++ri) {
        fetchAhead(rs, ri, s.rightEnd);
        oneSided(rs[ri], false);
    }
}

// Stretch k of `count` of the sides, cut at names of the larger side: it
// begins at the first entries of both sides whose relative names do not fold
// before the name at k/count of the larger side. The cuts grow with k, so
// the stretches follow each other (some may be empty); each is worked out
// on its own, by the thread that matches it.
Stretch StretchAt(const std::vector<FileEntry>& ls, std::size_t leftLen,
                  const std::vector<FileEntry>& rs, std::size_t rightLen, std::size_t k,
                  std::size_t count) {
    const bool byLeft = ls.size() >= rs.size();
    const std::vector<FileEntry>& larger = byLeft ? ls : rs;
    const std::size_t largerLen = byLeft ? leftLen : rightLen;
    auto lowerBound = [](const std::vector<FileEntry>& v, std::size_t dirLen,
                         std::string_view key) {
        NameSpeller speller;
        auto at = std::partition_point(v.begin(), v.end(), [&](const FileEntry& e) {
            return CompareFolded(speller.Spell(e.Name, dirLen), key) < 0;
        });
        return static_cast<std::size_t>(at - v.begin());
    };
    auto cut = [&](std::size_t at, std::size_t& l, std::size_t& r) {
        if (at == 0 || at == count) {
            l = at == 0 ? 0 : ls.size();
            r = at == 0 ? 0 : rs.size();
            return;
        }
        const std::string key = RelativeName(larger[larger.size() * at / count], largerLen);
        l = lowerBound(ls, leftLen, key);
        r = lowerBound(rs, rightLen, key);
    };
    Stretch s;
    cut(k, s.left, s.right);
    cut(k + 1, s.leftEnd, s.rightEnd);
    return s;
}

// A side's base directory as its entries carry it; empty for an empty side,
// whose base no row can come from.
std::string BaseOf(const std::vector<FileEntry>& v, std::size_t dirLen) {
    if (v.empty()) return {};
    std::string name = v.front().Name.str();
    name.resize(std::min(dirLen, name.size()));
    return name;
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

FillOptions FillOptionsOf(const AppState& app) {
    FillOptions o;
    o.filterMode = app.FilterMode;
    o.indicateArchived = app.IndicateArchived != 0;
    o.showDirectories = app.ShowDirectories != 0;
    for (Side side : kSides) o.dirLen[side] = static_cast<uint32_t>(app.S(side).DirLen);
    return o;
}

void EmptyContainer(Containers& containers, Side side) {
    if (!containers.RemoveAll(side)) {
        ZV_REPORT(REPORT_ERROR, 0,
                  std::string("Cannot remove the records of the ") + SideName(side) + " container");
    }
}

void InsertPending(RecordPool& pool) {
    if (pool.pending == 0) return;
    for (Side side : kSides) {
        if (!pool.containers.Fill(pool.first[side], std::move(pool.rows[side])) ||
            !pool.containers.Insert(side, pool.first[side], pool.pending)) {
            ZV_REPORT(
                REPORT_ERROR, 0,
                std::string("Cannot insert records into the ") + SideName(side) + " container");
        }
        pool.rows[side].clear();
    }
    pool.pending = 0;
}

uint32_t FillPair(RecordPool& pool, const FileEntry* left, const FileEntry* right) {
    return FillClassified(
        pool, left, right,
        ClassifyPair(EntryOf(left), EntryOf(right), pool.options.indicateArchived));
}

namespace {

// Whether a classified row is shown. Which directories form rows is the
// merge's to decide (MergeStretch hands over only those ShowDirectories
// asks for), so only the filter is left.
bool RowShown(const FillOptions& options, Category c) {
    return FilterShows(options.filterMode, c);
}

// Both records of a row; they point at the entries, which the containers
// hold.
void AppendRecords(const FillOptions& options, PerSide<std::vector<ContainerRecord>>& rows,
                   const FileEntry* a, const FileEntry* b, Category c) {
    ContainerRecord& l = rows[Side::Left].emplace_back();
    l.SetEntry(a);
    l.TextOffset = options.dirLen[Side::Left];
    l.Category = c;
    ContainerRecord& r = rows[Side::Right].emplace_back();
    r.SetEntry(b);
    r.TextOffset = options.dirLen[Side::Right];
    r.Category = Mirror(c);
}

// Whether the include list, when one is used, admits the row: by its
// relative name, the same on both sides but for letter case.
bool Admitted(const IncludeIndex* includes, const FileEntry* l, std::size_t leftLen,
              const FileEntry* r, std::size_t rightLen) {
    return !includes ||
           includes->IsIncluded(l ? RelativeName(*l, leftLen) : RelativeName(*r, rightLen));
}

// Below this many entries on both sides together the fill runs on its own
// thread alone, a chain of kChainRecords rows at a time.
constexpr std::size_t kParallelFillFrom = 1 << 14;

// Rows a helper makes at a time: the containers take each such piece over
// as it is, so it is reserved to the row, and what stays unused of the last
// piece of a stretch is no more than this.
constexpr std::size_t kPieceRows = 512;

using Piece = PerSide<std::vector<ContainerRecord>>;

// The fill of large sides: the stretches are matched and their records made
// on several threads at once, and inserted on this one in order as soon as
// each is ready, so that a listener takes the first rows in while the later
// ones are still being made. A cancelled fill keeps the rows before the
// first one it did not reach, as a fill on one thread does.
void FillInStretches(Containers& containers, const FillOptions& options,
                     const std::function<void(uint32_t)>& rowHook, const std::vector<FileEntry>& ls,
                     std::size_t leftLen, const std::vector<FileEntry>& rs, std::size_t rightLen,
                     const IncludeIndex* includes, const MoveIndex& moves, const Event& cancel) {
    const unsigned threads = ScanThreads();
    const std::size_t stretches = std::size_t{threads} * 8;
    struct Made {
        std::vector<Piece> pieces;
        bool done = false;  // guarded by the mutex
    };
    std::vector<Made> made(stretches);
    std::mutex mutex;
    // Guarded by the mutex: the next stretch to insert, and whether a
    // thread is inserting.
    std::size_t nextToInsert = 0;
    bool inserting = false;
    std::atomic<bool> stop{false};
    std::exception_ptr failed;  // the first failure, guarded by the mutex
    std::string problem;        // written by the inserting thread only
    uint32_t rows = 0;          // likewise
    auto fail = [&] {
        std::lock_guard l(mutex);
        if (!failed) failed = std::current_exception();
        stop = true;
    };
    // The stretches made go into the containers in order, inserted by
    // whichever thread finds the next one ready, so no thread waits for
    // another. A stretch the cancel cut short ends the fill.
    auto insertReady = [&] {
        for (;;) {
            std::size_t t = 0;
            {
                std::lock_guard l(mutex);
                if (stop || nextToInsert == stretches || !made[nextToInsert].done) {
                    inserting = false;
                    return;
                }
                t = nextToInsert++;
            }
            try {
                for (Piece& piece : made[t].pieces) {
                    const auto count = static_cast<uint32_t>(piece[Side::Left].size());
                    if (!containers.AppendRows(std::move(piece))) {
                        problem = "Cannot insert records into the Left container";
                        stop = true;
                        break;
                    }
                    if (rowHook)
                        for (uint32_t n = 0; n < count; ++n) rowHook(++rows);
                }
            } catch (...) {
                fail();
            }
            made[t].pieces.clear();
            if (cancel.IsPosted()) stop = true;
        }
    };
    auto make = [&](std::size_t t) {
        if (!stop) {
            try {
                auto& pieces = made[t].pieces;
                MergeStretch(
                    ls, leftLen, rs, rightLen, StretchAt(ls, leftLen, rs, rightLen, t, stretches),
                    cancel, options.showDirectories, [&](const FileEntry* l, const FileEntry* r) {
                        if (!Admitted(includes, l, leftLen, r, rightLen)) return;
                        std::optional<Category> moved;
                        if (!moves.Apply(l, r, moved)) return;
                        Category c =
                            moved ? *moved
                                  : ClassifyPair(EntryOf(l), EntryOf(r), options.indicateArchived);
                        if (!RowShown(options, c)) return;
                        if (pieces.empty() || pieces.back()[Side::Left].size() == kPieceRows) {
                            Piece& p = pieces.emplace_back();
                            for (Side side : kSides) p[side].reserve(kPieceRows);
                        }
                        AppendRecords(options, pieces.back(), l, r, c);
                    });
                // The containers keep the pieces as they are: the last one
                // gives back what it did not fill.
                if (!pieces.empty())
                    for (Side side : kSides) pieces.back()[side].shrink_to_fit();
            } catch (...) {
                fail();
            }
        }
        bool insert = false;
        {
            std::lock_guard l(mutex);
            made[t].done = true;
            insert = !inserting;
            inserting = true;
        }
        if (insert) insertReady();
    };
    // The scan's threads make the stretches, and this one with them.
    ScanPool::Get().Prepare(threads);
    ScanPool::Get().Share(stretches, make);
    if (failed) std::rethrow_exception(failed);
    if (!problem.empty()) ZV_REPORT(REPORT_ERROR, 0, problem);
}

// The one-sided files the include list admits, each side's in name order:
// what the moved-file search pairs. Merged in stretches on the scan's
// threads when there are enough entries, as the fill itself is.
PerSide<std::vector<const FileEntry*>> OneSidedFiles(
    const std::vector<FileEntry>& ls, std::size_t leftLen, const std::vector<FileEntry>& rs,
    std::size_t rightLen, const IncludeIndex* includes, bool showDirs, const Event& cancel) {
    const unsigned threads = ScanThreads();
    const bool parallel = threads > 1 && ls.size() + rs.size() >= kParallelFillFrom;
    const std::size_t stretches = parallel ? std::size_t{threads} * 8 : 1;
    std::vector<PerSide<std::vector<const FileEntry*>>> parts(stretches);
    std::atomic<bool> failed{false};
    auto collect = [&](std::size_t t) {
        try {
            const Stretch stretch = parallel ? StretchAt(ls, leftLen, rs, rightLen, t, stretches)
                                             : Stretch{0, ls.size(), 0, rs.size()};
            MergeStretch(ls, leftLen, rs, rightLen, stretch, cancel, showDirs,
                         [&](const FileEntry* l, const FileEntry* r) {
                             if ((l && r) || !Admitted(includes, l, leftLen, r, rightLen)) return;
                             parts[t][l ? Side::Left : Side::Right].push_back(l ? l : r);
                         });
        } catch (...) {
            failed = true;
        }
    };
    if (parallel) {
        ScanPool::Get().Prepare(threads);
        ScanPool::Get().Share(stretches, collect);
    } else {
        collect(0);
    }
    PerSide<std::vector<const FileEntry*>> out;
    // Without all of them, no file is taken for moved.
    if (failed) return out;
    for (auto& part : parts)
        for (Side side : kSides)
            out[side].insert(out[side].end(), part[side].begin(), part[side].end());
    return out;
}

}  // namespace

uint32_t FillClassified(RecordPool& pool, const FileEntry* left, const FileEntry* right,
                        Category c) {
    if (!RowShown(pool.options, c)) return 0;
    if (pool.left == 0) {
        InsertPending(pool);
        AllocateChains(pool);
    }
    AppendRecords(pool.options, pool.rows, left, right, c);
    for (Side side : kSides) pool.next[side] = Containers::NextInChain(pool.next[side]);
    --pool.left;
    return 1;
}

void MatchAndFill(Engine& engine) {
    AppState& a = engine.core.app;
    Containers& cnr = engine.containers;
    SetProgressText("Freeing containers memory");
    // The views draw nothing while the containers are being emptied.
    a.ContainersStale = 1;
    for (Side side : kSides) EmptyContainer(cnr, side);
    a.ContainersStale = 0;

    const FillOptions options = FillOptionsOf(a);
    RecordPool pool(cnr, options);
    const auto leftLen = static_cast<std::size_t>(a.S(Side::Left).DirLen);
    const auto rightLen = static_cast<std::size_t>(a.S(Side::Right).DirLen);
    const bool useIncludes = !a.IncludeListFile.empty();

    // The rows point into the sets' ordered entries: the containers keep
    // them until the rows go, however a loader empties and refills the sets
    // meanwhile. The cursors walk them by index.
    const PerSide<std::shared_ptr<const std::vector<FileEntry>>> entries{
        {engine.sets[Side::Left].SharedEntries(), engine.sets[Side::Right].SharedEntries()}};
    for (Side side : kSides) cnr.Hold(side, entries[side]);
    const std::vector<FileEntry>& ls = *entries[Side::Left];
    const std::vector<FileEntry>& rs = *entries[Side::Right];
    IncludeIndex includes;
    if (useIncludes)
        includes.Build(engine.includes.Entries(), BaseOf(ls, leftLen), BaseOf(rs, rightLen));
    SetProgressText("Filling containers");

    uint32_t rows = 0;
    const std::function<void(uint32_t)>& rowHook = engine.fillRowHook;
    auto add = [&](const FileEntry* l, const FileEntry* r, std::optional<Category> c) {
        uint32_t added = c ? FillClassified(pool, l, r, *c) : FillPair(pool, l, r);
        pool.pending += added;
        if (added && rowHook) rowHook(++rows);
    };
    // With the content check the rows are gathered first: whether an alike
    // pair is shown is known only once its bytes have been read. Moved
    // files are looked for before the rows are made, among the one-sided
    // files of a merge of their own.
    const ContentRules contentRules = ContentRulesOf(a);
    const bool gather = contentRules.Reads();
    const Event& cancel = a.CancelEvent;
    const IncludeIndex* admits = useIncludes ? &includes : nullptr;
    const PerSide<std::string> bases{
        {std::string(BaseOf(ls, leftLen)), std::string(BaseOf(rs, rightLen))}};
    const Stretch whole{0, ls.size(), 0, rs.size()};
    MoveIndex moves;
    if (contentRules.detectMoves && !gather) {
        const PerSide<std::vector<const FileEntry*>> oneSided =
            OneSidedFiles(ls, leftLen, rs, rightLen, admits, options.showDirectories, cancel);
        if (!cancel.IsPosted())
            moves = FindMovedFiles(oneSided, bases, {{leftLen, rightLen}}, cancel);
        SetProgressText("Filling containers");
    }
    if (!gather && ScanThreads() > 1 && ls.size() + rs.size() >= kParallelFillFrom) {
        FillInStretches(cnr, options, rowHook, ls, leftLen, rs, rightLen, admits, moves, cancel);
        return;
    }
    std::vector<ContentPair> gathered;
    MergeStretch(ls, leftLen, rs, rightLen, whole, cancel, options.showDirectories,
                 [&](const FileEntry* l, const FileEntry* r) {
                     if (!Admitted(admits, l, leftLen, r, rightLen)) return;
                     std::optional<Category> moved;
                     if (gather)
                         gathered.push_back({l, r});
                     else if (moves.Apply(l, r, moved))
                         add(l, r, moved);
                 });
    if (gather) {
        std::size_t decided = gathered.size();
        std::vector<Category> cats =
            ClassifyByContents(gathered, bases, contentRules, cancel, decided);
        gathered.resize(decided);
        if (contentRules.detectMoves && !cancel.IsPosted())
            PairMovedRows(gathered, cats, bases, {{leftLen, rightLen}}, cancel);
        SetProgressText("Filling containers");
        // A cancelled check shows the rows up to the first pair it did not reach.
        for (std::size_t i = 0; i < gathered.size(); ++i)
            if (gathered[i].left || gathered[i].right)
                add(gathered[i].left, gathered[i].right, cats[i]);
    }
    InsertPending(pool);
}

void FillThread() {
    Engine& engine = Engine::Current();
    AppState& a = engine.core.app;
    SideState& left = a.S(Side::Left);
    SideState& right = a.S(Side::Right);
    // In single-directory mode a change on the right alone does not refill.
    if (left.Refresh || (right.Refresh && !a.SingleDirMode)) MatchAndFill(engine);
    FillStatistics();
    left.Refresh = 0;
    right.Refresh = 0;
    engine.containers.Invalidate(Side::Left);
    engine.containers.Invalidate(Side::Right);
    Host().PostBusy(false);
    Host().PostProcessingDone();
    // A cancellation asked for during this pass must not stop the next one.
    a.CancelEvent.Reset();
    UpdateTitle();
}

}  // namespace zv
