/*
 * Registers the state object with LiveInstance while it lives, so Files() must be called between
 * its construction and destruction.
 */
#include "files/files_state.h"

#include "core/live_instance.h"

namespace zv {

namespace {
constexpr const char* kWhat = "file layer's state";
}  // namespace

FilesState::FilesState() {
    LiveInstance<FilesState>::Enter(this, kWhat);
}

FilesState::~FilesState() {
    LiveInstance<FilesState>::Leave(this);
}

FilesState& Files() {
    return LiveInstance<FilesState>::Get(kWhat);
}

}  // namespace zv
