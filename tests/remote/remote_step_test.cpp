// Checks and deletes on a remote side against the real server: by the
// remote zorvcmp and by the remote sh, as the current user and as an
// unprivileged one; and against fake remotes that answer wrongly.

#include "remote/remote_step.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "remote/ssh_server.h"
#include "remote/step_records.h"
#include "support/deep_tree.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::TempDir;

// Names a remote shell must take as they stand.
const std::vector<std::string> kHostileNames = {
    "new\nline", "it's \"quoted\"", "-dash", "$(touch pwned)", "back\\slash `id` *",
};

// Each parameter is one login, and each test starts from a newly filled tree. The folder side/
// holds the names a request may reach, and outside/ holds a file that must survive although
// side/linkdir points to its folder.
class RemoteStepTest : public test::SshLoginSuite {
protected:
    void SetUp() override {
        SshLoginSuite::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the rest
        // would still run.
        if (IsSkipped()) return;
        dir_.Write("side/plain", "alpha");
        // The nanoseconds are there to show that the full time comes back: the stat test expects
        // 1700000000123456789.
        dir_.SetMTime("side/plain", 1700000000, 123456789);
        dir_.Write("side/target", "t");
        dir_.Symlink("side/link", "target");
        dir_.MkDir("side/dir");
        dir_.Write("side/ro", "r");
        dir_.SetMode("side/ro", 0444);
        dir_.Write("side/changed", "now longer");
        dir_.Write("outside/secret", "s");
        dir_.Symlink("side/linkdir", dir_.Path("outside"));
        for (const std::string& n : kHostileNames) dir_.Write("side/" + n, "odd");
        // Kept relative to side/, because that is how requests name files; the helpers get the
        // side's path as a separate argument.
        deep_ = test::MakeDeepChain(dir_.Path("side/"), 3000) + "deep.txt";
        ASSERT_TRUE(test::WriteDeep(dir_.Path("side/"), deep_, "deep"));
        // Comes after the files are written. ManyNamesGoInBatches repeats the call for the files
        // it adds.
        HandOver(dir_.path(), dir_.Path("side/"));
        HandOver(dir_.path(), dir_.Path("outside/"));
    }

    SshConnections Connections() const {
        SshSettings s;
        s.command = Words();
        s.batch = true;
        return SshConnections(std::move(s));
    }
    RemoteNamesRequest Request(std::vector<std::string> names) const {
        return {Side(dir_.Path("side/")), std::move(names)};
    }
    // Records a failure with EXPECT_TRUE, as ASSERT macros can't be used in a function that
    // returns a value. The test goes on after a failure, so callers check the number of states
    // before they index them.
    std::vector<RemoteFileState> Stat(const std::vector<std::string>& names) {
        SshConnections ssh = Connections();
        std::vector<RemoteFileState> states;
        std::string error;
        EXPECT_TRUE(RemoteStat(ssh, Request(names), states, nullptr, error)) << error;
        return states;
    }

    TempDir dir_;
    std::string deep_;
};

TEST_P(RemoteStepTest, StatTellsEachNameWithoutFollowingLinks) {
    struct Case {
        std::string name;
        bool exists, regular;
        uint64_t size;
    };
    // The link reports 6, the length of its target text, and not the 1 byte of the file it names,
    // which shows that it wasn't followed. The file linkdir/secret is there on disk, but it is
    // reached through a link and so counts as missing.
    std::vector<Case> cases = {
        {"plain", true, true, 5},
        {"link", true, false, 6},
        {"dir", true, false, 0},
        {"missing", false, false, 0},
        {"linkdir/secret", false, false, 0},
        {deep_, true, true, 4},
    };
    for (const std::string& n : kHostileNames) cases.push_back({n, true, true, 3});
    std::vector<std::string> names;
    for (const Case& c : cases) names.push_back(c.name);
    const std::vector<RemoteFileState> states = Stat(names);
    // States are matched to names by position, so a wrong count must stop the test before the
    // loop.
    ASSERT_EQ(states.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The deep name is cut to 40 characters to keep the trace readable.
        SCOPED_TRACE(cases[i].name.substr(0, 40));
        EXPECT_EQ(states[i].exists, cases[i].exists);
        EXPECT_EQ(states[i].regular, cases[i].regular);
        // The size of a directory depends on the file system, so it isn't compared.
        if (cases[i].exists && cases[i].name != "dir") {
            EXPECT_EQ(states[i].size, cases[i].size);
        }
    }
    EXPECT_EQ(states[0].mtimeNs, 1700000000123456789);
    // This file would be there if a shell had run the name $(touch pwned) in side/.
    EXPECT_FALSE(dir_.Exists("side/pwned"));
}

