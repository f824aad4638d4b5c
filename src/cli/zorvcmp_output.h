#pragma once

// zorvcmp's listing: one line (or JSON object) per shown row, in the
// containers' order, and the totals after them.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/zorvcmp.h"
#include "model/container.h"

namespace zv {

// One output line (without the line end) of a row, as zorvcmp prints it;
// `terminal`: its names shown safely for a terminal (AppendTerminalName).
std::string CmpRowLine(const ContainerRecord& left, const ContainerRecord& right, bool wide,
                       bool terminal = false);
// The same appended to `line`.
void AppendRowLine(std::string& line, const ContainerRecord& left, const ContainerRecord& right,
                   bool wide, bool terminal = false);

// Rows formatted and counted, not yet written.
struct FormattedRows {
    std::string text;
    std::array<uint64_t, kCategoryCount> perCategory{};
    bool allAlike = true;
};

// Formats rows into large blocks and writes them, counting the categories.
class ListingWriter {
public:
    ListingWriter(const CmpRun& run, std::FILE* out);
    void Add(const ContainerRecord& left, const ContainerRecord& right);
    // Formats and counts a row into `rows`, on any thread; Take writes them.
    void Format(FormattedRows& rows, const ContainerRecord& left,
                const ContainerRecord& right) const;
    // Writes rows formatted beforehand (after the rows added or taken so far).
    void Take(FormattedRows& rows);
    // Writes the totals when asked for and flushes; sets allAlike. Returns
    // kCmpAllAlike when everything was written, kCmpBrokenPipe when the
    // reader went away (nothing said), else kCmpTrouble after a message.
    int Finish(std::FILE* err, bool& allAlike);

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 18;
    // Writes the text gathered so far and empties it.
    void Put();
    void WriteOut(std::string_view text);

    const CmpRun& run_;
    std::FILE* out_;
    const char end_;
    FormattedRows rows_;  // the block being gathered
    int writeErrno_ = 0;
};

// Writes every shown row and, when asked for, the totals; sets allAlike.
// Returns as ListingWriter::Finish.
int WriteListing(const CmpRun& run, std::FILE* out, std::FILE* err, bool& allAlike);

// The same listing written while the fill runs: from construction on, rows
// are formatted on threads of their own as the containers take them in, and
// written in order. For a run that fills once and changes no row
// afterwards; Finish after the fill.
class StreamedListing : public ContainerListener {
public:
    StreamedListing(const CmpRun& run, std::FILE* out);
    ~StreamedListing() override;
    StreamedListing(const StreamedListing&) = delete;
    StreamedListing& operator=(const StreamedListing&) = delete;

    void ContainerChanged(Side side, ContainerChange change, uint32_t first,
                          uint32_t count) override;
    // Writes what is left and the totals; returns as ListingWriter::Finish.
    int Finish(std::FILE* err, bool& allAlike);

private:
    // Rows a formatting thread takes at a time.
    static constexpr uint32_t kPieceRows = 2048;
    // Bytes a text row usually takes: what a piece's text starts with.
    static constexpr std::size_t kRowBytesGuess = 96;
    // In available_ once the fill is done: every row is in (finalRows_).
    static constexpr uint32_t kFinished = UINT32_MAX;
    void Run();
    // The rows of piece `piece` once they are all in, or once the fill is
    // done; false when the piece lies past the last row.
    bool WaitForPiece(uint32_t piece, uint32_t& first, uint32_t& end);
    void Format(uint32_t first, uint32_t end, FormattedRows& text);
    void WriteInTurn(uint32_t piece, FormattedRows&& text);
    void Stop();

    ListingWriter writer_;
    // The inserting thread tells (the fill hands the inserting from thread
    // to thread under its own lock, one at a time); the formatting threads
    // wait on atomics rather than on a lock the fill would have to take for
    // every few rows.
    uint32_t inserted_[2] = {0, 0};         // rows in each container (the inserting thread's)
    std::atomic<uint32_t> available_{0};    // rows in both, at whole pieces, or kFinished
    uint32_t finalRows_ = 0;                // set before available_ becomes kFinished
    std::atomic<uint32_t> nextPiece_{0};    // the next piece to be taken
    std::atomic<uint32_t> nextToWrite_{0};  // the piece whose turn it is
    std::mutex writeMutex_;
    std::map<uint32_t, FormattedRows> waiting_;  // pieces formatted before their turn
    uint32_t ahead_ = 0;  // pieces that may be taken beyond the one being written
    // The formatting threads, started by the inserting thread as they are
    // needed, up to mostThreads_, and joined by Stop once the fill is done.
    std::vector<std::thread> threads_;
    unsigned mostThreads_ = 1;
};

}  // namespace zv
