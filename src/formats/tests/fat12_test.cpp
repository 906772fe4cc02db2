/*
 * Checks the FAT12 reader in three ways. Real floppies are built with mkfs.fat and mtools, and the
 * listing, label and contents read back are compared with what mtools reports for the same image.
 * A fixture then patches single FAT entries or directory bytes in a copy of such an image and
 * expects the exact error text. Last, images assembled byte by byte cover boot sector limits and
 * directory entry kinds. The FAT patching helper serves both the fixture tests and the hand-built
 * images.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <vlk/formats/fat12.hpp>

#include "disc_fixtures.hpp"

namespace fs = std::filesystem;
using namespace vlk::formats;
using vlk::testing::TempDir;
using vlk_fixtures::error_of;
using vlk_fixtures::memory;
using vlk_fixtures::sh;
using vlk_fixtures::shell_quote;

namespace {

// mtools refuses images whose geometry it cannot check against a drive; these are plain files.
const std::string kMtools = "MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=0 ";

// `quoted` is `path` already escaped for the shell, so it can be spliced into a command line as it
// is; file access goes through `path`.
struct Floppy {
  fs::path path;
  std::string quoted;
};

// A floppy made by mkfs.fat and filled with mtools: nested folders, files across cluster
// boundaries, a deleted file and a long name (whose short name is what the reader lists).
Floppy make_floppy(const TempDir& dir, unsigned kib, const std::string& label) {
  Floppy f{dir / ("disk" + std::to_string(kib) + ".ima"), ""};
  f.quoted = shell_quote(f.path.string());
  // An empty label leaves out -n altogether, which gives the test its unlabelled disk.
  sh("mkfs.fat -C -F 12 " + (label.empty() ? std::string() : "-n " + shell_quote(label) + " ") + f.quoted + " " + std::to_string(kib) +
     " >/dev/null");
  // The sizes sit around 512-byte sector edges: nothing, one byte, exactly one sector, and 1025,
  // which is two sectors plus one byte.
  const std::map<std::string, std::size_t> files = {
      {"EMPTY.TXT", 0}, {"ONE", 1}, {"SECTOR.BIN", 512}, {"OVER.BIN", 1025}, {"BIG.DAT", 300000},
      {"GONE.TXT", 700}, {"A/MID.TXT", 4096}, {"A/B/C/DEEP.DAT", 9000}, {"long file name.text", 33}};
  // The seed rises with each file, so reading another file's clusters would show up as wrong
  // contents. The map's sorted order keeps the seeds the same on every run.
  unsigned seed = kib;
  for (const auto& [name, size] : files) {
    const fs::path local = dir / "payload" / name;
    fs::create_directories(local.parent_path());
    vlk::testing::write_file(local, vlk_fixtures::pattern_bytes(size, seed++));
  }
  // Parents come before children, and all folders must exist before the copies below. EMPTYDIR
  // stays empty and must add nothing to the file listing.
  sh(kMtools + "mmd -i " + f.quoted + " ::/A ::/A/B ::/A/B/C ::/EMPTYDIR");
  for (const auto& [name, size] : files) {
    sh(kMtools + "mcopy -i " + f.quoted + " " + shell_quote((dir / "payload" / name).string()) + " " + shell_quote("::/" + name));
  }
  // Deleting after all copies leaves the dead entry between live ones, as ONE and OVER.BIN were
  // copied after GONE.TXT. A reader that stopped at a deleted entry would lose them.
  sh(kMtools + "mdel -i " + f.quoted + " ::/GONE.TXT");
  return f;
}

// mdir -/ -a: "Directory for ::/X" headers and entry lines in 8.3 columns (name, extension,
// size or <DIR>). Returns path -> size for files.
std::map<std::string, std::uint64_t> mdir_files(const Floppy& f) {
  std::map<std::string, std::uint64_t> out;
  std::istringstream in(sh(kMtools + "mdir -/ -a -i " + f.quoted + " ::"));
  std::string line;
  std::string folder;
  while (std::getline(in, line)) {
    // The prefix is 17 characters long, so "Directory for ::/A/B" gives the folder "A/B/". The
    // root header gives an empty string and gets no slash, so root files keep bare names.
    if (line.rfind("Directory for ::/", 0) == 0) {
      folder = line.substr(17);
      if (!folder.empty()) folder += "/";
      continue;
    }
    // Blank and indented lines are no entries. The length test also keeps the fixed-column substr
    // calls below within the line.
    if (line.size() < 13 || line[0] == ' ') continue;
    auto trimmed = [](std::string s) {
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    };
    const std::string base = trimmed(line.substr(0, 8));
    const std::string ext = trimmed(line.substr(9, 3));
    // Column 12 follows the extension, so the first word from there is the size or <DIR>. For
    // "Total files listed:" it is "listed:", which the digit test rejects.
    std::istringstream rest(line.substr(12));
    std::string size;
    rest >> size;
    // Directories, and the summary lines ("Total files listed:") that are no entries.
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos) continue;
    // A file without extension gets no dot, so "ONE" matches the reader's path.
    out[folder + base + (ext.empty() ? "" : "." + ext)] = std::stoull(size);
  }
  return out;
}

// The buffer takes its length from the listed size, so an empty file becomes a zero-length read at
// offset 0.
std::vector<std::uint8_t> read_all(const Fat12& fat, const FatFile& file) {
  std::vector<std::uint8_t> bytes(file.size);
  fat.read_file_range(file, 0, bytes);
  return bytes;
}

TEST(Fat12Tools, ListingContentsAndLabelMatchMtools) {
  vlk_fixtures::require_tools({"mkfs.fat", "mmd", "mcopy", "mdel", "mdir", "mlabel"});
  for (const auto& [kib, label] : std::vector<std::pair<unsigned, std::string>>{{720, "DISK720"}, {1440, ""}, {2880, "BIG DISK"}}) {
    SCOPED_TRACE(kib);
    TempDir dir;
    const Floppy f = make_floppy(dir, kib, label);
    const Fat12 fat = Fat12::open(std::make_shared<FileSource>(f.path));
    EXPECT_EQ(fat.name(), f.path.string());

    // Collecting into a map makes the comparison independent of the order in which either side
    // walks the folders.
    std::map<std::string, std::uint64_t> listed;
    for (const auto& file : fat.files()) listed[file.path] = file.size;
    EXPECT_EQ(listed, mdir_files(f));
    EXPECT_EQ(listed.count("GONE.TXT"), 0u);
    // The 8.3 alias of "long file name.text": spaces dropped, upper case, six characters plus ~1,
    // and the extension cut to three.
    EXPECT_EQ(listed.count("LONGFI~1.TEX"), 1u);

    const std::string mlabel = sh(kMtools + "mlabel -s -i " + f.quoted + " ::");
    if (label.empty()) {
      EXPECT_EQ(fat.volume_label(), "");
      EXPECT_NE(mlabel.find("has no label"), std::string::npos) << mlabel;
    } else {
      EXPECT_EQ(fat.volume_label(), label);
      EXPECT_NE(mlabel.find("Volume label is " + label), std::string::npos) << mlabel;
    }

    for (const auto& file : fat.files()) {
      // The target "-" makes mcopy write the file to standard output, so mtools' own reading of
      // the cluster chain is the reference.
      const std::string want = sh(kMtools + "mcopy -n -i " + f.quoted + " " + shell_quote("::/" + file.path) + " -");
      const auto got = read_all(fat, file);
      EXPECT_EQ(std::string(got.begin(), got.end()), want) << file.path;
    }
    // Ranges: the last byte, an empty span at the end, one byte past the end.
    const FatFile& big = *std::find_if(fat.files().begin(), fat.files().end(), [](const FatFile& x) { return x.path == "BIG.DAT"; });
    const auto whole = read_all(fat, big);
    std::uint8_t last = 0;
    fat.read_file_range(big, big.size - 1, std::span<std::uint8_t>(&last, 1));
    EXPECT_EQ(last, whole.back());
    // An offset equal to the size is accepted as long as no bytes are asked for; the next check
    // asks for one byte there and must fail.
    fat.read_file_range(big, big.size, std::span<std::uint8_t>());
    EXPECT_EQ(error_of([&] { fat.read_file_range(big, big.size, std::span<std::uint8_t>(&last, 1)); }),
              f.path.string() + ": read of 1 bytes at 300000 is outside 'BIG.DAT' (300000 bytes)");
  }
}

// ---- damaged images -------------------------------------------------------------------------------

void set_fat(std::vector<std::uint8_t>& img, std::size_t fat_offset, std::uint32_t cluster, std::uint16_t value) {
  // Two entries share three bytes. Cluster 2 starts at byte 3 and cluster 3 at byte 4, so both use
  // byte 4, half each.
  const std::size_t at = fat_offset + cluster * 3 / 2;
  std::uint16_t word = static_cast<std::uint16_t>(img[at] | img[at + 1] << 8);
  // An even cluster owns the low 12 bits of the word and an odd one the high 12. The mask keeps
  // the four bits of the neighbouring entry.
  if (cluster % 2 == 0) {
    word = static_cast<std::uint16_t>((word & 0xF000) | value);
  } else {
    word = static_cast<std::uint16_t>((word & 0x000F) | value << 4);
  }
  img[at] = static_cast<std::uint8_t>(word);
  img[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

// SetUp keeps an intact image in `bytes_` and the reader's own view of it in `files_`, so tests
// can look up first clusters. Tests damage copies and leave `bytes_` alone.
class Fat12Damage : public ::testing::Test {
 protected:
  void SetUp() override {
    vlk_fixtures::require_tools({"mkfs.fat", "mcopy", "mmd"});
    const Floppy f = make_floppy(dir_, 1440, "DAMAGE");
    bytes_ = vlk::testing::read_file(f.path);
    // Bytes per sector (offset 11) times reserved sectors (offset 14), both little-endian, is
    // where the first FAT starts: 512 * 1 = 512 for a usual floppy.
    fat_offset_ = static_cast<std::size_t>(bytes_[11] | bytes_[12] << 8) * static_cast<std::size_t>(bytes_[14] | bytes_[15] << 8);
    const Fat12 fat = Fat12::open(memory("f.ima", bytes_));
    for (const auto& file : fat.files()) files_[file.path] = file;
  }
  std::string open_error(const std::vector<std::uint8_t>& bytes) const {
    return error_of([&] { (void)Fat12::open(memory("f.ima", bytes)); });
  }

  TempDir dir_;
  std::vector<std::uint8_t> bytes_;
  std::size_t fat_offset_ = 0;
  std::map<std::string, FatFile> files_;
};

TEST_F(Fat12Damage, BrokenChainsAreRefusedWithTheirCause) {
  const FatFile& big = files_.at("BIG.DAT");  // 300000 bytes in 586 clusters of 512
  const std::uint16_t c = big.first_cluster;
  struct Case {
    std::uint16_t value;
    std::string message;
  };
  // Each value replaces the entry of the file's first cluster, so the chain breaks right after 512
  // bytes. 3840 lies past the last cluster of the disk but below the bad-cluster mark 0xFF7; `c`
  // makes the cluster follow itself; 0xFFF ends the chain after one cluster.
  const Case cases[] = {
      {0xFF7, "f.ima: file 'BIG.DAT' uses a bad cluster"},
      {0x000, "f.ima: damaged FAT: file 'BIG.DAT' has the invalid cluster 0"},
      {0xF00, "f.ima: damaged FAT: file 'BIG.DAT' has the invalid cluster 3840"},
      {c, "f.ima: damaged FAT: the cluster chain of file 'BIG.DAT' loops"},
      {0xFFF, "f.ima: file 'BIG.DAT' is 300000 bytes but its cluster chain holds only 512 (damaged image)"},
  };
  for (const auto& k : cases) {
    // A fresh copy per case keeps one damage from hiding the next.
    auto img = bytes_;
    set_fat(img, fat_offset_, c, k.value);
    EXPECT_EQ(open_error(img), k.message) << k.value;
  }
  // A file below a folder is named with its whole path.
  auto img = bytes_;
  set_fat(img, fat_offset_, files_.at("A/MID.TXT").first_cluster, 0xFF7);
  EXPECT_EQ(open_error(img), "f.ima: file 'A/MID.TXT' uses a bad cluster");
}

TEST_F(Fat12Damage, DirectoriesThatPointBackOrNestTooDeepAreRefused) {
  // Find the entry of A/B in A's directory cluster and point it at A's own cluster.
  const std::size_t data_start = 512 * 33;
  // Returns the byte offset of the matching 32-byte entry in the image, not a cluster number. It
  // searches one 512-byte cluster, which is 16 entries, and on a miss records a failure and
  // returns 0.
  auto cluster_of_dir = [&](std::uint16_t cluster, const char* name) -> std::size_t {
    // Data clusters are numbered from 2, so cluster 2 sits at `data_start` and cluster 3 is 512
    // bytes further on.
    const std::size_t at = data_start + (cluster - 2u) * 512;
    for (std::size_t e = at; e < at + 512; e += 32) {
      if (std::equal(name, name + 11, bytes_.begin() + static_cast<std::ptrdiff_t>(e))) return e;
    }
    ADD_FAILURE() << name;
    return 0;
  };
  std::size_t root_a = 0;
  // The root directory has a fixed place, sectors 19 to 32: 14 sectors of 16 entries, 224 in all.
  for (std::size_t e = 512 * 19; e < 512 * 33; e += 32) {
    const std::string_view a = "A          ";
    if (std::equal(a.begin(), a.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(e))) root_a = e;
  }
  // Offset 0 is the boot sector, so it can stand for "not found". Going on with it would read a
  // cluster number out of the boot code.
  ASSERT_NE(root_a, 0u);
  const std::uint16_t a_cluster = static_cast<std::uint16_t>(bytes_[root_a + 26] | bytes_[root_a + 27] << 8);
  const std::size_t b_entry = cluster_of_dir(a_cluster, "B          ");
  auto img = bytes_;
  // Only the start cluster changes. Entering A/B now leads back into A's cluster, which holds B
  // again, so a walk without this check would not end.
  img[b_entry + 26] = static_cast<std::uint8_t>(a_cluster);
  img[b_entry + 27] = static_cast<std::uint8_t>(a_cluster >> 8);
  EXPECT_EQ(open_error(img), "f.ima: directory 'A/B' points back at a directory it is inside (damaged image)");

  // A name with a path separator inside would split into two components.
  img = bytes_;
  // The second name byte was padding, so the stored name turns from "A" into "A/".
  img[root_a + 1] = '/';
  EXPECT_EQ(open_error(img), "f.ima: entry 'A/' is not a plain file name (damaged image)");
}

TEST(Fat12Nesting, SixteenLevelsHoldFilesAndASeventeenthIsRefused) {
  vlk_fixtures::require_tools({"mkfs.fat", "mmd", "mcopy"});
  TempDir dir;
  const fs::path img = dir / "deep.ima";
  sh("mkfs.fat -C -F 12 " + shell_quote(img.string()) + " 1440 >/dev/null");
  std::string path = "::";
  std::string folders;
  for (int i = 1; i <= 16; ++i) {
    path += "/D" + std::to_string(i);
    // Folders are gathered parent first, so a single mmd call can create the whole chain. After
    // the loop `path` names the sixteenth level, where the file and D17 go.
    folders += " " + shell_quote(path);
  }
  sh(kMtools + "mmd -i " + shell_quote(img.string()) + folders);
  vlk::testing::write_file(dir / "f.txt", {'x'});
  sh(kMtools + "mcopy -i " + shell_quote(img.string()) + " " + shell_quote((dir / "f.txt").string()) + " " + shell_quote(path + "/F.TXT"));
  const Fat12 ok = Fat12::open(std::make_shared<FileSource>(img));
  ASSERT_EQ(ok.files().size(), 1u);
  EXPECT_EQ(ok.files()[0].path, "D1/D2/D3/D4/D5/D6/D7/D8/D9/D10/D11/D12/D13/D14/D15/D16/F.TXT");
  // D17 is left empty, so the refusal must come from the directory itself and not from a file in
  // it. The image has changed on disk, hence the second open below.
  sh(kMtools + "mmd -i " + shell_quote(img.string()) + " " + shell_quote(path + "/D17"));
  EXPECT_EQ(error_of([&] { (void)Fat12::open(std::make_shared<FileSource>(img)); }),
            img.string() + ": directories nested deeper than 16 levels at 'D1/D2/D3/D4/D5/D6/D7/D8/D9/D10/D11/D12/D13/D14/D15/D16/D17'");
}

// ---- boot sectors and directory entries, built by hand ----------------------------------------------

// A 2880-sector image: 512-byte sectors, 1 sector per cluster, 1 reserved, 2 FATs of 9 sectors,
// 224 root entries; so 33 metadata sectors, 2847 clusters and the data area at byte 16896.
std::vector<std::uint8_t> blank_floppy() {
  std::vector<std::uint8_t> img(2880 * 512, 0);
  auto put16 = [&](std::size_t o, unsigned v) {
    img[o] = static_cast<std::uint8_t>(v);
    img[o + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(11, 512);
  img[13] = 1;
  put16(14, 1);
  img[16] = 2;
  put16(17, 224);
  put16(19, 2880);
  img[21] = 0xF0;
  put16(22, 9);
  // 0x29 marks the extended fields, the label among them, as present. "NO NAME" is the customary
  // filler for a disk without a label.
  img[38] = 0x29;
  std::copy_n("NO NAME    ", 11, img.begin() + 43);
  // Bytes F0 FF FF unpack to entry 0 = 0xFF0 and entry 1 = 0xFFF. The low byte of entry 0 has to
  // repeat the media descriptor at offset 21. All further entries stay 0, meaning free clusters.
  img[512] = 0xF0;
  img[513] = 0xFF;
  img[514] = 0xFF;
  return img;
}

// Fills in name, attributes, start cluster and size of the 32-byte entry at absolute offset `at`,
// leaving its other bytes alone. `name11` must supply 11 bytes, padded with spaces, because the
// copy does not stop at a NUL.
void entry(std::vector<std::uint8_t>& img, std::size_t at, const char* name11, std::uint8_t attributes, std::uint16_t cluster,
           std::uint32_t size) {
  std::copy_n(name11, 11, img.begin() + static_cast<std::ptrdiff_t>(at));
  img[at + 11] = attributes;
  img[at + 26] = static_cast<std::uint8_t>(cluster);
  img[at + 27] = static_cast<std::uint8_t>(cluster >> 8);
  for (std::size_t i = 0; i < 4; ++i) img[at + 28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

TEST(Fat12BootSector, RefusesWhatIsNotAFloppy) {
  struct Case {
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::string message;
  };
  // Each case leaves the earlier checks satisfied so that its own message appears. With 5000
  // sectors, 5000 - 33 = 4967 clusters exceed the FAT12 limit. With 2-sector FATs the metadata
  // shrinks to 19 sectors, leaving 2861 clusters that need about 4295 FAT bytes where 1024 exist.
  // The 33-sector case also shows that a file longer than the stated size gets past the truncation
  // check.
  const Case cases[] = {
      {[](auto& b) { b.resize(511); }, "f.ima: too small for a floppy disk image (511 bytes)"},
      {[](auto& b) { b[11] = 96; b[12] = 0; }, "f.ima: not a FAT floppy image: bytes per sector is 96 (boot sector offset 11)"},
      {[](auto& b) { b[11] = 0; b[12] = 0x20; }, "f.ima: not a FAT floppy image: bytes per sector is 8192 (boot sector offset 11)"},
      {[](auto& b) { b[11] = 0; b[12] = 3; }, "f.ima: not a FAT floppy image: bytes per sector is 768 (boot sector offset 11)"},
      {[](auto& b) { b[13] = 0; }, "f.ima: not a FAT floppy image: sectors per cluster is 0 (boot sector offset 13)"},
      {[](auto& b) { b[13] = 3; }, "f.ima: not a FAT floppy image: sectors per cluster is 3 (boot sector offset 13)"},
      {[](auto& b) { b[13] = 255; }, "f.ima: not a FAT floppy image: sectors per cluster is 255 (boot sector offset 13)"},
      {[](auto& b) { b[16] = 5; }, "f.ima: not a FAT12 image: reserved=1 FATs=5 FAT sectors=9 root entries=224"},
      {[](auto& b) { b[14] = 0; }, "f.ima: not a FAT12 image: reserved=0 FATs=2 FAT sectors=9 root entries=224"},
      {[](auto& b) { b[21] = 0xEF; }, "f.ima: not a FAT floppy image: media descriptor 0xef (expected >= 0xF0)"},
      {[](auto& b) { b.resize(2879 * 512); },
       "f.ima: image is truncated or damaged: the boot sector says 2880 sectors of 512 bytes (1474560 bytes) but the file has 1474048 bytes"},
      {[](auto& b) { b[19] = 0; b[20] = 0; }, "f.ima: image is truncated or damaged: the boot sector says 0 sectors of 512 bytes (0 bytes) but the file has 1474560 bytes"},
      {[](auto& b) { b[19] = 33; b[20] = 0; }, "f.ima: damaged boot sector: file system metadata (33 sectors) fills the whole image (33 sectors)"},
      {[](auto& b) { b.resize(5000 * 512); b[19] = 0x88; b[20] = 0x13; }, "f.ima: not FAT12: 4967 data clusters (FAT12 has fewer than 4085; FAT16/32 images are not supported)"},
      {[](auto& b) { b[22] = 2; }, "f.ima: damaged boot sector: FAT of 2 sectors is too small for 2861 clusters"},
      {[](auto& b) { b[21] = 0xF9; }, "f.ima: damaged FAT: first entry 0xff0 does not match the media descriptor 0xf9"},
  };
  for (const auto& c : cases) {
    auto img = blank_floppy();
    c.damage(img);
    EXPECT_EQ(error_of([&] { (void)Fat12::open(memory("f.ima", img)); }), c.message);
  }
  // The unchanged blank opens; 4096-byte sectors pass the sector-size check (and fail later).
  EXPECT_TRUE(Fat12::open(memory("f.ima", blank_floppy())).files().empty());
  auto big_sectors = blank_floppy();
  big_sectors[11] = 0;
  big_sectors[12] = 0x10;
  // The image must grow to 2880 sectors of 4096 bytes or the truncation check would fire first.
  // The FAT is then looked for at byte 4096, where the blank holds zeros, so the first entry
  // cannot match 0xF0.
  big_sectors.resize(2880ull * 4096);
  EXPECT_NE(error_of([&] { (void)Fat12::open(memory("f.ima", big_sectors)); }).find("first entry"), std::string::npos);
}

TEST(Fat12Directory, ListsEntriesAsStored) {
  auto img = blank_floppy();
  // One reserved sector and two FATs of 9 put the root at sector 19; its 14 sectors put cluster 2
  // at sector 33.
  const std::size_t root = 19 * 512;
  const std::size_t data = 33 * 512;
  entry(img, root + 0, "LABEL  ROOT", 0x08, 0, 0);
  entry(img, root + 32, "README     ", 0x01 | 0x02 | 0x04, 0, 0);     // hidden, system, read-only, empty
  // The literal is split because a hex escape takes every hex digit after it, and the E of
  // "ELETED" would be read as part of the number.
  entry(img, root + 64, "\xE5" "ELETED TXT", 0x20, 0, 0);           // deleted
  // Attribute 0x0F contains the label bit 0x08, so long-name entries have to be told apart from
  // volume labels.
  entry(img, root + 96, "Ab\0c\0d\0e\0f\0g", 0x0F, 0, 0);          // long-name entry
  entry(img, root + 128, "\x05" "E5NAME TXT", 0x20, 2, 10);         // first byte stands for 0xE5
  entry(img, root + 160, "DIR        ", 0x10, 3, 0);
  entry(img, root + 224, "AFTER   END", 0x20, 0, 0);                // after the end marker at 192
  // Both chains are one cluster long: cluster 2 holds the ten-byte file, cluster 3 the folder DIR.
  set_fat(img, 512, 2, 0xFFF);
  set_fat(img, 512, 3, 0xFFF);
  // The dot entries point at the folder itself (3) and at the root (0). Following them as ordinary
  // folders would go in circles.
  entry(img, data + 512 + 0, ".          ", 0x10, 3, 0);
  entry(img, data + 512 + 32, "..         ", 0x10, 0, 0);
  // A label entry below the root must neither be listed as a file nor replace the label found in
  // the root.
  entry(img, data + 512 + 64, "SUBLABELXYZ", 0x08, 0, 0);
  entry(img, data + 512 + 96, "FILE    TXT", 0x20, 0, 0);
  std::copy_n("0123456789", 10, img.begin() + data);

  const Fat12 fat = Fat12::open(memory("f.ima", img));
  EXPECT_EQ(fat.volume_label(), "LABEL  ROOT");
  std::vector<std::string> paths;
  for (const auto& f : fat.files()) paths.push_back(f.path);
  // Paths come in directory order. The stored first byte 0x05 reads back as 0xE5, since a real
  // 0xE5 there would mark the entry as deleted.
  EXPECT_EQ(paths, (std::vector<std::string>{"README", "\xE5" "E5NAME.TXT", "DIR/FILE.TXT"}));
  std::vector<std::uint8_t> out(10);
  fat.read_file_range(fat.files()[1], 0, out);
  EXPECT_EQ(std::string(out.begin(), out.end()), "0123456789");

  // A file longer than its chain: 1000 bytes in one cluster of 512.
  entry(img, root + 128, "\x05" "E5NAME TXT", 0x20, 2, 1000);
  // The message spells the byte 0xE5 as the visible text \xe5, whereas the listed path above holds
  // the raw byte.
  EXPECT_EQ(error_of([&] { (void)Fat12::open(memory("f.ima", img)); }),
            "f.ima: file '\\xe5E5NAME.TXT' is 1000 bytes but its cluster chain holds only 512 (damaged image)");
}

}  // namespace
