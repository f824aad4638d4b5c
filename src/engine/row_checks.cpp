/*
 * Looks files up again just before a copy, move or rename and compares them with the entries the
 * row holds. Both checks work on copies of the row's records and hand a refused row to
 * NoteSkippedRow. Between BeginRowSkips and ReportSkippedRows such notes are gathered; at other
 * times each is reported at once. The mutex in RowSkips guards its flag, count and names together.
 */
#include "engine/row_checks.h"

#include <cerrno>
#include <mutex>

#include "core/platform/files.h"
#include "core/report.h"

namespace zv {

namespace {
constexpr const char* kModule = "zorvdisk";

// ENOTDIR counts as well: if a parent directory is now a plain file, the path cannot exist. Other
// errors, such as EACCES, do not prove absence.
bool Missing(const fs::Status& st) {
    return !st.ok() && (st.hostErrno == ENOENT || st.hostErrno == ENOTDIR);
}

// Tests for equality, not for newer, so an older file put in its place fails too. Contents are not
// read.
bool SameAsShown(const fs::PathInfo& now, const FileEntry& shown) {
    return now.size == shown.Size && now.date == shown.Date && now.time.hours == shown.Time.hours &&
           now.time.minutes == shown.Time.minutes && now.time.seconds == shown.Time.seconds;
}
}  // namespace

std::string SkippedRowsText(std::size_t count, const std::vector<std::string>& firstNames) {
    const bool one = count == 1;
    std::string text = "Skipped " + std::to_string(count) + (one ? " row whose" : " rows whose") +
                       " files are marked on both sides or changed since the comparison, "
                       "leaving " +
                       (one ? "its" : "their") + " files as they are: ";
    return text + ListedNames(count, firstNames);
}

void BeginRowSkips(RowSkips& s) {
    std::lock_guard lock(s.mutex);
    s.inRun = true;
    s.count = 0;
    s.first.clear();
}

void NoteSkippedRow(RowSkips& s, std::string_view name) {
    {
        std::lock_guard lock(s.mutex);
        if (s.inRun) {
            ++s.count;
            // The count runs on after the list is full, so the total stays right while the names
            // stay bounded.
            if (s.first.size() < kListedNamesKept) s.first.emplace_back(name);
            return;
        }
    }
    ZV_REPORT(REPORT_WARNING, 0, SkippedRowsText(1, {std::string(name)}));
}

void ReportSkippedRows(RowSkips& s) {
    std::size_t count;
    std::vector<std::string> first;
    {
        std::lock_guard lock(s.mutex);
        s.inRun = false;
        count = s.count;
        // Taking the names out by swap lets the warning be built and reported after the lock is
        // released.
        first.swap(s.first);
        s.count = 0;
    }
    if (count > 0) ZV_REPORT(REPORT_WARNING, 0, SkippedRowsText(count, first));
}

bool RowFilesAsCompared(const Containers& containers, RowSkips& skips, RecordId record,
                        const fs::SidePath& source, const fs::SidePath& target,
                        std::optional<fs::CopyEnds>* seen) {
    std::optional<RecordCopy> rec = containers.Get(record);
    if (!rec) return true;
    // Stays empty without a partner, which makes a target that is there fail the test below.
    FileEntry shown;
    if (std::optional<RecordCopy> partner = containers.Get(containers.PartnerOf(record)))
        shown = partner->Entry();

    fs::PathInfo now;
    fs::CopyEnds ends;
    const fs::Status atSource = fs::QueryPathInfo(source, now, &ends.source);
    // Only a proven absence stops the row; another lookup error lets it go on to the operation.
    bool asCompared = !Missing(atSource);
    // A target that is gone loses nothing when it is written; one that is
    // there must be the very file the user saw opposite the source.
    fs::Status atTarget;
    if (asCompared && (atTarget = fs::QueryPathInfo(target, now, &ends.target)).ok()) {
        // The name must match in full, since an equal size and time could belong to another file.
        asCompared = !shown.empty() && shown.Name == target.Full() && SameAsShown(now, shown);
    }
    if (!asCompared) NoteSkippedRow(skips, rec->Text());
    // If the target lookup fails with EACCES, say, the row still passes but `seen` is left
    // untouched.
    if (asCompared && seen && atSource.ok() && (atTarget.ok() || Missing(atTarget))) {
        ends.targetThere = atTarget.ok();
        *seen = ends;
    }
    return asCompared;
}

bool MovedFileAsCompared(const Containers& containers, RowSkips& skips, RecordId record,
                         const fs::SidePath& source, const fs::SidePath& target) {
    std::optional<RecordCopy> rec = containers.Get(record);
    std::optional<RecordCopy> partner = containers.Get(containers.PartnerOf(record));
    if (!rec || !partner) return false;
    fs::PathInfo now;
    // The order matters: the target lookup reuses `now`, so the source must be compared first.
    // Here any failed source lookup refuses the row.
    const bool asCompared =
        fs::QueryPathInfo(source, now).ok() && partner->Entry().Name.str() == source.Full() &&
        SameAsShown(now, partner->Entry()) && Missing(fs::QueryPathInfo(target, now));
    if (!asCompared) NoteSkippedRow(skips, rec->Text());
    return asCompared;
}

}  // namespace zv
