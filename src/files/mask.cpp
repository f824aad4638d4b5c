#include "files/mask.h"

#include "model/file_entry.h"

namespace zv {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The length of the character at s[i]: a whole UTF-8 sequence, or one byte
// where the bytes are not one (a name in another encoding still matches
// byte by byte).
std::size_t CharLen(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80                 ? 1
                      : b >= 0xC2 && b <= 0xDF ? 2
                      : b >= 0xE0 && b <= 0xEF ? 3
                      : b >= 0xF0 && b <= 0xF4 ? 4
                                               : 1;
    if (len == 1 || i + len > s.size()) return 1;
    for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    // Overlong forms and surrogates are no characters.
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if ((b == 0xE0 && c1 < 0xA0) || (b == 0xED && c1 > 0x9F) || (b == 0xF0 && c1 < 0x90) ||
        (b == 0xF4 && c1 > 0x8F))
        return 1;
    return len;
}

// Whether the characters at name[n] and mask[m] are the same, letters a to
// z without case.
bool SameChar(std::string_view name, std::size_t n, std::string_view mask, std::size_t m) {
    const std::size_t len = CharLen(name, n);
    if (len != CharLen(mask, m)) return false;
    if (len == 1)
        return FoldByte(static_cast<unsigned char>(name[n])) ==
               FoldByte(static_cast<unsigned char>(mask[m]));
    return name.substr(n, len) == mask.substr(m, len);
}

}  // namespace

std::vector<std::string> SplitMasks(std::string_view list) {
    std::vector<std::string> masks;
    std::string mask;
    while (NextMask(list, mask)) masks.push_back(mask);
    return masks;
}

std::vector<std::string> DirectoryMasks(std::string_view list) {
    std::vector<std::string> masks;
    for (std::string& mask : SplitMasks(list)) {
        if (mask.size() < 2 || mask.back() != '/') continue;
        mask.pop_back();
        masks.push_back(std::move(mask));
    }
    return masks;
}

bool AnyMaskMatches(std::string_view name, const std::vector<std::string>& masks) {
    for (const auto& mask : masks)
        if (MatchMask(name, mask)) return true;
    return false;
}

bool MatchesEveryName(std::string_view mask) {
    // "*.*" also takes names without a dot: in MatchMask the star runs to the end of "readme", the
    // dot is stepped over, and the last star matches nothing.
    return mask == "*" || mask == "*.*";
}

bool NextMask(std::string_view& list, std::string& mask) {
    // A mask handed out is never empty (",, a" gives just "a"), which matters because MatchMask
    // lets an empty mask match every name.
    std::size_t i = 0;
    while (i < list.size() && (IsBlank(list[i]) || list[i] == ',')) ++i;
    if (i == list.size()) {
        list = {};
        return false;
    }
    std::size_t end = list.find(',', i);
    if (end == std::string_view::npos) {
        mask.assign(list.substr(i));
        list = {};
    } else {
        mask.assign(list.substr(i, end - i));
        list.remove_prefix(end + 1);
    }
    return true;
}

bool MatchesMaskList(std::string_view name, std::string_view list) {
    std::string mask;
    while (NextMask(list, mask))
        if (MatchMask(name, mask)) return true;
    return false;
}

bool MatchMask(std::string_view name, std::string_view mask) {
    enum class Mode { Star, Any, Literal };
    // Positions move a character at a time: '?' takes one character of
    // UTF-8, not one byte of it.
    std::size_t n = 0;
    std::size_t m = 0;
    bool result = true;
    while (m < mask.size() && result) {
        Mode mode = Mode::Literal;
        if (mask[m] == '*') {
            mode = Mode::Star;
            ++m;  // now on the character after the star, or at the end
        } else if (mask[m] == '?') {
            mode = Mode::Any;
        }
        if (n < name.size()) {
            switch (mode) {
                case Mode::Literal:
                    if (!SameChar(name, n, mask, m)) result = false;
                    n += CharLen(name, n);
                    break;
                case Mode::Any:
                    n += CharLen(name, n);
                    break;
                case Mode::Star:
                    // No backtracking: the star ends at the first occurrence
                    // of the character after it (a trailing star takes the rest).
                    while (n < name.size() && !(m < mask.size() && SameChar(name, n, mask, m)))
                        n += CharLen(name, n);
                    if (n < name.size()) n += CharLen(name, n);
                    break;
            }
        }
        if (m < mask.size()) m += CharLen(mask, m);
        if (n == name.size()) {
            if (m < mask.size() && mask[m] != '*' && mask[m] != '?') result = false;
        } else if (m == mask.size()) {
            result = false;
        }
    }
    return result;
}

}  // namespace zv
