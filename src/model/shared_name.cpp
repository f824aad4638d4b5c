#include "model/shared_name.h"

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace zv::detail {

namespace {

// Arena blocks are aligned to their size, so a name finds its arena block
// by rounding its address down. The first bytes hold the block's count:
// one per name carved from it that is still referred to, and one for the
// thread while it carves from it.
constexpr std::size_t kArenaBytes = std::size_t{256} << 10;
constexpr std::size_t kArenaHeader = 64;
constexpr std::size_t kLargestInArena = kArenaBytes / 16;

struct ArenaHeader {
    std::atomic<uint64_t> live;
};

ArenaHeader* HeaderOf(const void* p) {
    return reinterpret_cast<ArenaHeader*>(reinterpret_cast<uintptr_t>(p) & ~(kArenaBytes - 1));
}

void Unref(ArenaHeader* arena) {
    if (arena->live.fetch_sub(1, std::memory_order_acq_rel) == 1) munmap(arena, kArenaBytes);
}

// An arena block from the system, aligned by mapping twice its size and
// giving back what lies outside the aligned part. nullptr when refused.
ArenaHeader* MapArena() {
    void* p =
        mmap(nullptr, 2 * kArenaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(p);
    uintptr_t aligned = (start + kArenaBytes - 1) & ~(kArenaBytes - 1);
    if (aligned > start) munmap(p, aligned - start);
    uintptr_t end = start + 2 * kArenaBytes;
    if (end > aligned + kArenaBytes)
        munmap(reinterpret_cast<void*>(aligned + kArenaBytes), end - aligned - kArenaBytes);
    auto* arena = reinterpret_cast<ArenaHeader*>(aligned);
    new (&arena->live) std::atomic<uint64_t>(1);
    return arena;
}

// The arena block a thread carves from; handed back when the thread ends.
struct Carver {
    ArenaHeader* arena = nullptr;
    std::size_t used = 0;

    ~Carver() {
        if (arena) Unref(arena);
    }

    void* Take(std::size_t bytes) {
        if (arena == nullptr || used + bytes > kArenaBytes) {
            ArenaHeader* fresh = MapArena();
            if (fresh == nullptr) return nullptr;
            if (arena) Unref(arena);
            arena = fresh;
            used = kArenaHeader;
        }
        arena->live.fetch_add(1, std::memory_order_relaxed);
        void* p = reinterpret_cast<char*>(arena) + used;
        used += bytes;
        return p;
    }
};

}  // namespace

NameBlock* NewNameBlock(std::string_view text) {
    // Blocks follow each other at 4-byte steps: the count needs no more.
    std::size_t bytes = (offsetof(NameBlock, data) + text.size() + 1 + 3) & ~std::size_t{3};
    void* mem = nullptr;
    bool inArena = false;
    if (bytes <= kLargestInArena) {
        thread_local Carver carver;
        mem = carver.Take(bytes);
        inArena = mem != nullptr;
    }
    if (!mem) mem = std::malloc(bytes);
    if (!mem) throw std::bad_alloc();
    auto* block = static_cast<NameBlock*>(mem);
    new (&block->refs) std::atomic<uint32_t>(1);
    block->size = static_cast<uint32_t>(text.size()) | (inArena ? NameBlock::kInArena : 0);
    std::memcpy(block->data, text.data(), text.size());
    block->data[text.size()] = '\0';
    return block;
}

void FreeNameBlock(NameBlock* block) {
    if (block->size & NameBlock::kInArena)
        Unref(HeaderOf(block));
    else
        std::free(block);
}

}  // namespace zv::detail
