#include "engine/remote_actions.h"

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "core/app_state.h"
#include "core/format.h"
#include "core/platform/files.h"
#include "core/remote_name.h"
#include "core/report.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "engine/row_checks.h"
#include "files/file_ops.h"
#include "files/left_alone.h"
#include "model/file_entry.h"
#include "remote/remote_side.h"
#include "remote/remote_step.h"
#include "remote/rsync_copy.h"
#include "remote/step_records.h"

namespace zv {

namespace {
constexpr const char* kModule = "zorvdisk";

// What is under one name of a side now.
struct Now {
    bool exists = false;
    bool regular = false;
    uint64_t size = 0;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    fs::FileState local;  // a local file's own state, for the delete ending a move
};

// One row acted on: its file's name below both sides and the two halves
// as the comparison showed them.
struct Item {
    RecordId record = kNoRecord;
    std::string rel;
    std::string text;
    FileEntry own;
    FileEntry other;
    Now source;
};

bool Remote(const AppState& app, Side side) {
    return app.S(side).SnapshotFile.empty() && IsRemoteSide(app.S(side).Dir);
}

CancelCheck CancelOf(const RowOps& ops) {
    Event& cancel = ops.files.run.cancel;
    return [&cancel] { return cancel.IsPosted(); };
}

std::string FullName(const RowOps& ops, Side side, const std::string& rel) {
    return ops.app.S(side).Dir + rel;
}

fs::SidePath LocalPath(const RowOps& ops, Side side, const std::string& rel) {
    return OnSide(ops.files.options, side, FullName(ops, side, rel));
}

// One remote side's run at a time: the connections of the run are shared,
// and the two side workers of an action would otherwise open or check
// them at once.
std::mutex& RemoteMutex() {
    static std::mutex mutex;
    return mutex;
}

SshConnections* Connections(std::string& error) {
    SshConnections* ssh = RunConnections();
    if (!ssh) error = "no connections to other machines in this run";
    return ssh;
}

Now FromRemote(const RemoteFileState& s) {
    Now now;
    now.exists = s.exists;
    now.regular = s.regular;
    now.size = s.size;
    now.seconds = s.mtimeNs / 1000000000;
    now.nanoseconds = s.mtimeNs % 1000000000;
    if (now.nanoseconds < 0) {
        now.nanoseconds += 1000000000;
        --now.seconds;
    }
    return now;
}

RemoteFileState ToRemote(const Now& now) {
    RemoteFileState s;
    s.exists = now.exists;
    s.regular = now.regular;
    s.size = now.size;
    s.mtimeNs = now.seconds * 1000000000 + now.nanoseconds;
    return s;
}

// The state of each name on the side, local or remote; false with one
// message when a remote side could not answer.
bool StatNames(const RowOps& ops, Side side, const std::vector<std::string>& rels,
               std::vector<Now>& out, std::string& error) {
    out.assign(rels.size(), Now{});
    if (rels.empty()) return true;
    if (Remote(ops.app, side)) {
        SshConnections* ssh = Connections(error);
        std::vector<RemoteFileState> states;
        if (!ssh || !RemoteStat(*ssh, {ops.app.S(side).Dir, rels}, states, CancelOf(ops), error))
            return false;
        for (std::size_t i = 0; i < rels.size() && i < states.size(); ++i)
            out[i] = FromRemote(states[i]);
        return true;
    }
    for (std::size_t i = 0; i < rels.size(); ++i) {
        const fs::SidePath path = LocalPath(ops, side, rels[i]);
        Now& now = out[i];
        if (!fs::QueryFileState(path, now.local).ok()) continue;
        fs::PathInfo info;
        now.exists = true;
        now.regular = fs::QueryPathInfo(path, info).ok() &&
                      (info.attributes & (FILE_DIRECTORY | FILE_SYSTEM)) == 0;
        now.size = static_cast<uint64_t>(now.local.size);
        now.seconds = now.local.modifiedSec;
        now.nanoseconds = now.local.modifiedNsec;
    }
    return true;
}

// The same size and last-write time as the row showed, at the listing's
// two-second resolution.
bool SameAsShown(const Now& now, const FileEntry& shown) {
    CDate date;
    CTime time;
    fs::LocalDateTime(now.seconds, date, time);
    return now.size == shown.Size && date == shown.Date && time == shown.Time;
}

// The parent folder of a name below its side ("" at the top).
std::string ParentOf(const std::string& rel) {
    const std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

std::vector<std::string> NamesOf(const std::vector<Item>& items) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const Item& item : items) names.push_back(item.rel);
    return names;
}

void Problem(const RowOps& ops, const std::string& text) {
    if (!ops.files.run.cancel.IsPosted()) ZV_REPORT(REPORT_WARNING, 0, text);
}

// A local end reached through a link is refused, as a local action refuses it.
bool LinkOnLocalPath(const RowOps& ops, Side side, const std::string& rel) {
    if (Remote(ops.app, side)) return false;
    if (!fs::MetLink(fs::CheckBeneath(LocalPath(ops, side, rel)))) return false;
    Problem(ops, FullName(ops, side, rel) + ": a link on its path is not followed");
    return true;
}

// The state of each target, and the folders of the targets that are
// missing on the side: their files are asked about as a local copy asks
// ("The path for ... does not exist"). A remote side is asked both in one
// command.
bool StatTargets(const RowOps& ops, Side side, const std::vector<Item>& items,
                 std::vector<Now>& targets, std::set<std::string>& missing, std::string& error) {
    std::set<std::string> parents;
    for (const Item& item : items)
        if (std::string p = ParentOf(item.rel); !p.empty()) parents.insert(p);
    missing.clear();
    std::vector<std::string> names = NamesOf(items);
    if (!Remote(ops.app, side)) {
        for (const std::string& p : parents)
            if (!fs::IsDirectoryBeneath(LocalPath(ops, side, p))) missing.insert(p);
        return StatNames(ops, side, names, targets, error);
    }
    names.insert(names.end(), parents.begin(), parents.end());
    if (!StatNames(ops, side, names, targets, error)) return false;
    std::size_t i = items.size();
    for (const std::string& p : parents)
        if (!targets[i++].exists) missing.insert(p);
    targets.resize(items.size());
    return true;
}

// Whether a row's copy may go ahead: the source is still there (a device
// node, FIFO or socket is left to rsync, which never copies one), the target is missing or still
// the file the row showed, and a protected target or a missing folder was answered yes to.
bool MayCopy(const RowOps& ops, Side side, ActionCode code, const Item& item, const Now& target,
             const std::set<std::string>& missing) {
    const Side there = Other(side);
    if (!item.source.exists) {
        NoteSkippedRow(ops.skips, item.text);
        return false;
    }
    if (LinkOnLocalPath(ops, side, item.rel) || LinkOnLocalPath(ops, there, item.rel)) return false;
    if (target.exists) {
        if (item.other.empty() || item.other.Name.str() != FullName(ops, there, item.rel) ||
            !target.regular || !SameAsShown(target, item.other)) {
            NoteSkippedRow(ops.skips, item.text);
            return false;
        }
        if (item.other.Attributes & FILE_READONLY)
            return OverwriteProtectedTarget(ops.files, FullName(ops, there, item.rel), code);
        return true;
    }
    if (missing.count(ParentOf(item.rel)))
        return MissingPathAnswered(ops.files, FullName(ops, there, item.rel)) == OUTCOME_RETRY;
    return true;
}

// A private folder of this machine for a copy between two remote sides.
std::string MakeStagingFolder() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "zorvalen-copy-XXXXXX");
    if (ec) pattern = "/tmp/zorvalen-copy-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    return pattern + "/";
}

