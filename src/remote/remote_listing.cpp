#include "remote/remote_listing.h"

#include <sys/stat.h>

#include <deque>
#include <limits>
#include <unordered_map>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "files/snapshot_file.h"
#include "remote/side_names.h"
#include "remote/ssh_connections.h"

namespace zv {

namespace {

constexpr std::size_t kFields = 5;

bool Digits(std::string_view text, unsigned base, uint64_t max, uint64_t& value) {
    if (text.empty() || text.size() > 24) return false;
    value = 0;
    for (char c : text) {
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (c < '0' || digit >= base) return false;
        // No division per digit: a listing has a million of them.
        if (__builtin_mul_overflow(value, base, &value) ||
            __builtin_add_overflow(value, digit, &value) || value > max)
            return false;
    }
    return true;
}

// "1700000000.1234567890" (or "-2.5"): the whole seconds, rounded down.
bool Seconds(std::string_view text, int64_t& seconds) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const auto dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    uint64_t w = 0, f = 0;
    if (!Digits(whole, 10, uint64_t{1} << 40, w)) return false;
    if (dot != std::string_view::npos &&
        !Digits(fraction, 10, std::numeric_limits<uint64_t>::max(), f))
        return false;
    seconds = negative ? -static_cast<int64_t>(w) - (f != 0 ? 1 : 0) : static_cast<int64_t>(w);
    return true;
}

mode_t TypeBits(char type) {
    switch (type) {
        case 'f':
            return S_IFREG;
        case 'd':
            return S_IFDIR;
        case 'l':
            return S_IFLNK;
        case 's':
            return S_IFSOCK;
        case 'p':
            return S_IFIFO;
        case 'c':
            return S_IFCHR;
        case 'b':
            return S_IFBLK;
        case 'D':
            return S_IFSOCK;  // a door counts with the other special files
        default:
            return 0;
    }
}

// The names of one listing seen so far: each new one must be a name of
// the side, below a directory listed before it, and not listed before.
// The names are held as views: what they view outlives the checker.
class NameChecker {
public:
    NameChecker(bool recurse, std::size_t expected) : recurse_(recurse) { seen_.reserve(expected); }

    // Why `path` cannot be the next name, or nothing when it can be.
    const char* Fault(std::string_view path, bool isDir) {
        if (const char* fault = SideNameFault(path)) return fault;
        const auto parentEnd = path.rfind('/');
        if (parentEnd != std::string_view::npos) {
            if (!recurse_) return "a name below a subdirectory";
            // The parent passed this same check when it was listed, its own
            // parent listed before it, and so on up: it alone is looked up.
            const auto parent = seen_.find(path.substr(0, parentEnd));
            if (parent == seen_.end() || !parent->second) return "a name below no listed directory";
        }
        if (!seen_.emplace(path, isDir).second) return "a name listed twice";
        return nullptr;
    }

private:
    bool recurse_;
    std::unordered_map<std::string_view, bool> seen_;  // each name: whether a directory
};

// How many records a listing holds, to make room for them at once.
std::size_t Records(std::string_view data) {
    std::size_t ends = 0;
    for (auto pos = data.find('\0'); pos != std::string_view::npos; pos = data.find('\0', pos + 1))
        ++ends;
    return ends / kFields;
}

std::string Shown(std::string_view path) {
    std::string shown;
    for (char c : path.substr(0, 200)) {
        const auto u = static_cast<unsigned char>(c);
        shown += u < ' ' || u == 0x7F ? '?' : c;
    }
    return shown;
}

}  // namespace

std::string EnterSideCommand(const std::string& path) {
    if (path.empty()) return {};
    // "file/" would name no file at all, and be called missing.
    std::string bare = path;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    const std::string p = QuoteForShell(bare);
    return "test -e " + p + " || { echo 'no such directory' >&2; exit " +
           std::to_string(kNoSuchDirectory) + "; }; test -d " + p +
           " || { echo 'not a directory' >&2; exit " + std::to_string(kNotADirectory) +
           "; }; cd -- " + p + " || exit 5; ";
}

std::string SameZorvcmpTest() {
    return "[ \"$(zorvcmp --version 2>/dev/null)\" = " +
           QuoteForShell(std::string("zorvcmp ") + ZORV_VERSION) + " ]";
}

std::string FindListingCommand(const std::string& path, bool recurse) {
    std::string command = EnterSideCommand(path);
    // Zorvalen's own listing where the very same version is installed there:
    // EA sizes too. Anything else answers to find.
    command += "if " + SameZorvcmpTest() + "; then exec zorvcmp --list-side " +
               (recurse ? "-R " : "") + "-- .; fi; ";
    command += "exec env LC_ALL=C find . -mindepth 1 ";
    if (!recurse) command += "-maxdepth 1 ";
    command += "-printf '%y\\0%s\\0%T@\\0%m\\0%P\\0'";
    return command;
}

