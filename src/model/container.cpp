/*
 * Stores both sides' rows and hands out ids that go stale when a side is emptied. Rows arrive
 * either as a chain (Allocate, Fill, then Insert, which makes them visible) or ready-made through
 * AppendRows. Each side has a generation, a record store and a count of inserted rows; records
 * beyond that count are allocated but not yet shown. One mutex guards all of it and is not
 * recursive, so public methods lock once, use Find, PartnerLocked and ApplyLocked inside, and call
 * listeners only after unlocking.
 */
#include "model/container.h"

#include <algorithm>
#include <utility>

#include "core/app_state.h"

namespace zv {

namespace {
// The low 32 bits of an id hold the side in bit 31 and the index plus one in the 31 bits below;
// the generation fills the upper half.
constexpr uint32_t kIndexBits = 31;
constexpr uint64_t kIndexMask = (uint64_t{1} << kIndexBits) - 1;
}  // namespace

// Shares the const lookup; casting the const away is sound because this overload is only called on
// a store that is not const.
ContainerRecord& Containers::RecordStore::operator[](std::size_t i) {
    return const_cast<ContainerRecord&>(std::as_const(*this)[i]);
}

// Blocks differ in length, since adopted ones keep the size they came with, so the block is found
// by binary search rather than division. With starts 0 and 4096, record 5000 is entry 904 of the
// second block. `i` must be below size().
const ContainerRecord& Containers::RecordStore::operator[](std::size_t i) const {
    // The last block whose first record is at or before i.
    auto at = std::upper_bound(starts_.begin(), starts_.end(), i) - 1;
    return blocks_[static_cast<std::size_t>(at - starts_.begin())][i - *at];
}

// Finds the block of `first` once and then goes block by block, which spares a search per record.
// `end` must not exceed size(), or the loop would run past the last block; callers clamp it to the
// inserted rows.
template <typename Self, typename Fn>
void Containers::RecordStore::Walk(Self& self, std::size_t first, std::size_t end, Fn fn) {
    if (first >= end) return;
    auto b =
        static_cast<std::size_t>(std::upper_bound(self.starts_.begin(), self.starts_.end(), first) -
                                 self.starts_.begin() - 1);
    for (std::size_t i = first; i < end; ++b) {
        auto& block = self.blocks_[b];
        std::size_t stop = std::min(end, self.starts_[b] + block.size());
        for (; i < stop; ++i) fn(i, block[i - self.starts_[b]]);
    }
}

// Gives one span per block touched: with blocks starting at 0 and 4096, the range 4090 to 4100
// comes back as spans of 6 and 4 records.
std::vector<std::span<const ContainerRecord>> Containers::RecordStore::Spans(
    std::size_t first, std::size_t end) const {
    std::vector<std::span<const ContainerRecord>> spans;
    if (first >= end) return spans;
    auto b = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), first) -
                                      starts_.begin() - 1);
    for (std::size_t i = first; i < end; ++b) {
        std::size_t stop = std::min(end, starts_[b] + blocks_[b].size());
        spans.emplace_back(blocks_[b].data() + (i - starts_[b]), stop - i);
        i = stop;
    }
    return spans;
}

// Never resizes a block beyond its capacity, because that would move records whose addresses
// readers may hold. With 1000 records in a block of capacity 4096, growing by 5000 puts 3096 there
// and 1904 in a new block that starts at 4096.
void Containers::RecordStore::Grow(std::size_t count) {
    size_ += count;
    if (!blocks_.empty()) {
        std::vector<ContainerRecord>& last = blocks_.back();
        // The end of the last block, as far as it goes without moving.
        std::size_t here = std::min(count, last.capacity() - last.size());
        last.resize(last.size() + here);
        count -= here;
    }
    if (count == 0) return;
    std::vector<ContainerRecord> block;
    block.reserve(std::max(count, kBlockRecords));
    block.resize(count);
    // size_ already includes the whole growth, so taking off what is left gives the index of the
    // new block's first record.
    starts_.push_back(size_ - count);
    // Moving a vector hands over its buffer, so records keep their addresses here and also when
    // blocks_ itself reallocates.
    blocks_.push_back(std::move(block));
}

// The start is noted before size_ grows. An empty vector is skipped, as its block would have the
// same start as the one after it.
void Containers::RecordStore::Adopt(std::vector<ContainerRecord>&& records) {
    if (records.empty()) return;
    starts_.push_back(size_);
    size_ += records.size();
    blocks_.push_back(std::move(records));
}

