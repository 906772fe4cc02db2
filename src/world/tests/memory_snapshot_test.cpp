#include <vlk/world/memory_snapshot.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/formats/error.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::world {
namespace {

namespace fs = std::filesystem;
using formats::FormatError;
using vlk::testing::error_text;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;

// Writes a snapshot folder with python's struct, laid out as the running game holds a map at
// load segment 0xa0 (DGROUP 413248): the far pointers to MB, MR and MH at 5C31:D71C, 5C31:9718
// and 5C31:D720 point to D000:0000, D400:0000 and E000:0000 in the EMS page frame; the first
// `mb_ones` bytes of MB are 1, all of MA is 7, and the pointer at 1000:0100 is D000:0010 with the
// byte 0xAB where it points. Pointers that do not fit the images are left out.
const char* const kSnapshotScript = R"(import os, struct, sys
d, manifest, low_size, high_size, mb_ones = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
os.makedirs(d, exist_ok=True)
low, high = bytearray(low_size), bytearray(high_size)
load = 0xa0
def ghidra(seg, off): return (load + seg - 0x1000) * 16 + off
def pointer(seg, off, to_seg, to_off):
    at = ghidra(seg, off)
    if at + 4 <= len(low): struct.pack_into('<HH', low, at, to_off, to_seg)
pointer(0x5C31, 0xD71C, 0xD000, 0)
pointer(0x5C31, 0x9718, 0xD400, 0)
pointer(0x5C31, 0xD720, 0xE000, 0)
pointer(0x1000, 0x100, 0xD000, 0x10)
if len(high) > 0x30010: high[0x30010] = 0xAB
for i in range(mb_ones): high[0x30000 + i] = 1
ma = load * 16 + 0x55A2C
if ma + 16384 <= len(low): low[ma:ma + 16384] = b'\x07' * 16384
open(os.path.join(d, 'mem_00000.bin'), 'wb').write(low)
open(os.path.join(d, 'mem_A0000.bin'), 'wb').write(high)
open(os.path.join(d, 'manifest.json'), 'w').write(manifest)
)";

constexpr std::size_t kLowSize = 0xA0000;
constexpr std::size_t kHighSize = 0x50000;

fs::path write_snapshot(const TempDir& dir, const std::string& name, const std::string& manifest,
                        std::size_t low_size = kLowSize, std::size_t high_size = kHighSize, int mb_ones = 0) {
  const fs::path script = dir / "snapshot.py";
  if (!fs::exists(script)) dir.write("snapshot.py", kSnapshotScript);
  const fs::path folder = dir / name;
  const auto r = vlk::testing::run("python3 " + shell_quote(script.string()) + " " + shell_quote(folder.string()) +
                                   " " + shell_quote(manifest) + " " + std::to_string(low_size) + " " +
                                   std::to_string(high_size) + " " + std::to_string(mb_ones));
  EXPECT_EQ(r.exit_code, 0);
  return folder;
}

std::string manifest_of(std::string_view value) { return "{\"dgroup_base\": " + std::string(value) + ", \"x\": 1}"; }

// The layers of a standard map, all zero, with or without AT.DAT.
MapFiles zero_map(bool with_vehicles) {
  MapFiles files;
  for (const auto& spec : kFiles) (files.*spec.field).assign(spec.size, 0);
  if (with_vehicles) files.at.assign(kVehicleFile.size, 0);
  return files;
}

TEST(MemorySnapshot, ReadsTheDgroupBaseOfTheManifest) {
  const TempDir dir;
  const MemorySnapshot snap = MemorySnapshot::load(write_snapshot(dir, "s", manifest_of("413248")));
  EXPECT_EQ(snap.dgroup_base(), 0x64e40u);
  EXPECT_EQ(snap.load_segment(), 0xa0u);
  EXPECT_EQ(snap.name(), (dir / "s").native());
  EXPECT_EQ(MemorySnapshot::load(write_snapshot(dir, "min", manifest_of("410704"), 16, 16)).load_segment(), 1u);

  const std::string manifest = (dir / "bad/manifest.json").native();
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {manifest_of("0x64E40"), manifest + ": bad dgroup_base '0x64E40, \"x\"'"},
      {manifest_of("-413248"), manifest + ": bad dgroup_base '-413248, \"x\"'"},
      {"{\"dgroup_base\" : 413248}", manifest + ": no \"dgroup_base\""},
      {manifest_of("413240"), manifest + ": bad dgroup_base '413240, \"x\":'"},
      {manifest_of("0"), manifest + ": bad dgroup_base '0, \"x\": 1}'"},
      {manifest_of("99999999999999999999"), manifest + ": bad dgroup_base '999999999999'"},
      {manifest_of("410688"), (dir / "bad").native() + ": DGROUP base 0x64440 is not a plausible paragraph"},
  };
  const fs::path folder = write_snapshot(dir, "bad", manifest_of("413248"), 16, 16);
  for (const Case& c : cases) {
    dir.write("bad/manifest.json", c.text);
    EXPECT_EQ(error_text<FormatError>([&] { (void)MemorySnapshot::load(folder); }), c.error) << c.text;
  }
}

