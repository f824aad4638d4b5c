// zorvalen: the desktop program. The start-up order, the quit rules and the
// shutdown order live in core/startup, the parts that need the window
// system in ui/desktop_program; this file answers --help and --version and
// keeps the window system out of unattended runs.

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/unattended.h"
#include "core/options.h"
#include "core/startup.h"
#include "engine/engine.h"
#include "remote/remote_side.h"
#include "ui/dialogs/askpass_dialog.h"
#include "ui/window/desktop_program.h"

namespace {

// Whether the command line asks for an unattended run (option C). Looked at
// before anything else so that such a run never opens a display.
bool WantsUnattended(const std::vector<std::string>& words) {
    zv::OptionParser parser(words, zv::kProgramOptions);
    parser.SetErrorMessages(false);
    for (;;) {
        zv::ParsedOption item = parser.Next();
        if (item.kind == zv::ParsedOption::Kind::End) return false;
        if (item.kind == zv::ParsedOption::Kind::Letter &&
            std::toupper(static_cast<unsigned char>(item.letter)) == 'C')
            return true;
    }
}

constexpr const char* kUsage =
    "usage: zorvalen [-1ABDGLMORSU] [-F LISTFILE] [-C SNAPSHOT] [LEFT [RIGHT]]\n"
    "Compares two directories side by side.\n"
    "\n"
    "  -1           one directory: LEFT only\n"
    "  -A -D -L -M -U  show alike, different, all (default), modified or unique rows\n"
    "  -R           include subdirectories\n"
    "  -O           include hidden (dot) files, symbolic links and special files\n"
    "  -F LISTFILE  show only the names of this include list\n"
    "  -G           write actions into a command file instead of carrying them out\n"
    "  -S           open the Select Directory dialog at start\n"
    "  -B           keep the directories out of the options file\n"
    "  -C SNAPSHOT  unattended: write a snapshot of LEFT to SNAPSHOT and exit\n"
    "               (no display needed)\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "LEFT and RIGHT are directories or snapshot files (.zvl); with more than two, the\n"
    "first two are compared. Options are letters, in either case, and may be grouped\n"
    "(-rm). Qt's own options (-style, -stylesheet, -platform, -reverse ...) come\n"
    "first. zorvcmp(1) compares from the command line.\n";

// An answer that did not reach its reader is no answer: status 1 with the
// reason, as for any other failure of the program.
int Answered() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    const int errnum = errno ? errno : EIO;
    std::fprintf(stderr, "zorvalen: cannot write: %s\n", std::strerror(errnum));
    return 1;
}

// --help and --version are whole words of their own, looked at before the
// program's option parser, which would read them as letters. Returns the
// exit status when one of them was answered.
std::optional<int> AnswersAlone(const std::vector<std::string>& words) {
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--") return std::nullopt;
        if (words[i] == "--help") {
            std::fputs(kUsage, stdout);
            return Answered();
        }
        if (words[i] == "--version") {
            std::printf("zorvalen %s\n", ZORV_VERSION);
            return Answered();
        }
    }
    return std::nullopt;
}

constexpr const char* kNoDisplayAdvice =
    "compare with zorvcmp -R LEFT RIGHT, or write a snapshot with zorvalen -C FILE DIR";

// A display named by the environment, or a platform named by Qt's own
// option (-platform offscreen, before any "--").
bool HaveDisplay(const std::vector<std::string>& words) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    for (std::size_t i = 1; i < words.size() && words[i] != "--"; ++i) {
        if ((words[i] == "-platform" || words[i] == "--platform") && i + 1 < words.size())
            return true;
    }
    return false;
}

// The connections to other machines, for the whole run: EndProcess leaves
// through exit(), which still closes them. Unattended runs never prompt.
void UseRemoteConnections(bool unattended) {
    using namespace zv;
    SshSettings settings;
    settings.command = SshCommandWords({}, std::getenv("ZORVALEN_SSH"));
    settings.batch = unattended;
    // The window has no terminal: ssh asks through the program's own dialog.
    if (!unattended) {
        std::vector<char> self(4096);
        const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
        if (n > 0)
            settings.environment = {
                "SSH_ASKPASS=" + std::string(self.data(), static_cast<std::size_t>(n)),
                "SSH_ASKPASS_REQUIRE=force", "ZORVALEN_ASKPASS=1"};
    }
    static SshConnections connections(std::move(settings));
    SetRunConnections(&connections);
    std::atexit([] {
        if (SshConnections* c = RunConnections()) c->CloseAll();
    });
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zv;
    // ssh asking for a password or passphrase of a remote side.
    if (StartedAsAskpass()) return RunAskpass(argc, argv);
    const std::vector<std::string> words(argv, argv + argc);

    if (std::optional<int> status = AnswersAlone(words)) return *status;
    // Kept to the end: EndProcess leaves without taking it down.
    Engine engine;
    const bool unattended = WantsUnattended(words);
    UseRemoteConnections(unattended);
    // Without a display Qt would abort with a plugin message that names no
    // way out; the engine still runs headless through zorvcmp and -C.
    if (!unattended && !HaveDisplay(words)) {
        std::fprintf(stderr,
                     "zorvalen: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are "
                     "not set); %s\n",
                     kNoDisplayAdvice);
        return 1;
    }

    const std::string cannotOpen =
        std::string("zorvalen: cannot open the display; ") + kNoDisplayAdvice;
    RunDesktopProgram({argv[0], words, unattended, RunUnattended, {}, cannotOpen, true});
}
