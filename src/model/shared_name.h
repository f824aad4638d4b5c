#pragma once

// An immutable, reference-counted file name. A name found in a directory
// holds its own last part and a reference to the name of its directory, so
// a directory's path is stored once however many entries it holds, and a
// name costs its last part whatever its depth. A name given whole (a
// snapshot's, a test's) holds all its bytes itself. The bytes live in large
// blocks of their own (shared_name.cpp), apart from the scan's passing
// lists, so that those leave whole pages free when they go.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv {

namespace detail {

// A name's own bytes behind its count of references and the name it
// continues: 12 bytes ahead of the text, which a side pays once per entry.
// Blocks are carved out of large aligned blocks, one being filled per
// thread; a large block goes back to the system when its last name is
// released.
struct NameBlock {
    // In the top 16 bits of `packed`, above the directory's address (user
    // addresses take 48 bits): flags, and the text's length when it is
    // short. A longer text keeps its length in its first 4 bytes.
    static constexpr uint64_t kInArena = 0x8000;  // carved from an arena block
    static constexpr uint64_t kSlash = 0x4000;    // a '/' joins it to the directory's name
    static constexpr uint64_t kLong = 0x2000;     // the length is held ahead of the text
    static constexpr uint64_t kShortMax = kLong - 1;
    static constexpr int kBitsShift = 48;
    static constexpr uint64_t kAddress = (uint64_t{1} << kBitsShift) - 1;

    std::atomic<uint32_t> refs;
    // Kept as two words: blocks follow each other at 4-byte steps, so the
    // pair need not be aligned.
    uint32_t packed[2];
    char data[4];

    uint64_t Packed() const {
        uint64_t p;
        std::memcpy(&p, packed, sizeof p);
        return p;
    }
    uint64_t Bits() const { return Packed() >> kBitsShift; }
    bool InArena() const { return Bits() & kInArena; }
    bool Slash() const { return Bits() & kSlash; }
    // The directory's name, or nullptr for a name held whole.
    NameBlock* Dir() const { return reinterpret_cast<NameBlock*>(Packed() & kAddress); }
    // Whether `dir` can be the directory of a block.
    static bool Fits(const NameBlock* dir) {
        return (reinterpret_cast<uintptr_t>(dir) & ~kAddress) == 0;
    }

    uint32_t Size() const {
        const uint64_t bits = Bits();
        if (!(bits & kLong)) return static_cast<uint32_t>(bits & kShortMax);
        uint32_t n;
        std::memcpy(&n, data, sizeof n);
        return n;
    }
    const char* Text() const { return (Bits() & kLong) ? data + 4 : data; }
    std::string_view Own() const { return {Text(), Size()}; }
    // Bytes of the whole name.
    std::size_t Full() const {
        std::size_t n = 0;
        for (const NameBlock* b = this; b; b = b->Dir()) n += b->Size() + (b->Slash() ? 1 : 0);
        return n;
    }
};

// A block holding `text`, with one reference.
NameBlock* NewNameBlock(std::string_view text);
// A block continuing `dir` (which it holds a reference to) by `last`.
NameBlock* NewNameBlockBelow(NameBlock* dir, std::string_view last);
// Frees a block whose last reference is gone, and the directories' names
// whose last reference it held.
void FreeNameBlock(NameBlock* block);

}  // namespace detail

class SharedName {
public:
    SharedName() = default;
    SharedName(std::string_view text) { Assign(text); }  // NOLINT: implicit by design
    SharedName(const char* text) : SharedName(std::string_view(text)) {}
    SharedName(const std::string& text) : SharedName(std::string_view(text)) {}
    SharedName(const SharedName& other) : block_(other.block_) { Retain(); }
    SharedName(SharedName&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    SharedName& operator=(const SharedName& other) {
        if (block_ != other.block_) {
            Release();
            block_ = other.block_;
            Retain();
        }
        return *this;
    }
    SharedName& operator=(SharedName&& other) noexcept {
        if (this != &other) {
            Release();
            block_ = other.block_;
            other.block_ = nullptr;
        }
        return *this;
    }
    ~SharedName() { Release(); }

    // The name of `last` in the directory named `dir`: `dir`, a '/' unless
    // `dir` ends with one, and `last`. An empty `dir` gives `last` whole.
    static SharedName Below(const SharedName& dir, std::string_view last);

    // Bytes of the whole name.
    std::size_t size() const { return block_ ? block_->Full() : 0; }
    bool empty() const { return block_ == nullptr; }
    // The whole name.
    std::string str() const;
    // Appends the name from byte `from` on (nothing when it is shorter).
    void AppendTo(std::string& out, std::size_t from = 0) const;
    // The part after the directory's name; the whole name for one held whole.
    std::string_view Last() const { return block_ ? block_->Own() : std::string_view(); }
    // The directory's name this one continues; nullptr for a name held
    // whole. Names of one directory share it.
    const void* DirId() const { return block_ ? block_->Dir() : nullptr; }
    // What DirId() gives for the names below this one.
    const void* Id() const { return block_; }
    // Bytes of the whole name before Last().
    std::size_t LastOffset() const { return block_ ? block_->Full() - block_->Size() : 0; }

    // Asks for the name's block (its length and most names whole) to be
    // fetched into the cache, for a reader that comes to it a little later.
    void Prefetch() const {
        if (block_) {
            __builtin_prefetch(block_);
            __builtin_prefetch(reinterpret_cast<const char*>(block_) + 64);
        }
    }

    bool operator==(const SharedName& o) const;
    bool operator==(std::string_view o) const;
    bool operator==(const std::string& o) const { return *this == std::string_view(o); }
    bool operator==(const char* o) const { return *this == std::string_view(o); }

private:
    friend class NameSpeller;
    using Block = detail::NameBlock;

    void Assign(std::string_view text) {
        if (text.empty()) return;
        block_ = detail::NewNameBlock(text);
    }
    void Retain() {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() {
        if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            detail::FreeNameBlock(block_);
        block_ = nullptr;
    }

    Block* block_ = nullptr;
};

// Spells names out whole into a buffer of its own, for readers that walk
// many names: of the directories' names only those that differ from the
// name before are spelt again, so names that follow each other in a tree
// cost their last parts.
class NameSpeller {
public:
    // The name from byte `from` on (empty when it is shorter); valid until
    // the next call.
    std::string_view Spell(const SharedName& name, std::size_t from = 0);

private:
    // The directory spelt last (held, so that the addresses of it and of
    // the directories above it name no others), and for each of its
    // directories from the top, its block and where its text ends.
    SharedName dir_;
    std::vector<std::pair<const detail::NameBlock*, std::size_t>> chain_;
    std::vector<const detail::NameBlock*> up_;  // scratch
    // Where `block` lies among the last kNear directories of the chain
    // (SIZE_MAX when it does not).
    std::size_t NearInChain(const detail::NameBlock* block) const;
    static constexpr std::size_t kNear = 4;
    std::string text_;
};

}  // namespace zv
