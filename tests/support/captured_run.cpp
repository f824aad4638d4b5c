#include "support/captured_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/child_wait.h"

namespace zv::test {

void PrintTo(const CapturedRun& run, std::ostream* os) {
    // Long outputs are cut: a listing of thousands of rows would bury the
    // status and the error text that tell what went wrong.
    auto cut = [](const std::string& text) {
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
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (::chdir(cwd.c_str()) != 0) ::_exit(120);
        ::setenv("LC_ALL", "C", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int ws = 0;
    if (pid > 0 && WaitChild(pid, &ws) == pid) r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    if (ownOut) r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

}  // namespace zv::test
