/*
 * Answers a list of names below one directory with one NUL-ended record per name, either the state
 * of the file or the outcome of deleting it. The names come from the arguments or from
 * NUL-separated input, and all of them are parsed and checked before the first file is touched, so
 * a bad name late in the list leaves the disk as it was. After that the items are handled one by
 * one in input order, and one that is missing or kept does not stop those after it.
 */
#include "cli/zorvcmp_step_list.h"

#include <sys/stat.h>

#include <cstring>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "remote/side_names.h"
#include "remote/step_records.h"

namespace zv {

namespace {

struct Item {
    std::string name;
    std::string expected;  // a delete's expected state ("": no check)
};

std::string ReadAll(std::FILE* in) {
    std::string data;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) data.append(buffer, n);
    return data;
}

// The NUL-ended fields of `data`; a last field without its NUL counts too.
std::vector<std::string> Fields(const std::string& data) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    // "a\0b" gives "a", then "b" ended by the end of the data. Two NULs in a row give an empty
    // field, which is how a delete passes a name without an expected state.
    while (pos < data.size()) {
        std::size_t end = data.find('\0', pos);
        if (end == std::string::npos) end = data.size();
        fields.push_back(data.substr(pos, end - pos));
        pos = end + 1;
    }
    return fields;
}

int UsageError(std::FILE* err, const std::string& text) {
    std::fprintf(err, "zorvcmp: %s\nTry 'zorvcmp --help' for more information.\n", text.c_str());
    return kCmpTrouble;
}

// The items of the run, every one checked; false (a usage message given)
// at the first that is not usable.
bool ReadItems(const CmpRun& run, bool del, std::FILE* in, std::vector<Item>& items,
               std::FILE* err) {
    std::vector<std::string> fields;
    if (run.from0)
        fields = Fields(ReadAll(in));
    else
        fields.assign(run.dirs.begin() + 1, run.dirs.end());
    // An even count also keeps fields[i + 1] below in range.
    if (del && fields.size() % 2 != 0) {
        UsageError(err, "--step delete --from0: give each name with its expected state");
        return false;
    }
    for (std::size_t i = 0; i < fields.size(); i += del ? 2 : 1) {
        Item item{fields[i], del ? fields[i + 1] : std::string()};
        // Parsed here only to reject a malformed state early; DeleteItem parses the text again for
        // its comparison.
        RemoteFileState ignored;
        if (const char* fault = SideNameFault(item.name)) {
            UsageError(err, "--step: '" + item.name + "' is not a name below its directory (" +
                                fault + ")");
            return false;
        }
        if (!item.expected.empty() && !ParseExpectedRecord(item.expected, ignored)) {
            UsageError(err, "--step: '" + item.expected + "' is not an expected state");
            return false;
        }
        items.push_back(std::move(item));
    }
    return true;
}

std::string Reason(const fs::Status& st) {
    // The link test comes first, so a link on the way is reported as such whatever its error code.
    if (fs::MetLink(st)) return kKeptLinkInPath;
    if (st.rc == fs::ERROR_FILE_NOT_FOUND || st.rc == fs::ERROR_PATH_NOT_FOUND) return kKeptMissing;
    return st.hostErrno ? std::strerror(st.hostErrno) : fs::ErrorMessage(st.rc);
}

// Deletes the file as a delete acting directly does (reached beneath the
// directory, no link followed; never a directory), once it is seen to be
// still as the comparison saw it. Empty when it went, else why it stayed.
std::string DeleteItem(const fs::SidePath& path, const Item& item, bool overwrite) {
    struct stat st {};
    const fs::Status found = fs::QueryEntry(path, st);
    if (!found.ok()) return Reason(found);
    if (S_ISDIR(st.st_mode)) return kKeptDirectory;
    RemoteFileState expected;
    if (!item.expected.empty() && ParseExpectedRecord(item.expected, expected) &&
        !AsExpected(StateOf(st), expected))
        return kKeptChanged;
    const bool readOnly = fs::ReadOnlyMode(st.st_mode);
    if (readOnly && !overwrite) return kKeptReadOnly;
    const uint32_t attributes = fs::AttributesOf(st.st_mode, path.rel);
    // The read-only attribute is cleared for the delete and, if that fails, the saved attributes
    // are put back, so a kept file stays protected.
    if (readOnly) fs::SetAttributes(path, attributes & ~static_cast<uint32_t>(FILE_READONLY));
    const fs::Status deleted = fs::DeleteFile(path);
    if (deleted.ok()) return {};
    if (readOnly) fs::SetAttributes(path, attributes);
    return Reason(deleted);
}

}  // namespace

int RunStepList(const CmpRun& run, bool del, std::FILE* in, std::FILE* out, std::FILE* err) {
    if (run.dirs.empty() || run.dirs[0].empty()) return UsageError(err, "--step: DIR is missing");
    // With from0, DIR must stand alone; without it at least one name must follow, and a delete is
    // refused.
    if (run.from0 ? run.dirs.size() != 1 : (del || run.dirs.size() < 2))
        return UsageError(err, run.from0 ? "--step --from0: give DIR alone, the names on "
                                           "standard input"
                                         : "--step: operands are missing");
    std::vector<Item> items;
    if (!ReadItems(run, del, in, items, err)) return kCmpTrouble;
    std::string base = run.dirs[0].front() == '/' ? run.dirs[0] : fs::CurrentDir() + run.dirs[0];
    if (base.back() != '/') base += '/';
    bool allDone = true;
    for (const Item& item : items) {
        const fs::SidePath path{base, item.name};
        std::string record;
        if (del) {
            const std::string kept = DeleteItem(path, item, run.yes);
            // Only a delete can clear allDone: for stat a missing file is an answer, "-", and the
            // status stays kCmpAllAlike.
            allDone = allDone && kept.empty();
            record = kept.empty() ? "+" : "-" + kept;
        } else {
            struct stat st {};
            record = fs::QueryEntry(path, st).ok() ? StateRecord(st) : "-";
        }
        std::fwrite(record.data(), 1, record.size(), out);
        std::fputc('\0', out);
    }
    // Records may still be buffered, so success is reported only after they have been flushed.
    if (std::fflush(out) != 0) return kCmpTrouble;
    return allDone ? kCmpAllAlike : kCmpDifferent;
}

}  // namespace zv
