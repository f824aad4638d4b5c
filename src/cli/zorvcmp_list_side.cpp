/*
 * Scans one directory into a SideSet, orders it and writes it as a snapshot, header first and then
 * one line per entry. The filters in the shared AppState are overwritten before the scan and not
 * restored.
 */
#include "cli/zorvcmp_list_side.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/app_state.h"
#include "core/startup.h"
#include "files/scan.h"
#include "files/snapshot_file.h"
#include "model/side_set.h"

namespace zv {

int ListSide(const CmpRun& run, std::FILE* out, std::FILE* err) {
    if (run.dirs.size() != 1) {
        std::fprintf(err, "zorvcmp: --list-side takes one directory\n");
        return kCmpTrouble;
    }
    std::string dir;
    const fs::Status entered = EnterDirArgument(run.dirs[0], dir);
    if (!entered.ok()) {
        std::fprintf(err, "zorvcmp: %s: %s\n", run.dirs[0].c_str(),
                     std::strerror(entered.hostErrno ? entered.hostErrno : ENOTDIR));
        return kCmpTrouble;
    }
    if (dir.empty() || dir.back() != '/') dir += '/';
    AppState& app = App();
    // Everything is listed: the reader holds the side to its own masks.
    app.IncludeFilter = "*";
    app.ExcludeFilter.clear();
    app.FileAttributesMask |= FILE_HIDDEN | FILE_SYSTEM;
    const bool recurse = app.IncludeSubdirs != 0;
    SideSet set;
    std::atomic<uint32_t> count{0};
    std::atomic<uint64_t> bytes{0};
    // Directories are added to this local mask only; the hidden and system bits above go into the
    // shared one.
    const uint32_t mask = static_cast<uint32_t>(app.FileAttributesMask) | FILE_DIRECTORY;
    if (!ScanDirectory(dir, mask, recurse, set, count, bytes)) return kCmpTrouble;
    set.Order();
    bool ok = WriteSnapshotHeader(out, {}, dir);
    // After the first failed write, ok stays false and the remaining entries are passed over.
    for (const FileEntry& e : set.Entries()) ok = ok && WriteSnapshotLine(out, e, false);
    // Output is buffered, so a full disk may show only at this flush.
    ok = ok && std::fflush(out) == 0;
    if (!ok) {
        std::fprintf(err, "zorvcmp: cannot write: %s\n", std::strerror(errno ? errno : EIO));
        return kCmpTrouble;
    }
    return kCmpAllAlike;
}

}  // namespace zv
