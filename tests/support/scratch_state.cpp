// Every test program, and every program a test starts, keeps its error logs
// and crash file in a scratch state directory of its own, never in the
// user's ~/.local/state, and trashes into a scratch data directory, never
// the user's own Trash; it leaves nothing behind.
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace zv::test {
namespace {

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

constexpr std::string_view kPrefix = "/tmp/zorv-test-state-";

class ScratchState {
public:
    ScratchState() {
        // A death test's child is this program started again: it keeps the
        // directory it inherits, which its parent removes, since a child
        // that dies on purpose never runs this destructor.
        if (const char* inherited = ::getenv("XDG_STATE_HOME");
            inherited && std::string_view(inherited).starts_with(kPrefix))
            return;
        std::string dir = std::string(kPrefix) + "XXXXXX";
        if (!::mkdtemp(dir.data())) return;
        dir_ = dir;
        ::setenv("XDG_STATE_HOME", dir_.c_str(), 1);
        // The home trash is made below it on the first delete.
        ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    }
    ~ScratchState() {
        // Forked children that return through exit() must not remove the
        // parent's directory.
        if (!dir_.empty() && ::getpid() == owner_)
            ::nftw(dir_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }

private:
    std::string dir_;
    pid_t owner_ = ::getpid();
};

const ScratchState g_scratchState;

}  // namespace
}  // namespace zv::test
