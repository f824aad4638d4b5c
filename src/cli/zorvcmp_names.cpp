#include "cli/zorvcmp_names.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zv {

namespace {

// Whether any of the eight bytes of w may need an escape: a byte below
// 0x0E (tab, line feed and carriage return among them) or a backslash.
// Bytes from 0x80 on are never taken for either.
bool MayHoldSpecial(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low = (w - 0x0E * kOnes) & ~w & kHigh;
    const uint64_t slash = w ^ ('\\' * kOnes);
    const uint64_t isSlash = (slash - kOnes) & ~slash & kHigh;
    return (low | isSlash) != 0;
}

// The letter of a field escape, 0 for a byte that goes out as it is.
char FieldEscape(char c) {
    switch (c) {
        case '\t':
            return 't';
        case '\n':
            return 'n';
        case '\r':
            return 'r';
        case '\\':
            return '\\';
        default:
            return 0;
    }
}

// The letters `ls -b` gives the control characters that have one.
char ControlLetter(unsigned char c) {
    switch (c) {
        case '\a':
            return 'a';
        case '\b':
            return 'b';
        case '\f':
            return 'f';
        case '\v':
            return 'v';
        default:
            return 0;
    }
}

void AppendOctal(std::string& out, unsigned char c) {
    out += '\\';
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

}  // namespace

std::size_t Utf8Length(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

// Most names hold none of those characters: they are looked through eight
// bytes at a time.
bool NeedsFieldEscapes(std::string_view name) {
    std::size_t i = 0;
    for (uint64_t w; i + sizeof w <= name.size() &&
                     (std::memcpy(&w, name.data() + i, sizeof w), !MayHoldSpecial(w));
         i += sizeof w) {
    }
    return std::any_of(name.begin() + static_cast<std::ptrdiff_t>(i), name.end(),
                       [](char c) { return FieldEscape(c) != 0; });
}

void AppendFieldName(std::string& out, std::string_view name) {
    if (!NeedsFieldEscapes(name)) {
        out += name;
        return;
    }
    for (char c : name) {
        if (const char letter = FieldEscape(c)) {
            out += '\\';
            out += letter;
        } else {
            out += c;
        }
    }
}

void AppendTerminalName(std::string& out, std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        const auto b = static_cast<unsigned char>(name[i]);
        const std::size_t n = Utf8Length(name, i);
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
        const bool c1 = n == 2 && b == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0;
        if (n == 0 || c1) {
            for (std::size_t k = 0; k < std::max<std::size_t>(n, 1); ++k)
                AppendOctal(out, static_cast<unsigned char>(name[i + k]));
            i += std::max<std::size_t>(n, 1);
            continue;
        }
        if (const char letter = FieldEscape(name[i])) {
            out += '\\';
            out += letter;
        } else if (const char control = ControlLetter(b)) {
            out += '\\';
            out += control;
        } else if (b < 0x20 || b == 0x7F) {
            AppendOctal(out, b);
        } else {
            out.append(name.substr(i, n));
        }
        i += n;
    }
}

std::string TerminalName(std::string_view name) {
    std::string out;
    AppendTerminalName(out, name);
    return out;
}

}  // namespace zv