// The copies themselves: one rsync copy, or two through this machine
// between two remote sides (the folder is removed after).
bool CopyNames(const RowOps& ops, Side side, const std::vector<std::string>& names,
               std::string& error) {
    SshConnections* ssh = Connections(error);
    if (!ssh) return false;
    const std::string& from = ops.app.S(side).Dir;
    const std::string& to = ops.app.S(Other(side)).Dir;
    if (!(Remote(ops.app, side) && Remote(ops.app, Other(side))))
        return RsyncCopy(*ssh, {from, to, names}, CancelOf(ops), error);
    const std::string staging = MakeStagingFolder();
    if (staging.empty()) {
        error = "cannot make a private folder for the copy between the two remote sides";
        return false;
    }
    bool ok = RsyncCopy(*ssh, {from, staging, names}, CancelOf(ops), error);
    // What came over goes on even when some did not: the check after the
    // copy tells which arrived.
    std::string second;
    if (!ops.files.run.cancel.IsPosted() &&
        !RsyncCopy(*ssh, {staging, to, names}, CancelOf(ops), second)) {
        if (ok) error = second;
        ok = false;
    }
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    return ok;
}

std::string BytesText(const std::vector<Item>& items) {
    uint64_t bytes = 0;
    for (const Item& item : items) bytes += item.source.size;
    return FormatThousands(bytes) + " bytes";
}

