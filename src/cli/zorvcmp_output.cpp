#include "cli/zorvcmp_output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "core/app_state.h"
#include "core/format.h"
#include "core/platform/files.h"
#include "engine/engine_state.h"
#include "files/scan.h"
#include "model/category.h"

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

// Whether a name holds a character that would break the line into wrong
// fields (or the escape itself). Most names hold none: they are looked
// through eight bytes at a time.
bool NeedsEscapes(std::string_view name) {
    auto special = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == '\\'; };
    std::size_t i = 0;
    for (uint64_t w; i + sizeof w <= name.size() &&
                     (std::memcpy(&w, name.data() + i, sizeof w), !MayHoldSpecial(w));
         i += sizeof w) {
    }
    return std::any_of(name.begin() + static_cast<std::ptrdiff_t>(i), name.end(), special);
}

// Names go out byte for byte, except for those characters, escaped.
void AppendName(std::string& out, std::string_view name) {
    if (!NeedsEscapes(name)) {
        out += name;
        return;
    }
    for (char c : name) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
}

void AppendWide(std::string& out, const ContainerRecord& r, char separator) {
    const FileEntry& e = r.Entry();
    if (e.empty()) {
        out.append(4, separator);
        return;
    }
    CTime shown = e.Time;
    shown.seconds = static_cast<uint8_t>(shown.seconds * 2);
    for (const std::string& field : {FormatThousands(e.Size), FormatDate(e.Date), FormatTime(shown),
                                     FormatThousands(e.EaSize)}) {
        out += separator;
        out += field;
    }
}

// Raw names, NUL between fields: for readers that split on NUL only.
void AppendNullRow(std::string& out, const ContainerRecord& left, const ContainerRecord& right,
                   bool wide) {
    out += CategoryWord(left.Category);
    out += '\0';
    left.Entry().Name.AppendTo(out, left.TextOffset);
    out += '\0';
    right.Entry().Name.AppendTo(out, right.TextOffset);
    if (wide) {
        AppendWide(out, left, '\0');
        AppendWide(out, right, '\0');
    }
}

// The categories the totals count; "content" only where the check ran, so
// that the totals of other runs read as they always have.
std::vector<Category> TotalsOrder() {
    std::vector<Category> order;
    for (const CategoryInfo& info : CategoriesInTotalsOrder()) {
        if (info.alwaysTotalled || App().CompareContents) order.push_back(info.category);
    }
    return order;
}

std::string TotalsLine(const std::array<uint64_t, kCategoryCount>& perCategory) {
    const AppState& a = App();
    std::string line = "# left " + std::to_string(a.S(Side::Left).FileCount.load()) + " files " +
                       std::to_string(a.S(Side::Left).TotalBytes.load()) + " bytes, right " +
                       std::to_string(a.S(Side::Right).FileCount.load()) + " files " +
                       std::to_string(a.S(Side::Right).TotalBytes.load()) + " bytes;";
    for (Category c : TotalsOrder()) {
        line += std::string(" ") + CategoryWord(c) + " " + std::to_string(perCategory[c]);
    }
    return line;
}

std::string JsonTotals(const std::array<uint64_t, kCategoryCount>& perCategory) {
    const AppState& a = App();
    std::string line = "{\"totals\": {";
    for (Side side : {Side::Left, Side::Right}) {
        line += side == Side::Left ? "\"left\": " : ", \"right\": ";
        line += "{\"files\": " + std::to_string(a.S(side).FileCount.load()) +
                ", \"bytes\": " + std::to_string(a.S(side).TotalBytes.load()) + "}";
    }
    for (Category c : TotalsOrder())
        line += std::string(", \"") + CategoryWord(c) + "\": " + std::to_string(perCategory[c]);
    line += "}}";
    return line;
}

// Length of the well-formed UTF-8 sequence at s[i], 0 when there is none
// (overlong forms, surrogates and code points past U+10FFFF included).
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

