#include "model/shared_name.h"

#include <sys/mman.h>

#include <algorithm>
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

NameBlock* Make(NameBlock* dir, std::string_view own) {
    const bool isLong = own.size() > NameBlock::kShortMax;
    const std::size_t head = offsetof(NameBlock, data) + (isLong ? 4 : 0);
    // Blocks follow each other at 4-byte steps: the count needs no more.
    std::size_t bytes = (head + own.size() + 3) & ~std::size_t{3};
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
    uint64_t bits = isLong ? NameBlock::kLong : own.size();
    if (inArena) bits |= NameBlock::kInArena;
    if (dir) {
        if (dir->Own().empty() || dir->Own().back() != '/') bits |= NameBlock::kSlash;
        dir->refs.fetch_add(1, std::memory_order_relaxed);
    }
    const uint64_t packed = bits << NameBlock::kBitsShift | reinterpret_cast<uintptr_t>(dir);
    std::memcpy(block->packed, &packed, sizeof packed);
    if (isLong) {
        const auto n = static_cast<uint32_t>(own.size());
        std::memcpy(block->data, &n, sizeof n);
    }
    std::memcpy(block->data + (isLong ? 4 : 0), own.data(), own.size());
    return block;
}

}  // namespace

NameBlock* NewNameBlock(std::string_view text) {
    return Make(nullptr, text);
}

NameBlock* NewNameBlockBelow(NameBlock* dir, std::string_view last) {
    return Make(dir, last);
}

void FreeNameBlock(NameBlock* block) {
    // A loop, not a recursion: a deep tree's last name may hold thousands
    // of directories' names.
    while (block) {
        NameBlock* dir = block->Dir();
        if (block->InArena())
            Unref(HeaderOf(block));
        else
            std::free(block);
        if (!dir || dir->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        block = dir;
    }
}

}  // namespace zv::detail

namespace zv {

SharedName SharedName::Below(const SharedName& dir, std::string_view last) {
    SharedName name;
    if (!dir.block_) {
        name.Assign(last);
    } else if (!last.empty() && detail::NameBlock::Fits(dir.block_)) {
        name.block_ = detail::NewNameBlockBelow(dir.block_, last);
    } else if (!last.empty()) {
        // Never on the systems this runs on: a directory's block beyond
        // what a block can point at. The name is held whole instead.
        std::string whole = dir.str();
        if (whole.back() != '/') whole += '/';
        whole.append(last);
        name.Assign(whole);
    } else {
        name = dir;
    }
    return name;
}

std::string SharedName::str() const {
    std::string out;
    AppendTo(out);
    return out;
}

void SharedName::AppendTo(std::string& out, std::size_t from) const {
    const std::size_t total = size();
    if (from >= total) return;
    const std::size_t at = out.size();
    out.resize(at + total - from);
    char* to = out.data() + at;
    // Filled from the end, one directory's name after the other.
    std::size_t end = total;
    for (const Block* b = block_; b && end > from; b = b->Dir()) {
        const std::size_t own = b->Size();
        const std::size_t start = end - own;
        const std::size_t s = std::max(start, from);
        std::memcpy(to + (s - from), b->Text() + (s - start), end - s);
        end = start;
        if (b->Slash() && end > from) {
            --end;
            to[end - from] = '/';
        } else if (b->Slash()) {
            break;
        }
    }
}

bool SharedName::operator==(std::string_view o) const {
    if (o.size() != size()) return false;
    std::size_t end = o.size();
    for (const Block* b = block_; b; b = b->Dir()) {
        const std::size_t own = b->Size();
        if (o.substr(end - own, own) != b->Own()) return false;
        end -= own;
        if (b->Slash()) {
            if (o[--end] != '/') return false;
        }
    }
    return true;
}

bool SharedName::operator==(const SharedName& o) const {
    if (block_ == o.block_) return true;
    if (!block_ || !o.block_) return false;
    if (block_->Dir() == o.block_->Dir()) return block_->Own() == o.block_->Own();
    NameSpeller spelt;
    return *this == spelt.Spell(o);
}

std::size_t NameSpeller::NearInChain(const detail::NameBlock* block) const {
    for (std::size_t i = chain_.size(); i-- > 0 && chain_.size() - i <= kNear;)
        if (chain_[i].first == block) return i;
    return SIZE_MAX;
}

std::string_view NameSpeller::Spell(const SharedName& name, std::size_t from) {
    const detail::NameBlock* b = name.block_;
    if (!b) return {};
    const detail::NameBlock* dir = b->Dir();
    if (dir != dir_.block_) {
        // The new directory's blocks from it upwards, down to the deepest
        // one it shares with the directory spelt last. A walk through a
        // tree mostly goes a level down, up or across: the few directories
        // at the chain's end are looked for first, so that a deep tree is
        // not walked up to its top at every turn.
        up_.clear();
        std::size_t keep = SIZE_MAX;  // directories of chain_ kept
        for (const detail::NameBlock* d = dir; d; d = d->Dir()) {
            if (up_.size() < kNear) {
                const std::size_t at = NearInChain(d);
                if (at != SIZE_MAX) {
                    keep = at + 1;
                    break;
                }
            }
            up_.push_back(d);
        }
        if (keep == SIZE_MAX) {
            keep = 0;
            while (keep < chain_.size() && keep < up_.size() &&
                   chain_[keep].first == up_[up_.size() - 1 - keep])
                ++keep;
            up_.resize(up_.size() - keep);
        }
        chain_.resize(keep);
        text_.resize(keep ? chain_.back().second : 0);
        for (std::size_t k = up_.size(); k-- > 0;) {
            const detail::NameBlock* d = up_[k];
            if (d->Slash()) text_ += '/';
            text_.append(d->Text(), d->Size());
            chain_.emplace_back(d, text_.size());
        }
        dir_.Release();
        dir_.block_ = const_cast<detail::NameBlock*>(dir);
        dir_.Retain();
    }
    text_.resize(chain_.empty() ? 0 : chain_.back().second);
    if (b->Slash()) text_ += '/';
    text_.append(b->Text(), b->Size());
    return from < text_.size() ? std::string_view(text_).substr(from) : std::string_view();
}

}  // namespace zv
