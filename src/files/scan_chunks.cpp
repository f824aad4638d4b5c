#include "files/scan_chunks.h"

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

void ChunkEntries::Fit() {
    if (kind_ != Kind::Many) return;
    const std::size_t n = many_.size();
    if (n <= 1) {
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
    slots_[0] = static_cast<uint16_t>(n);
    slots_[1] = static_cast<uint16_t>(n >> 16);
}

Chunks::Chunks(const Chunks& other) {
    for (const Chunk& c : other) push_back(c);
}

Chunk& Chunks::emplace_back() {
    if (size_ % kBlock == 0) blocks_.emplace_back().reserve(kBlock);
    ++size_;
    return blocks_.back().emplace_back();
}

void Chunks::Splice(Chunks& more) {
    if (empty()) {
        Swap(more);
        return;
    }
    std::vector<Chunk> tail;
    if (size_ % kBlock != 0) {
        tail = std::move(blocks_.back());
        blocks_.pop_back();
        size_ -= tail.size();
    }
    std::vector<Chunk> moreTail;
    if (more.size_ % kBlock != 0) {
        moreTail = std::move(more.blocks_.back());
        more.blocks_.pop_back();
    }
    for (std::vector<Chunk>& block : more.blocks_) blocks_.push_back(std::move(block));
    size_ += more.blocks_.size() * kBlock;
    more.clear();
    for (Chunk& c : tail) push_back(std::move(c));
    for (Chunk& c : moreTail) push_back(std::move(c));
}

}  // namespace zv
