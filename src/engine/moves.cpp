#include "engine/moves.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "core/app_state.h"
#include "core/format.h"
#include "core/worker.h"
#include "model/category.h"

namespace zv {

namespace {

// Files up to this size keep the bytes they were hashed from, while all of
// them together take no more than kKeptBytes.
constexpr uint64_t kKeptFile = 64 * 1024;
constexpr uint64_t kKeptBytes = 256ull << 20;

// Regular files only: links and special files carry the system bit.
bool TakesPart(const FileEntry* e) {
    return e && e->Size > 0 && !(e->Attributes & (FILE_DIRECTORY | FILE_SYSTEM));
}

// What the pairing rules look at in a file.
struct Named {
    std::string rel;        // relative name
    std::size_t slash = 0;  // where its last slash is (npos: none)
    std::string folder() const { return slash == std::string::npos ? "" : rel.substr(0, slash); }
    std::string name() const { return slash == std::string::npos ? rel : rel.substr(slash + 1); }
};

Named NamesOf(const FileEntry& e, std::size_t dirLen) {
    Named n;
    n.rel = RelativeName(e, dirLen);
    n.slash = n.rel.rfind('/');
    return n;
}

// One class of equal files, as indices into the two lists.
struct EqualFiles {
    std::vector<std::size_t> lefts;
    std::vector<std::size_t> rights;
};

class Pairing {
public:
    Pairing(std::span<const FileEntry* const> lefts, std::span<const FileEntry* const> rights,
            const PerSide<std::size_t>& dirLens)
        : lefts_(lefts), rights_(rights), dirLens_(dirLens) {}

