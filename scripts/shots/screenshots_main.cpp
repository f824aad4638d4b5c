// zorv_screenshots: the pictures of docs/, taken of the real program on the
// offscreen platform. One scene a run (scripts/screenshots runs them all):
//
//   zorv_screenshots SCENE OUT.png   the scene's picture
//   zorv_screenshots --list | --docs  every scene, or those of docs/
//
// The run works in a scratch directory of its own below $TMPDIR, removed
// at its end: the trees, the profile and the error log never touch the
// user's.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "scenes.h"
#include "ui/window/desktop_program.h"

namespace {

std::string g_scratch;

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(g_scratch, ignored);
}

// Removed again when the program ends.
std::string ScratchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorv-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror(pattern.c_str());
        std::exit(2);
    }
    g_scratch = pattern;
    std::atexit(RemoveScratch);
    return pattern;
}

// A profile of its own: no start-up logo, which would wait for a click.
void UseScratchProfile(const std::string& work) {
    const std::string config = work + "/config";
    if (::mkdir(config.c_str(), 0700) != 0 || ::mkdir((config + "/zorvalen").c_str(), 0700) != 0)
        std::exit(2);
    std::ofstream(config + "/zorvalen/Zorvalen.ini")
        << "[ZorvalenClient]\nZorvalenVersion=str:9:v1.09.11\nDisplayLogo=int:4:0\n";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    using zv::shots::Scenes;
    if (argc == 2 && (!std::strcmp(argv[1], "--list") || !std::strcmp(argv[1], "--docs"))) {
        const bool docsOnly = !std::strcmp(argv[1], "--docs");
        for (const auto& scene : Scenes())
            if (scene.docs || !docsOnly) std::printf("%s\n", scene.name);
        return 0;
    }
    const zv::shots::Scene* scene = nullptr;
    for (const auto& s : Scenes())
        if (argc == 3 && !std::strcmp(argv[1], s.name)) scene = &s;
    if (!scene) {
        std::fputs("usage: zorv_screenshots SCENE OUT.png | --list | --docs\n", stderr);
        return 2;
    }
    const std::string out = argv[2];
    const std::string work = ScratchDirectory();
    UseScratchProfile(work);
    // The error log goes into the current directory.
    if (::chdir(work.c_str()) != 0) return 2;
    // Kept to the end: the run leaves without taking it down.
    zv::Engine engine;
    std::vector<std::string> words{argv[0]};
    for (std::string& w : scene->trees(work)) words.push_back(std::move(w));
    zv::RunDesktopProgram({argv[0], words, false, {}, [scene, out](zv::MainWindow* window) {
                               zv::shots::StartScene(window, *scene, out);
                           }});
}
