#pragma once

// The two containers: each side's rows (ContainerRecord) with their emphasis
// bits. Safe to call from any thread (one lock for both, short critical
// sections). Rows are in step: row N of the left container and row N of the
// right one form one row. A record is named by a stable RecordId; a record
// that a later RemoveAll freed is recognised as gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.h"
#include "core/side.h"
#include "model/category.h"
#include "model/file_entry.h"

namespace zv {

// Emphasis bits.
enum : uint32_t {
    CRA_SELECTED = 0x00000001,
    CRA_INUSE = 0x00000008,
    CRA_DISABLED = 0x00001000,
    CRA_SOURCE = 0x00004000,
};

// 0 is no record. Otherwise generation, side and index packed together.
using RecordId = uint64_t;
inline constexpr RecordId kNoRecord = 0;

// A row of one side. The record does not own its entry: it points into
// storage that the containers keep alive (Containers::Hold) until the
// record is freed, so a fill copies no entries and counts no references.
// A record's partner is the record of the same row on the other side
// (Containers::PartnerOf).
class ContainerRecord {
public:
    uint16_t Attr = 0;        // emphasis bits (all below 0x10000)
    uint16_t TextOffset = 0;  // the File Name column shows Entry().Name from here
    zv::Category Category = CAT_UNIQUE;

    // The row's file on this side; the empty entry for the blank half of a
    // one-sided row.
    const FileEntry& Entry() const { return entry_ ? *entry_ : kEmptyEntry; }
    // `entry` (nullptr: the blank half) must stay where it is, unchanged,
    // for as long as the record lives.
    void SetEntry(const FileEntry* entry) { entry_ = entry; }

    // The name from TextOffset on.
    std::string Text() const {
        std::string text;
        Entry().Name.AppendTo(text, TextOffset);
        return text;
    }
    // The same spelt by `speller`: valid until its next use.
    std::string_view Text(NameSpeller& speller) const {
        return speller.Spell(Entry().Name, TextOffset);
    }
    // The name as a listing shows it: a directory's with a trailing '/'
    // (built in `scratch`, which must outlive the answer).
    std::string_view ShownName(std::string& scratch) const {
        scratch.clear();
        Entry().Name.AppendTo(scratch, TextOffset);
        if (Entry().Attributes & FILE_DIRECTORY) scratch += '/';
        return scratch;
    }
    // The same, a file's spelt by `speller` (valid until its next use).
    std::string_view ShownName(NameSpeller& speller, std::string& scratch) const {
        const std::string_view text = Text(speller);
        if (!(Entry().Attributes & FILE_DIRECTORY)) return text;
        scratch.assign(text);
        scratch += '/';
        return scratch;
    }

private:
    const FileEntry* entry_ = nullptr;
};

// A row that stands for a directory (shown with ShowDirectories).
inline bool IsDirectoryRow(const ContainerRecord& r) {
    return (r.Entry().Attributes & FILE_DIRECTORY) != 0;
}

static_assert(sizeof(ContainerRecord) <= 16, "a record is two words: one per row and side");

// A record read out of the containers, with a share of what its entry lies
// in: it stays readable after RemoveAll frees the record it was read from.
class RecordCopy : public ContainerRecord {
public:
    RecordCopy(const ContainerRecord& record, std::shared_ptr<const void> keep)
        : ContainerRecord(record), keep_(std::move(keep)) {}

private:
    std::shared_ptr<const void> keep_;
};

enum class ContainerChange {
    Reset,        // all records removed
    Inserted,     // rows [first, first + count) appended
    Changed,      // emphasis of rows [first, first + count) changed
    Invalidated,  // redraw everything
};

// Told of every change, on the thread that made it, outside the lock. A view
// should coalesce these and repaint on its own thread.
class ContainerListener {
public:
    virtual ~ContainerListener() = default;
    virtual void ContainerChanged(Side side, ContainerChange change, uint32_t first,
                                  uint32_t count) = 0;
};

// Told what a change of emphasis means beyond its rows: a selection the
// rules refused, and a change of a side's marked totals. Called on the
// thread that made the change, outside the lock.
class SelectionObserver {
public:
    virtual ~SelectionObserver() = default;
    virtual void SelectionRefused(Side side) = 0;
    virtual void MarkedChanged(Side side) = 0;
};

// The files of a side that are marked: their number and bytes (directories
// are not counted).
struct MarkedTotals {
    uint32_t count = 0;
    uint64_t bytes = 0;
};

class Containers {
public:
    // A chain of `count` zeroed records, not yet shown; ids first..first+count-1
    // follow each other (NextInChain). kNoRecord on failure.
    RecordId Allocate(Side side, uint32_t count);
    static RecordId NextInChain(RecordId id);
    // Fills an allocated record (not yet inserted).
    bool Fill(RecordId id, const ContainerRecord& record);
    // Fills records.size() allocated records from `first` on along the chain,
    // taking over their contents: one lock for a whole chain, so a fill of
    // many rows does not pay a lock per record. False when any is not there.
    bool Fill(RecordId first, std::vector<ContainerRecord>&& records);
    // Appends `count` records of a chain starting at `first`, in chain order.
    bool Insert(Side side, RecordId first, uint32_t count);
    // Removes and frees every record of the side, and lets go of what Hold kept.
    bool RemoveAll(Side side);
    // Keeps `keep` (what the side's records' entries lie in) alive until the
    // side's next RemoveAll. Called before the records that point into it
    // are inserted.
    void Hold(Side side, std::shared_ptr<const void> keep);
    void Invalidate(Side side);