TEST_P(RemoteStepTest, DeletesFilesAndLinksAndKeepsWhatMustStay) {
    dir_.MkDir("side/locked");
    dir_.Write("side/locked/file", "l");
    // The folder stays root's: an unprivileged login may not delete in it.
    if (Unprivileged()) ::chown(dir_.Path("side/locked").c_str(), 0, 0);
    struct Case {
        std::string name;
        std::string keptBecause;  // empty: deleted
    };
    // Keep "changed" at index 3, since expected[3] is altered below.
    std::vector<Case> cases = {
        {"plain", ""},
        {"link", ""},
        {"dir", kKeptDirectory},
        {"changed", kKeptChanged},
        {"ro", kKeptReadOnly},
        {"missing", kKeptMissing},
        {"linkdir/secret", kKeptLinkInPath},
        {"locked/file", Unprivileged() ? "Permission denied" : ""},
        {deep_, ""},
    };
    for (const std::string& n : kHostileNames) cases.push_back({n, ""});
    std::vector<std::string> names;
    for (const Case& c : cases) names.push_back(c.name);
    // The states are read first and then handed to RemoteDelete as what the caller saw; a file
    // that no longer matches its state is kept.
    std::vector<RemoteFileState> expected = Stat(names);
    ASSERT_EQ(expected.size(), cases.size());
    // The file holds 10 bytes, so a listed size of 3 can't match.
    expected[3].size = 3;  // "changed" was listed with another size
    SshConnections ssh = Connections();
    RemoteDeleteResult result;
    std::string error;
    // The call succeeds although some names are kept: a kept file is an answer for that name, with
    // its reason, and not a failure of the whole request.
    ASSERT_TRUE(RemoteDelete(ssh, Request(names), expected, result, nullptr, error)) << error;
    ASSERT_EQ(result.deleted.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name.substr(0, 40));
        EXPECT_EQ(result.deleted[i], cases[i].keptBecause.empty());
        EXPECT_EQ(result.reasons[i], cases[i].keptBecause);
        const bool there = test::ExistsDeep(dir_.Path("side/"), cases[i].name);
        // A kept file must still be there and a deleted one gone. Two kept cases are expected to
        // be absent all the same: "missing" never existed, and linkdir/secret lies behind a link,
        // so its target is checked on its own below.
        EXPECT_EQ(there, !cases[i].keptBecause.empty() && cases[i].keptBecause != kKeptMissing &&
                             cases[i].keptBecause != kKeptLinkInPath);
    }
    EXPECT_EQ(dir_.Read("side/target"), "t");  // the link went, not what it named
    EXPECT_EQ(dir_.Read("outside/secret"), "s");

    // Without expected states, and with leave to delete read-only files.
    RemoteNamesRequest request = Request({"ro"});
    // The delete above kept this file as read-only; this flag is what lets it go.
    request.overwrite = true;
    ASSERT_TRUE(RemoteDelete(ssh, request, {}, result, nullptr, error)) << error;
    // The result object still holds the answers of the first delete and must now hold just one.
    EXPECT_EQ(result.deleted, std::vector<bool>{true});
    EXPECT_FALSE(dir_.Exists("side/ro"));
}

TEST_P(RemoteStepTest, NamesThatLeaveTheSideAreRefusedAndNothingIsDeleted) {
    SshConnections ssh = Connections();
    for (const char* bad :
         {"../outside/secret", "/etc/passwd", "", "dir/../plain", "dir//x", "."}) {
        SCOPED_TRACE(bad);
        // A valid name goes first in each request, so the check after the loop shows that it
        // wasn't deleted before the bad one was noticed.
        const RemoteNamesRequest request = Request({"plain", bad});
        RemoteDeleteResult result;
        std::string error;
        EXPECT_FALSE(RemoteDelete(ssh, request, {}, result, nullptr, error));
        EXPECT_NE(error.find("not a name below the side"), std::string::npos) << error;
        std::vector<RemoteFileState> states;
        EXPECT_FALSE(RemoteStat(ssh, request, states, nullptr, error));
    }
    EXPECT_EQ(dir_.Read("side/plain"), "alpha");
    EXPECT_EQ(dir_.Read("outside/secret"), "s");
}

