#pragma once

// zorvcmp's listing: one line (or JSON object) per shown row, in the
// containers' order, and the totals after them.

#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "cli/zorvcmp.h"
#include "model/container.h"

namespace zv {

// One output line (without the line end) of a row, as zorvcmp prints it.
std::string CmpRowLine(const ContainerRecord& left, const ContainerRecord& right, bool wide);
// The same appended to `line`.
void AppendRowLine(std::string& line, const ContainerRecord& left, const ContainerRecord& right,
                   bool wide);

// A row as one JSON object (without the line end): category, and left and
// right each null or {name, size, mtime, ea_size, attributes}. A name's
// bytes that are not UTF-8 are written as U+DC80 + (byte - 0x80), the
// escape a file-system encoder undoes.
void AppendJsonRow(std::string& line, const ContainerRecord& left, const ContainerRecord& right);

// Formats rows into large blocks and writes them, counting the categories.
class ListingWriter {
public:
    ListingWriter(const CmpRun& run, std::FILE* out);
    void Add(const ContainerRecord& left, const ContainerRecord& right);
    // Writes the totals when asked for and flushes; sets allAlike. Returns
    // kCmpAllAlike when everything was written, kCmpBrokenPipe when the
    // reader went away (nothing said), else kCmpTrouble after a message.
    int Finish(std::FILE* err, bool& allAlike);

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 18;
    void Put();

    const CmpRun& run_;
    std::FILE* out_;
    const char end_;
    std::string buffer_;
    std::array<uint64_t, kCategoryCount> perCategory_{};
    bool allAlike_ = true;
    int writeErrno_ = 0;
};

// Writes every shown row and, when asked for, the totals; sets allAlike.
// Returns as ListingWriter::Finish.
int WriteListing(const CmpRun& run, std::FILE* out, std::FILE* err, bool& allAlike);

// The same listing written while the fill runs: from construction on, rows
// are written on a thread of its own as the containers take them in. For a
// run that fills once and changes no row afterwards; Finish after the fill.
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
    void Run();
    void Stop();

    ListingWriter writer_;
    std::mutex mutex_;
    std::condition_variable ready_;
    uint32_t inserted_[2] = {0, 0};  // rows in each container
    bool done_ = false;
    std::thread thread_;
};

}  // namespace zv
