/*
 * Checks how a mount table in text form becomes a list of optical drives, first from a string
 * through parse_optical_mounts, then from a file through optical_drives, which also fills in the
 * labels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/content/drives.hpp>
#include <vlk/testing/support.hpp>

using namespace vlk::content;

namespace {

std::vector<std::string> roots(const std::vector<OpticalDrive>& drives) {
  std::vector<std::string> out;
  for (const OpticalDrive& d : drives) {
    EXPECT_TRUE(d.has_medium);
    out.push_back(d.root.string());
  }
  return out;
}

}  // namespace

TEST(ParseOpticalMounts, TakesIso9660AndUdfInLineOrder) {
  // The type must match exactly, so "ISO9660" and "fuseiso" are left out. Escapes are three octal
  // digits that fit a byte: \040 is a space and \134 a backslash, while \400 (256) and the short
  // \04 stay as written. A repeated mount point is listed twice.
  const std::string table =
      "/dev/sr0 /media/anna/MY\\040DISC iso9660 ro,nosuid,nodev 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/sr1 /mnt/dvd udf ro 0 0\n"
      "/dev/sr1 /mnt/up ISO9660 ro 0 0\n"
      "fuse /mnt/f fuseiso ro 0 0\n"
      "x /mnt/a auto ro\n"
      "/dev/loop3\t/mnt/cd   iso9660\n"
      "  two words\n"
      "/dev/sr0 /mnt/esc\\400\\134x\\04 iso9660 ro 0 0\n"
      "/dev/loop3 /mnt/cd iso9660 ro 0 0";
  EXPECT_EQ(roots(parse_optical_mounts(table)),
            (std::vector<std::string>{"/media/anna/MY DISC", "/mnt/dvd", "/mnt/cd", "/mnt/esc\\400\\x\\04", "/mnt/cd"}));
  EXPECT_TRUE(parse_optical_mounts("").empty());
  EXPECT_TRUE(parse_optical_mounts("a b\nc d\n").empty());
  EXPECT_EQ(parse_optical_mounts(table)[0].label, "");
}

TEST(OpticalDrives, LabelsFromMountPoints) {
  vlk::testing::TempDir dir;
  dir.write("mounts", "/dev/sr0 /media/anna/MY\\040DISC iso9660 ro,nosuid,nodev 0 0\n/dev/sr0 / udf ro 0 0\n");
  const std::vector<OpticalDrive> drives = optical_drives(dir / "mounts");
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].label, "MY DISC");
  // The root has no last path component to take a label from.
  EXPECT_EQ(drives[1].root, "/");
  EXPECT_EQ(drives[1].label, "");
  EXPECT_TRUE(optical_drives(dir / "none").empty());
}
