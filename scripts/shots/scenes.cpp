#include "scenes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "core/app_state.h"
#include "core/event.h"
#include "core/forwarding_ui_host.h"
#include "model/container.h"
#include "ui/about_dialog.h"
#include "ui/command_ids.h"
#include "ui/container_view.h"
#include "ui/help.h"
#include "ui/images.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"
#include "ui/settings_notebook.h"

namespace zv::shots {

// --- the trees ----------------------------------------------------------------

namespace {

struct File {
    std::string name;  // below the side's directory; subdirectories are made
    uint64_t size;
    const char* when;  // local time, "YYYY-MM-DD hh:mm:ss"
    bool readOnly = false;
};

time_t LocalTime(const char* when) {
    std::tm tm{};
    std::sscanf(when, "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                &tm.tm_min, &tm.tm_sec);
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Small files hold text, large ones are sparse: a 5 GiB file costs nothing.
void MakeFile(const std::string& dir, const File& f) {
    const std::filesystem::path path = std::filesystem::path(dir) / f.name;
    std::filesystem::create_directories(path.parent_path());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(2);
    }
    if (f.size <= 4096) {
        const std::string text(f.size, 'x');
        if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::exit(2);
    } else if (::ftruncate(fd, static_cast<off_t>(f.size)) != 0) {
        std::exit(2);
    }
    ::close(fd);
    const struct timespec times[2] = {{LocalTime(f.when), 0}, {LocalTime(f.when), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    if (f.readOnly) ::chmod(path.c_str(), 0444);
}

std::string MakeTree(const std::string& work, const char* name, const std::vector<File>& files) {
    const std::string dir = work + "/" + name + "/";
    std::filesystem::create_directories(dir);
    for (const File& f : files) MakeFile(dir, f);
    return dir;
}

// Every kind of row: alike, newer on either side, a size that differs, a
// read-only file, a file on one side only.
std::vector<std::string> ProjectTrees(const std::string& work) {
    const char* old = "2025-05-05 05:05:04";
    const std::string left = MakeTree(work, "L",
                                      {{"archive.tar", 1048576, old},
                                       {"budget.ods", 48213, "2025-08-08 10:10:10"},
                                       {"docs/guide.html", 22, "2025-12-20 21:14:50"},
                                       {"docs/manual.pdf", 734001, old},
                                       {"notes.txt", 13, old, true},
                                       {"photo-2025.jpg", 2345678, "2025-07-14 19:03:36"},
                                       {"README.md", 31, old},
                                       {"src/main.cpp", 35, "2025-11-03 16:42:18"},
                                       {"src/util.h", 12, "2025-06-01 08:00:00"}});
    const std::string right = MakeTree(work, "R",
                                       {{"archive.tar", 1048576, old},
                                        {"budget.ods", 51877, "2025-08-08 10:10:10"},
                                        {"changelog.md", 10, "2025-12-01 12:00:00"},
                                        {"docs/guide.html", 16, "2025-02-03 07:07:06"},
                                        {"docs/manual.pdf", 734001, old},
                                        {"notes.txt", 13, old},
                                        {"README.md", 31, old},
                                        {"src/main.cpp", 24, "2025-09-30 09:15:02"},
                                        {"src/util.h", 34, "2025-10-12 11:30:44"}});
    return {"-r", left, right};
}

// Names too long for their column and sizes beyond 32 bits.
std::vector<std::string> WideTrees(const std::string& work) {
    const char* now = "2026-12-22 08:05:52";
    const char* longName =
        "a-very-long-file-name-that-the-column-shortens-in-the-middle-"
        "instead-of-cutting-them-off-at-the-end.txt";
    const char* deepName =
        "sub-directory-with-a-long-name/and-a-file-whose-name-is-long-too-"
        "instead-of-cutting-them-off-at-the-end.txt";
    const uint64_t gib5 = 5ull << 30;
    const std::string left = MakeTree(work, "left",
                                      {{longName, 2, now},
                                       {"a.txt", 6, "2024-05-10 14:05:24"},
                                       {"b.txt", 6, now},
                                       {"big-image-1.iso", gib5, now},
                                       {"big-image-2.iso", gib5, now},
                                       {"big-image-3.iso", gib5, now},
                                       {"readme.md", 10, now},
                                       {deepName, 2, now}});
    const std::string right = MakeTree(work, "right",
                                       {{longName, 3, now},
                                        {"a.txt", 11, now},
                                        {"b.txt", 11, now},
                                        {"big-image-1.iso", gib5, now},
                                        {"big-image-2.iso", 6ull << 30, now},
                                        {"big-image-3.iso", gib5, now},
                                        {"readme.md", 19, now}});
    return {"-r", left, right};
}

// A thousand files on both sides, and a thousand in a directory the right
// does not have yet.
std::vector<std::string> CopyTrees(const std::string& work) {
    std::vector<File> left, right;
    for (int i = 0; i < 2000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%02d/file%04d.txt", i / 1000, i);
        const File f{name, static_cast<uint64_t>(i % 1000), "2026-12-22 01:15:48"};
        left.push_back(f);
        if (i < 1000) right.push_back(f);
    }
    return {"-r", MakeTree(work, "L2", left), MakeTree(work, "R2", right)};
}

std::vector<std::string> NoTrees(const std::string& work) {
    return {MakeTree(work, "L", {}), MakeTree(work, "R", {})};
}

// --- the host -------------------------------------------------------------------

// The program's host with one change: boxes answer with their default
// button without showing (a picture shows no question); with `holdAtBox`
// set, the first box a worker asks for holds that worker until `resume`, so
// that an action is pictured while it runs.
class ShotHost : public ForwardingUiHost {
public:
    using ForwardingUiHost::ForwardingUiHost;

    std::atomic<int> processingDone{0};
    std::atomic<bool> holdAtBox{false};
    std::atomic<bool> held{false};
    Event resume;

    void PostProcessingDone() override {
        ForwardingUiHost::PostProcessingDone();
        ++processingDone;
    }
    int MessageBox(const std::string&, const std::string&, uint32_t style) override {
        const bool worker = QThread::currentThread() != QCoreApplication::instance()->thread();
        if (worker && holdAtBox.exchange(false)) {
            held = true;
            resume.Wait();
        }
        return DefaultButton(style);
    }
};

}  // namespace

// --- a scene's run ----------------------------------------------------------------

class SceneRun : public QObject {
public:
    SceneRun(MainWindow* window, const Scene& scene, std::string out)
        : QObject(window), window_(window), scene_(scene), out_(std::move(out)) {
        // Lives until the process ends: workers may still call it while the
        // program shuts down.
        host_ = new ShotHost(Host());
        SetHost(host_);
        // Before the window is first laid out: the split bars are placed
        // for this size, as when the program starts at it.
        window_->resize(scene_.width, scene_.height);
        QTimer::singleShot(0, this, [this] { Take(); });
        // A scene that hangs (a dialog nobody closes) ends with a failure.
        QTimer::singleShot(120'000, this, [] {
            std::fputs("screenshots: the scene did not finish\n", stderr);
            std::_Exit(3);
        });
    }

    MainWindow* window() const { return window_; }
    ShotHost& host() const { return *host_; }

    // Runs the event loop until `done` holds.
    void Until(const std::function<bool()>& done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Until every pass begun has ended and the lists show its rows.
    void Idle(int passes) {
        Until([&] {
            return host_->processingDone >= passes && !window_->WorkRunning() &&
                   App().BusyCount.load() == 0;
        });
        Settle();
    }
    // Lets the window catch up: coalesced list updates, layouts, paints.
    void Settle() {
        for (Side s : kSides) window_->View(s)->model()->FlushNow();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Marks the rows of a side by their names.
    void Mark(Side side, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            for (uint32_t row = 0; row < Cnr().RowCount(side); ++row) {
                RecordId id = Cnr().RecordAt(side, row);
                auto r = Cnr().Get(id);
                if (r && r->Text() == name) Cnr().SetEmphasis(side, id, CRA_SELECTED, true);
            }
        }
        Settle();
    }
    // The window as the screen shows it (without the decorations), with
    // whatever stands above it.
    QImage Screen() {
        Settle();
        const QRect r = window_->geometry();
        return window_->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    }
    // A modal dialog `open` shows, pictured on its own and closed again.
    QImage Modal(const std::function<void()>& open) {
        QImage shot;
        QTimer::singleShot(0, this, [&] {
            QWidget* dialog = nullptr;
            Until([&] { return (dialog = QApplication::activeModalWidget()) != nullptr; });
            Settle();
            shot = dialog->grab().toImage();
            dialog->close();
        });
        open();
        return shot;
    }

private:
    void Take() {
        Idle(1);
        const QImage shot = scene_.take(*this);
        if (shot.isNull() || !shot.save(QString::fromStdString(out_))) {
            std::fprintf(stderr, "screenshots: could not save %s\n", out_.c_str());
            std::_Exit(2);
        }
        QCoreApplication::exit(0);
    }

    MainWindow* window_;
    const Scene& scene_;
    std::string out_;
    ShotHost* host_ = nullptr;
};

void StartScene(MainWindow* window, const Scene& scene, const std::string& out) {
    new SceneRun(window, scene, out);
}

// --- the scenes -------------------------------------------------------------------

namespace {

void MarkProjectRows(SceneRun& run) {
    run.Mark(Side::Left, {"docs/guide.html", "photo-2025.jpg", "src/main.cpp"});
    run.Mark(Side::Right, {"changelog.md"});
}

QImage MainWindowShot(SceneRun& run) {
    MarkProjectRows(run);
    return run.Screen();
}

QImage StatisticsShot(SceneRun& run) {
    MarkProjectRows(run);
    run.window()->RunCommand(IDB_STATS);
    return run.Screen();
}

// The copy of the files the right lacks is held where it asks whether to
// make their directory: the rows being copied are hatched under the
// progress dialog.
QImage CopyShot(SceneRun& run) {
    for (uint32_t row = 0; row < Cnr().RowCount(Side::Left); ++row) {
        RecordId id = Cnr().RecordAt(Side::Left, row);
        auto r = Cnr().Get(id);
        auto partner = r ? Cnr().Get(r->Partner) : std::nullopt;
        if (r && partner && partner->Entry.empty())
            Cnr().SetEmphasis(Side::Left, id, CRA_SELECTED, true);
    }
    run.Settle();
    run.host().holdAtBox = true;
    run.window()->RunCommand(IDB_COPY);
    run.Until([&] { return run.host().held.load(); });
    const QImage shot = run.Screen();
    run.host().resume.Post();
    run.Idle(1);
    return shot;
}

QImage AboutShot(SceneRun& run) {
    AboutDialog about(run.window());
    about.show();
    run.Settle();
    return about.grab().toImage();
}

QImage SelectDirectoryShot(SceneRun& run) {
    App().S(Side::Left).SetDir("/usr/share/doc/");
    App().S(Side::Right).SetDir("/usr/");
    return run.Modal([&] { run.window()->OpenSelectDirectoryDialog(IDM_BOTH_DIRS); });
}

QImage SettingsShot(SceneRun& run) {
    SettingsNotebook notebook(run.window());
    notebook.Notebook()->setCurrentIndex(4);  // Show
    notebook.show();
    run.Settle();
    QImage shot = notebook.grab().toImage();
    notebook.done(0);
    return shot;
}

QImage FiltersShot(SceneRun& run) {
    return run.Modal([&] { run.window()->OpenFiltersDialog(); });
}

QImage MarkClearShot(SceneRun& run) {
    return run.Modal([&] { run.window()->OpenMarkClearModesDialog(); });
}

QImage HelpShot(SceneRun& run) {
    ShowHelpPanel(30004);
    run.Settle();
    return HelpWindow()->grab().toImage();
}

QImage ColoursShot(SceneRun& run) {
    ContainerView* right = run.window()->View(Side::Right);
    right->ChangeBackColor(0x203040);
    right->ChangeForeColor(0xF0E000);
    right->ChangeFont("14.DejaVu Serif Italic");
    return run.Screen();
}

QImage ProgressDialogShot(SceneRun& run) {
    ProgressDialog progress(run.window());
    progress.SetText("Selecting newer container entries");
    progress.show();
    run.Settle();
    QImage shot = progress.grab().toImage();
    progress.close();
    return shot;
}

// Every picture the program draws itself: the animation's frames, the
// emblem, the icon at two sizes and the logo.
QImage ImagesShot(SceneRun&) {
    QImage sheet(4 * 40 * kAnimationFrames + 4 * 100, 4 * 130, QImage::Format_RGB32);
    sheet.fill(Qt::lightGray);
    QPainter p(&sheet);
    for (int i = 0; i < kAnimationFrames; ++i)
        p.drawPixmap(i * 160, 0, AnimationFrame(i).scaled(128, 128));
    p.drawPixmap(0, 140, EmblemPixmap().scaled(128, 128));
    p.drawPixmap(160, 140, ZorvalenIcon().pixmap(64, 64));
    p.drawPixmap(240, 140, ZorvalenIcon().pixmap(16, 16));
    p.drawPixmap(480, 0, LogoPixmap().scaled(89 * 3, 127 * 3));
    p.end();
    return sheet;
}

}  // namespace

const std::vector<Scene>& Scenes() {
    static const std::vector<Scene> scenes = {
        {"screenshot", true, 1400, 560, ProjectTrees, MainWindowShot},
        {"stats", true, 1400, 560, ProjectTrees, StatisticsShot},
        {"progress", true, 1400, 560, CopyTrees, CopyShot},
        {"wide-names", true, 1600, 800, WideTrees, [](SceneRun& run) { return run.Screen(); }},
        {"about", true, 1000, 520, NoTrees, AboutShot},
        {"seldir", true, 1000, 520, NoTrees, SelectDirectoryShot},
        {"settings", true, 1000, 520, NoTrees, SettingsShot},
        {"filters", false, 1000, 520, NoTrees, FiltersShot},
        {"markclear", false, 1000, 520, NoTrees, MarkClearShot},
        {"help", false, 1000, 520, NoTrees, HelpShot},
        {"colours", false, 1400, 560, ProjectTrees, ColoursShot},
        {"progress-dialog", false, 1000, 520, NoTrees, ProgressDialogShot},
        {"images", false, 1000, 520, NoTrees, ImagesShot},
    };
    return scenes;
}

}  // namespace zv::shots
