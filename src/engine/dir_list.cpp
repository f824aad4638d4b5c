/*
 * Reads the subdirectories of one path, or its whole subtree, and converts paths between their
 * full form and the form seen from a mount point. The path functions work on text alone and keep
 * no state. A listing is sorted while its paths are still full, then each path is cut down to its
 * drive form. On a worker the result goes to the callback on that same thread, so the callback
 * must be fit to run there.
 */
#include "engine/dir_list.h"

#include <algorithm>
#include <utility>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/worker.h"
#include "model/file_entry.h"

namespace zv {

namespace {
constexpr const char* kModule = "seldirwp";

// The final '/' makes a prefix test end at a whole name: "/media/USB1/" is no prefix of
// "/media/USB10/". An empty path becomes "/".
std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

std::vector<std::string> Drives() {
    return fs::MountPoints();
}

std::string DriveOf(const std::string& path, const std::vector<std::string>& drives) {
    const std::string p = WithSlash(path);
    std::string best = "/";
    for (const std::string& d : drives) {
        const std::string drive = WithSlash(d);
        if (drive.size() > best.size() && StartsWith(p, drive)) best = drive;
    }
    return best;
}

std::string BelowDrive(const std::string& path, const std::string& drive) {
    // Only the drive gets its '/' added; a path naming the drive's root must bring its own to give
    // "/".
    const std::string d = WithSlash(drive);
    if (!StartsWith(path, d)) return path;
    return "/" + path.substr(d.size());
}

std::string OnDrive(const std::string& drive, const std::string& below) {
    std::string out = WithSlash(drive);
    // Leading slashes are skipped because the drive already ends with one; "" and "/" both leave
    // just the drive.
    std::size_t start = 0;
    while (start < below.size() && below[start] == '/') ++start;
    out.append(below, start, std::string::npos);
    return WithSlash(out);
}

std::string ParentOnDrive(const std::string& path, const std::string& drive) {
    const std::string p = WithSlash(path);
    const std::string d = WithSlash(drive);
    if (p.size() <= d.size() || !StartsWith(p, d)) return p;
    // The search starts before the final '/': in "/d/a/b/" (7 characters) it starts at index 5,
    // finds the '/' at 4 and keeps "/d/a/". The size test above ensures at least two characters.
    const std::size_t slash = p.rfind('/', p.size() - 2);
    if (slash == std::string::npos || slash + 1 < d.size()) return d;
    return p.substr(0, slash + 1);
}

DirListing ListDirectories(const std::string& drive, const std::string& path, bool recurse) {
    DirListing out;
    out.drive = WithSlash(drive);
    out.path = WithSlash(path);
    if (out.path != out.drive) {
        out.items.push_back("/");
        out.items.push_back("..");
    }
    fs::ChoosableDirs found = fs::ListChoosableDirs(out.path, recurse, CancelRequested);
    out.cancelled = found.stopped || CancelRequested();
    // In the order of a side set: full paths, without their final '/',
    // compared with a to z folded.
    std::vector<std::string>& paths = found.paths;
    for (std::string& p : paths) p.pop_back();
    std::sort(paths.begin(), paths.end(),
              [](const std::string& a, const std::string& b) { return CompareKeys(a, b) < 0; });
    out.items.reserve(out.items.size() + paths.size());
    for (std::string& p : paths) {
        p += '/';
        out.items.push_back(BelowDrive(p, out.drive));
    }
    return out;
}

bool StartDirectoryList(std::string drive, std::string path, bool recurse,
                        std::function<void(DirListing)> done) {
    return StartWorker(
        [drive = std::move(drive), path = std::move(path), recurse, done = std::move(done)] {
            // The dialog waits for an answer to enable its buttons again: a
            // report that ends this thread early still gives one.
            struct Answer {
                const std::function<void(DirListing)>& done;
                DirListing early;
                bool given = false;
                ~Answer() {
                    if (!given) done(std::move(early));
                }
            } answer{done, DirListing{WithSlash(drive), WithSlash(path), {}, true}};
            DirListing listing = ListDirectories(drive, path, recurse);
            // Set before the call, so that leaving `done` early cannot make the destructor answer
            // a second time.
            answer.given = true;
            done(std::move(listing));
        },
        kModule, __LINE__);
}

}  // namespace zv
