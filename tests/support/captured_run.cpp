/*
 * Starts child programs for tests and returns their exit status and output. The output goes
 * through files, not pipes, so the parent can simply wait without draining anything while the
 * child writes. RunCaptured forks and executes the program at the given path, whereas RunProgram
 * spawns it with a PATH lookup and removes its output file afterwards. Both wait through
 * WaitChild, so a child that exceeds the time limit yields status -1.
 */
#include "support/captured_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/child_wait.h"

extern char** environ;

namespace zv::test {

void PrintTo(const CapturedRun& run, std::ostream* os) {
    // Long outputs are cut: a listing of thousands of rows would bury the
    // status and the error text that tell what went wrong.
    auto cut = [](const std::string& text) {
        // A text of 2500 bytes shows its first 2000, then "... (2500 bytes in all)".
        constexpr std::size_t kShown = 2000;
        return text.size() <= kShown ? text
                                     : text.substr(0, kShown) + "... (" +
                                           std::to_string(text.size()) + " bytes in all)";
    };
    *os << "{status " << run.status << ", stdout \"" << cut(run.out) << "\", stderr \""
        << cut(run.err) << "\"}";
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

CapturedRun RunCaptured(const std::string& program, const std::vector<std::string>& args,
                        const std::string& cwd, const std::string& scratchDir,
                        const std::string& outPath) {
    CapturedRun r;
    const bool ownOut = outPath.empty();
    const std::string out = ownOut ? scratchDir + "stdout" : outPath;
    const std::string err = scratchDir + "stderr";
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into words, which must not change from here until execv.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Opened before the chdir, so a relative path still refers to the caller's directory.
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // 120 tells a failed chdir from a failed execv, which gives 127. _exit keeps the child
        // from flushing stdio buffers copied from the test.
        if (::chdir(cwd.c_str()) != 0) ::_exit(120);
        ::setenv("LC_ALL", "C", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int ws = 0;
    // A child ended by a signal has no exit status and is reported as -1.
    if (pid > 0 && WaitChild(pid, &ws) == pid) r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    if (ownOut) r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

int RunProgram(const std::vector<std::string>& argv, const std::string& cwd, std::string* output) {
    // cwd must not be empty, since back() needs a character.
    std::string outPath = cwd + (cwd.back() == '/' ? "" : "/") + ".run-output";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The actions run in the order added: descriptor 2 becomes a duplicate of 1 and shares its
    // file offset, so the two streams append to each other and do not overwrite.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // The error comes back as the return value, not through errno.
    int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return -1;
    int status = 0;
    if (WaitChild(pid, &status) < 0) return -1;
    if (output) {
        output->clear();
        if (std::FILE* f = std::fopen(outPath.c_str(), "r")) {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) output->append(buf, n);
            std::fclose(f);
        }
    }
    unlink(outPath.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zv::test