// Row 4 of the right side in generation 1 becomes 0x180000005. Adding one to the index keeps the
// id different from kNoRecord whatever the generation and side are.
RecordId Containers::MakeId(uint32_t generation, Side side, uint32_t index) {
    return (uint64_t{generation} << 32) | (uint64_t{Index(side)} << kIndexBits) |
           (uint64_t{index} + 1);
}

Side Containers::SideOf(RecordId id) {
    return ((id >> kIndexBits) & 1) ? Side::Right : Side::Left;
}

// The index sits in the lowest bits, so adding one names the next record of the same side and
// generation. Nothing is looked up: the result may lie past the end of the chain.
RecordId Containers::NextInChain(RecordId id) {
    return id + 1;
}

ContainerRecord* Containers::Find(RecordId id, bool insertedOnly) {
    return const_cast<ContainerRecord*>(std::as_const(*this).Find(id, insertedOnly));
}

const ContainerRecord* Containers::Find(RecordId id, bool insertedOnly) const {
    if (id == kNoRecord) return nullptr;
    const Store& s = stores_[SideOf(id)];
    if ((id >> 32) != s.generation) return nullptr;
    // Low bits of zero wrap round to a huge index here, which the limit then rejects.
    uint64_t index = (id & kIndexMask) - 1;
    // Readers see inserted rows only; the filling methods pass false to reach records that are
    // allocated but not yet shown.
    uint64_t limit = insertedOnly ? s.inserted : s.records.size();
    return index < limit ? &s.records[index] : nullptr;
}

RecordId Containers::PartnerLocked(RecordId id) const {
    if (id == kNoRecord) return kNoRecord;
    const Side side = SideOf(id);
    if ((id >> 32) != stores_[side].generation) return kNoRecord;
    const Side other = Other(side);
    const Store& o = stores_[other];
    const uint64_t index = (id & kIndexMask) - 1;
    // The id is built with the other side's own generation, since the two sides are emptied
    // separately and their generations can differ. The test is against all records there, so a
    // partner may be allocated and not yet inserted.
    return index < o.records.size() ? MakeId(o.generation, other, static_cast<uint32_t>(index))
                                    : kNoRecord;
}

RecordId Containers::PartnerOf(RecordId id) const {
    std::lock_guard l(mutex_);
    return PartnerLocked(id);
}

RecordId Containers::Allocate(Side side, uint32_t count) {
    std::lock_guard l(mutex_);
    Store& s = stores_[side];
    // Keeps the index plus one within its 31 bits; a larger value would spill into the side bit.
    // Nothing has been allocated when this fails.
    if (s.records.size() + count > kIndexMask) return kNoRecord;
    auto first = static_cast<uint32_t>(s.records.size());
    s.records.Grow(count);
    return count ? MakeId(s.generation, side, first) : kNoRecord;
}

bool Containers::Fill(RecordId id, const ContainerRecord& record) {
    std::lock_guard l(mutex_);
    ContainerRecord* r = Find(id, false);
    if (!r) return false;
    *r = record;
    return true;
}

bool Containers::Fill(RecordId first, std::vector<ContainerRecord>&& records) {
    if (records.empty()) return true;
    std::lock_guard l(mutex_);
    if (!Find(first, false)) return false;
    Store& s = stores_[SideOf(first)];
    uint64_t index = (first & kIndexMask) - 1;
    // The whole range is checked before the first write, so a chain that does not fit changes
    // nothing: 5 records from index 10 on need a size of at least 15.
    if (index + records.size() > s.records.size()) return false;
    for (ContainerRecord& r : records) s.records[index++] = std::move(r);
    return true;
}

bool Containers::Insert(Side side, RecordId first, uint32_t count) {
    uint32_t row;
    {
        std::lock_guard l(mutex_);
        Store& s = stores_[side];
        if (count == 0 || !Find(first, false) || SideOf(first) != side) return false;
        uint64_t index = (first & kIndexMask) - 1;
        // Chains are appended in the order they were allocated.
        if (index != s.inserted || index + count > s.records.size()) return false;
        row = s.inserted;
        s.inserted += count;
    }
    // Notify takes the mutex itself, so calling it within the block above would deadlock.
    Notify(side, ContainerChange::Inserted, row, count);
    return true;
}