void AppendHex4(std::string& out, unsigned value) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const std::size_t n = Utf8Length(s, i);
        if (n == 0) {
            AppendHex4(out, 0xDC00u + b);  // U+DC80 + (b - 0x80)
            ++i;
        } else if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            AppendHex4(out, b);
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    out += '"';
}

// Local time as ISO 8601 with its UTC offset, to the second.
std::string IsoTime(const CDate& date, const CTime& time) {
    std::tm tm{};
    tm.tm_year = date.year;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = time.hours;
    tm.tm_min = time.minutes;
    tm.tm_sec = time.seconds * 2 + time.oddSecond;
    tm.tm_isdst = -1;
    std::tm probe = tm;
    bool known = false;
    {
        // The C library keeps the zone in state of its own that mktime
        // refreshes; rows formatted on several threads take turns here.
        static std::mutex zone;
        std::lock_guard l(zone);
        known = std::mktime(&probe) != -1;
    }
    long offset = known ? probe.tm_gmtoff : 0;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", 1900 + tm.tm_year,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, offset / 3600,
                  offset / 60 % 60);
    return buf;
}

void AppendJsonSide(std::string& out, const ContainerRecord& r) {
    if (r.Entry().empty()) {
        out += "null";
        return;
    }
    const FileEntry& e = r.Entry();
    out += "{\"name\": ";
    AppendJsonString(out, r.Text());
    out += ", \"size\": " + std::to_string(e.Size);
    out += ", \"mtime\": \"" + IsoTime(e.Date, e.Time) + "\"";
    out += ", \"ea_size\": " + std::to_string(e.EaSize);
    std::string letters;
    if (e.Attributes & FILE_ARCHIVED) letters += 'a';
    if (e.Attributes & FILE_HIDDEN) letters += 'h';
    if (e.Attributes & FILE_READONLY) letters += 'r';
    if (e.Attributes & FILE_SYSTEM) letters += 's';
    out += ", \"attributes\": \"" + letters + "\"}";
}

}  // namespace

std::string CmpRowLine(const ContainerRecord& left, const ContainerRecord& right, bool wide) {
    std::string line;
    AppendRowLine(line, left, right, wide);
    return line;
}

void AppendRowLine(std::string& line, const ContainerRecord& left, const ContainerRecord& right,
                   bool wide) {
    const std::string_view word = CategoryWord(left.Category);
    // Each formatting thread spells its rows' names out in turn; a row's
    // directory's name is mostly that of the row before.
    thread_local NameSpeller leftNames;
    thread_local NameSpeller rightNames;
    const std::string_view l = left.Text(leftNames);
    const std::string_view r = right.Text(rightNames);
    if (!NeedsEscapes(l) && !NeedsEscapes(r)) {
        // Most rows: the line grows once and takes three copies.
        const std::size_t at = line.size();
        line.resize(at + word.size() + l.size() + r.size() + 2);
        char* p = line.data() + at;
        p = std::copy(word.begin(), word.end(), p);
        *p++ = '\t';
        p = std::copy(l.begin(), l.end(), p);
        *p++ = '\t';
        std::copy(r.begin(), r.end(), p);
    } else {
        line += word;
        line += '\t';
        AppendName(line, l);
        line += '\t';
        AppendName(line, r);
    }
    if (wide) {
        AppendWide(line, left, '\t');
        AppendWide(line, right, '\t');
    }
}

void AppendJsonRow(std::string& line, const ContainerRecord& left, const ContainerRecord& right) {
    line += "{\"category\": \"";
    line += CategoryWord(left.Category);
    line += "\", \"left\": ";
    AppendJsonSide(line, left);
    line += ", \"right\": ";
    AppendJsonSide(line, right);
    line += '}';
}

ListingWriter::ListingWriter(const CmpRun& run, std::FILE* out)
    : run_(run), out_(out), end_(run.format == RowFormat::Null ? '\0' : '\n') {
    rows_.text.reserve(kBlock);
}

