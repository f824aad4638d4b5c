#include "remote/remote_side.h"

#include <cstring>
#include <vector>

#include "core/app_state.h"
#include "core/ea_sizes.h"
#include "remote/remote_listing.h"

namespace zv {

namespace {

SshConnections* gConnections = nullptr;

}  // namespace

void SetRunConnections(SshConnections* connections) {
    gConnections = connections;
}

SshConnections* RunConnections() {
    return gConnections;
}

std::string RemoteFailure(const RemoteName& name, const ChildResult& r, const std::string& task) {
    const std::string side = name.shown + ": ";
    if (!r.started) return side + "cannot start ssh: " + std::strerror(r.startErrno);
    if (r.cancelled) return "cancelled";
    const std::string words = SshWords(r.err);
    const std::string said = words.empty() ? "" : ": " + words;
    switch (r.exitStatus) {
        case kNoSuchDirectory:
            return side + "no such directory on " + name.host;
        case kNotADirectory:
            return side + "not a directory on " + name.host;
        case 255:
            return side + "cannot reach " + name.host + said;
        case 127:
            return side + name.host + " lacks GNU find, needed to " + task + " it" + said;
        default:
            break;
    }
    if (words.find("-printf") != std::string::npos ||
        words.find("unknown predicate") != std::string::npos)
        return side + name.host + " lacks GNU find, needed to " + task + " it" + said;
    return side + "cannot " + task + " it" + said;
}

bool IsRemoteSide(const std::string& sideDir) {
    return ParseRemoteName(sideDir).has_value();
}

bool LoadRemoteSide(SshConnections& ssh, const RemoteListingRequest& request, SideSet& set,
                    std::atomic<uint32_t>& count, std::atomic<uint64_t>& bytes,
                    const CancelCheck& cancelled, std::string& error) {
    set.RemoveAll();
    count = 0;
    bytes = 0;
    const std::optional<RemoteName> name = ParseRemoteName(request.sideDir);
    if (!name) {
        error = request.sideDir + ": not a usable remote name";
        return false;
    }
    if (!ssh.Connect(*name, cancelled, error)) {
        if (error != "cancelled") error = name->shown + ": " + error;
        return false;
    }
    const ChildResult r =
        ssh.Run(*name, FindListingCommand(name->path, request.recurse), {}, cancelled);
    if (!r.started || r.cancelled || r.exitStatus != 0) {
        error = RemoteFailure(*name, r, "list");
        return false;
    }
    std::vector<FileEntry> entries;
    if (!ReadSideListing(r.out, name->shown, request.recurse, entries, error)) {
        error = name->shown + ": " + error;
        return false;
    }
    SetEaSizesUnknown(name->shown, !IsSnapshotListing(r.out));
    if (!request.keepDirectories)
        std::erase_if(entries,
                      [](const FileEntry& e) { return (e.Attributes & FILE_DIRECTORY) != 0; });
    uint64_t total = 0;
    for (const FileEntry& e : entries) total += CountedBytes(e);
    count = static_cast<uint32_t>(entries.size());
    bytes = total;
    set.AddAll(std::move(entries));
    return true;
}

}  // namespace zv