bool Containers::AppendRows(PerSide<std::vector<ContainerRecord>>&& rows) {
    const std::size_t count = rows[Side::Left].size();
    if (count != rows[Side::Right].size()) return false;
    if (count == 0) return true;
    PerSide<uint32_t> first{};
    {
        std::lock_guard l(mutex_);
        // Both sides are checked before either is changed, so a refusal leaves them in step. A
        // pending chain is refused because its ids already stand for the next rows.
        for (Side side : kSides) {
            Store& s = stores_[side];
            if (s.inserted != s.records.size() || s.records.size() + count > kIndexMask)
                return false;
            first[side] = s.inserted;
        }
        for (Side side : kSides) {
            stores_[side].records.Adopt(std::move(rows[side]));
            stores_[side].inserted += static_cast<uint32_t>(count);
        }
    }
    // Told only once both sides have grown, so a listener hearing of the left rows already finds
    // their partners.
    for (Side side : kSides)
        Notify(side, ContainerChange::Inserted, first[side], static_cast<uint32_t>(count));
    return true;
}

bool Containers::RemoveAll(Side side) {
    // Freed after the lock is given back: a large side's entries take a
    // while to go.
    RecordStore records;
    std::shared_ptr<Holds> held = std::make_shared<Holds>();
    {
        std::lock_guard l(mutex_);
        Store& s = stores_[side];
        // Makes every id handed out for this side so far stale at once, since Find and
        // PartnerLocked compare the generation first.
        ++s.generation;
        s.inserted = 0;
        std::swap(s.records, records);
        // The side gets a fresh list; the old one lives on as long as a RecordCopy shares it.
        std::swap(s.held, held);
        s.marked = MarkedTotals{};
    }
    Notify(side, ContainerChange::Reset, 0, 0);
    return true;
}

// Adds to the list that earlier RecordCopy objects of this side share, so those keep the new
// storage alive as well.
void Containers::Hold(Side side, std::shared_ptr<const void> keep) {
    std::lock_guard l(mutex_);
    stores_[side].held->push_back(std::move(keep));
}

void Containers::Invalidate(Side side) {
    // RowCount has locked and unlocked by the time Notify runs, as arguments are evaluated before
    // the call.
    Notify(side, ContainerChange::Invalidated, 0, RowCount(side));
}

RecordId Containers::QueryFirst(Side side) const {
    std::lock_guard l(mutex_);
    const Store& s = stores_[side];
    return s.inserted ? MakeId(s.generation, side, 0) : kNoRecord;
}

RecordId Containers::QueryNext(RecordId id) const {
    std::lock_guard l(mutex_);
    if (!Find(id)) return kNoRecord;
    RecordId next = id + 1;
    return Find(next) ? next : kNoRecord;
}

RecordId Containers::QueryNextSelected(Side side, RecordId after) const {
    std::lock_guard l(mutex_);
    const Store& s = stores_[side];
    uint64_t start = 0;
    if (after != kNoRecord) {
        if (!Find(after)) return kNoRecord;
        // The low bits are the index plus one, which is already the row after it: for row 4 they
        // are 5, where the search starts.
        start = (after & kIndexMask);
    }
    for (uint64_t i = start; i < s.inserted; ++i) {
        if (s.records[i].Attr & CRA_SELECTED)
            return MakeId(s.generation, side, static_cast<uint32_t>(i));
    }
    return kNoRecord;
}

uint32_t Containers::RowCount(Side side) const {
    std::lock_guard l(mutex_);
    return stores_[side].inserted;
}

void Containers::ForEachRow(
    const std::function<void(const ContainerRecord&, const ContainerRecord&)>& fn) const {
    std::lock_guard l(mutex_);
    const Store& left = stores_[Side::Left];
    const Store& right = stores_[Side::Right];
    // While chains are being inserted one side may be ahead; its surplus rows are left out until
    // the other side catches up.
    uint32_t rows = std::min(left.inserted, right.inserted);
    // The names live in blocks of their own, scattered in memory: fetch a
    // few rows ahead so a whole listing does not wait on each one.
    constexpr uint32_t kAhead = 8;
    for (uint32_t i = 0; i < rows; ++i) {
        if (i + kAhead < rows) {
            left.records[i + kAhead].Entry().Name.Prefetch();
            right.records[i + kAhead].Entry().Name.Prefetch();
        }
        fn(left.records[i], right.records[i]);
    }
}