TEST(MemorySnapshot, ReadsStayInsideTheImageTheyStartIn) {
  const TempDir dir;
  const MemorySnapshot snap = MemorySnapshot::load(write_snapshot(dir, "s", manifest_of("413248")));
  EXPECT_EQ(error_text<FormatError>([&] { (void)snap.bytes(0x9FFFF, 2); }),
            (dir / "s").native() + ": address 0x9ffff + 2 lies outside the snapshot");
  EXPECT_EQ(snap.bytes(0x9FFFF, 1).size(), 1u);
  EXPECT_TRUE(snap.bytes(0xA0000 + kHighSize, 0).empty());
  EXPECT_THROW((void)snap.bytes(0xA0000 + kHighSize, 1), FormatError);
  // A count near the top of the range would wrap an added end; it is refused all the same.
  EXPECT_THROW((void)snap.bytes(16, ~std::uint64_t{0} - 8), FormatError);
  EXPECT_THROW((void)snap.ds_bytes(~std::uint64_t{0} - 8, 1), FormatError);

  const MemorySnapshot longer = MemorySnapshot::load(write_snapshot(dir, "long", manifest_of("413248"), kLowSize + 1));
  EXPECT_EQ(longer.bytes(0x9FFFF, 2).size(), 2u);

  EXPECT_EQ(snap.ghidra(0x1000, 0), 0xa0u * 16);
  EXPECT_EQ(snap.far_pointer(0x1000, 0x100), 0xD0010u);
  EXPECT_EQ(snap.bytes(snap.far_pointer(0x1000, 0x100), 1), std::vector<std::uint8_t>{0xAB});
  EXPECT_EQ(snap.ds_word(0), 0u);
}

TEST(MemorySnapshot, OnlyRegularFilesWithinTheLimitsAreRead) {
  const TempDir dir;
  const fs::path folder = write_snapshot(dir, "s", manifest_of("413248"), 16, 16);
  const fs::path low = folder / "mem_00000.bin";
  fs::remove(low);
  ASSERT_EQ(::mkfifo(low.c_str(), 0600), 0);
  EXPECT_EQ(error_text<FormatError>([&] { (void)MemorySnapshot::load(folder); }),
            low.native() + ": cannot open file for reading: a FIFO, not a regular file");
  fs::remove(low);
  fs::create_directory(low);
  EXPECT_EQ(error_text<FormatError>([&] { (void)MemorySnapshot::load(folder); }),
            low.native() + ": cannot open file for reading: a folder, not a regular file");
  fs::remove(low);
  EXPECT_EQ(error_text<FormatError>([&] { (void)MemorySnapshot::load(folder); }),
            low.native() + ": cannot open file for reading: missing");

  // Sparse files: nothing of them is read.
  const fs::path high = folder / "mem_A0000.bin";
  const fs::path manifest = folder / "manifest.json";
  vlk::testing::write_file(low, {});
  fs::resize_file(high, kMaxSnapshotImageBytes + 1);
  EXPECT_EQ(error_text<FormatError>([&] { (void)MemorySnapshot::load(folder); }),
            high.native() + ": 67108865 bytes, more than the 67108864 a snapshot file may have");
  fs::resize_file(high, 0);
  fs::resize_file(manifest, kMaxSnapshotManifestBytes + 1);
  EXPECT_EQ(error_text<FormatError>([&] { (void)MemorySnapshot::load(folder); }),
            manifest.native() + ": 1048577 bytes, more than the 1048576 a snapshot file may have");
}

TEST(SnapshotMapFiles, TakesTheSevenLayersAndChecksThoseOfThePageFrame) {
  const TempDir dir;
  const auto load = [&](const std::string& name, int mb_ones) {
    return MemorySnapshot::load(write_snapshot(dir, name, manifest_of("413248"), kLowSize, kHighSize, mb_ones));
  };
  // Exactly half of MB differs: it passes the check. MA differs whole but is not checked.
  const MemorySnapshot half = load("half", 8192);
  std::vector<SnapshotLayerReport> report;
  const MapFiles taken = snapshot_map_files(zero_map(true), half, true, &report);
  ASSERT_EQ(report.size(), 7u);
  std::string listed;
  for (const auto& r : report) {
    listed += std::string(r.layer) + " " + std::to_string(r.differing) + "/" + std::to_string(r.size) + "\n";
  }
  EXPECT_EQ(listed, "MB 8192/16384\nMR 0/32768\nMH 0/16384\nMA 16384/16384\nDB 0/8192\nDR 0/12288\nAT 0/3328\n");
  EXPECT_EQ(taken.mb[8191], 1);
  EXPECT_EQ(taken.mb[8192], 0);
  EXPECT_EQ(taken.ma, std::vector<std::uint8_t>(16384, 7));

  // One byte more fails; the report already holds the failing layer.
  const MemorySnapshot more = load("more", 8193);
  report.clear();
  EXPECT_EQ(error_text<FormatError>([&] { (void)snapshot_map_files(zero_map(true), more, true, &report); }),
            (dir / "more").native() +
                ": MB at 0xd0000 differs from the map file in 8193 of 16384 bytes: the EMS page frame held other "
                "pages when the snapshot was taken (take it at the tick gate: tools/dosbox/tickgate.py stop, then "
                "snapshot.py save), or the snapshot belongs to another map");
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].differing, 8193u);

  // Without the check every layer is replaced; a map without AT.DAT gets the snapshot's records.
  const MemorySnapshot all = load("all", 16384);
  report.clear();
  const MapFiles unchecked = snapshot_map_files(zero_map(false), all, false, &report);
  EXPECT_EQ(report.size(), 7u);
  EXPECT_EQ(unchecked.mb, std::vector<std::uint8_t>(16384, 1));
  EXPECT_EQ(unchecked.at.size(), 3328u);
  EXPECT_EQ(report.back().size, 3328u);
  EXPECT_NO_THROW((void)snapshot_map_files(zero_map(false), all, false, nullptr));

  // A pointer into memory the snapshot does not hold fails with the snapshot's name.
  const MemorySnapshot small = MemorySnapshot::load(write_snapshot(dir, "small", manifest_of("413248"), 16, 16));
  EXPECT_THROW((void)snapshot_map_files(zero_map(true), small, false, nullptr), FormatError);
}

}  // namespace
}  // namespace vlk::world
