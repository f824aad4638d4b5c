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
// continues. Blocks are carved out of large aligned blocks, one being
// filled per thread; a large block goes back to the system when its last
// name is released.
struct NameBlock {
    static constexpr uint32_t kInArena = 0x80000000u;  // in `size`: carved from an arena block
    static constexpr uint32_t kSlash = 0x40000000u;    // in `size`: a '/' joins it to `dir`
    static constexpr uint32_t kFlags = kInArena | kSlash;
    std::atomic<uint32_t> refs;
    uint32_t size;
    // The directory's name, or nullptr for a name held whole. Kept as two
    // words: blocks follow each other at 4-byte steps, so a pointer here
    // need not be aligned.
    uint32_t dirWords[2];
    char data[4];

    NameBlock* Dir() const {
        NameBlock* dir;
        std::memcpy(&dir, dirWords, sizeof dir);
        return dir;
    }
    void SetDir(NameBlock* dir) { std::memcpy(dirWords, &dir, sizeof dir); }

    uint32_t Size() const { return size & ~kFlags; }
    std::string_view Own() const { return {data, Size()}; }
    // Bytes of the whole name.
    std::size_t Full() const {
        std::size_t n = 0;
        for (const NameBlock* b = this; b; b = b->Dir())
            n += b->Size() + ((b->size & kSlash) ? 1 : 0);
        return n;
    }
};

// A block holding `text` and a terminating NUL, with one reference.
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