void Containers::ForEachInRows(
    Side side, uint32_t first, uint32_t last,
    const std::function<void(uint32_t, const ContainerRecord&)>& fn) const {
    std::lock_guard l(mutex_);
    const Store& s = stores_[side];
    // Without the test for zero, the subtraction below would wrap to the largest uint32_t. A
    // `last` beyond the end is fine, as it is cut to the final row.
    if (s.inserted == 0 || first >= s.inserted) return;
    last = std::min(last, s.inserted - 1);
    s.records.ForRange(first, std::size_t{last} + 1, [&](std::size_t i, const ContainerRecord& r) {
        fn(static_cast<uint32_t>(i), r);
    });
}

std::vector<std::span<const ContainerRecord>> Containers::RowSpans(Side side, uint32_t first,
                                                                   uint32_t end) const {
    std::lock_guard l(mutex_);
    const Store& s = stores_[side];
    // The spans point into the blocks' buffers, which later appends neither move nor resize beyond
    // their capacity, so they stay valid after unlocking until the side is emptied.
    return s.records.Spans(first, std::min(end, s.inserted));
}

RecordId Containers::RecordAt(Side side, uint32_t row) const {
    std::lock_guard l(mutex_);
    const Store& s = stores_[side];
    return row < s.inserted ? MakeId(s.generation, side, row) : kNoRecord;
}

std::optional<uint32_t> Containers::RowOf(RecordId id) const {
    std::lock_guard l(mutex_);
    if (!Find(id)) return std::nullopt;
    return static_cast<uint32_t>((id & kIndexMask) - 1);
}

std::optional<RecordCopy> Containers::Get(RecordId id) const {
    std::lock_guard l(mutex_);
    const ContainerRecord* r = Find(id);
    if (!r) return std::nullopt;
    // The copy shares the side's whole list of kept storage, not just the part its own entry lies
    // in, so a long-lived copy holds all of that in memory.
    return RecordCopy(*r, stores_[SideOf(id)].held);
}

bool Containers::IsLive(RecordId id) const {
    std::lock_guard l(mutex_);
    return Find(id) != nullptr;
}

// 0 means either no bits set or a record that is gone; IsLive tells the two apart.
uint32_t Containers::QueryEmphasis(RecordId id) const {
    std::lock_guard l(mutex_);
    const ContainerRecord* r = Find(id);
    return r ? r->Attr : 0;
}

// `refused` is only ever set, never reset, so one flag can gather the answers of many rows. The
// totals move with the selected bit alone, which is why setting a bit that is already set returns
// 0 and counts nothing twice.
int Containers::ApplyLocked(Store& s, const Store& other, std::size_t row, ContainerRecord& r,
                            uint32_t bits, bool on, bool& refused) {
    bool wasSelected = r.Attr & CRA_SELECTED;
    if (on && (bits & CRA_SELECTED) && !wasSelected) {
        const ContainerRecord* partner = row < other.inserted ? &other.records[row] : nullptr;
        if (r.Entry().empty() || (partner && (partner->Attr & CRA_SELECTED))) {
            refused = true;
            // Only the selection is dropped; other bits in the same request are still applied.
            bits &= ~CRA_SELECTED;
        }
    }
    r.Attr = on ? (r.Attr | bits) : (r.Attr & ~bits);
    bool isSelected = r.Attr & CRA_SELECTED;
    if (wasSelected == isSelected) return 0;
    MarkedTotals& marked = s.marked;
    const FileEntry& e = r.Entry();
    // A directory can be selected and still returns 1 or -1, but stays out of the totals. For
    // files, marking 300 bytes takes 2 files and 1000 bytes to 3 and 1300; unmarking subtracts the
    // same Size, so an entry must not change while it is marked.
    if (!(e.Attributes & FILE_DIRECTORY)) {
        if (isSelected) {
            ++marked.count;
            marked.bytes += e.Size;
        } else {
            --marked.count;
            marked.bytes -= e.Size;
        }
    }
    return isSelected ? 1 : -1;
}

bool Containers::SetEmphasis(Side side, RecordId id, uint32_t bits, bool on) {
    return on ? ChangeEmphasis(side, id, 0, bits) : ChangeEmphasis(side, id, bits, 0);
}