    // The pairs of one class by the rules: the same name, the same folder,
    // then name order.
    std::vector<MovedPair> Pair(EqualFiles files) const {
        auto byName = [&](Side side, std::span<const FileEntry* const> list) {
            return [this, side, list](std::size_t a, std::size_t b) {
                return NamesOf(*list[a], dirLens_[side]).rel <
                       NamesOf(*list[b], dirLens_[side]).rel;
            };
        };
        std::sort(files.lefts.begin(), files.lefts.end(), byName(Side::Left, lefts_));
        std::sort(files.rights.begin(), files.rights.end(), byName(Side::Right, rights_));
        std::vector<MovedPair> out;
        std::vector<bool> leftTaken(files.lefts.size());
        std::vector<bool> rightTaken(files.rights.size());
        auto match = [&](auto key) {
            std::multimap<std::string, std::size_t> free;
            for (std::size_t k = 0; k < files.rights.size(); ++k)
                if (!rightTaken[k])
                    free.emplace(key(NamesOf(*rights_[files.rights[k]], dirLens_[Side::Right])), k);
            for (std::size_t k = 0; k < files.lefts.size(); ++k) {
                if (leftTaken[k]) continue;
                auto it = free.find(key(NamesOf(*lefts_[files.lefts[k]], dirLens_[Side::Left])));
                if (it == free.end()) continue;
                out.push_back({files.lefts[k], files.rights[it->second]});
                leftTaken[k] = true;
                rightTaken[it->second] = true;
                free.erase(it);
            }
        };
        match([](const Named& n) { return n.name(); });
        match([](const Named& n) { return n.folder(); });
        match([](const Named&) { return std::string(); });
        return out;
    }

private:
    std::span<const FileEntry* const> lefts_;
    std::span<const FileEntry* const> rights_;
    PerSide<std::size_t> dirLens_;
};

// The files of each size met on both sides.
std::vector<EqualFiles> SizesOnBothSides(std::span<const FileEntry* const> lefts,
                                         std::span<const FileEntry* const> rights) {
    std::map<uint64_t, EqualFiles> bySize;
    for (std::size_t i = 0; i < lefts.size(); ++i)
        if (TakesPart(lefts[i])) bySize[lefts[i]->Size].lefts.push_back(i);
    for (std::size_t i = 0; i < rights.size(); ++i) {
        if (!TakesPart(rights[i])) continue;
        auto it = bySize.find(rights[i]->Size);
        if (it != bySize.end()) it->second.rights.push_back(i);
    }
    std::vector<EqualFiles> out;
    for (auto& [size, files] : bySize)
        if (!files.rights.empty()) out.push_back(std::move(files));
    return out;
}

ContentCheckSetup SetupOf(const MoveSearch& search, const char* stage) {
    ContentCheckSetup setup;
    setup.bases = search.bases;
    setup.threads = search.threads;
    if (search.progress)
        setup.progress = [&search, stage](std::size_t done, std::size_t total) {
            search.progress(stage, done, total);
        };
    return setup;
}

}  // namespace

MoveOutcome FindMoves(std::span<const FileEntry* const> lefts,
                      std::span<const FileEntry* const> rights, const MoveSearch& search,
                      const Event& cancel) {
    MoveOutcome outcome;
    const Pairing pairing(lefts, rights, search.dirLens);
    std::vector<MovedPair> candidates;
    // A size met once on each side needs no hash: the byte check decides.
    std::vector<EqualFiles> several;
    for (EqualFiles& files : SizesOnBothSides(lefts, rights)) {
        if (files.lefts.size() == 1 && files.rights.size() == 1)
            candidates.push_back({files.lefts[0], files.rights[0]});
        else
            several.push_back(std::move(files));
    }

    // Hashed in name order on each side, so that neighbours share their
    // folder; small files keep their bytes, so that their pairs need not
    // be read again to be confirmed.
    std::vector<ContentFile> hashed;
    uint64_t smallBytes = 0;
    for (const EqualFiles& files : several) {
        for (std::size_t i : files.lefts) hashed.push_back({Side::Left, lefts[i]});
        for (std::size_t i : files.rights) hashed.push_back({Side::Right, rights[i]});
    }
    std::vector<std::size_t> order(hashed.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const ContentFile& x = hashed[a];
        const ContentFile& y = hashed[b];
        return x.side != y.side ? x.side < y.side : x.entry->Name.str() < y.entry->Name.str();
    });
    std::vector<ContentFile> inOrder;
    std::vector<std::size_t> placeOf(hashed.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        placeOf[order[k]] = k;
        inOrder.push_back(hashed[order[k]]);
        if (hashed[k].entry->Size <= kKeptFile) smallBytes += hashed[k].entry->Size;
    }
    const uint64_t keepUpTo = smallBytes <= kKeptBytes ? kKeptFile : 0;
    HashOutcome hashes = HashContents(inOrder, SetupOf(search, "Hashing"), cancel, keepUpTo);
    for (ContentFailure& f : hashes.failures) outcome.failures.push_back(std::move(f));

    std::vector<MovedPair> byBytes;  // confirmed by the bytes kept
    std::size_t at = 0;
    for (const EqualFiles& files : several) {
        std::map<ContentDigest, EqualFiles> byDigest;
        PerSide<std::map<std::size_t, std::size_t>> place;  // index in the list -> in inOrder
        for (auto [side, list] :
             {std::pair{Side::Left, &files.lefts}, std::pair{Side::Right, &files.rights}}) {
            for (std::size_t i : *list) {
                const std::size_t p = placeOf[at++];
                place[side][i] = p;
                if (const auto& d = hashes.digests[p])
                    (side == Side::Left ? byDigest[*d].lefts : byDigest[*d].rights).push_back(i);
            }
        }
        for (auto& [digest, equal] : byDigest) {
            for (const MovedPair& m : pairing.Pair(std::move(equal))) {
                // The files of a group are of one size: kept both, or neither.
                if (lefts[m.left]->Size > keepUpTo) {
                    candidates.push_back(m);
                } else if (hashes.kept[place[Side::Left][m.left]] ==
                           hashes.kept[place[Side::Right][m.right]]) {
                    byBytes.push_back(m);
                }
            }
        }
    }
    if (cancel.IsPosted()) candidates.clear();