    // Display order; kNoRecord after the last.
    RecordId QueryFirst(Side side) const;
    RecordId QueryNext(RecordId id) const;
    // The next selected record after `after` (kNoRecord: from the first).
    RecordId QueryNextSelected(Side side, RecordId after) const;

    uint32_t RowCount(Side side) const;
    // Calls fn(left, right) for every row in order, under the lock: fn must
    // not call back into the containers. For whole listings (zorvcmp).
    void ForEachRow(const std::function<void(const ContainerRecord& left,
                                             const ContainerRecord& right)>& fn) const;
    // Calls fn(row, record) for the side's rows first..last (inclusive; rows
    // not inserted are left out) in order, under the lock: fn must not call
    // back into the containers. For a view taking in a batch of rows. A
    // record stays at its address until RemoveAll (records are only ever
    // appended), and its entry with it, so a reader that knows no RemoveAll
    // can come may keep it.
    void ForEachInRows(Side side, uint32_t first, uint32_t last,
                       const std::function<void(uint32_t row, const ContainerRecord&)>& fn) const;
    // The side's inserted rows first..end-1 as stretches of records lying
    // side by side, for a reader that keeps the records (see ForEachInRows)
    // and reads them outside the lock.
    std::vector<std::span<const ContainerRecord>> RowSpans(Side side, uint32_t first,
                                                           uint32_t end) const;
    RecordId RecordAt(Side side, uint32_t row) const;
    std::optional<uint32_t> RowOf(RecordId id) const;
    std::optional<RecordCopy> Get(RecordId id) const;
    bool IsLive(RecordId id) const;
    static Side SideOf(RecordId id);
    // The record of the same row on the other side; kNoRecord when the
    // record is gone or that side has no record there.
    RecordId PartnerOf(RecordId id) const;

    // Sets or clears emphasis bits of one record, or of every record when id
    // is kNoRecord. Selecting a record whose partner is selected, or a blank
    // half, is refused, and the observer told. A change of selection moves
    // the side's marked totals and tells the observer. False when the record
    // is gone.
    bool SetEmphasis(Side side, RecordId id, uint32_t bits, bool on);
    // Clears the bits `clear`, then sets `set`, as two SetEmphasis calls
    // would, under one lock and with one change told.
    bool ChangeEmphasis(Side side, RecordId id, uint32_t clear, uint32_t set);
    uint32_t QueryEmphasis(RecordId id) const;
    // Kept with the rows under the same lock, so they always match them;
    // RemoveAll clears them with the rows.
    MarkedTotals Marked(Side side) const;

