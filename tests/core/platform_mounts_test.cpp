/*
 * Checks how a mount table becomes a list of mount points, first from a fixed text given to
 * ParseMountInfo and then from the running system through MountPoints and MountPointOf. In both
 * tests the root leads the list and the paths end in a slash.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/platform/files.h"

namespace zv::fs {
namespace {

TEST(MountPoints, ParsedFromTableRootFirstPseudoSkipped) {
    const std::string table =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "23 28 0:22 / /sys rw,relatime - sysfs sysfs rw\n"
        "24 28 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
        "26 24 0:24 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
        "27 24 0:25 / /dev/pts rw - devpts devpts rw\n"
        "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "31 26 0:28 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
        "32 23 0:29 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
        "33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
        "40 28 8:17 / /media/u/USB\\040STICK rw shared:5 master:2 - vfat /dev/sdb1 rw\n"
        "41 28 8:18 / /home rw - ext4 /dev/sda2 rw\n"
        "42 28 8:19 / /mnt/back\\134slash\\011tab rw - xfs /dev/sdc rw\n"
        "43 28 7:1 / /snap/core/123 ro - squashfs /dev/loop1 ro\n"
        "malformed line\n";
    // Root stands below the first /dev/shm line in the table yet comes first here. The two
    // /dev/shm lines give one entry, and the octal escapes \040, \134 and \011 turn into a blank,
    // a backslash and a tab.
    const std::vector<std::string> expected = {"/", "/dev/shm/", "/media/u/USB STICK/", "/home/",
                                               "/mnt/back\\slash\ttab/"};
    EXPECT_EQ(ParseMountInfo(table), expected);
    EXPECT_EQ(ParseMountInfo(""), std::vector<std::string>{"/"});
}

TEST(MountPoints, ThisMachine) {
    std::vector<std::string> points = MountPoints();
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front(), "/");
    EXPECT_EQ(std::count(points.begin(), points.end(), "/"), 1);
    for (const auto& p : points) {
        EXPECT_EQ(p.back(), '/') << p;
        EXPECT_NE(p.rfind("/proc/", 0), 0u) << p;
        EXPECT_NE(p.rfind("/sys/", 0), 0u) << p;
    }
    EXPECT_EQ(MountPointOf("/dev/shm/x"), "/dev/shm/");
    EXPECT_EQ(MountPointOf("/dev/shm"), "/dev/shm/");
    // /dev/shmx merely begins with the same letters as /dev/shm, so a match has to end at a whole
    // path component.
    EXPECT_EQ(MountPointOf("/dev/shmx/y"), MountPointOf("/dev/"));
    EXPECT_EQ(MountPointOf("/"), "/");
}

}  // namespace
}  // namespace zv::fs