    // A digest can agree by chance, and a file can change after it was
    // hashed: only the bytes themselves make a move.
    std::sort(candidates.begin(), candidates.end(),
              [](const MovedPair& a, const MovedPair& b) { return a.left < b.left; });
    std::vector<ContentPair> pairs;
    for (const MovedPair& p : candidates) pairs.push_back({lefts[p.left], rights[p.right]});
    ContentOutcome compared = CompareContents(pairs, SetupOf(search, "Comparing"), cancel);
    for (ContentFailure& f : compared.failures) outcome.failures.push_back(std::move(f));
    for (std::size_t k = 0; k < candidates.size(); ++k)
        if (compared.results[k] == ContentResult::Same) outcome.moves.push_back(candidates[k]);
    if (!cancel.IsPosted())
        outcome.moves.insert(outcome.moves.end(), byBytes.begin(), byBytes.end());
    std::sort(outcome.moves.begin(), outcome.moves.end(),
              [](const MovedPair& a, const MovedPair& b) { return a.left < b.left; });
    return outcome;
}

// Joins each left one-sided row whose file has moved with the right
// one-sided row of its new place: the joined row is moved, the other left
// empty (both entries null).
namespace {

// FindMoves with the fill's threads, progress and reports.
MoveOutcome SearchWithProgress(const PerSide<std::vector<const FileEntry*>>& files,
                               const PerSide<std::string>& bases,
                               const PerSide<std::size_t>& dirLens, const Event& cancel) {
    MoveSearch search;
    search.bases = bases;
    search.dirLens = dirLens;
    search.threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    search.progress = [](const char* stage, std::size_t done, std::size_t total) {
        SetProgressText(std::string("Looking for moved files: ") + stage + " (" +
                        FormatThousands(done) + " of " + FormatThousands(total) + ")");
    };
    MoveOutcome found = FindMoves(files[Side::Left], files[Side::Right], search, cancel);
    ReportContentFailures(found.failures);
    return found;
}

}  // namespace

void PairMovedRows(std::vector<ContentPair>& rows, std::vector<Category>& cats,
                   const PerSide<std::string>& bases, const PerSide<std::size_t>& dirLens,
                   const Event& cancel) {
    PerSide<std::vector<std::size_t>> at;
    PerSide<std::vector<const FileEntry*>> files;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ContentPair& r = rows[i];
        if (r.left && r.right) continue;
        const Side side = r.left ? Side::Left : Side::Right;
        at[side].push_back(i);
        files[side].push_back(r.left ? r.left : r.right);
    }
    for (const MovedPair& m : SearchWithProgress(files, bases, dirLens, cancel).moves) {
        const std::size_t l = at[Side::Left][m.left];
        const std::size_t r = at[Side::Right][m.right];
        rows[l].right = rows[r].right;
        rows[r] = ContentPair{};
        cats[l] = CAT_MOVED;
    }
}

MoveIndex FindMovedFiles(const PerSide<std::vector<const FileEntry*>>& oneSided,
                         const PerSide<std::string>& bases, const PerSide<std::size_t>& dirLens,
                         const Event& cancel) {
    MoveIndex index;
    for (const MovedPair& m : SearchWithProgress(oneSided, bases, dirLens, cancel).moves)
        index.Add(oneSided[Side::Left][m.left], oneSided[Side::Right][m.right]);
    return index;
}

void MoveIndex::Add(const FileEntry* left, const FileEntry* right) {
    to_.emplace(left, right);
    taken_.insert(right);
}

bool MoveIndex::Apply(const FileEntry*& left, const FileEntry*& right,
                      std::optional<Category>& c) const {
    if (to_.empty() || (left && right)) return true;
    if (right) return !taken_.contains(right);
    auto it = to_.find(left);
    if (it == to_.end()) return true;
    right = it->second;
    c = CAT_MOVED;
    return true;
}

}  // namespace zv
