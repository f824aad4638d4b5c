#pragma once

// A side on another machine, loaded the way a snapshot is: the whole side
// from one stream, listed there in one command.

#include <atomic>
#include <cstdint>
#include <string>

#include "model/side_set.h"
#include "remote/child_run.h"
#include "remote/ssh_connections.h"

namespace zv {

// The connections of the run, set at the edge (main(), a test) and used by
// the side loaders; null when the run reaches no other machine.
void SetRunConnections(SshConnections* connections);
SshConnections* RunConnections();

// Whether a side's base string names a side on another machine.
bool IsRemoteSide(const std::string& sideDir);

// What the failure of a remote command on the side `name` means, in ssh's
// or the remote's words after the side's name; `task` says what it was to
// do ("list", ...).
std::string RemoteFailure(const RemoteName& name, const ChildResult& r, const std::string& task);

struct RemoteListingRequest {
    std::string sideDir;  // the side as named, ending in '/'
    bool recurse = false;
    bool keepDirectories = false;  // listed to be shown, or entered
};

// Connects (unless connected) and lists the side into `set` (emptied
// first), counting its entries. False with one message in `error`, which
// starts with the side's name (unless "cancelled"): the
// host unreachable, the login or host key refused (ssh's own words), the
// remote path missing or no directory, the remote find lacking, or a
// malformed listing; `set` is then empty.
bool LoadRemoteSide(SshConnections& ssh, const RemoteListingRequest& request, SideSet& set,
                    std::atomic<uint32_t>& count, std::atomic<uint64_t>& bytes,
                    const CancelCheck& cancelled, std::string& error);

}  // namespace zv
