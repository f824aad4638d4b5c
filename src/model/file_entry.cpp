#include "model/file_entry.h"

#include <algorithm>
#include <cstring>

#include "core/app_state.h"

namespace zv {

std::string RelativeName(const FileEntry& e, std::size_t dirLen) {
    std::string out;
    e.Name.AppendTo(out, dirLen);
    return out;
}

std::string_view BareName(const FileEntry& e) {
    std::string_view last = e.Name.Last();
    if (e.Name.DirId()) return last;
    return e.NameOffset <= last.size() ? last.substr(e.NameOffset) : std::string_view();
}

uint64_t CountedBytes(const FileEntry& e) {
    return (e.Attributes & FILE_DIRECTORY) ? 0 : e.Size;
}

int CompareFolded(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    // Names of one side share long leading runs (the base directory and the
    // subdirectories); bytes that are equal are equal folded too, so skip
    // them a word at a time. Sorting a side spends most of its time here.
    while (i + sizeof(uint64_t) <= n) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (x != y) break;
        i += sizeof(uint64_t);
    }
    for (; i < n; ++i) {
        unsigned char x = FoldByte(static_cast<unsigned char>(a[i]));
        unsigned char y = FoldByte(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CompareKeys(std::string_view a, std::string_view b) {
    int folded = CompareFolded(a, b);
    if (folded != 0) return folded;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int CompareKeys(const FileEntry& ea, const FileEntry& eb) {
    const SharedName& a = ea.Name;
    const SharedName& b = eb.Name;
    // Past a common directory's name the last parts decide.
    if (a.DirId() && a.DirId() == b.DirId()) return CompareKeys(a.Last(), b.Last());
    thread_local std::string textA;
    thread_local std::string textB;
    textA.clear();
    textB.clear();
    a.AppendTo(textA);
    b.AppendTo(textB);
    return CompareKeys(std::string_view(textA), std::string_view(textB));
}

}  // namespace zv
