#pragma once

// Checks and deletes of files on a remote side, carried out on that
// machine in one command per batch of names: by the remote zorvcmp's own
// step subcommand where the same version is installed there, else by a
// remote POSIX sh reading a script from its standard input, every name in
// it quoted as one word. The names never reach a remote command line.

#include <cstdint>
#include <string>
#include <vector>

#include "core/remote_name.h"
#include "remote/child_run.h"
#include "remote/ssh_connections.h"

namespace zv {

// What is under one name of a remote side now, read without following a
// symbolic link.
struct RemoteFileState {
    bool exists = false;
    bool regular = false;  // a regular file (not a directory, link or special file)
    uint64_t size = 0;
    int64_t mtimeNs = 0;  // nanoseconds since the epoch
};

struct RemoteNamesRequest {
    std::string sideDir;             // the side as named ("host:path/"), ending in '/'
    std::vector<std::string> names;  // relative to the side, each checked before use
    bool overwrite = false;          // a delete takes read-only files too (else they stay)
};

// The state of every name, in the order given. False with one message when
// the host cannot be reached, a name is no plain relative name (empty,
// absolute, a "." or ".." component, a NUL), the remote answer is malformed
// or has too few or too many records, or it was cancelled.
bool RemoteStat(SshConnections& ssh, const RemoteNamesRequest& request,
                std::vector<RemoteFileState>& states, const CancelCheck& cancelled,
                std::string& error);

struct RemoteDeleteResult {
    std::vector<bool> deleted;         // per name, in the order given
    std::vector<std::string> reasons;  // per name: why it stayed (empty when deleted)
};

// Deletes the files (regular files and symbolic links; never a directory)
// below the side, no link followed on the way to them. A name whose
// `expected` state (same order; empty: no check) no longer matches what is
// there stays, with the reason "changed since the comparison". False with
// one message when nothing could be tried (as for RemoteStat), or when a
// later batch of names failed so (its names, and those after it, then
// carry that message as their reason); the per-name outcome is in `result`
// otherwise. A read-only file stays ("read-only") unless `overwrite`.
bool RemoteDelete(SshConnections& ssh, const RemoteNamesRequest& request,
                  const std::vector<RemoteFileState>& expected, RemoteDeleteResult& result,
                  const CancelCheck& cancelled, std::string& error);

}  // namespace zv