std::string HostOf(const RowOps& ops, Side side) {
    return SideHost(ops.app, side);
}

void ShowStep(const RowOps& ops, Side side, ActionCode code, const std::vector<Item>& items) {
    const bool move = IsMoveCode(code);
    const Side there = Other(side);
    std::string text = std::string(move ? "Moving " : "Copying ") + FormatThousands(items.size()) +
                       " files (" + BytesText(items) + ")";
    if (Remote(ops.app, side)) text += " from " + HostOf(ops, side);
    if (Remote(ops.app, there)) text += " to " + HostOf(ops, there);
    SetProgressText(text);
}

// What a delete on a remote side did with each name.
struct RemoteDeletes {
    std::vector<bool> deleted;
    std::vector<std::string> reasons;  // why a name stayed
};

// Deletes the names there as a local delete does: a read-only file only
// after the Access denied answer, asked when the remote end kept it as
// read-only, and then in a second run. A run that could not be made
// keeps its names with its message as their reason.
RemoteDeletes DeleteRemote(const RowOps& ops, Side side, ActionCode code,
                           const std::vector<Item>& items,
                           const std::vector<RemoteFileState>& expected) {
    RemoteDeletes out{std::vector<bool>(items.size(), false),
                      std::vector<std::string>(items.size())};
    std::string error;
    SshConnections* ssh = Connections(error);
    auto run = [&](const std::vector<std::size_t>& which, bool overwrite) {
        RemoteNamesRequest request{ops.app.S(side).Dir, {}, overwrite};
        std::vector<RemoteFileState> states;
        for (std::size_t i : which) {
            request.names.push_back(items[i].rel);
            states.push_back(expected[i]);
        }
        RemoteDeleteResult result;
        if (!ssh || !RemoteDelete(*ssh, request, states, result, CancelOf(ops), error)) {
            for (std::size_t k = 0; k < which.size(); ++k) {
                const bool told = k < result.reasons.size() && !result.reasons[k].empty();
                out.reasons[which[k]] = told ? result.reasons[k] : error;
            }
        }
        for (std::size_t k = 0; k < which.size() && k < result.deleted.size(); ++k) {
            out.deleted[which[k]] = result.deleted[k];
            if (!result.reasons[k].empty()) out.reasons[which[k]] = result.reasons[k];
        }
    };
    std::vector<std::size_t> all(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) all[i] = i;
    if (ops.files.run.cancel.IsPosted()) return out;
    run(all, ops.files.run.overwriteAllDenied != 0);
    std::vector<std::size_t> answered;
    for (std::size_t i : all)
        if (!out.deleted[i] && out.reasons[i] == kKeptReadOnly &&
            OverwriteProtectedTarget(ops.files, FullName(ops, side, items[i].rel), code))
            answered.push_back(i);
    if (!answered.empty() && !ops.files.run.cancel.IsPosted()) run(answered, true);
    return out;
}

// The delete that ends a move, of the sources whose copies arrived; true
// per item deleted.
std::vector<bool> DeleteMovedSources(const RowOps& ops, Side side, const std::vector<Item>& items) {
    std::vector<bool> deleted(items.size(), false);
    if (!Remote(ops.app, side)) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (ops.files.run.cancel.IsPosted()) break;
            MovePartScope part(MovePartScope::Delete);
            NoteCopiedSourceState(items[i].source.local);
            OperationRequest request;
            request.TargetPath = FullName(ops, side, items[i].rel);
            request.SourceIsLeft = side == Side::Left;
            deleted[i] = PerformFileOperation(ops.files, request, ACT_DELETE_ONE);
        }
        return deleted;
    }
    std::vector<RemoteFileState> expected;
    for (const Item& item : items) expected.push_back(ToRemote(item.source));
    const RemoteDeletes outcome = DeleteRemote(ops, side, ACT_MOVE, items, expected);
    std::size_t failed = 0;
    std::vector<std::string> first;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string& reason = outcome.reasons[i];
        deleted[i] = outcome.deleted[i];
        if (deleted[i] || reason == kKeptReadOnly) continue;
        // A source written to after its copy stays, as locally.
        if (reason == kKeptChanged) {
            NoteLeftAlone(LeftAlone::Changed, items[i].rel);
        } else if (++failed <= kListedNamesKept) {
            first.push_back(items[i].rel + " (" + reason + ")");
        }
    }
    if (failed)
        Problem(ops, "Problem deleting " + std::to_string(failed) + " moved files on " +
                         HostOf(ops, side) + ": " + ListedNames(failed, first));
    return deleted;
}

