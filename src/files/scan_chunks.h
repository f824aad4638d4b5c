#pragma once

// The storage of what a scan gathers: a directory's entries, their order,
// and a side's directories. A tree of many small directories holds as many
// of these as it holds files, so each is laid out to cost no allocation of
// its own where it can: a directory of one entry keeps it inline, and the
// directories lie in blocks of a page that move between threads whole.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "model/file_entry.h"

namespace zv {

// A directory's entries in the order they were listed: one entry inline,
// more in a vector (which a large directory hands over whole).
class ChunkEntries {
public:
    ChunkEntries() noexcept {}
    ChunkEntries(const ChunkEntries& other) { CopyFrom(other); }
    ChunkEntries(ChunkEntries&& other) noexcept { MoveFrom(other); }
    ChunkEntries& operator=(const ChunkEntries& other) {
        if (this != &other) {
            Reset();
            CopyFrom(other);
        }
        return *this;
    }
    ChunkEntries& operator=(ChunkEntries&& other) noexcept {
        if (this != &other) {
            Reset();
            MoveFrom(other);
        }
        return *this;
    }
    // Takes `entries` over as Fit leaves them.
    ChunkEntries& operator=(std::vector<FileEntry>&& entries);
    ~ChunkEntries() { Reset(); }

    std::size_t size() const {
        return kind_ == Kind::Many ? many_.size() : static_cast<std::size_t>(kind_);
    }
    bool empty() const { return size() == 0; }
    FileEntry* data() { return kind_ == Kind::Many ? many_.data() : &one_; }
    const FileEntry* data() const { return kind_ == Kind::Many ? many_.data() : &one_; }
    FileEntry* begin() { return data(); }
    FileEntry* end() { return data() + size(); }
    const FileEntry* begin() const { return data(); }
    const FileEntry* end() const { return data() + size(); }
    FileEntry& operator[](std::size_t i) { return data()[i]; }
    const FileEntry& operator[](std::size_t i) const { return data()[i]; }
    FileEntry& back() { return data()[size() - 1]; }

    std::size_t capacity() const { return kind_ == Kind::Many ? many_.capacity() : 1; }
    // Room for `n` entries; one needs none.
    void reserve(std::size_t n);
    // By value: the entry may be one of these, which growing moves.
    void push_back(FileEntry entry);
    void resize(std::size_t n);
    void clear() { Reset(); }
    // Gives back the room grown for entries that never came (a vector
    // grown by doubling holds up to half again), once the directory is
    // listed: a single entry moves inline.
    void Fit();
    // Hands the entries over as a vector and leaves none.
    std::vector<FileEntry> TakeVector();

private:
    enum class Kind : uint8_t { None = 0, One = 1, Many = 2 };
    void Reset() noexcept;
    void CopyFrom(const ChunkEntries& other);
    void MoveFrom(ChunkEntries& other) noexcept;
    // The inline entry moved into a vector of room for `room`.
    void Spill(std::size_t room);

    union {
        FileEntry one_;
        std::vector<FileEntry> many_;
    };
    Kind kind_ = Kind::None;
};

// A directory's key order, as indices into its entries. The block keeps its
// own length in its first two slots, so that the order costs a pointer.
class ChunkOrder {
public:
    ChunkOrder() = default;
    ChunkOrder(const ChunkOrder& other) { *this = other; }
    ChunkOrder(ChunkOrder&&) noexcept = default;
    ChunkOrder& operator=(const ChunkOrder& other);
    ChunkOrder& operator=(ChunkOrder&&) noexcept = default;

    // `n` slots, their values unset.
    void Assign(std::size_t n);
    void clear() { slots_.reset(); }
    std::size_t size() const {
        return slots_ ? (std::size_t{slots_[0]} | std::size_t{slots_[1]} << 16) : 0;
    }
    uint16_t& operator[](std::size_t i) { return slots_[i + kHead]; }
    uint16_t operator[](std::size_t i) const { return slots_[i + kHead]; }
    const uint16_t* begin() const { return slots_ ? slots_.get() + kHead : nullptr; }
    const uint16_t* end() const { return begin() + size(); }

private:
    static constexpr std::size_t kHead = 2;
    std::unique_ptr<uint16_t[]> slots_;
};

// The kept entries of one directory in the order they were listed. A
// subdirectory's chunk is named by its entry here: `dir` is that entry's
// name (which the names of its own entries continue) and `slot` its
// position.
struct Chunk {
    SharedName dir;  // the directory's name; for the top, its path ending with '/'
    ChunkEntries entries;
    // The entries' indices in key order, once worked out: a side keeps every
    // directory's order until it is put together, so they take 16 bits each
    // where they can; a directory of more entries keeps each in two.
    ChunkOrder order;
    uint32_t slot = 0;
    uint32_t dirLength : 31 = 0;     // bytes of the directory's path, ending with '/'
    bool sameNameTwice : 1 = false;  // with the order: a name is listed twice

