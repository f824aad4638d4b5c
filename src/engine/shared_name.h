/*
 * Keeps a text and its reference count in one malloc'd block, so copying a name costs a pointer
 * and an atomic increment. Construction from text allocates, copies share the block, and the last
 * owner to let go frees it. An empty name has no block at all, only a null pointer.
 */
#pragma once

// An immutable, reference-counted string for file names. A container row
// holds a copy of its file entry; sharing the name bytes keeps a million
// rows and their side sets within a few hundred bytes per file.

#include <atomic>
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace zv {

class SharedName {
public:
    SharedName() = default;
    SharedName(std::string_view text) { Assign(text); }  // NOLINT: implicit by design
    SharedName(const char* text) : SharedName(std::string_view(text)) {}
    SharedName(const std::string& text) : SharedName(std::string_view(text)) {}
    SharedName(const SharedName& other) : block_(other.block_) { Retain(); }
    SharedName(SharedName&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    SharedName& operator=(const SharedName& other) {
        // Comparing blocks covers self-assignment and also two names that already share a block,
        // where the count must stay as it is.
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
        return block_ ? std::string_view(block_->data, block_->size) : std::string_view();
    }
    const char* c_str() const { return block_ ? block_->data : ""; }
    std::size_t size() const { return block_ ? block_->size : 0; }
    bool empty() const { return size() == 0; }
    std::string str() const { return std::string(view()); }
    // The name must not be empty, as a null block is not tested here.
    char operator[](std::size_t i) const { return block_->data[i]; }

    bool operator==(const SharedName& o) const { return view() == o.view(); }
    bool operator==(std::string_view o) const { return view() == o; }

private:
    struct Block {
        std::atomic<uint32_t> refs;
        uint32_t size;
        char data[1];
    };

    void Assign(std::string_view text) {
        if (text.empty()) return;
        // data runs past its declared single element: a 5-byte name takes the header plus 6 bytes,
        // the last one for the terminator.
        void* mem = std::malloc(offsetof(Block, data) + text.size() + 1);
        if (!mem) throw std::bad_alloc();
        block_ = static_cast<Block*>(mem);
        new (&block_->refs) std::atomic<uint32_t>(1);
        block_->size = static_cast<uint32_t>(text.size());
        std::memcpy(block_->data, text.data(), text.size());
        block_->data[text.size()] = '\0';
    }
    void Retain() {
        // Relaxed order is enough, because the source of the copy still holds its own reference.
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() {
        // Acquire-release makes other owners' earlier accesses happen before the free.
        if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) std::free(block_);
        block_ = nullptr;
    }

    Block* block_ = nullptr;
};

}  // namespace zv
