// Each test of this layer runs on a core state and a file layer's state of
// its own.
#include "core/core_state.h"
#include "files/files_state.h"
#include "support/fresh_state.h"

namespace {

struct FilesTestState {
    zv::CoreState core;
    zv::FilesState files;
};

const bool g_freshState = zv::test::UseFreshState<FilesTestState>();

}  // namespace