    static constexpr std::size_t kNarrow = std::size_t{UINT16_MAX} + 1;
    bool Wide() const { return entries.size() > kNarrow; }
    // A directory of one entry needs no order of its own.
    bool Ordered() const {
        const std::size_t n = entries.size();
        return order.size() == (n <= 1 ? 0 : n * (Wide() ? 2 : 1));
    }
    // Calls fn(index) for the entries in key order.
    template <typename Fn>
    void ForEachInOrder(Fn fn) const {
        if (entries.size() <= 1) {
            if (!entries.empty()) fn(0u);
        } else if (Wide()) {
            for (std::size_t i = 0; i < order.size(); i += 2)
                fn(uint32_t{order[i]} << 16 | order[i + 1]);
        } else {
            for (uint32_t i : order) fn(i);
        }
    }
};

static_assert(sizeof(Chunk) <= 64, "a directory's chunk fits a cache line");

// A side's chunks, in blocks of a page (4 KB) mapped on their own: growing copies
// none of them and leaves none of a vector's spare room, a thread's chunks
// join another's by their blocks, and a side's blocks go back to the system
// as soon as it is put together, before the other side's turn comes (freed
// into the heap, they would stay with the process). A chunk stays where it
// is while others are added.
class Chunks {
public:
    static constexpr std::size_t kBlock = 64;  // 4 KB

    Chunks() = default;
    Chunks(Chunks&& other) noexcept { Swap(other); }
    Chunks& operator=(Chunks&& other) noexcept {
        if (this != &other) {
            clear();
            Swap(other);
        }
        return *this;
    }
    Chunks(const Chunks& other);
    Chunks& operator=(const Chunks&) = delete;
    ~Chunks() { clear(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Chunk& operator[](std::size_t k) { return blocks_[k / kBlock][k % kBlock]; }
    const Chunk& operator[](std::size_t k) const { return blocks_[k / kBlock][k % kBlock]; }
    Chunk& front() { return (*this)[0]; }

    Chunk& emplace_back();
    void push_back(Chunk chunk) { emplace_back() = std::move(chunk); }
    void clear();
    void Swap(Chunks& other) noexcept {
        blocks_.swap(other.blocks_);
        std::swap(size_, other.size_);
    }
    // Moves the chunks of `more` over to these and leaves it empty: its
    // whole blocks move as they are, only the chunks of a last, partly
    // filled block one by one (so the order of those few may change).
    void Splice(Chunks& more);

    template <typename C, typename Self>
    class Iterator {
    public:
        Iterator(Self* chunks, std::size_t k) : chunks_(chunks), k_(k) {}
        C& operator*() const { return (*chunks_)[k_]; }
        Iterator& operator++() {
            ++k_;
            return *this;
        }
        bool operator==(const Iterator& o) const { return k_ == o.k_; }

    private:
        Self* chunks_;
        std::size_t k_;
    };
    Iterator<Chunk, Chunks> begin() { return {this, 0}; }
    Iterator<Chunk, Chunks> end() { return {this, size_}; }
    Iterator<const Chunk, const Chunks> begin() const { return {this, 0}; }
    Iterator<const Chunk, const Chunks> end() const { return {this, size_}; }

private:
    // Room for kBlock chunks; its pages are taken from the system as the
    // chunks come.
    static Chunk* MapBlock();
    // Ends the first `count` chunks of `block` and gives it back.
    static void UnmapBlock(Chunk* block, std::size_t count);
    // The last block, when it is not full: taken out of the blocks, with
    // the count of its chunks.
    std::pair<Chunk*, std::size_t> TakeTail();

    // Every block but the last is full.
    std::vector<Chunk*> blocks_;
    std::size_t size_ = 0;
};

}  // namespace zv
