#include "engine/pipeline.h"

#include <memory>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "core/app_state.h"
#include "core/progress.h"
#include "core/report.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/fill.h"
#include "files/scan.h"
#include "files/side_rules.h"
#include "files/snapshot_file.h"
#include "remote/remote_side.h"

namespace zv {

namespace {
constexpr const char* kModule = "cnrfuncs";

// Posts the loader's done event however the loader ends: a REPORT_ERROR
// inside a scan ends the thread early, and the processing thread must not
// wait for it forever.
class DoneGuard {
public:
    explicit DoneGuard(Event* e) : event_(e) {}
    ~DoneGuard() {
        if (event_) event_->Post();  // already posted is not an error
    }
    DoneGuard(const DoneGuard&) = delete;
    DoneGuard& operator=(const DoneGuard&) = delete;

private:
    Event* event_;
};

uint32_t ScanMask() {
    const AppState& a = App();
    auto mask = static_cast<uint32_t>(a.FileAttributesMask);
    // Directories are listed to be entered, or to be shown.
    if (a.IncludeSubdirs || a.ShowDirectories) mask |= FILE_DIRECTORY;
    return mask;
}

void ScanSide(const LoadRequest& r, const std::string& dir) {
    if (!ScanDirectory(dir, ScanMask(), App().IncludeSubdirs != 0, *r.Set, *r.FileCount,
                       *r.TotalBytes)) {
        Host().PostBusy(false);
    }
}

// A snapshot that cannot be read gives way to the side's own directory, the
// one it showed before the snapshot. A side that never had one (zorvcmp
// given a file) is refused: the folder the file lies in is no side anybody
// named, and comparing it would answer a question nobody asked.
void SnapshotFailed(const LoadRequest& r) {
    // A snapshot that failed part-way has already added its valid lines.
    r.Set->RemoveAll();
    *r.FileCount = 0;
    *r.TotalBytes = 0;
    SideState& st = App().S(r.side);
    if (st.DirSaved.empty()) {
        if (r.Refused) *r.Refused = true;
        return;
    }
    st.SetDir(st.DirSaved);
    st.ClearSnapshot();
    ScanSide(r, st.Dir);
}
// A side on another machine, listed there in one command. It cannot fall
// back to anything: a side that could not be listed refuses the pass.
void LoadRemote(const LoadRequest& r, const std::string& path) {
    SetProgressText("Listing " + path);
    SshConnections* ssh = RunConnections();
    const AppState& a = App();
    RemoteListingRequest request{path, a.IncludeSubdirs != 0,
                                 a.IncludeSubdirs != 0 || a.ShowDirectories != 0};
    std::string error = "no connections to other machines in this run";
    if (ssh && LoadRemoteSide(
                   *ssh, request, *r.Set, *r.FileCount, *r.TotalBytes,
                   [] { return App().CancelEvent.IsPosted(); }, error)) {
        ApplySideRules(SideMasksOf(a), *r.Set, path.size(), *r.FileCount, *r.TotalBytes);
        return;
    }
    if (!a.CancelEvent.IsPosted()) ZV_REPORT(REPORT_NOTE, 0, error);
    if (r.Refused) *r.Refused = true;
}
}  // namespace

bool StartDirectoryProcessing() {
    return StartWorker(DirectoryProcessingThread, kModule, __LINE__);
}

bool StartFill() {
    return StartWorker(FillThread, kModule, __LINE__);
}

void SideLoader(const LoadRequest& r) {
    DoneGuard done(r.DoneEvent);
    r.Set->RemoveAll();
    SuppressHardErrors();
    const std::string path = *r.Path;
    if (IsRemoteSide(path)) {
        LoadRemote(r, path);
    } else if (!path.empty() && path.back() == '/') {
        ScanSide(r, path);
    } else {
        SetProgressText("Loading a snapshot");
        if (ReadSnapshot(path, r.side, *r.Set, *r.FileCount, *r.TotalBytes)) {
            // The masks and the hidden/system switch hold for a snapshot as
            // for a directory: both sides are held to the same rules.
            const AppState& a = App();
            ApplySideRules(SideMasksOf(a), *r.Set, static_cast<std::size_t>(a.S(r.side).DirLen),
                           *r.FileCount, *r.TotalBytes);
            // Files of a snapshot cannot be copied or moved.
            Host().SetCopyMoveEnabled(false);
        } else {
            SnapshotFailed(r);
        }
    }
    // Put the set in key order here, on the loader's own thread, so the fill
    // only walks it. A cancelled pass fills nothing, and its sides are loaded
    // again before any fill: the Cancel is answered without it.
    if (!App().CancelEvent.IsPosted()) r.Set->Order();
}

void DirectoryProcessingThread() {
    Engine& engine = Engine::Current();
    AppState& a = engine.core.app;
    // Shared with the loaders: a report that ends this thread early must not
    // leave a running loader pointing at freed requests.
    struct Pass {
        Event done[2];
        PerSide<LoadRequest> requests;
        std::atomic<bool> refused{false};
    };
    auto pass = std::make_shared<Pass>();

    Host().SendBusy(true);
    SetProgressText("Processing directories");
    BeginProgressCount("Reading directories", 0);

    for (Side side : kSides) {
        SideState& st = a.S(side);
        Event& done = pass->done[Index(side)];
        if (st.Refresh && (side == Side::Left || !a.SingleDirMode)) {
            st.TotalBytes = 0;
            st.FileCount = 0;
            // Unattended runs write the snapshot of the left directory; they
            // never read the left side from one.
            if (!st.SnapshotFile.empty() && (side == Side::Right || !a.UnattendedMode)) {
                st.SetBase(st.SnapshotFile, st.DirLen);
            }
            SideSet* set = &engine.sets[side];
            pass->requests[side] = LoadRequest{side,    &done, &st.TotalBytes, &st.FileCount,
                                               &st.Dir, set,   &pass->refused};
            StartWorker([pass, side] { SideLoader(pass->requests[side]); }, kModule, __LINE__);
        } else {
            if (side == Side::Right && a.SingleDirMode) engine.sets[side].RemoveAll();
            done.Post();
        }
    }

    // While the loaders run, the files each side has found so far (one
    // figure when a single directory is read).
    for (const Event& done : pass->done) {
        while (!done.Wait(std::chrono::milliseconds(100))) {
            const uint64_t left = a.S(Side::Left).FileCount;
            if (a.SingleDirMode)
                SetProgressCount(left);
            else
                SetSidesProgressCount(left, a.S(Side::Right).FileCount);
        }
    }

    if (!a.CancelEvent.IsPosted() && !pass->refused) {
        StartFill();
    } else {
        Host().PostBusy(false);
    }
    a.CancelEvent.Reset();
    // The scans gathered their entries in per-directory pieces on their
    // threads; what those pieces leave free stays with each thread's heap.
    // Hand it back while the fill runs: the fill makes its rows on the same
    // threads, out of what is still free, and does not wait for this.
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

bool ReloadIncludeList(bool startProcessing) {
    Includes().RemoveAll();
    if (!ReadIncludeList(Includes())) return false;
    if (startProcessing) {
        App().S(Side::Left).Refresh = 1;
        App().S(Side::Right).Refresh = 1;
        StartDirectoryProcessing();
    }
    return true;
}

}  // namespace zv
