#pragma once

// One file (or one directory met by a scan) of one side, and the key order
// in which a side's files are held.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "model/shared_name.h"

namespace zv {

// 32 bytes: a side set holds one per file (the container rows point at
// them), so the attribute bits (all below 0x100) and the name's offset
// share one word with the EA size.
struct FileEntry {
    uint64_t Size = 0;
    uint16_t Attributes = 0;
    uint16_t NameOffset = 0;  // start of the bare name in Name (at most 65,535)
    uint32_t EaSize = 0;
    CDate Date;
    CTime Time;
    SharedName Name;  // full path: base directory, subdirectories, name

    bool empty() const { return Name.empty(); }
};

// What an entry adds to its side's byte totals. A directory's own size says
// how its file system stores the listing (4096 on ext4, a few bytes per name
// on tmpfs), not what it holds, so it counts nothing.
uint64_t CountedBytes(const FileEntry& e);

// The EA size of an entry whose side cannot tell it (a remote side listed
// by find): shown blank and never judged against the other side's.
inline constexpr uint32_t kEaUnknown = 0xFFFFFFFF;

// The empty entry stands for the missing half of a one-sided row.
inline const FileEntry kEmptyEntry{};

// Name from the side's base length on: the path below the base directory.
std::string RelativeName(const FileEntry& e, std::size_t dirLen);
// The name's last part: after its directory's name, or for a name held
// whole, from NameOffset on.
std::string_view BareName(const FileEntry& e);

// a to z folded to A to Z; every other byte (all bytes above 127 too) kept.
constexpr unsigned char FoldByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Compares with a to z folded, byte by byte as unsigned; a prefix sorts
// first. Returns <0, 0 or >0.
int CompareFolded(std::string_view a, std::string_view b);

// The key order of a side set: folded order first; names equal after folding
// are ordered by their exact bytes, so that a case-sensitive file system's
// "a.txt" and "A.TXT" both stay in the set.
int CompareKeys(std::string_view a, std::string_view b);
// The same on entries' whole names: names of one directory by their last
// parts.
int CompareKeys(const FileEntry& a, const FileEntry& b);

struct KeyLess {
    bool operator()(const FileEntry& a, const FileEntry& b) const { return CompareKeys(a, b) < 0; }
};

static_assert(sizeof(FileEntry) <= 32, "a file entry fits half a cache line");

}  // namespace zv
