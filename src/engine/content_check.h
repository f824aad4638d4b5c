#pragma once

// The content check: the two files of a pair that the rules call alike are
// read and compared byte for byte, several pairs at once. Two files of the
// same size and date can still hold other bytes.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/event.h"
#include "core/platform/error_codes.h"
#include "core/side.h"
#include "model/category.h"
#include "model/file_entry.h"

namespace zv {

// One pair to compare: entries of the side sets, which must outlive the check.
struct ContentPair {
    const FileEntry* left = nullptr;
    const FileEntry* right = nullptr;
};

enum class ContentResult : uint8_t {
    Unchecked,   // not reached: the check was cancelled first
    Same,        // the same bytes (or, for two links, the same target)
    Differs,     // other bytes
    Unreadable,  // a file could not be read, or is no regular file or link
};

// A file the check could not read, for the report.
struct ContentFailure {
    std::string path;
    fs::Status status;     // why; ok() when the file is of a kind that has no contents
    std::string kind;      // that kind ("a FIFO", "a device"), else empty
    bool changed = false;  // it changed since it was listed or while it was read
};

struct ContentOutcome {
    std::vector<ContentResult> results;  // one per pair, in order
    std::vector<ContentFailure> failures;
};

struct ContentCheckSetup {
    // Each side's base directory: files are reached beneath it, never
    // through a link below it.
    PerSide<std::string> bases;
    std::size_t threads = 4;
    // Called now and then from the calling thread with the pairs done so far.
    std::function<void(std::size_t done, std::size_t total)> progress;
};

// Compares every pair; stops early (leaving the rest Unchecked) once cancel
// is posted. Blocks until its reading threads have ended.
ContentOutcome CompareContents(std::span<const ContentPair> pairs, const ContentCheckSetup& setup,
                               const Event& cancel);

// One file of one side, to be hashed.
struct ContentFile {
    Side side = Side::Left;
    const FileEntry* entry = nullptr;
};

// A 128-bit digest of a file's bytes.
struct ContentDigest {
    uint64_t low = 0;
    uint64_t high = 0;
    friend bool operator==(const ContentDigest&, const ContentDigest&) = default;
    friend auto operator<=>(const ContentDigest&, const ContentDigest&) = default;
};

struct HashOutcome {
    // One per file, in order; none for a file not reached (cancelled), not
    // readable, no regular file, or changed since it was listed.
    std::vector<std::optional<ContentDigest>> digests;
    // The bytes of each file with a digest of at most keepUpTo bytes, as
    // they were hashed; empty for the others.
    std::vector<std::string> kept;
    std::vector<ContentFailure> failures;
};

// Hashes every file (XXH3-128) with the setup's threads, keeping the bytes
// of those of at most keepUpTo bytes; stops early once cancel is posted.
HashOutcome HashContents(std::span<const ContentFile> files, const ContentCheckSetup& setup,
                         const Event& cancel, uint64_t keepUpTo = 0);

// Reports the failures as warnings, the first few one by one.
void ReportContentFailures(std::span<const ContentFailure> failures);

// The report text of a failure.
std::string ContentFailureText(const ContentFailure& f);

// How a fill's pairs are classified.
struct ContentRules {
    // By their bytes: equal bytes are alike whatever the dates, other bytes
    // newer or older by the dates (content when those agree).
    bool byContent = false;
    // The pairs the rules call alike are read to confirm them.
    bool checkAlike = false;
    bool indicateArchived = false;
    // One-sided files are searched for moves.
    bool detectMoves = false;
    // Whether a fill reads files at all.
    bool Reads() const { return byContent || checkAlike; }
};

// The rules of the options; nothing is read in single-directory mode or
// with a snapshot on either side (a snapshot records no bytes).
ContentRules ContentRulesOf(const AppState& a);

// The categories of a fill's rows (a one-sided row has one entry null) by
// the rules: CAT_CONTENT when bytes of equal dates differ or a file could
// not be read (each such file is reported; a pair that cannot be compared
// is never taken for alike). Shows "Comparing contents" with the counts as
// progress. `decided` is the number of leading rows whose category is
// known: all of them unless cancel was posted.
std::vector<Category> ClassifyByContents(std::span<const ContentPair> rows,
                                         const PerSide<std::string>& bases,
                                         const ContentRules& rules, const Event& cancel,
                                         std::size_t& decided);

}  // namespace zv
