/*
 * Holds a settings file in memory as a list of lines, some parsed into records, and converts that
 * list to and from text. Loading runs from ReadWholeFile through LoadLines, which hands lines of
 * the application's section to ParseRecordLine; the result becomes lines_, which the queries
 * search without going back to the disk. Write loads a fresh list, changes or inserts records in
 * it, formats it and gives the text to ReplaceFile. Only when that succeeds does the fresh list
 * take the place of lines_, so a failed write leaves the queries answering as before.
 */
#include "core/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/core_state.h"
#include "core/platform/user_dirs.h"

namespace zv {

namespace {

// A profile is a few kilobytes; anything far larger is not one of ours and
// is left alone rather than loaded and rewritten.
constexpr off_t kMaxProfileBytes = 16 << 20;
// ParseRecordLine checks a declared size against this before it allocates that many bytes.
constexpr std::size_t kMaxRecordSize = 1 << 20;
// A short string line stands for a record of up to kMaxRecordSize bytes, so a
// damaged file of many such lines would take far more memory than it has
// bytes. Once the records hold this much more than their lines, further
// records that would add to it are left as the text they are.
constexpr std::size_t kMaxPaddingBytes = 16 << 20;

// Strips spaces and tabs only. A carriage return stays, so IsSectionLine and ParseRecordLine deal
// with it themselves.
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Takes digits of either case and gives -1 for anything else, which callers must test before they
// combine two digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char kHexDigits[] = "0123456789abcdef";

// The parameter is unsigned so that both halves index the table within 0 to 15: 0xAF gives 10 and
// 15, appended as "af".
void AppendHexByte(std::string& out, unsigned char c) {
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 15];
}

// Accepts blanks around the number and one sign, then digits only. The result is stored only on
// success, so a caller's variable is untouched by bad input.
bool ParseDecimal(const std::string& text, long long minimum, long long maximum, long long& out) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    std::size_t i = 0;
    bool negative = false;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        i = 1;
    }
    if (i >= t.size()) return false;
    long long value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        value = value * 10 + (t[i] - '0');
        // Tested after each digit, so the next multiplication by ten cannot overflow however long
        // the text is. The limit of 2^33 lies above the largest maximum that the callers pass,
        // UINT32_MAX.
        if (value > (1LL << 33)) return false;
    }
    if (negative) value = -value;
    if (value < minimum || value > maximum) return false;
    out = value;
    return true;
}

// A record is a string record when it is text, one NUL and zeros only.
bool IsStringLike(const std::string& bytes) {
    std::size_t nul = bytes.find('\0');
    // Without a NUL the str form could not give the bytes back, since parsing it always leaves at
    // least one NUL after the text.
    if (nul == std::string::npos) return false;
    for (std::size_t i = nul; i < bytes.size(); ++i)
        if (bytes[i] != '\0') return false;
    return true;
}