bool ReadFindListing(std::string_view data, const std::string& sideDir, bool recurse,
                     std::vector<FileEntry>& entries, std::string& error) {
    entries.clear();
    const std::size_t expected = Records(data);
    entries.reserve(expected);
    NameChecker names(recurse, expected);
    std::size_t pos = 0;
    std::size_t record = 0;
    std::string name;
    auto refuse = [&](const std::string& why) {
        error = "the listing is malformed at entry " + std::to_string(record) + ": " + why;
        entries.clear();
        return false;
    };
    while (pos < data.size()) {
        ++record;
        std::string_view field[kFields];
        for (std::string_view& f : field) {
            const auto end = data.find('\0', pos);
            if (end == std::string_view::npos) return refuse("the entry is cut short");
            f = data.substr(pos, end - pos);
            pos = end + 1;
        }
        const std::string_view path = field[4];
        uint64_t size = 0, perms = 0;
        int64_t seconds = 0;
        const mode_t type = field[0].size() == 1 ? TypeBits(field[0][0]) : 0;
        if (!type) return refuse("an unknown type '" + Shown(field[0]) + "'");
        if (!Digits(field[1], 10, std::numeric_limits<uint64_t>::max(), size))
            return refuse("a size that is no number");
        if (!Seconds(field[2], seconds)) return refuse("a time that is no number");
        if (!Digits(field[3], 8, 07777, perms)) return refuse("a mode that is no octal number");
        if (const char* fault = names.Fault(path, type == S_IFDIR))
            return refuse(std::string(fault) + " ('" + Shown(path) + "')");
        const auto slash = path.rfind('/');
        const std::size_t offset =
            sideDir.size() + (slash == std::string_view::npos ? 0 : slash + 1);
        if (offset > std::numeric_limits<uint16_t>::max())
            return refuse("a name too long ('" + Shown(path) + "')");

        const std::string_view bare = path.substr(offset - sideDir.size());
        FileEntry e;
        e.Size = size;
        e.Attributes = static_cast<uint16_t>(
            fs::AttributesOf(type | static_cast<mode_t>(perms), std::string(bare)));
        e.EaSize = kEaUnknown;
        fs::LocalDateTime(seconds, e.Date, e.Time);
        e.NameOffset = static_cast<uint16_t>(offset);
        name.assign(sideDir).append(path);
        e.Name = SharedName(std::string_view(name));
        entries.push_back(std::move(e));
    }
    return true;
}

bool ReadSnapshotListing(std::string_view data, const std::string& sideDir, bool recurse,
                         std::vector<FileEntry>& entries, std::string& error) {
    std::string recorded;
    std::vector<FileEntry> read;
    std::size_t failedLine = 0;
    entries.clear();
    if (!ParseSnapshotText(data, recorded, read, failedLine)) {
        error = "the listing is malformed at line " + std::to_string(failedLine);
        return false;
    }
    NameChecker names(recurse, read.size());
    // The checker views the names: they stay here until it is done.
    std::deque<std::string> paths;
    std::string name;
    entries.reserve(read.size());
    for (const FileEntry& r : read) {
        const std::string_view path =
            std::string_view(paths.emplace_back(r.Name.str())).substr(recorded.size());
        if (const char* fault = names.Fault(path, (r.Attributes & FILE_DIRECTORY) != 0)) {
            error = "the listing is malformed: " + std::string(fault) + " ('" + Shown(path) + "')";
            entries.clear();
            return false;
        }
        const auto slash = path.rfind('/');
        const std::size_t offset =
            sideDir.size() + (slash == std::string_view::npos ? 0 : slash + 1);
        if (offset > std::numeric_limits<uint16_t>::max()) {
            error = "the listing is malformed: a name too long ('" + Shown(path) + "')";
            entries.clear();
            return false;
        }
        FileEntry e = r;
        e.NameOffset = static_cast<uint16_t>(offset);
        name.assign(sideDir).append(path);
        e.Name = SharedName(std::string_view(name));
        entries.push_back(std::move(e));
    }
    return true;
}

bool IsSnapshotListing(std::string_view data) {
    // A snapshot opens with its comment or its quoted directory; find's
    // records with a type letter.
    return !data.empty() && (data.front() == '"' || data.front() == '*');
}

bool ReadSideListing(std::string_view data, const std::string& sideDir, bool recurse,
                     std::vector<FileEntry>& entries, std::string& error) {
    if (IsSnapshotListing(data)) return ReadSnapshotListing(data, sideDir, recurse, entries, error);
    return ReadFindListing(data, sideDir, recurse, entries, error);
}

}  // namespace zv
