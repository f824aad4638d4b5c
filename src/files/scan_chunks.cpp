/*
 * Manages by hand the storage behind a scan's directories. An entry list switches between nothing,
 * one inline entry and a vector, with the kind telling which union member is alive. Chunks are
 * built one after another in mapped blocks, and the total count alone tells how many in the last
 * block are alive. Growing, splicing and clearing all rely on that count being exact.
 */
#include "files/scan_chunks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace zv {

ChunkEntries& ChunkEntries::operator=(std::vector<FileEntry>&& entries) {
    Reset();
    if (!entries.empty()) {
        new (&many_) std::vector<FileEntry>(std::move(entries));
        kind_ = Kind::Many;
        Fit();
    }
    return *this;
}

// Shrinks only when the spare room exceeds an eighth of the size: 100 entries in room for 128 are
// refitted (28 > 12), in room for 110 they stay.
void ChunkEntries::Fit() {
    if (kind_ != Kind::Many) return;
    const std::size_t n = many_.size();
    if (n <= 1) {
        // The vector moves out first because the inline entry takes over the same bytes.
        std::vector<FileEntry> many = std::move(many_);
        Reset();
        if (n == 1) {
            new (&one_) FileEntry(std::move(many.front()));
            kind_ = Kind::One;
        }
    } else if (many_.capacity() - n > n / 8) {
        many_.shrink_to_fit();
    }
}

void ChunkEntries::Reset() noexcept {
    if (kind_ == Kind::One)
        one_.~FileEntry();
    else if (kind_ == Kind::Many)
        many_.~vector();
    kind_ = Kind::None;
}

// Expects no live member here. The kind is set last, so a copy that throws leaves the list empty
// rather than naming a member that was not built.
void ChunkEntries::CopyFrom(const ChunkEntries& other) {
    if (other.kind_ == Kind::One)
        new (&one_) FileEntry(other.one_);
    else if (other.kind_ == Kind::Many)
        new (&many_) std::vector<FileEntry>(other.many_);
    kind_ = other.kind_;
}

void ChunkEntries::MoveFrom(ChunkEntries& other) noexcept {
    if (other.kind_ == Kind::One)
        new (&one_) FileEntry(std::move(other.one_));
    else if (other.kind_ == Kind::Many)
        new (&many_) std::vector<FileEntry>(std::move(other.many_));
    kind_ = other.kind_;
    other.Reset();
}

// Must not be called on a list that is already a vector, whose entries Reset would destroy. The
// room is reserved before the entry moves, so a failed allocation leaves the list as it was.
void ChunkEntries::Spill(std::size_t room) {
    std::vector<FileEntry> many;
    many.reserve(std::max<std::size_t>(room, 2));
    if (kind_ == Kind::One) many.push_back(std::move(one_));
    Reset();
    new (&many_) std::vector<FileEntry>(std::move(many));
    kind_ = Kind::Many;
}

void ChunkEntries::reserve(std::size_t n) {
    if (kind_ == Kind::Many)
        many_.reserve(n);
    else if (n > 1)
        Spill(n);
}

void ChunkEntries::push_back(FileEntry entry) {
    if (kind_ == Kind::None) {
        new (&one_) FileEntry(std::move(entry));
        kind_ = Kind::One;
        return;
    }
    if (kind_ == Kind::One) Spill(2);
    many_.push_back(std::move(entry));
}

void ChunkEntries::resize(std::size_t n) {
    if (n == 0) {
        Reset();
    } else if (kind_ == Kind::Many) {
        many_.resize(n);
    } else {
        // Going from one entry to three spills once with room for three, then appends two default
        // entries; going from none to one stays inline.
        if (n > 1) Spill(n);
        while (size() < n) push_back(FileEntry{});
    }
}

std::vector<FileEntry> ChunkEntries::TakeVector() {
    std::vector<FileEntry> out;
    if (kind_ == Kind::Many)
        out = std::move(many_);
    else if (kind_ == Kind::One)
        out.push_back(std::move(one_));
    Reset();
    return out;
}