    // What is wrong with the containers as they stand, in words; empty when
    // nothing is: both sides hold the same number of rows, partners point
    // at each other, no row is marked on both sides, no blank half is
    // marked, and each side's marked totals equal a recount. For tests, which
    // ask after every step; it walks every row under the lock.
    std::string CheckConsistency() const;

    void SetListener(ContainerListener* listener);
    void SetObserver(SelectionObserver* observer);

    // Appends rows made beforehand to both containers in step and inserts
    // them: record i of rows[Left] and of rows[Right] form one row. The
    // vectors' storage is taken over, not copied. False (nothing appended)
    // while a chain is allocated and not yet inserted, or when the ids ran out.
    bool AppendRows(PerSide<std::vector<ContainerRecord>>&& rows);

private:
    // A side's records: blocks that never move once made, so that a record
    // stays at its address until RemoveAll, and so that a block of rows made
    // elsewhere can join as it is.
    class RecordStore {
    public:
        std::size_t size() const { return size_; }
        ContainerRecord& operator[](std::size_t i);
        const ContainerRecord& operator[](std::size_t i) const;
        // Appends `count` empty records.
        void Grow(std::size_t count);
        // Appends the records, their storage taken over.
        void Adopt(std::vector<ContainerRecord>&& records);
        // The records [first, end) as stretches that lie side by side.
        std::vector<std::span<const ContainerRecord>> Spans(std::size_t first,
                                                            std::size_t end) const;
        // Calls fn(index, record) for the records [first, end), in order.
        template <typename Fn>
        void ForRange(std::size_t first, std::size_t end, Fn fn) const {
            Walk(*this, first, end, fn);
        }
        template <typename Fn>
        void ForRange(std::size_t first, std::size_t end, Fn fn) {
            Walk(*this, first, end, fn);
        }

    private:
        template <typename Self, typename Fn>
        static void Walk(Self& self, std::size_t first, std::size_t end, Fn fn);

        // Fresh blocks hold this many records (a chain may also fill the end of one).
        static constexpr std::size_t kBlockRecords = 4096;
        std::vector<std::vector<ContainerRecord>> blocks_;
        std::vector<std::size_t> starts_;  // index of each block's first record
        std::size_t size_ = 0;
    };

    // What Hold keeps for a side. Appended to under the lock only while it
    // is the side's own; a RecordCopy merely keeps it from being freed.
    using Holds = std::vector<std::shared_ptr<const void>>;

    struct Store {
        uint32_t generation = 1;
        uint32_t inserted = 0;
        RecordStore records;
        MarkedTotals marked;
        std::shared_ptr<Holds> held = std::make_shared<Holds>();
    };

    static RecordId MakeId(uint32_t generation, Side side, uint32_t index);
    // The record behind an id of the current generation, or nullptr. Lock held.
    ContainerRecord* Find(RecordId id, bool insertedOnly = true);
    const ContainerRecord* Find(RecordId id, bool insertedOnly = true) const;
    // PartnerOf with the lock held.
    RecordId PartnerLocked(RecordId id) const;
    // Applies bits to one record; returns the selection change (+1, -1, 0) and
    // whether it was refused. Lock held.
    // `row` is the record's row, for its partner in `other`.
    int ApplyLocked(Store& s, const Store& other, std::size_t row, ContainerRecord& r,
                    uint32_t bits, bool on, bool& refused);
    void Notify(Side side, ContainerChange change, uint32_t first, uint32_t count);

    mutable std::mutex mutex_;
    PerSide<Store> stores_;
    ContainerListener* listener_ = nullptr;
    SelectionObserver* observer_ = nullptr;
};

}  // namespace zv