// The sources and the targets as they are now. With one side on this
// machine its files are looked at while the remote side answers, so that
// the remote command's round trip and shell start hide the local work;
// two remote sides are asked one after the other over the shared
// connections.
bool StatBothEnds(const RowOps& ops, Side side, const std::vector<Item>& items,
                  std::vector<Now>& sources, std::vector<Now>& targets,
                  std::set<std::string>& missing, std::string& error) {
    const Side there = Other(side);
    const std::vector<std::string> names = NamesOf(items);
    if (Remote(ops.app, side) == Remote(ops.app, there))
        return StatNames(ops, side, names, sources, error) &&
               StatTargets(ops, there, items, targets, missing, error);
    std::string sourceError, targetError;
    bool sourceOk = false, targetOk = false;
    {
        std::jthread remote;
        auto statSources = [&] { sourceOk = StatNames(ops, side, names, sources, sourceError); };
        auto statTargets = [&] {
            targetOk = StatTargets(ops, there, items, targets, missing, targetError);
        };
        try {
            if (Remote(ops.app, side))
                remote = std::jthread(statSources);
            else
                remote = std::jthread(statTargets);
        } catch (const std::system_error&) {
            // No thread to spare: the remote side is asked after the local one.
        }
        if (!remote.joinable() || Remote(ops.app, side)) statTargets();
        if (!remote.joinable() || !Remote(ops.app, side)) statSources();
    }
    error = !sourceOk ? sourceError : targetError;
    return sourceOk && targetOk;
}

void CopyOrMove(const RowOps& ops, Side side, ActionCode code, std::vector<Item>& items) {
    const Side there = Other(side);
    std::string error;
    std::vector<Now> sources, targets;
    std::set<std::string> missing;
    if (!StatBothEnds(ops, side, items, sources, targets, missing, error)) {
        Problem(ops, error);
        ops.tally.NotDone += static_cast<uint32_t>(items.size());
        return;
    }
    std::vector<Item> going;
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].source = sources[i];
        if (!ops.files.run.cancel.IsPosted() &&
            MayCopy(ops, side, code, items[i], targets[i], missing)) {
            going.push_back(items[i]);
        } else {
            ++ops.tally.NotDone;
        }
    }
    if (going.empty() || ops.files.run.cancel.IsPosted()) {
        ops.tally.NotDone += static_cast<uint32_t>(going.size());
        return;
    }
    ShowStep(ops, side, code, going);
    const bool copied = CopyNames(ops, side, NamesOf(going), error);
    if (!copied) Problem(ops, error);
    // Which arrived: the target has the source's size and time now. A
    // plain copy that rsync finished needs no look but at what it may have
    // passed over (what is no regular file); a move looks at every target
    // before any source goes.
    std::vector<Item> checked;
    std::vector<Item> arrived;
    for (const Item& item : going) {
        const bool trusted = copied && !IsMoveCode(code) && item.source.regular;
        (trusted ? arrived : checked).push_back(item);
    }
    std::vector<Now> after;
    if (!StatNames(ops, there, NamesOf(checked), after, error)) after.assign(checked.size(), Now{});
    for (std::size_t i = 0; i < checked.size(); ++i) {
        const Now& now = after[i];
        if (now.exists && now.size == checked[i].source.size &&
            now.seconds == checked[i].source.seconds) {
            arrived.push_back(checked[i]);
            continue;
        }
        // What is neither a file nor a link stays where it is, as locally.
        if (!checked[i].source.regular) NoteLeftAlone(LeftAlone::NotRegular, checked[i].rel);
        ++ops.tally.NotDone;
    }
    if (!IsMoveCode(code)) {
        ops.tally.Done += static_cast<uint32_t>(arrived.size());
        return;
    }
    for (bool gone : DeleteMovedSources(ops, side, arrived))
        ++(gone ? ops.tally.Done : ops.tally.NotDone);
}

