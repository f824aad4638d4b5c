#pragma once

// The trees a scene's window compares, made below a scratch directory with
// the sizes, times and modes the picture shows. Each returns zorvalen's
// arguments after its name: the options and the two directories.

#include <string>
#include <vector>

namespace zv::shots {

// Every kind of row: alike, newer on either side, a size that differs, a
// read-only file, a file on one side only.
std::vector<std::string> ProjectTrees(const std::string& work);
// Names too long for their column and sizes beyond 32 bits.
std::vector<std::string> WideTrees(const std::string& work);
// A thousand files on both sides, and a thousand in a directory the right
// does not have yet.
std::vector<std::string> CopyTrees(const std::string& work);
// Two empty directories, for the dialogs.
std::vector<std::string> NoTrees(const std::string& work);

}  // namespace zv::shots
