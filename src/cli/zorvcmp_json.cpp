#include "cli/zorvcmp_json.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "cli/zorvcmp_names.h"
#include "core/app_state.h"
#include "core/platform/files.h"
#include "model/category.h"

namespace zv {

namespace {

void AppendHex4(std::string& out, unsigned value) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

std::string FormatIso(const std::tm& tm, long offset) {
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", 1900 + tm.tm_year,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, offset / 3600,
                  offset / 60 % 60);
    return buf;
}

// The fields as they were kept: local date and time, to the second.
std::tm FieldsOf(const CDate& date, const CTime& time) {
    std::tm tm{};
    tm.tm_year = date.year;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = time.hours;
    tm.tm_min = time.minutes;
    tm.tm_sec = time.seconds * 2 + time.oddSecond;
    return tm;
}

// The offset the C library gives local fields whose own offset was not
// kept (a snapshot's): in a repeated hour it picks one of the two.
long GuessedOffset(std::tm tm) {
    tm.tm_isdst = -1;
    // The C library keeps the zone in state of its own that mktime
    // refreshes; rows formatted on several threads take turns here.
    static std::mutex zone;
    std::lock_guard l(zone);
    return std::mktime(&tm) != -1 ? tm.tm_gmtoff : 0;
}

// A date at the edge of what the fields hold may stand for a file time
// beyond them (a year past 2107 or before 1900). The file itself tells:
// read again, its time counts when it still gives the fields the entry
// holds, so a file changed since the comparison is never shown with
// another file's time. Only for a side read from its directory.
bool RealTime(const FileEntry& e, Side side, std::tm& tm) {
    if (e.Date.year != 0 && e.Date.year != kMaxDateYear) return false;
    if (!App().S(side).SnapshotFile.empty()) return false;
    struct stat st {};
    if (::lstat(e.Name.str().c_str(), &st) != 0) return false;
    CDate date;
    CTime time;
    fs::LocalDateTime(st.st_mtim.tv_sec, date, time);
    if (!(date == e.Date && time == e.Time && time.oddSecond == e.Time.oddSecond)) return false;
    const time_t when = st.st_mtim.tv_sec;
    return ::localtime_r(&when, &tm) != nullptr;
}

void AppendJsonSide(std::string& out, const ContainerRecord& r, Side side, bool& bytes) {
    if (r.Entry().empty()) {
        out += "null";
        return;
    }
    const FileEntry& e = r.Entry();
    out += "{\"name\": ";
    std::string dirName;
    bytes = !AppendJsonString(out, r.ShownName(dirName));
    out += ", \"size\": " + std::to_string(e.Size);
    out += ", \"mtime\": \"" + JsonTime(e, side) + "\"";
    out += ", \"ea_size\": " + (e.EaSize == kEaUnknown ? "null" : std::to_string(e.EaSize));
    std::string letters;
    if (e.Attributes & FILE_ARCHIVED) letters += 'a';
    if (e.Attributes & FILE_HIDDEN) letters += 'h';
    if (e.Attributes & FILE_READONLY) letters += 'r';
    if (e.Attributes & FILE_SYSTEM) letters += 's';
    out += ", \"attributes\": \"" + letters + "\"}";
}

}  // namespace

bool AppendJsonString(std::string& out, std::string_view s) {
    bool valid = true;
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = Utf8Length(s, i);
        if (n == 0) {
            out += "\\ufffd";
            valid = false;
            ++i;
        } else if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            AppendHex4(out, b);
            ++i;
        } else if (n == 2 && b == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
            // A C1 control: escaped, so that the line is safe on a terminal too.
            AppendHex4(out, static_cast<unsigned char>(s[i + 1]));
            i += 2;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    out += '"';
    return valid;
}

std::string Base64(std::string_view bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

std::string JsonTime(const FileEntry& e, Side side) {
    std::tm real{};
    if (RealTime(e, side, real)) return FormatIso(real, real.tm_gmtoff);
    const std::tm tm = FieldsOf(e.Date, e.Time);
    long offset = 0;
    if (!UtcOffset(e.Time, offset)) offset = GuessedOffset(tm);
    return FormatIso(tm, offset);
}

void AppendJsonRow(std::string& line, const ContainerRecord& left, const ContainerRecord& right) {
    line += "{\"category\": \"";
    line += CategoryWord(left.Category);
    line += "\", \"left\": ";
    bool leftBytes = false;
    bool rightBytes = false;
    AppendJsonSide(line, left, Side::Left, leftBytes);
    line += ", \"right\": ";
    AppendJsonSide(line, right, Side::Right, rightBytes);
    std::string dirNames[2];
    if (leftBytes) line += ", \"left_bytes\": \"" + Base64(left.ShownName(dirNames[0])) + "\"";
    if (rightBytes) line += ", \"right_bytes\": \"" + Base64(right.ShownName(dirNames[1])) + "\"";
    line += '}';
}

}  // namespace zv
