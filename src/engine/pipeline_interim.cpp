// Interim bodies until the loading pipeline lands: a refresh does nothing.
#include "engine/pipeline.h"

namespace zv {

bool StartDirectoryProcessing() {
    return true;
}
bool StartFill() {
    return true;
}
void ReloadIncludeList(bool) {}

}  // namespace zv
