#pragma once

// The file a copy is written into before it takes the target's name.
//
// Where the file system can make a file without a name (O_TMPFILE), the
// copy has none until it is complete, so a copy killed at any point leaves
// nothing behind. Elsewhere it gets a name of the program's temporary
// files, ".<target>.zv-partial-<n>", carries the mark of its writer while it
// is written (leftovers.h) and is locked; a later run removes it only once
// the mark proves its writer gone.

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
    // Takes the writer's mark away; done while the file may still be
    // written, before its mode is set.
    void Unmark();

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
    bool marked_ = false;
    bool published_ = false;
};

// Makes a new entry under a free temporary name for target in dir with
// make(name) (which returns 0 or an errno), removing on the way what a gone
// writer left under a name it needs; on success `made` holds the name.
Status MakeTempEntry(int dir, const std::string& target,
                     const std::function<int(const std::string&)>& make, std::string& made);

// Test hook: runs on the copying thread once a copy has written its bytes,
// before it looks at its source again (with the source's bare name); none
// when empty.
void SetCopyWrittenHook(std::function<void(const std::string&)> hook);

}  // namespace zv::fs::detail