// Makes the text fit on one line in a form that UnescapeText reverses. A blank, "a", a backslash
// and "b" become \x20a\\b; a line feed becomes \x0a and so cannot split the record.
std::string EscapeText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would compare as less than 0x20 and be escaped;
        // unsigned, they pass through and UTF-8 text stays readable.
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Blanks at either end are escaped so that an editor that trims lines keeps them.
        bool edgeBlank = (c == ' ' || c == '\t') && (i == 0 || i + 1 == text.size());
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F || edgeBlank) {
            out += "\\x";
            AppendHexByte(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Refuses unknown or cut-off escapes instead of keeping them as text. After a false return, out
// may hold the part decoded so far and must be ignored.
bool UnescapeText(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\0') return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 >= text.size()) return false;
        char n = text[++i];
        if (n == '\\') {
            out += '\\';
        } else if (n == 'x') {
            // Here i stands on the "x" and two more characters must follow. For \x4 the length is
            // 3 and i is 1, so i + 2 reaches the end and the text is refused.
            if (i + 2 >= text.size()) return false;
            int hi = HexValue(text[i + 1]);
            int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            char v = static_cast<char>(hi * 16 + lo);
            // A NUL, raw or escaped, would end the text early when RecordText reads the record, so
            // neither is accepted.
            if (v == '\0') return false;
            out += v;
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

bool IsSectionLine(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    // With Windows line ends the carriage return hides the closing bracket. It is removed, and the
    // second trim takes off blanks that stood before it.
    if (!t.empty() && t.back() == '\r') t = Trim(t.substr(0, t.size() - 1));
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    name = Trim(t.substr(1, t.size() - 2));
    return true;
}

constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";

// A missing file is a success with exists false and content untouched, so callers must look at
// both results.
bool ReadWholeFile(const std::string& path, std::string& content, bool& exists) {
    exists = false;
    // Not blocking: a FIFO (or a device) by the profile's name must not hang
    // the start; it is refused below as no profile of ours.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Only these two errors show that nothing is there. Others, such as a denied permission,
        // count as an existing file that cannot be read, which later makes Write refuse to replace
        // it.
        exists = errno != ENOENT && errno != ENOTDIR;
        return !exists;
    }
    exists = true;
    struct stat st {};
    // Examines the open descriptor and not the path, so the checks apply to the very file that is
    // read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxProfileBytes) {
        ::close(fd);
        return false;
    }
    content.clear();
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
        // The size is checked again while reading, because the file may have grown since fstat.
        if (static_cast<off_t>(content.size()) > kMaxProfileBytes) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

// A single write may take fewer bytes than it was given, so the loop goes on from where the last
// one stopped.
bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Creates the missing directories of a path's parent (private to the user:
// the configuration directory holds nothing for others).
void MakeParents(const std::string& path) {
    // The search starts at 1 to skip a leading slash. For /home/u/x/f.ini it tries /home, /home/u
    // and /home/u/x; the last component is never created. A failure is not reported here, since
    // mkstemp in ReplaceFile fails when the directory is missing.
    std::size_t slash = path.find('/', 1);
    while (slash != std::string::npos) {
        std::string dir = path.substr(0, slash);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;
        slash = path.find('/', slash + 1);
    }
}

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A profile that is a symbolic link (say, into a dotfiles repository) is
// updated where the link points, so the link survives the rename. Only a
// link of the user's own: one that someone else put into a directory both
// may write (/tmp) is replaced, never written through to the file it names.
std::string RealTarget(const std::string& path) {
    char resolved[PATH_MAX];
    struct stat st {};
    // lstat looks at the link itself, so the owner compared is the link's and not its target's. If
    // realpath fails, as for a link to nothing, the path is returned and the rename replaces the
    // link.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == ::geteuid() &&
        ::realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

// Builds the complete new file beside the target and then renames it over the target. Each step
// runs only if the earlier ones succeeded, and on failure the target keeps its old content.
bool ReplaceFile(const std::string& path, const std::string& content) {
    std::string target = RealTarget(path);
    MakeParents(target);
    std::string dir = DirectoryOf(target);
    std::string base =
        target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    // The temporary file shares the target's directory because rename cannot move a file between
    // file systems.
    std::string temp = (dir == "/" ? std::string("/") : dir + "/") + "." + base + ".XXXXXX";
    // mkstemp writes the chosen name over the X characters, so it needs a writable, NUL-terminated
    // buffer.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    temp = name.data();
    mode_t mode;
    struct stat st {};
    // mkstemp creates the file readable by its owner only, so the permissions of the file being
    // replaced are carried over.
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is set to 0 and put back at once. A mask
        // of 022 gives a new file the mode 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on a file whose content was never stored.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even after an earlier
    // failure.
    ok = ::close(fd) == 0 && ok;
    if (const auto& commit = Core().profileCommit; ok && commit) ok = commit(temp);
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

// Shifting fixes the byte order whatever the machine's own is: 258 gives 02 01 00 00, and -2 gives
// FE FF FF FF.
std::string IntBytes(int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return b;
}

// Bytes missing from a short record count as zero and those after the fourth are ignored. A caller
// that needs an exact size checks it first, as QueryInt does.
int32_t RecordInt(const std::string& bytes) {
    uint32_t u = 0;
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
        u |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return static_cast<int32_t>(u);
}

std::string RecordText(const std::string& bytes) {
    std::size_t nul = bytes.find('\0');
    return nul == std::string::npos ? bytes : bytes.substr(0, nul);
}

ProfileRecord IntRecord(const std::string& key, int32_t value) {
    return ProfileRecord{key, IntBytes(value), RecordForm::Int};
}

std::optional<ProfileRecord> StringRecord(const std::string& key, const std::string& text,
                                          std::size_t size) {
    // One byte is reserved for the NUL: size 261 takes a text of up to 260 bytes, and size 0 takes
    // none.
    if (text.size() + 1 > size || text.find('\0') != std::string::npos) return std::nullopt;
    std::string bytes = text;
    bytes.resize(size, '\0');
    return ProfileRecord{key, std::move(bytes), RecordForm::String};
}

ProfileRecord BytesRecord(const std::string& key, std::string bytes) {
    return ProfileRecord{key, std::move(bytes), RecordForm::Hex};
}

// The record's form is a preference: bytes that do not suit it are written as hex so that none are
// lost. The bytes "ab" and two NULs give str:4:ab as a string and hex:4:61620000 as hex.
std::string FormatRecordLine(const ProfileRecord& record) {
    RecordForm form = record.form;
    if (form == RecordForm::Int && record.bytes.size() != 4) form = RecordForm::Hex;
    // The str form writes only the text before the first NUL, so anything but zeros after it would
    // vanish from the file.
    if (form == RecordForm::String && !IsStringLike(record.bytes)) form = RecordForm::Hex;
    std::string line = record.key + "=";
    switch (form) {
        case RecordForm::Int:
            line += "int:4:" + std::to_string(RecordInt(record.bytes));
            break;
        case RecordForm::String:
            line += "str:" + std::to_string(record.bytes.size()) + ":" +
                    EscapeText(RecordText(record.bytes));
            break;
        case RecordForm::Hex:
            line += "hex:" + std::to_string(record.bytes.size()) + ":";
            for (char c : record.bytes) AppendHexByte(line, static_cast<unsigned char>(c));
            break;
    }
    return line;
}

// Splits at the first "=" and at the next two colons. Further ones belong to the value, so a path
// such as /a:b=c needs no escapes.
std::optional<ProfileRecord> ParseRecordLine(const std::string& rawLine) {
    std::string line = rawLine;
    // In a file with Windows line ends the carriage return would otherwise become part of a string
    // value or spoil a number.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    ProfileRecord record;
    record.key = Trim(line.substr(0, eq));
    // A setting that was commented out by hand stays plain text, even if the rest of the line
    // would parse.
    if (record.key.empty() || record.key[0] == '#' || record.key[0] == ';') return std::nullopt;
    for (char c : record.key)
        if (static_cast<unsigned char>(c) <= ' ' || c == '[' || c == ']') return std::nullopt;
    std::string rest = line.substr(eq + 1);
    std::size_t c1 = rest.find(':');
    if (c1 == std::string::npos) return std::nullopt;
    std::size_t c2 = rest.find(':', c1 + 1);
    if (c2 == std::string::npos) return std::nullopt;
    std::string form = Trim(rest.substr(0, c1));
    long long size = 0;
    if (!ParseDecimal(rest.substr(c1 + 1, c2 - c1 - 1), 1, kMaxRecordSize, size))
        return std::nullopt;
    std::string value = rest.substr(c2 + 1);
    if (form == "int") {
        long long v = 0;
        // The range covers signed and unsigned notation: 4294967295 is accepted and stored as the
        // same four bytes as -1.
        if (size != 4 || !ParseDecimal(value, INT32_MIN, UINT32_MAX, v)) return std::nullopt;
        record.form = RecordForm::Int;
        record.bytes = IntBytes(static_cast<int32_t>(static_cast<uint32_t>(v)));
    } else if (form == "str") {
        std::string text;
        // The value is not trimmed, unlike the other forms, because blanks are part of the text.
        // The added 1 leaves room for the NUL that the resize below supplies.
        if (!UnescapeText(value, text) || text.size() + 1 > static_cast<std::size_t>(size))
            return std::nullopt;
        record.form = RecordForm::String;
        record.bytes = text;
        record.bytes.resize(static_cast<std::size_t>(size), '\0');
    } else if (form == "hex") {
        std::string digits = Trim(value);
        // Exactly two digits for each byte, so the loop below cannot read past the end of the
        // digits.
        if (digits.size() != static_cast<std::size_t>(size) * 2) return std::nullopt;
        record.form = RecordForm::Hex;
        record.bytes.resize(static_cast<std::size_t>(size));
        for (std::size_t i = 0; i < record.bytes.size(); ++i) {
            int hi = HexValue(digits[2 * i]), lo = HexValue(digits[2 * i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            record.bytes[i] = static_cast<char>(hi * 16 + lo);
        }
    } else {
        return std::nullopt;
    }
    return record;
}

Profile::Profile(std::string path) : path_(std::move(path)) {
    Load();
}

// An unreadable file leaves the list empty and clears writable_.
void Profile::Load() {
    bool readable = true;
    std::vector<Line> lines;
    LoadLines(lines, readable);
    writable_ = readable;
    lines_ = std::move(lines);
}

// Fills the caller's list and leaves lines_ alone, which lets Write work on a fresh copy while the
// present one stays valid.
bool Profile::LoadLines(std::vector<Line>& lines, bool& readable) const {
    lines.clear();
    std::string content;
    bool exists = false;
    readable = ReadWholeFile(path_, content, exists);
    if (!readable || !exists) return readable;
    // An editor may have put a byte-order mark before the section line; it
    // is no part of it (and is not written back).
    if (content.rfind(kUtf8Bom, 0) == 0) content.erase(0, std::strlen(kUtf8Bom));
    bool inOurs = false;
    std::size_t padding = 0;
    std::size_t start = 0;
    // A final line feed does not produce an extra empty line: "a\nb" and "a\nb\n" both give two
    // lines, so repeated saves do not lengthen the file.
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        Line line;
        line.text = content.substr(start, end - start);
        start = end + 1;
        std::string section;
        if (IsSectionLine(line.text, section)) {
            // Set anew at each section line, so records are also found when the application's
            // section occurs more than once.
            inOurs = section == kProfileApplication;
        } else if (inOurs) {
            auto record = ParseRecordLine(line.text);
            // Counts only the bytes by which a record outgrows its line. A=str:1000:x has 12
            // characters and adds 988; a hex line is longer than its bytes and adds nothing.
            std::size_t extra = record && record->bytes.size() > line.text.size()
                                    ? record->bytes.size() - line.text.size()
                                    : 0;
            // A record over the limit is written back as it stands, but queries do not find it.
            if (record && padding + extra <= kMaxPaddingBytes) {
                padding += extra;
                line.isRecord = true;
                line.record = std::move(*record);
            }
        }
        lines.push_back(std::move(line));
    }
    return true;
}

// Searches from the end, so the last of several lines with the same key counts. The pointer leads
// into lines_ and is valid only until that list is replaced.
const Profile::Line* Profile::Find(const std::string& key) const {
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
        if (it->isRecord && it->record.key == key) return &*it;
    return nullptr;
}

std::optional<std::size_t> Profile::QuerySize(const std::string& key) const {
    const Line* line = Find(key);
    if (!line) return std::nullopt;
    return line->record.bytes.size();
}

std::optional<std::string> Profile::Query(const std::string& key) const {
    const Line* line = Find(key);
    if (!line) return std::nullopt;
    return line->record.bytes;
}

std::optional<int32_t> Profile::QueryInt(const std::string& key) const {
    const Line* line = Find(key);
    // Any four-byte record will do, whichever form it was written in; other sizes give nothing
    // instead of a shortened or padded number.
    if (!line || line->record.bytes.size() != 4) return std::nullopt;
    return RecordInt(line->record.bytes);
}

std::vector<std::string> Profile::Keys() const {
    std::vector<std::string> keys;
    for (const Line& line : lines_)
        if (line.isRecord) keys.push_back(line.record.key);
    // A key that stands on several record lines is listed once for each.
    return keys;
}

bool Profile::Write(const ProfileRecord& record) {
    return Write(std::vector<ProfileRecord>{record});
}

bool Profile::Write(const std::vector<ProfileRecord>& records) {
    // Start from what the file holds now, so that changes made meanwhile
    // (another instance, a hand edit) are kept.
    std::vector<Line> lines;
    bool readable = true;
    LoadLines(lines, readable);
    // Saving now would replace content that could not be read, so the write stops before the file
    // is touched.
    if (!readable) {
        writable_ = false;
        return false;
    }
    for (const ProfileRecord& record : records) {
        Line* found = nullptr;
        // Searches backwards like Find, so the line that is updated is the one that queries read;
        // earlier duplicates stay as they are.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->isRecord && it->record.key == record.key) {
                found = &*it;
                break;
            }
        if (found) {
            found->record = record;
            continue;
        }
        // New key: after the last line of our section, or in a new section at the end.
        std::size_t insertAt = lines.size();
        bool haveSection = false;
        // Runs through the whole list without stopping, so a new key goes into the last section of
        // this name if there are several.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string section;
            if (!IsSectionLine(lines[i].text, section)) continue;
            if (section == kProfileApplication) {
                haveSection = true;
                // With the header at 0, a record at 1, a blank line at 2 and another section at 3,
                // j stops at 3 and steps back to 2, and the new record lands before the blank
                // line.
                std::size_t j = i + 1;
                std::string next;
                while (j < lines.size() && !IsSectionLine(lines[j].text, next)) ++j;
                // Keep blank lines that separate the next section after our records.
                while (j > i + 1 && !lines[j - 1].isRecord && Trim(lines[j - 1].text).empty()) --j;
                insertAt = j;
            }
        }
        if (!haveSection) {
            Line header;
            header.text = std::string("[") + kProfileApplication + "]";
            // The header joins the list at once, so the next new key of the same call finds this
            // section and does not add a second one.
            lines.push_back(header);
            insertAt = lines.size();
        }
        Line line;
        // The new line's text stays empty, so this flag is what keeps the backward step over blank
        // lines from passing it when another key follows.
        line.isRecord = true;
        line.record = record;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
    }
    std::string content;
    for (const Line& line : lines) {
        // Records are formatted anew even if unchanged, so a hand-typed " A = int:4:+3" is saved
        // as "A=int:4:3". Other lines go back as they were read.
        content += line.isRecord ? FormatRecordLine(line.record) : line.text;
        content += '\n';
    }
    if (!ReplaceFile(path_, content)) return false;
    // What was written is what the file holds: read back the parsed form.
    for (Line& line : lines)
        if (line.isRecord) line.text.clear();
    lines_ = std::move(lines);
    // Reaching this point means that the file was read and replaced, so a profile that was
    // unreadable earlier becomes writable again.
    writable_ = true;
    return true;
}

std::string UserProfilePath() {
    // Joined without a separator, so the directory has to end with a slash.
    return UserConfigDir() + kProfileFileName;
}

void SetProfileCommitHook(std::function<bool(const std::string& tempPath)> hook) {
    // The hook is kept in the core state and not in a Profile, so it applies to whichever profile
    // is written next. An empty function turns it off, since ReplaceFile tests it before the call.
    Core().profileCommit = std::move(hook);
}

}  // namespace zv
