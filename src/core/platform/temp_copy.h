#pragma once

// The file a copy is written into before it takes the target's name.
//
// Where the file system can make a file without a name (O_TMPFILE), the
// copy has none until it is complete, so a copy killed at any point leaves
// nothing behind. Elsewhere it gets a name that marks it as ours,
// ".<target>.zv-partial-<n>", and holds a lock on it while it is written;
// the first copy of a run into that directory, and every later copy to the
// same target, meets such names, finds no lock on them and removes them.

#include <functional>
#include <string>

#include "core/platform/beneath.h"

namespace zv::fs::detail {

class TempTarget {
public:
    TempTarget() = default;
    ~TempTarget();  // removes the file unless it was published
    TempTarget(const TempTarget&) = delete;
    TempTarget& operator=(const TempTarget&) = delete;

    // Creates the file in dir for the target `name`; nameless unless
    // `named` or the file system cannot. Errors are those of creating a file.
    Status Create(int dir, const std::string& name, bool named);
    int fd() const { return fd_.get(); }
    bool Nameless() const { return tempName_.empty(); }

    // Gives the complete file the target's name, replacing whatever entry
    // has it in one step. A nameless file that cannot be linked here (no
    // /proc and no privilege) answers ERROR_NOT_READY with hostErrno
    // ENOTSUP: the caller writes it again with a name.
    Status Publish();

private:
    int dir_ = -1;
    std::string target_;
    Fd fd_;
    std::string tempName_;  // empty while nameless
    bool published_ = false;
};

// Makes a new entry under a free temporary name for target in dir with
// make(name) (which returns 0 or an errno), removing stale ones on the way
// (in all of dir the first time in this run);
// on success `made` holds the name.
Status MakeTempEntry(int dir, const std::string& target,
                     const std::function<int(const std::string&)>& make, std::string& made);

}  // namespace zv::fs::detail
