// zorvcmp_docs: writes zorvcmp's manual page and bash completion from its
// option table, for the build (never installed).
//   zorvcmp_docs man TEMPLATE OUT
//   zorvcmp_docs completion OUT

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/zorvcmp_docs.h"

namespace {

bool Write(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "man" && argc == 4) {
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream page;
        page << in.rdbuf();
        if (!in) {
            std::fprintf(stderr, "zorvcmp_docs: cannot read %s\n", argv[2]);
            return 1;
        }
        return Write(argv[3], zv::CmpManualPage(page.str())) ? 0 : 1;
    }
    if (what == "completion" && argc == 3) return Write(argv[2], zv::CmpBashCompletion()) ? 0 : 1;
    std::fprintf(stderr, "usage: zorvcmp_docs man TEMPLATE OUT | completion OUT\n");
    return 2;
}
