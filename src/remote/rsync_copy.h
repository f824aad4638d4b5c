#pragma once

// Copies between this machine and a remote side with rsync over the run's
// own connection to that host: the names are handed over on rsync's
// standard input, NUL-separated, and never reach a remote shell.

#include <string>
#include <vector>

#include "core/remote_name.h"
#include "remote/child_run.h"
#include "remote/ssh_connections.h"

namespace zv {

struct RsyncCopyRequest {
    // Exactly one of the two ends is remote; the other is a local directory.
    std::string fromDir;             // ending in '/': a local directory, or a remote side's name
    std::string toDir;               // the same for the target
    std::vector<std::string> names;  // relative to both, each checked before use
};

// The rsync command line of a copy (without the names): times, modes,
// links, extended attributes kept, no device node, FIFO or socket copied;
// every file copied even where the target has its size and time;
// --protect-args so the remote end takes
// every name as it stands.
std::vector<std::string> RsyncCopyCommand(SshConnections& ssh, const RemoteName& remote,
                                          const RsyncCopyRequest& request, bool toRemote);

// Copies the names. False with one message (rsync's own words) when
// nothing or not everything was copied, when a name is no plain relative
// name (empty, absolute, a "." or ".." component, a NUL), or when neither
// or both ends are remote.
bool RsyncCopy(SshConnections& ssh, const RsyncCopyRequest& request, const CancelCheck& cancelled,
               std::string& error);

}  // namespace zv
