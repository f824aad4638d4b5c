#include "support/actions_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/report.h"
#include "core/worker.h"
#include "engine/engine_state.h"
#include "engine/pipeline.h"
#include "support/child_wait.h"
#include "support/held_entry.h"

extern char** environ;

namespace zv::test {

void ActionsTest::SetUp() {
    SetDosMessageStream(stderr);
    SetHost(&host);
    // A report of an error writes the crash file into the current directory.
    char* cwd = getcwd(nullptr, 0);
    savedCwd = cwd ? cwd : "/";
    std::free(cwd);
    EXPECT_EQ(chdir(tmp.path().c_str()), 0);
    App().FilterMode = kFilterAll;
    tmp.MkDir("L");
    tmp.MkDir("R");
    App().S(Side::Left).SetDir(tmp.Path("L/"));
    App().S(Side::Right).SetDir(tmp.Path("R/"));
    for (Side s : kSides) App().S(s).Refresh = 0;
}

void ActionsTest::TearDown() {
    // The host goes with the fixture, before the engine.
    WaitForWorkers();
    EXPECT_EQ(Cnr().CheckConsistency(), "") << "after the test's last step";
    SetHost(nullptr);
    EXPECT_EQ(chdir(savedCwd.c_str()), 0);
}

void ActionsTest::Load() {
    for (Side s : kSides) App().S(s).Refresh = 1;
    ASSERT_TRUE(StartDirectoryProcessing());
    WaitForWorkers();
    ASSERT_EQ(App().BusyCount, 0);
    EXPECT_EQ(Cnr().CheckConsistency(), "") << "after loading";
    host.ClearLog();  // what the load showed is not what a test looks at
}

RecordId ActionsTest::Find(Side side, const std::string& rel) const {
    std::string full = App().S(side).Dir + rel;
    for (RecordId r = Cnr().QueryFirst(side); r != kNoRecord; r = Cnr().QueryNext(r)) {
        if (auto rec = Cnr().Get(r); rec && rec->Entry().Name == full) return r;
    }
    return kNoRecord;
}

namespace {
FileEntry EntryFor(const std::string& dir, const std::string& rel) {
    FileEntry e;
    if (rel.empty()) return e;
    std::string full = dir + rel;
    e.Name = full;
    e.NameOffset = static_cast<uint16_t>(full.rfind('/') + 1);
    fs::PathInfo info;
    if (fs::QueryPathInfo(full, info).ok()) {
        e.Size = info.size;
        e.Attributes = info.attributes;
        e.Date = info.date;
        e.Time = info.time;
    }
    return e;
}
}  // namespace

std::vector<RowIds> ActionsTest::AddRows(const std::vector<RowPlan>& rows) {
    auto n = static_cast<uint32_t>(rows.size());
    RecordId l = Cnr().Allocate(Side::Left, n);
    RecordId r = Cnr().Allocate(Side::Right, n);
    std::vector<RowIds> ids;
    for (const RowPlan& plan : rows) {
        ContainerRecord lr;
        lr.SetEntry(HeldEntry(Cnr(), Side::Left, EntryFor(App().S(Side::Left).Dir, plan.left)));
        lr.Category = plan.category;
        ContainerRecord rr;
        rr.SetEntry(HeldEntry(Cnr(), Side::Right, EntryFor(App().S(Side::Right).Dir, plan.right)));
        rr.Category = Mirror(plan.category);
        EXPECT_TRUE(Cnr().Fill(l, lr));
        EXPECT_TRUE(Cnr().Fill(r, rr));
        ids.push_back({l, r});
        l = Containers::NextInChain(l);
        r = Containers::NextInChain(r);
    }
    if (n) {
        EXPECT_TRUE(Cnr().Insert(Side::Left, ids[0].left, n));
        EXPECT_TRUE(Cnr().Insert(Side::Right, ids[0].right, n));
    }
    return ids;
}

int RunProgram(const std::vector<std::string>& argv, const std::string& cwd, std::string* output) {
    std::string outPath = cwd + (cwd.back() == '/' ? "" : "/") + ".run-output";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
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