void ListingWriter::Format(FormattedRows& rows, const ContainerRecord& l,
                           const ContainerRecord& r) const {
    ++rows.perCategory[l.Category];
    if (l.Category != CAT_ALIKE) rows.allAlike = false;
    switch (run_.format) {
        case RowFormat::Text:
            AppendRowLine(rows.text, l, r, run_.wide);
            break;
        case RowFormat::Json:
            AppendJsonRow(rows.text, l, r);
            break;
        case RowFormat::Null:
            AppendNullRow(rows.text, l, r, run_.wide);
            break;
    }
    rows.text += end_;
}

void ListingWriter::Add(const ContainerRecord& l, const ContainerRecord& r) {
    if (writeErrno_) {  // nobody reads the rest: count it only
        ++rows_.perCategory[l.Category];
        if (l.Category != CAT_ALIKE) rows_.allAlike = false;
        return;
    }
    Format(rows_, l, r);
    if (rows_.text.size() > kBlock - 512) Put();
}

void ListingWriter::Take(FormattedRows& rows) {
    for (std::size_t c = 0; c < kCategoryCount; ++c) rows_.perCategory[c] += rows.perCategory[c];
    rows_.allAlike = rows_.allAlike && rows.allAlike;
    // A piece as large as a block goes out as it is rather than copied.
    if (rows.text.size() >= kBlock / 2) {
        Put();
        WriteOut(rows.text);
        return;
    }
    rows_.text += rows.text;
    if (rows_.text.size() > kBlock - 512) Put();
}

void ListingWriter::Put() {
    WriteOut(rows_.text);
    rows_.text.clear();
}

void ListingWriter::WriteOut(std::string_view text) {
    // A listing that did not reach its reader is no answer a script may
    // trust, whatever the rows said.
    if (!writeErrno_ && std::fwrite(text.data(), 1, text.size(), out_) != text.size())
        writeErrno_ = errno ? errno : EIO;
}

int ListingWriter::Finish(std::FILE* err, bool& allAlike) {
    allAlike = rows_.allAlike;
    if (run_.totals) {
        rows_.text += run_.format == RowFormat::Json ? JsonTotals(rows_.perCategory)
                                                     : TotalsLine(rows_.perCategory);
        rows_.text += end_;
    }
    Put();
    if (!writeErrno_ && (std::fflush(out_) != 0 || std::ferror(out_)))
        writeErrno_ = errno ? errno : EIO;
    if (writeErrno_ == EPIPE) return kCmpBrokenPipe;
    if (writeErrno_) {
        std::fprintf(err, "zorvcmp: cannot write the listing: %s\n", std::strerror(writeErrno_));
        return kCmpTrouble;
    }
    return kCmpAllAlike;
}

int WriteListing(const CmpRun& run, std::FILE* out, std::FILE* err, bool& allAlike) {
    ListingWriter writer(run, out);
    Cnr().ForEachRow([&](const ContainerRecord& l, const ContainerRecord& r) { writer.Add(l, r); });
    return writer.Finish(err, allAlike);
}

StreamedListing::StreamedListing(const CmpRun& run, std::FILE* out) : writer_(run, out) {
    Cnr().SetListener(this);
    // As many threads as the scan may use keep up with a fill that inserts
    // rows made on as many.
    unsigned threads = std::max(1u, ScanThreads());
    ahead_ = threads;
    try {
        for (unsigned n = 0; n < threads; ++n) threads_.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
        if (threads_.empty()) throw;
    }
}

StreamedListing::~StreamedListing() {
    Stop();
}

void StreamedListing::ContainerChanged(Side side, ContainerChange change, uint32_t first,
                                       uint32_t count) {
    if (change != ContainerChange::Inserted) return;
    const uint32_t before = std::min(inserted_[0], inserted_[1]);
    inserted_[Index(side)] = first + count;
    const uint32_t after = std::min(inserted_[0], inserted_[1]);
    // Only a whole piece more is worth waking the threads for.
    if (after / kPieceRows != before / kPieceRows) {
        available_.store(after, std::memory_order_release);
        available_.notify_all();
    }
}

void StreamedListing::Stop() {
    if (threads_.empty()) return;
    finalRows_ = std::min(inserted_[0], inserted_[1]);
    available_.store(kFinished, std::memory_order_release);
    available_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
    Cnr().SetListener(nullptr);
}