TEST_P(RemoteStepTest, ManyNamesGoInBatches) {
    std::vector<std::string> names;
    // Only n0, n1000 and n2000 exist among the 2500 names. An answer lost or shifted where two
    // batches meet would put a true at the wrong index.
    for (int i = 0; i < 2500; ++i) names.push_back("n" + std::to_string(i));
    for (int i = 0; i < 2500; i += 1000) dir_.Write("side/n" + std::to_string(i), "x");
    HandOver(dir_.path(), dir_.Path("side/"));
    const std::vector<RemoteFileState> states = Stat(names);
    ASSERT_EQ(states.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(states[i].exists, i % 1000 == 0) << i;
}

// TEST_P bodies run only for the parameters of an instantiation, which this line supplies for the
// suite above.
ZV_EVERY_LOGIN(RemoteStepTest);

// Needs no server: a command made in dir_ takes the place of ssh and gives a fixed answer, so
// replies that a real remote wouldn't send can be tried.
class FakeRemoteStep : public testing::Test {
protected:
    TempDir dir_;
};

TEST_F(FakeRemoteStep, AMalformedAnswerIsRefusedWhole) {
    using namespace std::string_literals;
    // The answer for two names, each record ended by a NUL: a regular file of 1 byte with a time
    // of 1 second, then "-" for a name that doesn't exist.
    const std::string good = "f 1 1.000000000\0-\0"s;
    const std::string malformed[] = {
        "f 1 1.000000000\0"s,           // a record short
        good + "-\0"s,                  // a record too many
        "f 1 1.000000000\0-"s,          // the last one not ended
        "x 1 1.000000000\0-\0"s,        // no such type
        "f one 1.000000000\0-\0"s,      // a size that is no number
        "f 1 1.5\0-\0"s,                // a time without its nine digits
        "f 1 1.000000000 extra\0-\0"s,  // more than the fields
        "f 99999999999999999999999 1.000000000\0-\0"s,
    };
    for (std::size_t i = 0; i < std::size(malformed); ++i) {
        SCOPED_TRACE(i);
        SshSettings s;
        s.command = test::FakeRemote(dir_.path(), "bad" + std::to_string(i), malformed[i]);
        SshConnections ssh(std::move(s));
        std::vector<RemoteFileState> states;
        std::string error;
        EXPECT_FALSE(RemoteStat(ssh, {"evil:/srv/", {"a", "b"}}, states, nullptr, error));
        EXPECT_NE(error.find("malformed"), std::string::npos) << error;
        // A well-formed first record must not be handed out when a later one is bad.
        EXPECT_TRUE(states.empty());
    }
    SshSettings s;
    s.command = test::FakeRemote(dir_.path(), "good", good);
    SshConnections ssh(std::move(s));
    std::vector<RemoteFileState> states;
    std::string error;
    ASSERT_TRUE(RemoteStat(ssh, {"fine:/srv/", {"a", "b"}}, states, nullptr, error)) << error;
    // The time 1.000000000 becomes 1000000000 nanoseconds.
    EXPECT_TRUE(states[0].exists && states[0].regular && states[0].mtimeNs == 1000000000);
    EXPECT_FALSE(states[1].exists);

    // The names go on the remote sh's input, never on its command line.
    const std::string args = dir_.Path("args");
    const std::string recorder = dir_.Path("recorder.sh");
    // This script takes the place of ssh. It appends its arguments to a file, reads its input to
    // the end so that the sender doesn't meet a closed pipe, and prints one "-" record, a full
    // answer for the one name asked.
    std::ofstream(recorder) << "#!/bin/sh\necho \"$@\" >> '" << args
                            << "'\ncat >/dev/null\nprintf '%s\\000' -\n";
    ::chmod(recorder.c_str(), 0755);
    SshSettings r;
    r.command = {recorder};
    SshConnections recorded(std::move(r));
    ASSERT_TRUE(RemoteStat(recorded, {"host:/srv/", {"secret-name"}}, states, nullptr, error))
        << error;
    EXPECT_EQ(dir_.Read("args").find("secret-name"), std::string::npos) << dir_.Read("args");
    // The "--" ends ssh's options, so the host can't be read as one, and sh -s takes its script
    // from standard input.
    EXPECT_NE(dir_.Read("args").find("-- host sh -s"), std::string::npos) << dir_.Read("args");

    // A delete's answer: "+" or "-" with a reason, one for each name.
    for (const std::string& bad : {"+\0"s, "+\0ok\0"s, "+\0-\0"s}) {
        SshSettings d;
        d.command = test::FakeRemote(dir_.path(), "del", bad);
        SshConnections del(std::move(d));
        RemoteDeleteResult result;
        EXPECT_FALSE(RemoteDelete(del, {"evil:/srv/", {"a", "b"}}, {}, result, nullptr, error));
        EXPECT_NE(error.find("malformed"), std::string::npos) << error;
        // Each name still gets its value, and the "+" for the first one doesn't count, because the
        // answer as a whole was refused.
        EXPECT_EQ(result.deleted, (std::vector<bool>{false, false}));
    }
}

}  // namespace
}  // namespace zv
