#pragma once

// Interim declarations of the loading pipeline's entry points, until the
// pipeline itself lands.

namespace zv {

bool StartDirectoryProcessing();
bool StartFill();
void ReloadIncludeList(bool startProcessing);

}  // namespace zv
