#include "scenes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>

#include "core/app_state.h"
#include "core/event.h"
#include "core/forwarding_ui_host.h"
#include "model/container.h"
#include "scene_trees.h"
#include "ui/about_dialog.h"
#include "ui/command_ids.h"
#include "ui/container_view.h"
#include "ui/help.h"
#include "ui/images.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"
#include "ui/settings_notebook.h"

namespace zv::shots {

// --- the host -------------------------------------------------------------------

namespace {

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
        auto partner = r ? Cnr().Get(Cnr().PartnerOf(id)) : std::nullopt;
        if (r && partner && partner->Entry().empty())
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
        {"screen-1024", false, 1024, 768, ProjectTrees, MainWindowShot},
        {"images", false, 1000, 520, NoTrees, ImagesShot},
    };
    return scenes;
}

}  // namespace zv::shots
