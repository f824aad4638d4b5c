#pragma once

// The settings profile: a store of fixed-size byte records addressed by
// key, all under the application name ZorvalenClient, kept in a text file
// that a person can read and edit:
//
//   [ZorvalenClient]
//   FilterMode=int:4:3
//   LeftDir=str:261:/home/u/src/
//   ButtonBackColors=hex:32:00000000...
//
// Each record line keeps the key, the record's size and its exact bytes: a
// 4-byte record as a signed decimal (little-endian in memory), a string
// record (text, a NUL, zero padding) as its text with "\\" and "\xHH"
// escapes for a backslash and for control bytes, anything else as hex.
//
// A damaged or hand-edited file is read as far as it is valid. Lines that do
// not parse, other sections and comments are kept verbatim and written back
// unchanged, so a save never makes a file worse. Every write re-reads the
// file, changes only its own records and replaces the file atomically
// (temporary file in the same directory, then rename): a crash leaves the
// old file or the new one, never a torn one.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zv {

inline constexpr const char* kProfileFileName = "Zorvalen.ini";
inline constexpr const char* kProfileApplication = "ZorvalenClient";

// How a record is written in the file; the bytes are the same whichever.
enum class RecordForm { Int, String, Hex };

struct ProfileRecord {
    std::string key;
    std::string bytes;  // exact record bytes; size() is the record size
    RecordForm form = RecordForm::Hex;
};

class Profile {
public:
    // Reads the file at path; a missing file is an empty profile that the
    // first write creates (with its directory). A file that exists but cannot
    // be read gives an empty profile that refuses writes, so it is never
    // replaced by one that lost its content.
    explicit Profile(std::string path);

    const std::string& Path() const { return path_; }
    // False when the file exists but could not be read.
    bool Writable() const { return writable_; }

    // Size of a stored record, nothing when the key is absent or its line is invalid.
    std::optional<std::size_t> QuerySize(const std::string& key) const;
    // The record's exact bytes.
    std::optional<std::string> Query(const std::string& key) const;
    // Convenience: a 4-byte record as an integer.
    std::optional<int32_t> QueryInt(const std::string& key) const;

    // Writes one record, or several at once (one file replacement, in the
    // given order for keys that are new to the file). False when the file
    // could not be written; the old file then stays as it was.
    bool Write(const ProfileRecord& record);
    bool Write(const std::vector<ProfileRecord>& records);

    // Keys of the valid records, in file order.
    std::vector<std::string> Keys() const;

private:
    struct Line {
        std::string text;  // verbatim text for a line that is not a record of ours
        bool isRecord = false;
        ProfileRecord record;
    };
    void Load();
    bool LoadLines(std::vector<Line>& lines, bool& readable) const;
    const Line* Find(const std::string& key) const;

    std::string path_;
    bool writable_ = true;
    std::vector<Line> lines_;
};

// Record builders: the byte layout of each value is fixed.
ProfileRecord IntRecord(const std::string& key, int32_t value);
// Text, a NUL and zero padding to `size` bytes; nothing when the text (with
// its NUL) does not fit or holds a NUL.
std::optional<ProfileRecord> StringRecord(const std::string& key, const std::string& text,
                                          std::size_t size);
ProfileRecord BytesRecord(const std::string& key, std::string bytes);

// Record readers: the text up to the first NUL; a 4-byte little-endian value.
std::string RecordText(const std::string& bytes);
int32_t RecordInt(const std::string& bytes);
std::string IntBytes(int32_t value);

// One record line as the file holds it ("Key=form:size:value", no line end),
// and the reverse (nothing for a line that is not a valid record).
std::string FormatRecordLine(const ProfileRecord& record);
std::optional<ProfileRecord> ParseRecordLine(const std::string& line);

// Where the profile lives when the current directory has none:
// $XDG_CONFIG_HOME/zorvalen/Zorvalen.ini, else ~/.config/zorvalen/Zorvalen.ini.
std::string UserProfilePath();

// Test hook: called with the temporary file's path once it is complete and
// before it replaces the profile; returning false abandons the write (as a
// crash at that point would, except that the temporary file is removed).
void SetProfileCommitHook(std::function<bool(const std::string& tempPath)> hook);

}  // namespace zv
