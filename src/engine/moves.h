#pragma once

// The moved-file search: of the files on one side only, those whose bytes
// are the bytes of a file on the other side only were moved or renamed.
// Files are grouped by size first, so that only sizes met on both sides
// are read; within a group of several the files are hashed, and every pair
// is confirmed byte for byte before it is believed.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/event.h"
#include "core/side.h"
#include "engine/content_check.h"
#include "model/category.h"
#include "model/file_entry.h"

namespace zv {

// One move found: indices into the lists given.
struct MovedPair {
    std::size_t left = 0;
    std::size_t right = 0;
    friend bool operator==(const MovedPair&, const MovedPair&) = default;
};

struct MoveSearch {
    // Each side's base directory: files are read beneath it, never through
    // a link below it.
    PerSide<std::string> bases;
    // Where the relative names start in the entries' names.
    PerSide<std::size_t> dirLens{{0, 0}};
    std::size_t threads = 4;
    // Called now and then with a stage's counts.
    std::function<void(const char* stage, std::size_t done, std::size_t total)> progress;
};

struct MoveOutcome {
    std::vector<MovedPair> moves;  // in the order of the left files
    std::vector<ContentFailure> failures;
};

// Pairs files of `lefts` with files of `rights` whose bytes are equal.
// Zero-byte files, directories, links and special files never take part. Among several equal
// files, those of the same name pair first, then those in the same folder,
// then the rest in name order; what is left over stays unpaired. Once
// cancel is posted the search ends with the moves confirmed so far.
MoveOutcome FindMoves(std::span<const FileEntry* const> lefts,
                      std::span<const FileEntry* const> rights, const MoveSearch& search,
                      const Event& cancel);

// Joins each left one-sided row (a pair with a null right) whose file has
// moved with the right one-sided row of its new place: the joined row
// becomes CAT_MOVED and the other is emptied (both entries null). Shows
// "Looking for moved files" with the counts as progress; files that could
// not be read are reported.
void PairMovedRows(std::vector<ContentPair>& rows, std::vector<Category>& cats,
                   const PerSide<std::string>& bases, const PerSide<std::size_t>& dirLens,
                   const Event& cancel);

// Where the moved files of a fill went, looked up while its rows are made.
class MoveIndex {
public:
    void Add(const FileEntry* left, const FileEntry* right);
    bool empty() const { return to_.empty(); }
    // The row a merged pair makes: a left one-sided file that moved takes
    // its new place as the right half and CAT_MOVED; the right one-sided
    // row of that place makes no row (false). Other pairs stay as they are.
    bool Apply(const FileEntry*& left, const FileEntry*& right, std::optional<Category>& c) const;

private:
    std::unordered_map<const FileEntry*, const FileEntry*> to_;
    std::unordered_set<const FileEntry*> taken_;
};

// The moves among the one-sided files of a fill (each side's list in name
// order); progress and reports as PairMovedRows.
MoveIndex FindMovedFiles(const PerSide<std::vector<const FileEntry*>>& oneSided,
                         const PerSide<std::string>& bases, const PerSide<std::size_t>& dirLens,
                         const Event& cancel);

}  // namespace zv
