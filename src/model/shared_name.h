#pragma once

// An immutable, reference-counted string for file names: a copy of an
// entry (a side set going on from a copy of the entries its rows point at)
// shares the name's bytes instead of copying them. The bytes live in large
// blocks of their own (shared_name.cpp), apart from the scan's passing
// lists, so that those leave whole pages free when they go.

#include <atomic>
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace zv {

namespace detail {

// A name's bytes behind its count of references. Blocks are carved out of
// large aligned blocks, one being filled per thread; a large block goes
// back to the system when its last name is released.
struct NameBlock {
    static constexpr uint32_t kInArena = 0x80000000u;  // in `size`: carved from an arena block
    std::atomic<uint32_t> refs;
    uint32_t size;
    char data[1];

    uint32_t Size() const { return size & ~kInArena; }
};

// A block holding `text` and a terminating NUL, with one reference.
NameBlock* NewNameBlock(std::string_view text);
// Frees a block whose last reference is gone.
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

    std::string_view view() const {
        return block_ ? std::string_view(block_->data, block_->Size()) : std::string_view();
    }
    const char* c_str() const { return block_ ? block_->data : ""; }
    std::size_t size() const { return block_ ? block_->Size() : 0; }
    bool empty() const { return size() == 0; }
    std::string str() const { return std::string(view()); }
    char operator[](std::size_t i) const { return block_->data[i]; }
    // Asks for the name's block (its length and most names whole) to be
    // fetched into the cache, for a reader that comes to it a little later.
    void Prefetch() const {
        if (block_) {
            __builtin_prefetch(block_);
            __builtin_prefetch(reinterpret_cast<const char*>(block_) + 64);
        }
    }

    bool operator==(const SharedName& o) const { return view() == o.view(); }
    bool operator==(std::string_view o) const { return view() == o; }

private:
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

}  // namespace zv