void DeleteItems(const RowOps& ops, Side side, std::vector<Item>& items) {
    std::string error;
    std::vector<Now> now;
    if (!StatNames(ops, side, NamesOf(items), now, error)) {
        Problem(ops, error);
        ops.tally.NotDone += static_cast<uint32_t>(items.size());
        return;
    }
    std::vector<Item> going;
    std::vector<RemoteFileState> expected;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!now[i].exists) NoteSkippedRow(ops.skips, items[i].text);
        if (!now[i].exists || ops.files.run.cancel.IsPosted()) {
            ++ops.tally.NotDone;
            continue;
        }
        going.push_back(items[i]);
        expected.push_back(ToRemote(now[i]));
    }
    if (going.empty()) return;
    SetProgressText("Deleting " + FormatThousands(going.size()) + " files on " + HostOf(ops, side));
    const RemoteDeletes outcome = DeleteRemote(ops, side, ACT_DELETE, going, expected);
    std::size_t failed = 0;
    std::vector<std::string> first;
    for (std::size_t k = 0; k < going.size(); ++k) {
        const bool gone = outcome.deleted[k];
        ++(gone ? ops.tally.Done : ops.tally.NotDone);
        const std::string& reason = outcome.reasons[k];
        if (gone || reason == kKeptReadOnly) continue;  // kept by the user's answer
        if (reason == kKeptChanged) {
            NoteSkippedRow(ops.skips, going[k].text);
        } else if (++failed <= kListedNamesKept) {
            first.push_back(going[k].rel + " (" + reason + ")");
        }
    }
    if (failed)
        Problem(ops, "Problem deleting " + std::to_string(failed) + " files on " +
                         HostOf(ops, side) + ": " + ListedNames(failed, first));
}

std::optional<Item> ItemOf(const RowOps& ops, Side side, RecordId record) {
    if (Containers::SideOf(record) != side) return std::nullopt;
    std::optional<RecordCopy> r = ops.containers.Get(record);
    if (!r || r->Entry().empty()) return std::nullopt;
    Item item;
    item.record = record;
    item.own = r->Entry();
    item.rel =
        std::string(RelativeName(item.own, static_cast<std::size_t>(ops.app.S(side).DirLen)));
    item.text = r->Text();
    if (std::optional<RecordCopy> partner = ops.containers.Get(ops.containers.PartnerOf(record)))
        item.other = partner->Entry();
    return item;
}
}  // namespace

bool ActsOnRemoteSide(const AppState& app, Side side, ActionCode code) {
    if (IsDeleteCode(code)) return Remote(app, side);
    return (IsCopyCode(code) || IsMoveCode(code)) &&
           (Remote(app, side) || Remote(app, Other(side)));
}

std::string SideHost(const AppState& app, Side side) {
    if (!app.S(side).SnapshotFile.empty()) return {};
    const std::optional<RemoteName> name = ParseRemoteName(app.S(side).Dir);
    return name ? name->host : std::string();
}

void RemoteRowsOperation(const RowOps& ops, Side side, ActionCode code,
                         const std::vector<RecordId>& records) {
    std::vector<Item> items;
    for (RecordId r : records)
        if (std::optional<Item> item = ItemOf(ops, side, r)) items.push_back(std::move(*item));
    if (items.empty()) return;
    const bool del = IsDeleteCode(code);
    // A snapshot's files are not there to act on, nor to be written to.
    const auto snapshot = [&](Side s) { return !ops.app.S(s).SnapshotFile.empty(); };
    if (snapshot(side) || (!del && snapshot(Other(side)))) {
        ops.files.host.Alarm(AlarmKind::Note);
        ops.tally.Refused += static_cast<uint32_t>(items.size());
        return;
    }
    if (!ops.files.options.generate) {
        if (IsMoveCode(code) || del) ops.app.S(side).Refresh = 1;
        if (!del) ops.app.S(Other(side)).Refresh = 1;
    }
    std::lock_guard lock(RemoteMutex());
    if (del) {
        DeleteItems(ops, side, items);
    } else {
        CopyOrMove(ops, side, code, items);
    }
}

}  // namespace zv