ChunkOrder& ChunkOrder::operator=(const ChunkOrder& other) {
    // Without this check Assign would free the very slots about to be copied.
    if (this == &other) return *this;
    const std::size_t n = other.size();
    if (n == 0) {
        clear();
    } else {
        Assign(n);
        std::memcpy(slots_.get() + kHead, other.slots_.get() + kHead, n * sizeof(uint16_t));
    }
    return *this;
}

void ChunkOrder::Assign(std::size_t n) {
    if (n == 0) {
        clear();
        return;
    }
    slots_.reset(new uint16_t[n + kHead]);
    // The low half goes first, as size() reads it: 70000 is stored as 4464 and 1. The length must
    // fit in 32 bits.
    slots_[0] = static_cast<uint16_t>(n);
    slots_[1] = static_cast<uint16_t>(n >> 16);
}

Chunks::Chunks(const Chunks& other) {
    for (const Chunk& c : other) push_back(c);
}

Chunk* Chunks::MapBlock() {
    void* p = mmap(nullptr, kBlock * sizeof(Chunk), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<Chunk*>(p);
}

void Chunks::UnmapBlock(Chunk* block, std::size_t count) {
    // Unmapping runs no destructors, so the live chunks are ended first; `count` must cover
    // exactly those.
    for (std::size_t i = 0; i < count; ++i) block[i].~Chunk();
    munmap(block, kBlock * sizeof(Chunk));
}

Chunk& Chunks::emplace_back() {
    // A multiple of kBlock means there is no block yet or the last one is full. With 130 chunks
    // the next goes to slot 2 of the third block.
    if (size_ % kBlock == 0) {
        Chunk* block = MapBlock();
        try {
            blocks_.push_back(block);
        } catch (...) {
            // The list does not own the block yet, so it would leak; no chunk lives in it.
            UnmapBlock(block, 0);
            throw;
        }
    }
    Chunk* c = new (blocks_.back() + size_ % kBlock) Chunk();
    ++size_;
    return *c;
}

void Chunks::clear() {
    for (std::size_t b = 0; b < blocks_.size(); ++b)
        UnmapBlock(blocks_[b], std::min(kBlock, size_ - b * kBlock));
    blocks_.clear();
    size_ = 0;
}

// Passes ownership of the block to the caller, who must end its chunks and unmap it. What remains
// is whole blocks, so size_ is again a multiple of kBlock.
std::pair<Chunk*, std::size_t> Chunks::TakeTail() {
    const std::size_t count = size_ % kBlock;
    if (count == 0) return {nullptr, 0};
    Chunk* tail = blocks_.back();
    blocks_.pop_back();
    size_ -= count;
    return {tail, count};
}

void Chunks::Splice(Chunks& more) {
    if (empty()) {
        Swap(more);
        return;
    }
    // Both partial blocks come off first, since a block that isn't full may only stand last.
    // Joining 70 and 130 chunks sets aside 6 and 2, links three whole blocks (192), then appends
    // the 8 for 200.
    const auto [tail, tailCount] = TakeTail();
    const auto [moreTail, moreTailCount] = more.TakeTail();
    auto release = [&] {
        if (tail) UnmapBlock(tail, tailCount);
        if (moreTail) UnmapBlock(moreTail, moreTailCount);
    };
    try {
        blocks_.insert(blocks_.end(), more.blocks_.begin(), more.blocks_.end());
        size_ += more.size_;
        // Dropped at once so that the moved blocks have a single owner if a later append throws.
        more.blocks_.clear();
        more.size_ = 0;
        for (std::size_t i = 0; i < tailCount; ++i) push_back(std::move(tail[i]));
        for (std::size_t i = 0; i < moreTailCount; ++i) push_back(std::move(moreTail[i]));
    } catch (...) {
        release();
        throw;
    }
    // The moved-from chunks in the old tails still need their destructors, and their blocks
    // unmapping.
    release();
}

}  // namespace zv
