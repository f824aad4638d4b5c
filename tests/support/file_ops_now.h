#pragma once

// What a file operation of a test works with: made at each call from the
// program state and the host in force, so that the options the test set
// before it hold. For the tests of the file layer and those above it.

#include "core/app_state.h"
#include "core/ui_host.h"
#include "files/file_ops.h"

namespace zv::test {

inline FileOps FileOpsNow() {
    return FileOpsFor(App(), Host());
}

}  // namespace zv::test