int StreamedListing::Finish(std::FILE* err, bool& allAlike) {
    Stop();
    return writer_.Finish(err, allAlike);
}

// Each thread takes the next piece of rows, waits until both sides hold it,
// formats it, and writes it when the pieces before it are written. Records
// stay where they are until the containers are emptied, which this run does
// not do once rows are in, so only their places are taken under the
// containers' lock: the fill is held up for nothing more.
void StreamedListing::Run() {
    for (;;) {
        const uint32_t piece = nextPiece_.fetch_add(1);
        // No further ahead of the writing than a piece a thread: a thread
        // held up must not leave the others piling up text. The piece whose
        // turn it is never waits here, so the writing always moves on.
        for (uint32_t turn = nextToWrite_.load(); piece >= turn + ahead_;
             turn = nextToWrite_.load())
            nextToWrite_.wait(turn);
        uint32_t first = 0;
        uint32_t end = 0;
        if (!WaitForPiece(piece, first, end)) return;
        FormattedRows text;
        Format(first, end, text);
        WriteInTurn(piece, std::move(text));
    }
}

bool StreamedListing::WaitForPiece(uint32_t piece, uint32_t& first, uint32_t& end) {
    const uint64_t from = uint64_t{piece} * kPieceRows;
    for (;;) {
        const uint32_t rows = available_.load(std::memory_order_acquire);
        if (rows == kFinished) {
            if (from >= finalRows_) return false;
            first = static_cast<uint32_t>(from);
            end = static_cast<uint32_t>(std::min<uint64_t>(from + kPieceRows, finalRows_));
            return true;
        }
        if (rows >= from + kPieceRows) {
            first = static_cast<uint32_t>(from);
            end = first + kPieceRows;
            return true;
        }
        available_.wait(rows);
    }
}

void StreamedListing::Format(uint32_t first, uint32_t end, FormattedRows& text) {
    PerSide<std::vector<std::span<const ContainerRecord>>> spans;
    for (Side side : kSides) spans[side] = Cnr().RowSpans(side, first, end);
    text.text.reserve(std::size_t{end - first} * kRowBytesGuess);
    // Both sides walked in step, a stretch of records at a time.
    PerSide<std::size_t> at{};
    PerSide<std::size_t> in{};
    auto record = [&](Side side) -> const ContainerRecord* {
        auto& list = spans[side];
        while (at[side] < list.size() && in[side] == list[at[side]].size()) {
            ++at[side];
            in[side] = 0;
        }
        return at[side] < list.size() ? &list[at[side]][in[side]++] : nullptr;
    };
    std::vector<std::pair<const ContainerRecord*, const ContainerRecord*>> rows;
    rows.reserve(end - first);
    for (;;) {
        const ContainerRecord* l = record(Side::Left);
        const ContainerRecord* r = record(Side::Right);
        if (!l || !r) break;
        rows.emplace_back(l, r);
    }
    // The names lie in blocks of their own: fetching a few rows ahead
    // hides the wait for them.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i + kAhead < rows.size()) {
            rows[i + kAhead].first->Entry().Name.Prefetch();
            rows[i + kAhead].second->Entry().Name.Prefetch();
        }
        writer_.Format(text, *rows[i].first, *rows[i].second);
    }
}

// Written in order by whichever thread holds the piece whose turn it is;
// the others leave theirs and go on formatting.
void StreamedListing::WriteInTurn(uint32_t piece, FormattedRows&& text) {
    std::unique_lock l(writeMutex_);
    waiting_.emplace(piece, std::move(text));
    bool wrote = false;
    for (auto next = waiting_.begin();
         next != waiting_.end() && next->first == nextToWrite_.load(std::memory_order_relaxed);
         next = waiting_.erase(next)) {
        writer_.Take(next->second);
        nextToWrite_.fetch_add(1, std::memory_order_release);
        wrote = true;
    }
    l.unlock();
    // Threads may wait for the writing to move on.
    if (wrote) nextToWrite_.notify_all();
}

}  // namespace zv
