#include "cli/zorvcmp_output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "cli/zorvcmp_json.h"
#include "cli/zorvcmp_names.h"
#include "core/app_state.h"
#include "core/format.h"
#include "core/platform/files.h"
#include "engine/engine_state.h"
#include "files/scan.h"
#include "model/category.h"

namespace zv {

namespace {

void AppendWide(std::string& out, const ContainerRecord& r, char separator) {
    const FileEntry& e = r.Entry();
    if (e.empty()) {
        out.append(4, separator);
        return;
    }
    CTime shown = e.Time;
    shown.seconds = static_cast<uint8_t>(shown.seconds * 2);
    for (const std::string& field :
         {FormatThousands(e.Size), FormatDate(e.Date), FormatTime(shown),
          e.EaSize == kEaUnknown ? std::string() : FormatThousands(e.EaSize)}) {
        out += separator;
        out += field;
    }
}

// Raw names, NUL between fields: for readers that split on NUL only. On a
// terminal the names are shown safely all the same.
void AppendNullRow(std::string& out, const ContainerRecord& left, const ContainerRecord& right,
                   bool wide, bool terminal) {
    out += CategoryWord(left.Category);
    out += '\0';
    if (terminal) {
        AppendTerminalName(out, left.Text());
        out += '\0';
        AppendTerminalName(out, right.Text());
    } else {
        left.Entry().Name.AppendTo(out, left.TextOffset);
        out += '\0';
        right.Entry().Name.AppendTo(out, right.TextOffset);
    }
    if (wide) {
        AppendWide(out, left, '\0');
        AppendWide(out, right, '\0');
    }
}

// The categories the totals count; "content" only where files were read
// and "moved" only where moves were sought, so that the totals of other
// runs read as they always have.
std::vector<Category> TotalsOrder() {
    const AppState& a = App();
    std::vector<Category> order;
    for (const CategoryInfo& info : CategoriesInTotalsOrder()) {
        const bool counted = info.totalled == Totalled::Always ||
                             (info.totalled == Totalled::WhenRead &&
                              (a.CompareContents || a.CompareBy == kCompareByContent)) ||
                             (info.totalled == Totalled::WhenMovesSought && a.DetectMoves);
        if (counted) order.push_back(info.category);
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

}  // namespace

std::string CmpRowLine(const ContainerRecord& left, const ContainerRecord& right, bool wide,
                       bool terminal) {
    std::string line;
    AppendRowLine(line, left, right, wide, terminal);
    return line;
}

void AppendRowLine(std::string& line, const ContainerRecord& left, const ContainerRecord& right,
                   bool wide, bool terminal) {
    const std::string_view word = CategoryWord(left.Category);
    // Each formatting thread spells its rows' names out in turn; a row's
    // directory's name is mostly that of the row before.
    thread_local NameSpeller leftNames;
    thread_local NameSpeller rightNames;
    std::string dirNames[2];
    const std::string_view l = left.ShownName(leftNames, dirNames[0]);
    const std::string_view r = right.ShownName(rightNames, dirNames[1]);
    if (terminal) {
        line += word;
        line += '\t';
        AppendTerminalName(line, l);
        line += '\t';
        AppendTerminalName(line, r);
    } else if (!NeedsFieldEscapes(l) && !NeedsFieldEscapes(r)) {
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
        AppendFieldName(line, l);
        line += '\t';
        AppendFieldName(line, r);
    }
    if (wide) {
        AppendWide(line, left, '\t');
        AppendWide(line, right, '\t');
    }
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
            AppendRowLine(rows.text, l, r, run_.wide, run_.terminal);
            break;
        case RowFormat::Json:
            AppendJsonRow(rows.text, l, r);
            break;
        case RowFormat::Null:
            AppendNullRow(rows.text, l, r, run_.wide, run_.terminal);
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
    // The first starts now, the others as rows come in faster than the
    // running ones format them: a short listing makes no threads it has no
    // rows for.
    mostThreads_ = std::max(1u, ScanThreads());
    ahead_ = mostThreads_;
    threads_.emplace_back([this] { Run(); });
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
        // A whole piece that no thread has taken: every thread is busy.
        if (threads_.size() < mostThreads_ && after / kPieceRows > nextPiece_.load()) {
            try {
                threads_.emplace_back([this] { Run(); });
            } catch (const std::system_error&) {
                mostThreads_ = static_cast<unsigned>(threads_.size());
            }
        }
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
