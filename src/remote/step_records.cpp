/*
 * Turns a file's status into one line of text and such text back into a RemoteFileState, in two
 * formats that differ only in their type letters. Both writers share TimeText and both parsers go
 * through ParseTyped, so a change to the layout must be made to writer and parser together.
 * SplitRecords cuts a whole answer into views of single records, and AsExpected compares two
 * states.
 */
#include "remote/step_records.h"

#include <sys/stat.h>

#include <limits>

namespace zv {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;

char TypeLetter(mode_t mode) {
    if (S_ISREG(mode)) return 'f';
    if (S_ISDIR(mode)) return 'd';
    if (S_ISLNK(mode)) return 'l';
    if (S_ISSOCK(mode)) return 's';
    if (S_ISFIFO(mode)) return 'p';
    if (S_ISCHR(mode)) return 'c';
    return 'b';
}

// Takes digits only, so a sign or a blank fails. On false, `value` may already hold the digits
// read so far.
bool Number(std::string_view text, std::size_t maxDigits, uint64_t& value) {
    if (text.empty() || text.size() > maxDigits) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

std::string TimeText(int64_t ns) {
    // Seconds rounded down, so that the nine digits are never negative.
    int64_t seconds = ns / kNsPerSecond;
    int64_t fraction = ns % kNsPerSecond;
    // One nanosecond before the epoch divides into 0 and -1; the borrow makes that -1 and
    // 999999999, written "-1.999999999".
    if (fraction < 0) {
        fraction += kNsPerSecond;
        --seconds;
    }
    std::string digits = std::to_string(fraction);
    // Pads the fraction on the left: 42 becomes "000000042".
    return std::to_string(seconds) + "." + std::string(9 - digits.size(), '0') + digits;
}

// "SIZE SECONDS.NANOSECONDS" into the state.
bool SizeAndTime(std::string_view text, RemoteFileState& state) {
    const auto blank = text.find(' ');
    if (blank == std::string_view::npos) return false;
    std::string_view time = text.substr(blank + 1);
    const bool negative = !time.empty() && time.front() == '-';
    if (negative) time.remove_prefix(1);
    const auto dot = time.find('.');
    uint64_t size = 0, seconds = 0, fraction = 0;
    // The dot is tested before its position is used. The fraction needs exactly nine digits, since
    // "5.42" would otherwise read as 42 nanoseconds.
    if (!Number(text.substr(0, blank), 20, size) || dot == std::string_view::npos ||
        time.size() - dot - 1 != 9 || !Number(time.substr(0, dot), 12, seconds) ||
        !Number(time.substr(dot + 1), 9, fraction))
        return false;
    if (size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    const int64_t whole = negative ? -static_cast<int64_t>(seconds) : static_cast<int64_t>(seconds);
    // Written only after every test has passed, so a refused text leaves the state as it came in.
    state.exists = true;
    state.size = size;
    // The sign belongs to the seconds alone and the fraction is added, undoing TimeText's
    // rounding: "-1.999999999" gives -1000000000 + 999999999 = -1.
    state.mtimeNs = whole * kNsPerSecond + static_cast<int64_t>(fraction);
    return true;
}

// "-", or a type letter of `letters`, a blank, the size and the time.
bool ParseTyped(std::string_view record, std::string_view letters, RemoteFileState& state) {
    // Reset first, so that "-" succeeds with a default state and nothing is left over from an
    // earlier record.
    state = {};
    if (record == "-") return true;
    if (record.size() < 3 || record[1] != ' ' || letters.find(record[0]) == std::string_view::npos)
        return false;
    if (!SizeAndTime(record.substr(2), state)) return false;
    state.regular = record[0] == 'f';
    return true;
}

}  // namespace

RemoteFileState StateOf(const struct stat& st) {
    RemoteFileState s;
    s.exists = true;
    s.regular = S_ISREG(st.st_mode);
    s.size = static_cast<uint64_t>(st.st_size);
    s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * kNsPerSecond + st.st_mtim.tv_nsec;
    return s;
}

std::string StateRecord(const struct stat& st) {
    const RemoteFileState s = StateOf(st);
    return std::string(1, TypeLetter(st.st_mode)) + " " + std::to_string(s.size) + " " +
           TimeText(s.mtimeNs);
}

bool ParseStateRecord(std::string_view record, RemoteFileState& state) {
    return ParseTyped(record, "fdlspcb", state);
}

std::string ExpectedRecord(const RemoteFileState& state) {
    if (!state.exists) return "-";
    // The state knows only regular or not, so every other type is written as "o".
    return std::string(state.regular ? "f " : "o ") + std::to_string(state.size) + " " +
           TimeText(state.mtimeNs);
}

bool ParseExpectedRecord(std::string_view record, RemoteFileState& state) {
    return ParseTyped(record, "fo", state);
}

bool AsExpected(const RemoteFileState& now, const RemoteFileState& expected) {
    if (now.exists != expected.exists) return false;
    // Two missing files match whatever their other fields hold.
    return !now.exists || (now.regular == expected.regular && now.size == expected.size &&
                           now.mtimeNs == expected.mtimeNs);
}

// The views point into `answer`, which must outlive them. On false, `out` may hold the records cut
// before the mismatch.
bool SplitRecords(std::string_view answer, std::size_t count, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t pos = 0;
    while (pos < answer.size()) {
        const auto end = answer.find('\0', pos);
        if (end == std::string_view::npos || out.size() == count) return false;
        out.push_back(answer.substr(pos, end - pos));
        pos = end + 1;
    }
    return out.size() == count;
}

}  // namespace zv
