#pragma once

// The pictures the screenshot program makes: each scene names the trees the
// real window compares and what is done to the window once the first pass
// has ended, before the picture is taken.

#include <QImage>
#include <functional>
#include <string>
#include <vector>

namespace zv {

class MainWindow;

namespace shots {

class SceneRun;

struct Scene {
    const char* name;
    bool docs;          // one of the pictures of docs/
    int width, height;  // the window's size
    // Makes the two trees below `work`; returns zorvalen's arguments after
    // its name (options and directories).
    std::function<std::vector<std::string>(const std::string& work)> trees;
    // Brings the window to the state of the picture and returns the picture.
    std::function<QImage(SceneRun&)> take;
};

const std::vector<Scene>& Scenes();

// Waits for the first pass, takes the scene's picture, saves it to `out`
// and quits the program. Made when the window has been built.
void StartScene(MainWindow* window, const Scene& scene, const std::string& out);

}  // namespace shots
}  // namespace zv
