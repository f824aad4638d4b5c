// Copies with rsync between a local directory and a remote side on the
// real server of the tests.

#include "remote/rsync_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "remote/ssh_server.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::SshServer;
using test::TempDir;

class RsyncCopyTest : public test::SshServerSuite {
protected:
    SshSettings Settings() const {
        SshSettings s;
        s.command = server_->SshWords();
        return s;
    }
    TempDir dir_;
};

// A long list goes as several rsync runs at once: every named file comes
// over, in folders nested below several top folders and at the top, and
// a failing part fails the copy.
TEST_F(RsyncCopyTest, ALongListArrivesWhole) {
    std::vector<std::string> names;
    // Every fifth file lies at the top, such as f4. The others spread over four folders with three
    // in each: 5 gives t1/s2/f5, as 5 % 4 is 1 and 5 % 3 is 2.
    for (int i = 0; i < 8000; ++i) {
        const std::string top =
            i % 5 == 4 ? "" : "t" + std::to_string(i % 4) + "/s" + std::to_string(i % 3) + "/";
        names.push_back(top + "f" + std::to_string(i));
        dir_.Write("here/" + names.back(), std::to_string(i));
    }
    // Lies among files that are copied but isn't in the list, so it would come over if whole
    // folders were taken.
    dir_.Write("here/t0/unnamed", "stays");
    dir_.MkDir("there");
    SshConnections ssh(Settings());
    std::string error;
    const std::string remote = "127.0.0.1:" + dir_.Path("there/");
    ASSERT_TRUE(RsyncCopy(ssh, {dir_.Path("here/"), remote, names}, nullptr, error)) << error;
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(dir_.Read("there/" + names[i]), std::to_string(i)) << names[i];
    EXPECT_FALSE(dir_.Exists("there/t0/unnamed"));

    // One absent file among 8001 names must fail the whole copy, and the message has to name it.
    names.push_back("t3/missing");
    EXPECT_FALSE(RsyncCopy(ssh, {dir_.Path("here/"), remote, names}, nullptr, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST_F(RsyncCopyTest, CopiesNamedFilesBothWaysKeepingTimesModesAndXattrs) {
    const std::string odd = "new\nline 'q' $x -dash";
    dir_.Write("here/a.txt", "alpha");
    dir_.Write("here/sub/" + odd, "odd");
    dir_.Write("here/left-alone", "not named");
    dir_.SetMode("here/a.txt", 0640);
    // A copy of the contents alone would lose this time and the attribute set below, so finding
    // them at the far end shows that rsync carried them over.
    dir_.SetMTime("here/a.txt", 2021, 6, 1, 12, 0, 0);
    dir_.SetXattr("here/a.txt", "user.colour", "blue");
    dir_.MkDir("there");
    SshConnections ssh(Settings());
    std::string error;
    const std::string remote = "127.0.0.1:" + dir_.Path("there/");
    ASSERT_TRUE(
        RsyncCopy(ssh, {dir_.Path("here/"), remote, {"a.txt", "sub/" + odd}}, nullptr, error))
        << error;
    EXPECT_EQ(dir_.Read("there/a.txt"), "alpha");
    EXPECT_EQ(dir_.Read("there/sub/" + odd), "odd");
    EXPECT_FALSE(dir_.Exists("there/left-alone"));
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(dir_.Path("here/a.txt").c_str(), &a), 0);
    ASSERT_EQ(::stat(dir_.Path("there/a.txt").c_str(), &b), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(b.st_mode & 07777, 0640u);
    EXPECT_EQ(b.st_mtim.tv_sec, a.st_mtim.tv_sec);
    char value[16] = {};
    // The call returns the length of the value, 4 for "blue" with no NUL counted, or -1 if the
    // attribute is absent.
    EXPECT_EQ(::getxattr(dir_.Path("there/a.txt").c_str(), "user.colour", value, sizeof value), 4);

    // And back from the remote side to another local folder.
    dir_.MkDir("back");
    // Source and target swap places, and the remote name in first position makes this a fetch.
    ASSERT_TRUE(RsyncCopy(ssh, {remote, dir_.Path("back/"), {"a.txt"}}, nullptr, error)) << error;
    EXPECT_EQ(dir_.Read("back/a.txt"), "alpha");
}

TEST_F(RsyncCopyTest, RefusesNamesOutsideTheSideAndCopiesNothing) {
    dir_.Write("here/a.txt", "alpha");
    dir_.Write("secret", "s");
    dir_.MkDir("there");
    SshConnections ssh(Settings());
    const std::string remote = "127.0.0.1:" + dir_.Path("there/");
    // The valid a.txt stands ahead of the bad name in each request; that it never arrives shows
    // that the names are checked before the copy starts.
    for (const char* bad : {"../secret", "/etc/passwd", "", "a/./b", "sub//x"}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(RsyncCopy(ssh, {dir_.Path("here/"), remote, {"a.txt", std::string(bad)}},
                               nullptr, error));
        EXPECT_NE(error.find("not a name below the side"), std::string::npos) << error;
    }
    EXPECT_FALSE(dir_.Exists("there/a.txt"));
    std::string error;
    // With both ends local there is no remote side to connect to, and the request is refused.
    EXPECT_FALSE(
        RsyncCopy(ssh, {dir_.Path("here/"), dir_.Path("there/"), {"a.txt"}}, nullptr, error));
    // A failure of rsync itself is one message in its words.
    EXPECT_FALSE(RsyncCopy(ssh, {dir_.Path("here/"), remote, {"missing.txt"}}, nullptr, error));
    EXPECT_NE(error.find("rsync to 127.0.0.1 failed"), std::string::npos) << error;
}

}  // namespace
}  // namespace zv
