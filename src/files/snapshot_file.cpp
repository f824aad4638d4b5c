#include "files/snapshot_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/report.h"

namespace zv {

namespace {
constexpr const char* kModule = "zorvdisk";

// The whole file, or nothing when it cannot be opened or is no regular file:
// a FIFO would hold the loader forever (opening it waits for a writer) and a
// device such as /dev/zero would never end.
bool ReadWholeFile(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

// A quoted text: a double quote inside is written doubled, so that any file
// name reads back whole.
void AppendQuoted(std::string& line, std::string_view text) {
    line += '"';
    for (char c : text) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

bool Put(std::FILE* out, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && !std::ferror(out);
}

std::string_view FileNamePart(std::string_view path) {
    auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The double-quoted text that opens at `pos`: "" stands for one quote, and
// line ends inside belong to it. Both readers of names use this, so that a
// snapshot read as an include list gives the same names. On success `pos`
// is past the closing quote; false when the text is not closed.
bool ReadQuoted(std::string_view data, std::size_t& pos, std::string* out) {
    if (out) out->clear();
    if (pos >= data.size() || data[pos] != '"') return false;
    std::size_t at = pos + 1;
    for (;;) {
        auto q = data.find('"', at);
        if (q == std::string_view::npos) return false;
        if (out) out->append(data.substr(at, q - at));
        at = q + 1;
        if (at < data.size() && data[at] == '"') {
            if (out) *out += '"';
            ++at;
            continue;
        }
        pos = at;
        return true;
    }
}

// A cursor over a snapshot's bytes.
class SnapshotReader {
public:
    explicit SnapshotReader(std::string_view data) : data_(data) {}

    bool AtEnd() const { return pos_ >= data_.size(); }
    std::size_t Pos() const { return pos_; }

    // Skips empty lines and lines beginning with '*' or a blank.
    void SkipCommentLines() {
        while (!AtEnd()) {
            char c = data_[pos_];
            if (c == '\n') {
                ++pos_;
            } else if (c == '\r') {
                ++pos_;
                if (!AtEnd() && data_[pos_] == '\n') ++pos_;
            } else if (c == '*' || c == ' ' || c == '\t') {
                SkipLine();
            } else {
                return;
            }
        }
    }

    // Past the next line end (or to the end). A carriage return ends a line
    // on its own as well: a file whose lines end with it alone would
    // otherwise read as one line, losing every record after the first.
    void SkipLine() {
        auto end = data_.find_first_of("\r\n", pos_);
        pos_ = end == std::string_view::npos ? data_.size() : end;
        SkipLineEnd();
    }

    // A line end under the cursor: line feed, carriage return, or both.
    void SkipLineEnd() {
        if (!AtEnd() && data_[pos_] == '\r') ++pos_;
        SkipLineFeed();
    }

    void SkipLineFeed() {
        if (!AtEnd() && data_[pos_] == '\n') ++pos_;
    }

    // A double-quoted text, "" standing for one quote; line ends inside
    // belong to it. False when the quotes are missing.
    bool Quoted(std::string& out) { return ReadQuoted(data_, pos_, &out); }

    // One character; '\0' at the end.
    char Get() { return AtEnd() ? '\0' : data_[pos_++]; }

    // An unsigned decimal after blanks, no larger than `max`.
    bool Number(uint64_t max, uint64_t& value) {
        while (!AtEnd() && (data_[pos_] == ' ' || data_[pos_] == '\t')) ++pos_;
        std::size_t start = pos_;
        value = 0;
        while (!AtEnd() && data_[pos_] >= '0' && data_[pos_] <= '9') {
            unsigned digit = static_cast<unsigned>(data_[pos_] - '0');
            if (value > (max - digit) / 10) return false;
            value = value * 10 + digit;
            ++pos_;
        }
        return pos_ > start;
    }

    // A separator (not checked) and a number.
    bool Field(uint64_t max, uint64_t& value) {
        if (AtEnd()) return false;
        ++pos_;
        return Number(max, value);
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

// One file line after its opening; false when it is not a valid record.
bool ReadFileLine(SnapshotReader& in, FileEntry& e, std::string& name) {
    if (!in.Quoted(name)) return false;
    uint64_t offset, size, year, month, day, hours, minutes, seconds, attributes, eaSize = 0;
    constexpr uint64_t k16 = std::numeric_limits<uint16_t>::max();
    constexpr uint64_t k32 = std::numeric_limits<uint32_t>::max();
    if (!in.Field(k16, offset) || !in.Field(std::numeric_limits<uint64_t>::max(), size) ||
        !in.Field(k16, year) || !in.Field(k16, month) || !in.Field(k16, day) ||
        !in.Field(k16, hours) || !in.Field(k16, minutes) || !in.Field(k16, seconds) ||
        !in.Field(k32, attributes))
        return false;
    char c = in.Get();
    if (c == ',') {
        if (!in.Number(k32, eaSize)) return false;
        c = in.Get();
        if (c == ',') {
            c = in.Get();  // the mark: saved for the reader of the file, not kept
            if (c == 'S' || c == 's' || c == 'N' || c == 'n') c = in.Get();
        }
    }
    if (c == '\r')
        in.SkipLineFeed();  // of a CR LF
    else if (c != '\n' && c != '\0')
        in.SkipLine();

    // A value too wide for its field is refused rather than cut, so that an
    // out-of-range month cannot wrap into a valid one.
    // No file name holds a NUL byte; a name cut there would make the actions
    // work on another file than the one listed.
    if (name.empty() || offset == 0 || offset >= name.size() ||
        name.find('\0') != std::string::npos)
        return false;
    // The seconds field holds the two-second count: 30 or more is no time
    // of day (it would show as 12:00:118).
    if (year > 207 || month > 12 || day > 31 || hours > 23 || minutes > 59 || seconds > 29)
        return false;
    e.Size = size;
    e.Attributes = static_cast<uint32_t>(attributes);
    e.EaSize = static_cast<uint32_t>(eaSize);
    e.Date.year = static_cast<uint16_t>(year);
    e.Date.month = static_cast<uint8_t>(month);
    e.Date.day = static_cast<uint8_t>(day);
    e.Time.hours = static_cast<uint8_t>(hours);
    e.Time.minutes = static_cast<uint8_t>(minutes);
    e.Time.seconds = static_cast<uint8_t>(seconds);
    e.NameOffset = static_cast<uint16_t>(offset);
    e.Name = SharedName(name);
    return true;
}

// Whether a file line's path lies below the recorded directory: the side
// shows each name from the directory's length on, so any other path would
// show as a made-up name (or none) and be acted on as another file.
bool BelowDirectory(const FileEntry& e, const std::string& dir) {
    const std::string name = e.Name.str();
    return name.size() > dir.size() && name.compare(0, dir.size(), dir) == 0;
}

// Reads a whole snapshot; `entries` receives the records read before any
// failure, and `failedAt` the offset of the line that failed. On success
// `dir` holds the recorded directory.
bool ParseSnapshot(std::string_view data, std::string& dir, std::vector<FileEntry>& entries,
                   uint32_t& count, uint64_t& bytes, std::size_t& failedAt) {
    SnapshotReader in(data);
    in.SkipCommentLines();
    failedAt = in.Pos();
    // A file without a quoted, non-empty directory line is not a snapshot:
    // taking it as one would load an empty side with a made-up directory.
    if (!in.Quoted(dir) || dir.empty() || dir.find('\0') != std::string::npos) return false;
    // The side's base string is cut after its last '/' when the side is saved
    // again; without one of its own the recorded directory would lose its
    // last name then.
    if (dir.back() != '/') dir += '/';
    in.SkipLine();
    std::string name;
    for (;;) {
        in.SkipCommentLines();
        if (in.AtEnd()) return true;
        failedAt = in.Pos();
        FileEntry e;
        if (!ReadFileLine(in, e, name) || !BelowDirectory(e, dir)) return false;
        ++count;
        bytes += CountedBytes(e);
        entries.push_back(std::move(e));
    }
}

std::string SnapshotNote(const std::string& path) {
    return "Snapshot file '" + path +
           "' either does not exist or has an invalid internal format...";
}

// The number of the line that starts at `offset` (from 1), counting line
// ends as the reader takes them: CR LF, LF, or CR alone.
std::size_t LineNumberAt(std::string_view data, std::size_t offset) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < data.size(); ++i) {
        if (data[i] == '\n' || (data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n')))
            ++line;
    }
    return line;
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Where the include-list line at the start of `rest` ends. Line ends inside
// a quoted name belong to the name, as in a snapshot; a quote never closed
// ends with its line.
std::size_t IncludeLineEnd(std::string_view rest) {
    std::size_t from = 0;
    if (!ReadQuoted(rest, from, nullptr)) from = 0;
    return rest.find_first_of("\r\n", from);
}

// One include-list line (without its line end) into `e`; false when the line
// names nothing.
bool ParseIncludeLine(std::string_view line, FileEntry& e) {
    std::string path;
    std::size_t pos = 0;
    bool more = false;  // something follows the path on the line
    if (line[0] == '"') {
        if (ReadQuoted(line, pos, &path)) {
            if (pos < line.size()) {
                ++pos;  // the separator after the closing quote
                more = true;
            }
        } else {
            // Never closed: the name runs to the end of its line.
            path.assign(line.substr(1));
            pos = line.size();
        }
    } else {
        auto comma = line.find(',');
        path.assign(line.substr(0, comma));
        if (comma != std::string_view::npos) {
            pos = comma + 1;
            more = true;
        }
    }
    if (path.empty() || path.back() == '/') return false;
    uint64_t offset = 0;
    if (more) {
        // An offset that is not a number (or too large) counts as absent: the
        // whole path is then the bare name.
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && offset <= 0xFFFF)
            offset = offset * 10 + static_cast<unsigned>(line[pos++] - '0');
        if (offset > 0xFFFF || offset > path.size()) offset = 0;
    }
    e = FileEntry{};
    e.NameOffset = static_cast<uint16_t>(offset);
    e.Name = SharedName(path);
    return true;
}
}  // namespace

SnapshotWriter::~SnapshotWriter() {
    Discard();
}

bool SnapshotWriter::Open(const std::string& path) {
    Discard();
    target_ = path;
    struct stat st {};
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
            exists = ::stat(target_.c_str(), &st) == 0;
        }
    }
    const auto slash = target_.find_last_of('/');
    const std::string dir =
        slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // What runs killed while they wrote a snapshot here left behind.
    fs::SweepLeftovers(dir.empty() ? "./" : dir);
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp_ = dir + "." + base + ".zvtmp" + std::to_string(::getpid()) + "-" +
                std::to_string(attempt);
        // The mode the umask leaves, as creating the file itself would give.
        fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        int err = errno;
        temp_.clear();
        errno = err;
        return false;
    }
    fs::MarkTemporary(fd);
    // A snapshot replaced keeps its permissions, given once the mark is gone
    // (a file without write permission keeps its attributes).
    keptMode_ = exists && S_ISREG(st.st_mode) ? static_cast<int>(st.st_mode & 07777) : -1;
    out_ = ::fdopen(fd, "w");
    if (!out_) {
        int err = errno;
        ::close(fd);
        Discard();
        errno = err;
        return false;
    }
    return true;
}

bool SnapshotWriter::Commit() {
    if (!out_) return false;
    bool ok = std::fflush(out_) == 0 && !std::ferror(out_);
    fs::UnmarkTemporary(::fileno(out_));
    if (keptMode_ >= 0) (void)::fchmod(::fileno(out_), static_cast<mode_t>(keptMode_));
    ok = ok && ::fsync(::fileno(out_)) == 0;
    ok = std::fclose(out_) == 0 && ok;
    out_ = nullptr;
    if (ok && ::rename(temp_.c_str(), target_.c_str()) == 0) {
        temp_.clear();
        return true;
    }
    Discard();
    return false;
}

void SnapshotWriter::Discard() {
    if (out_) std::fclose(out_);
    out_ = nullptr;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

std::string SnapshotBaseDir(const std::string& sideDir) {
    auto slash = sideDir.find_last_of('/');
    return slash == std::string::npos ? std::string() : sideDir.substr(0, slash + 1);
}

bool WriteSnapshotHeader(std::FILE* out, const std::string& comment, const std::string& dir) {
    std::string text;
    if (!comment.empty()) {
        // The comment is one line: a line end inside would turn the rest of
        // it into the directory line.
        std::string line = comment;
        for (char& c : line)
            if (IsLineEnd(c)) c = ' ';
        text += "* " + line + "\r\n\r\n";
    }
    AppendQuoted(text, SnapshotBaseDir(dir));
    text += "\r\n";
    return Put(out, text);
}

bool WriteSnapshotLine(std::FILE* out, const FileEntry& e, bool marked) {
    std::string line;
    line.reserve(e.Name.size() + 64);
    AppendQuoted(line, e.Name.str());
    char fields[160];
    std::snprintf(fields, sizeof fields,
                  ",%u,%" PRIu64 ",%02u/%02u/%02u,%02u:%02u:%02u,%" PRIu32 ",%" PRIu32 ",%c\r\n",
                  static_cast<unsigned>(e.NameOffset), e.Size, static_cast<unsigned>(e.Date.year),
                  static_cast<unsigned>(e.Date.month), static_cast<unsigned>(e.Date.day),
                  static_cast<unsigned>(e.Time.hours), static_cast<unsigned>(e.Time.minutes),
                  static_cast<unsigned>(e.Time.seconds), e.Attributes, e.EaSize,
                  marked ? 'S' : 'N');
    line += fields;
    return Put(out, line);
}

bool ReadSnapshot(const std::string& path, Side side, SideSet& set, std::atomic<uint32_t>& count,
                  std::atomic<uint64_t>& bytes) {
    std::string data;
    std::string dir;
    std::vector<FileEntry> entries;
    uint32_t read = 0;
    uint64_t readBytes = 0;
    std::size_t failedAt = 0;
    const bool opened = ReadWholeFile(path, data);
    bool ok = opened && ParseSnapshot(data, dir, entries, read, readBytes, failedAt);
    set.AddAll(std::move(entries));
    count.fetch_add(read, std::memory_order_relaxed);
    bytes.fetch_add(readBytes, std::memory_order_relaxed);
    if (!ok) {
        // A file that was read failed at a line of its own: the note says which.
        std::string line =
            opened ? " (line " + std::to_string(LineNumberAt(data, failedAt)) + ")" : "";
        ZV_REPORT(REPORT_NOTE, 0, SnapshotNote(path) + line);
        return false;
    }
    // The base string names the snapshot actually read.
    SideState& s = App().S(side);
    s.SetBase(dir + "-" + std::string(FileNamePart(path)), static_cast<int32_t>(dir.size()));
    return true;
}

bool ParseSnapshotText(std::string_view data, std::string& dir, std::vector<FileEntry>& entries,
                       std::size_t& failedLine) {
    uint32_t read = 0;
    uint64_t readBytes = 0;
    std::size_t failedAt = 0;
    entries.clear();
    if (ParseSnapshot(data, dir, entries, read, readBytes, failedAt)) return true;
    failedLine = LineNumberAt(data, failedAt);
    entries.clear();
    return false;
}

bool ReadIncludeList(IncludeSet& includes) {
    const std::string& file = App().IncludeListFile;
    if (file.empty()) return true;
    std::string data;
    if (!ReadWholeFile(file, data)) {
        ZV_REPORT(REPORT_NOTE, 0,
                  "Include-list file '" + file +
                      "' either does not exist or has an invalid internal format...");
        return false;
    }
    std::vector<FileEntry> entries;
    std::string_view rest(data);
    while (!rest.empty()) {
        // Lines end with CR LF, LF or CR alone; the empty "line" between the
        // CR and LF of a pair is skipped like any empty line.
        auto nl = IncludeLineEnd(rest);
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.empty()) continue;
        FileEntry e;
        if (ParseIncludeLine(line, e)) entries.push_back(std::move(e));
    }
    includes.AddAll(std::move(entries));
    return true;
}

std::string CommentsEAValue(const std::string& text) {
    std::size_t n = std::min<std::size_t>(text.size(), 0xFFFF);
    std::string value;
    value.reserve(10 + n);
    auto put16 = [&](unsigned v) {
        value += static_cast<char>(v & 0xFF);
        value += static_cast<char>((v >> 8) & 0xFF);
    };
    put16(0xFFDF);  // multi-value, multi-type
    put16(0);       // code page
    put16(1);       // one entry
    put16(0xFFFD);  // ASCII
    put16(static_cast<unsigned>(n));
    value.append(text, 0, n);
    return value;
}

bool WriteCommentsEA(const std::string& path, const std::string& text) {
    fs::Status st = fs::WriteXattr(path, kCommentsXattr, CommentsEAValue(text));
    if (st.ok()) return true;
    // A file system without user attributes keeps the comment in the
    // snapshot's own first line only; that is not worth closing the program.
    if (st.hostErrno == ENOTSUP || st.hostErrno == EOPNOTSUPP) return true;
    ZV_REPORT(REPORT_ERROR, st.rc, "");
    return false;
}

}  // namespace zv
