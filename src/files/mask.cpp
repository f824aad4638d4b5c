/*
 * Splits comma-separated mask lists and matches bare names against them. NextMask does the cutting
 * for both routes: MatchesMaskList cuts while it matches, SplitMasks cuts once so that
 * AnyMaskMatches can reuse the pieces. Both routes test with MatchMask and stop at the first
 * match.
 */
#include "files/mask.h"

#include "model/file_entry.h"

namespace zv {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool SameChar(char a, char b) {
    // Without the casts, bytes above 127 would be negative where char is signed.
    return FoldByte(static_cast<unsigned char>(a)) == FoldByte(static_cast<unsigned char>(b));
}

}  // namespace

std::vector<std::string> SplitMasks(std::string_view list) {
    std::vector<std::string> masks;
    std::string mask;
    while (NextMask(list, mask)) masks.push_back(mask);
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
                    if (!SameChar(name[n], mask[m])) result = false;
                    ++n;
                    break;
                case Mode::Any:
                    ++n;
                    break;
                case Mode::Star:
                    // No backtracking: the star ends at the first occurrence
                    // of the character after it (a trailing star takes the rest).
                    while (n < name.size() && !(m < mask.size() && SameChar(name[n], mask[m]))) ++n;
                    // The found character is used up here and in the mask below, so "*.txt" fails
                    // on "a.b.txt": after the first dot, 't' meets 'b'.
                    if (n < name.size()) ++n;
                    break;
            }
        }
        if (m < mask.size()) ++m;
        if (n == name.size()) {
            // Once the name is used up, the next mask character must be a wildcard, which then
            // matches nothing: "a?" accepts "a".
            if (m < mask.size() && mask[m] != '*' && mask[m] != '?') result = false;
        } else if (m == mask.size()) {
            result = false;
        }
    }
    return result;
}

}  // namespace zv