// Selecting a whole side of three rows whose middle one is blank marks the other two, with one
// SelectionRefused, one ContainerChanged for rows 0 to 2 and one MarkedChanged. Clearing and
// setting the selected bit in one call reports MarkedChanged even if the totals end where they
// began.
bool Containers::ChangeEmphasis(Side side, RecordId id, uint32_t clear, uint32_t set) {
    bool refused = false;
    bool selectionChanged = false;
    uint32_t first = 0;
    uint32_t count = 0;
    SelectionObserver* observer;
    ContainerListener* listener;
    {
        std::lock_guard l(mutex_);
        Store& s = stores_[side];
        const Store& other = stores_[Other(side)];
        auto apply = [&](std::size_t row, ContainerRecord& r) {
            if (clear)
                selectionChanged |= ApplyLocked(s, other, row, r, clear, false, refused) != 0;
            if (set) selectionChanged |= ApplyLocked(s, other, row, r, set, true, refused) != 0;
        };
        // An empty side leaves count at 0, so the listener is not called, yet the result is true.
        if (id == kNoRecord) {
            s.records.ForRange(0, s.inserted, apply);
            count = s.inserted;
        } else {
            ContainerRecord* r = Find(id);
            if (!r || SideOf(id) != side) return false;
            first = static_cast<uint32_t>((id & kIndexMask) - 1);
            apply(first, *r);
            count = 1;
        }
        // Copied under the lock and used after it, so that a callback may call back into the
        // containers, for instance to read Marked.
        observer = observer_;
        listener = listener_;
    }
    if (refused && observer) observer->SelectionRefused(side);
    if (count && listener) listener->ContainerChanged(side, ContainerChange::Changed, first, count);
    if (selectionChanged && observer) observer->MarkedChanged(side);
    return true;
}

MarkedTotals Containers::Marked(Side side) const {
    std::lock_guard l(mutex_);
    return stores_[side].marked;
}

std::string Containers::CheckConsistency() const {
    std::lock_guard l(mutex_);
    const Store& left = stores_[Side::Left];
    const Store& right = stores_[Side::Right];
    // Checked first because the walk below reads the other side's record at the same row, which
    // must exist.
    if (left.inserted != right.inserted) {
        return "rows out of step: " + std::to_string(left.inserted) + " left, " +
               std::to_string(right.inserted) + " right";
    }
    for (Side side : {Side::Left, Side::Right}) {
        const Store& s = stores_[side];
        const Store& o = stores_[Other(side)];
        MarkedTotals recount;
        std::string fault;
        s.records.ForRange(0, s.inserted, [&](std::size_t row, const ContainerRecord& r) {
            // ForRange cannot be stopped midway, so once a fault is found the remaining rows are
            // passed over.
            if (!fault.empty()) return;
            const auto index = static_cast<uint32_t>(row);
            const RecordId id = MakeId(s.generation, side, index);
            const RecordId partner = PartnerLocked(id);
            const std::string where =
                std::string(side == Side::Left ? "left" : "right") + " row " + std::to_string(row);
            if (partner != MakeId(o.generation, Other(side), index) ||
                PartnerLocked(partner) != id) {
                fault = where + ": partners do not point at each other";
                return;
            }
            if (!(r.Attr & CRA_SELECTED)) return;
            if (r.Entry().empty()) fault = where + ": a blank half is marked";
            if (o.records[row].Attr & CRA_SELECTED) fault = where + ": marked on both sides";
            if (!(r.Entry().Attributes & FILE_DIRECTORY)) {
                ++recount.count;
                recount.bytes += r.Entry().Size;
            }
        });
        if (!fault.empty()) return fault;
        if (recount.count != s.marked.count || recount.bytes != s.marked.bytes) {
            return std::string(side == Side::Left ? "left" : "right") + " marked totals " +
                   std::to_string(s.marked.count) + " files " + std::to_string(s.marked.bytes) +
                   " bytes, a recount " + std::to_string(recount.count) + " files " +
                   std::to_string(recount.bytes) + " bytes";
        }
    }
    return {};
}

// The listener is not owned. Calls are made on a copy of the pointer outside the lock, so one may
// still be running on another thread when this returns; the old listener has to outlive it.
// SetObserver follows the same rule.
void Containers::SetListener(ContainerListener* listener) {
    std::lock_guard l(mutex_);
    listener_ = listener;
}

void Containers::SetObserver(SelectionObserver* observer) {
    std::lock_guard l(mutex_);
    observer_ = observer;
}

void Containers::Notify(Side side, ContainerChange change, uint32_t first, uint32_t count) {
    ContainerListener* listener;
    {
        std::lock_guard l(mutex_);
        listener = listener_;
    }
    if (listener) listener->ContainerChanged(side, change, first, count);
}

}  // namespace zv
