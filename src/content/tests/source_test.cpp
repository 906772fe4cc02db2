/*
 * Checks the kinds of Source (floppy set, CD image, folder), how open_source picks one from a
 * path, and how installer archives are unpacked into the listing. Each test builds its disks,
 * images or folders in a TempDir, opens them, and looks at the result through files(), find(),
 * read() and sha256(). Where it can, the expected listing or hash comes from an independent tool
 * such as mdir, isoinfo or sha256sum. Files must be written before the source is opened, because
 * the listing and its sizes are taken at that point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/content/source.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/formats/disc_image.hpp>
#include <vlk/testing/disc_tree.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

using namespace vlk::content;
using vlk::testing::error_text;
using vlk::testing::pattern_bytes;
using vlk::testing::require_tools;
using vlk::testing::sh;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
namespace fs = std::filesystem;

namespace {

std::string q(const fs::path& p) { return shell_quote(p.string()); }

// A 1.44 MB FAT12 image with a volume label and the given files (path on disk -> bytes).
fs::path make_floppy(const TempDir& dir, const std::string& name, const std::string& label,
                     const std::map<std::string, std::vector<std::uint8_t>>& files) {
  const fs::path image = dir / name;
  // The name may include a folder, as in "f/DISK.VFD", and mkfs.fat does not create folders.
  fs::create_directories(image.parent_path());
  // -C creates the image file and refuses one that exists, so a name can be used once per TempDir.
  // The size is in KiB: 1440 * 1024 = 1474560 bytes.
  sh("mkfs.fat -C -n " + label + " " + q(image) + " 1440 >/dev/null");
  std::set<std::string> made;
  for (const auto& [path, bytes] : files) {
    // Each slash ends one parent folder, outermost first: "SUB/DEEP/ONE.BIN" makes SUB, then
    // SUB/DEEP. The set keeps a folder shared by several files from being made twice, which mmd
    // would reject.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      const std::string folder = path.substr(0, slash);
      if (made.insert(folder).second) sh("MTOOLS_SKIP_CHECK=1 mmd -i " + q(image) + " ::/" + folder);
    }
    // The staging copy stays on disk, and a test below hashes it to get the expected sum.
    const fs::path local = dir.write("staging/" + name + "/" + path, bytes);
    sh("MTOOLS_SKIP_CHECK=1 mcopy -i " + q(image) + " " + q(local) + " ::/" + path);
  }
  return image;
}

// Lists the files of all folders in the form SourceFile paths have: "::/SUB/DEEP/ONE.BIN" loses
// its first three characters. Folders end in a slash and are skipped. Sorting removes the
// dependence on directory order.
std::vector<std::string> mdir_files(const fs::path& image) {
  std::istringstream in(sh("MTOOLS_SKIP_CHECK=1 mdir -/ -b -i " + q(image) + " ::"));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with("/")) continue;
    out.push_back(line.substr(3));  // "::/"
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Keeps the order and the duplicates of files(), so comparisons check both.
std::vector<std::string> paths(const Source& s) {
  std::vector<std::string> out;
  for (const SourceFile& f : s.files()) out.push_back(f.path);
  return out;
}

// Reads through find(), so the path must be in the listed form. A missing file fails the test and
// returns empty; the explicit return is needed because EXPECT_NE does not stop the function. Chunk
// sizes are appended, so a caller reusing the vector has to clear it.
std::vector<std::uint8_t> read_all(const Source& s, std::string_view path, std::vector<std::size_t>* chunks = nullptr) {
  const SourceFile* f = s.find(path);
  EXPECT_NE(f, nullptr) << path;
  std::vector<std::uint8_t> out;
  if (f == nullptr) return out;
  s.read(*f, [&](std::span<const std::uint8_t> c) {
    if (chunks != nullptr) chunks->push_back(c.size());
    out.insert(out.end(), c.begin(), c.end());
  });
  return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A PAK archive of stored entries.
std::vector<std::uint8_t> make_pak(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries) {
  // Writes low byte first into bytes that must already exist; it does not grow the vector.
  const auto put32 = [](std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // Four zero bytes come first, then one 32-bit offset per entry, filled in as the entries are
  // appended. With one entry the first offset is 4 + 4 = 8.
  std::vector<std::uint8_t> out(4 + 4 * entries.size(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    put32(out, 4 + 4 * i, static_cast<std::uint32_t>(out.size()));
    // An index, not a pointer, because the resize and insert below may move the buffer.
    const std::size_t at = out.size();
    // The entry header is 36 bytes: the data length at 4 and again at 8, the name from 18. That
    // leaves 18 bytes for the name, and a longer one would run past the header.
    out.resize(at + 36, 0);
    put32(out, at + 4, static_cast<std::uint32_t>(entries[i].second.size()));
    put32(out, at + 8, static_cast<std::uint32_t>(entries[i].second.size()));
    std::memcpy(out.data() + at + 18, entries[i].first.data(), entries[i].first.size());
    out.insert(out.end(), entries[i].second.begin(), entries[i].second.end());
  }
  return out;
}

}  // namespace

TEST(FloppySource, OrdersDisksByLabelAndListsWhatMdirLists) {
  require_tools({"mkfs.fat", "mmd", "mcopy", "mdir"});
  TempDir dir;
  const fs::path a = make_floppy(dir, "a.ima", "DISK3", {{"SHARED.TXT", bytes_of("from a")}, {"THIRD.DAT", pattern_bytes(3000, 3)}});
  const fs::path b = make_floppy(dir, "b.ima", "DISK1",
                                 {{"SHARED.TXT", bytes_of("from b")}, {"SUB/DEEP/ONE.BIN", pattern_bytes(5000, 1)}, {"EMPTY", {}}});
  const fs::path c = make_floppy(dir, "c.ima", "DISK2", {{"SECOND.TXT", bytes_of("two")}});
  vlk::testing::LogCapture log;
  // Argument order, file names and labels all disagree, so only the labels DISK1, DISK2, DISK3 can
  // explain the order b, c, a.
  const auto source = open_floppy_source({c, a, b});
  EXPECT_EQ(source->type(), "floppy");
  EXPECT_EQ(source->name(), b.string() + " (+2 more disks)");
  EXPECT_EQ(source->disc(), nullptr);

  // A set, because SHARED.TXT is on two disks but must be listed once; its sorted order is also
  // the order expected of files().
  std::set<std::string> listed;
  for (const fs::path& image : {a, b, c}) {
    for (const std::string& p : mdir_files(image)) listed.insert(p);
  }
  EXPECT_EQ(paths(*source), std::vector<std::string>(listed.begin(), listed.end()));
  EXPECT_EQ(read_all(*source, "SHARED.TXT"), bytes_of("from b"));
  EXPECT_EQ(log.count("'SHARED.TXT' is on several disks; using the first (" + b.string() + ")"), 1u);
  EXPECT_EQ(read_all(*source, "SUB/DEEP/ONE.BIN"), pattern_bytes(5000, 1));
  std::vector<std::size_t> chunks;
  EXPECT_TRUE(read_all(*source, "EMPTY", &chunks).empty());
  // An empty file makes no callback at all, not one with an empty chunk.
  EXPECT_TRUE(chunks.empty());
  EXPECT_EQ(source->sha256(*source->find("THIRD.DAT")),
            sh("sha256sum " + q(dir / "staging/a.ima/THIRD.DAT") + " | cut -c1-64").substr(0, 64));
  // find() compares exactly: it neither folds case nor turns backslashes into slashes.
  EXPECT_EQ(source->find("sub/deep/one.bin"), nullptr);
  EXPECT_EQ(source->find("SUB\\DEEP\\ONE.BIN"), nullptr);

  EXPECT_EQ(open_floppy_source({c, b})->name(), b.string() + " (+1 more disk)");
  EXPECT_EQ(open_floppy_source({c})->name(), c.string());
}

TEST(ImageSource, ListsWhatIsoinfoListsAndStreamsInMebibyteChunks) {
  require_tools({"xorriso", "isoinfo", "sha256sum"});
  TempDir dir;
  const auto tree = vlk::testing::make_disc_tree(dir / "tree");
  dir.write("tree/BIG.DAT", pattern_bytes(2500000, 7));
  const fs::path iso = dir / "x.iso";
  sh("xorriso -as mkisofs -quiet -V VOL -o " + q(iso) + " " + q(dir / "tree") + " 2>/dev/null");
  const auto source = open_source(iso);
  EXPECT_EQ(source->type(), "image");
  ASSERT_NE(source->disc(), nullptr);

  std::map<std::string, std::uint64_t> expected;
  // isoinfo's paths pass through normalize_path so that both sides have the same form. Folders are
  // left out because a Source lists files only.
  for (const auto& [path, entry] : vlk::testing::isoinfo_listing(iso)) {
    if (!entry.directory) expected[normalize_path(path)] = entry.size;
  }
  std::map<std::string, std::uint64_t> got;
  for (const SourceFile& f : source->files()) got[f.path] = f.size;
  EXPECT_EQ(got, expected);

  std::vector<std::size_t> chunks;
  EXPECT_EQ(read_all(*source, "BIG.DAT", &chunks), pattern_bytes(2500000, 7));
  // 2500000 bytes are two chunks of 1048576 and a rest of 402848.
  EXPECT_EQ(chunks, (std::vector<std::size_t>{1048576, 1048576, 402848}));
  EXPECT_EQ(source->sha256(*source->find("BIG.DAT")), sh("sha256sum " + q(dir / "tree/BIG.DAT")).substr(0, 64));
  // This entry did not come from files(), so read() has to find out for itself that the path is
  // missing.
  const SourceFile ghost{"NOT/THERE", 1, {}};
  EXPECT_EQ(error_text<ContentError>([&] { source->read(ghost, [](auto) {}); }),
            iso.string() + ": file 'NOT/THERE' is not on the image");
}

TEST(FolderSource, ListsCaseInsensitivelyAndChecksSizesOnRead) {
  TempDir dir;
  dir.write("game/Sub/Big.dat", pattern_bytes(2500000, 2));
  // The two names differ in case only, so the test needs a file system that tells them apart. The
  // contents differ to show which file is read.
  dir.write("game/a.txt", "x");
  dir.write("game/A.TXT", "y");
  dir.write("game/zero", "");
  vlk::testing::LogCapture log;
  const auto source = open_source(dir / "game");
  EXPECT_EQ(source->type(), "folder");
  // Both files that fold to A.TXT are listed, by name.
  EXPECT_EQ(paths(*source), (std::vector<std::string>{"A.TXT", "A.TXT", "SUB/BIG.DAT", "ZERO"}));
  EXPECT_EQ(log.count("2 files fold to 'A.TXT' (the first is 'A.TXT')"), 1u);
  const auto both = source->candidates("A.TXT");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].name, "A.TXT");
  EXPECT_EQ(both[1].name, "a.txt");
  // 'A' sorts before 'a', so A.TXT is the first candidate, and find() returns that very element,
  // not a copy.
  EXPECT_EQ(source->find("A.TXT"), &both[0]);
  // The name on disk is filled in for the clashing files above; this one has no rival and its name
  // is empty.
  EXPECT_EQ(source->find("SUB/BIG.DAT")->name, "");
  // Both candidates have the same path, so the hash must follow the entry's own name to reach the
  // right file.
  EXPECT_EQ(source->sha256(both[1]), vlk::sha256_hex(std::string_view("x")));
  EXPECT_EQ(source->sha256(both[0]), vlk::sha256_hex(std::string_view("y")));
  std::vector<std::size_t> chunks;
  EXPECT_EQ(read_all(*source, "SUB/BIG.DAT", &chunks).size(), 2500000u);
  EXPECT_EQ(chunks, (std::vector<std::size_t>{1048576, 1048576, 402848}));
  chunks.clear();
  EXPECT_TRUE(read_all(*source, "ZERO", &chunks).empty());
  EXPECT_TRUE(chunks.empty());
  EXPECT_EQ(source->sha256(*source->find("SUB/BIG.DAT")), sh("sha256sum " + q(dir / "game/Sub/Big.dat")).substr(0, 64));

  // The size 0 was recorded when the source was opened. The file now yields 5 bytes, which read()
  // reports instead of passing off as the listed file.
  dir.write("game/zero", "grown");
  EXPECT_EQ(error_text<ContentError>([&] { read_all(*source, "ZERO"); }),
            "reading '" + (dir / "game/zero").string() + "' failed after 5 of 0 bytes (file changed or I/O error)");
  fs::create_directories(dir / "empty");
  EXPECT_TRUE(open_folder_source(dir / "empty")->files().empty());
  EXPECT_TRUE(error_text<ContentError>([&] { open_folder_source(dir / "missing"); }).starts_with("cannot read folder '"));

  // A link to a file is listed as the file, with the size of the file it names.
  dir.write("linked/real.bin", "12345");
  fs::create_symlink("real.bin", dir / "linked/alias.bin");
  const auto linked = open_folder_source(dir / "linked");
  ASSERT_NE(linked->find("ALIAS.BIN"), nullptr);
  // The link's own length would be 8, the characters of "real.bin"; the 5 shows that the link is
  // followed.
  EXPECT_EQ(linked->find("ALIAS.BIN")->size, 5u);
  EXPECT_EQ(read_all(*linked, "ALIAS.BIN").size(), 5u);
}

TEST(OpenSource, ChoosesByPathKind) {
  require_tools({"mkfs.fat", "xorriso"});
  TempDir dir;
  EXPECT_EQ(error_text<ContentError>([&] { open_source(dir / "none"); }),
            "source '" + (dir / "none").string() + "' does not exist");
  dir.write("notes.txt", "hello");
  const std::string text_error = error_text<ContentError>([&] { open_source(dir / "notes.txt"); });
  EXPECT_TRUE(text_error.starts_with("source '" + (dir / "notes.txt").string() + "' is not a readable CD image: "))
      << text_error;

  // Floppy names in any case; an .img with a .ccd sibling is a CD image's data.
  make_floppy(dir, "f/DISK.VFD", "ONE", {{"A.TXT", bytes_of("a")}});
  EXPECT_EQ(open_source(dir / "f/DISK.VFD")->type(), "floppy");
  // No such file exists: the extension alone decides here.
  EXPECT_TRUE(is_floppy_image_path("x.IMA"));
  dir.write("g/cd.IMG", "x");
  EXPECT_TRUE(is_floppy_image_path(dir / "g/cd.IMG"));
  // The sibling is found in any case too, and it alone turns the answer round for the unchanged
  // cd.IMG.
  dir.write("g/cd.CcD", "x");
  EXPECT_FALSE(is_floppy_image_path(dir / "g/cd.IMG"));
  EXPECT_TRUE(floppy_images_of(dir / "g").empty());

  // A folder of floppy images (and text files) is a floppy set; anything else beside them is not.
  make_floppy(dir, "set/1.img", "D1", {{"A.TXT", bytes_of("a")}});
  make_floppy(dir, "set/2.img", "D2", {{"B.TXT", bytes_of("b")}});
  dir.write("set/info.DIZ", "x");
  EXPECT_EQ(floppy_images_of(dir / "set"), (std::vector<fs::path>{dir / "set/1.img", dir / "set/2.img"}));
  EXPECT_EQ(open_source(dir / "set")->type(), "floppy");
  dir.write("set/run.exe", "x");
  EXPECT_TRUE(floppy_images_of(dir / "set").empty());
  EXPECT_EQ(open_source(dir / "set")->type(), "folder");

  // A folder with one CD image opens as that image.
  dir.write("cd/tree/README.TXT", "r");
  sh("xorriso -as mkisofs -quiet -o " + q(dir / "cd/disc.iso") + " " + q(dir / "cd/tree") + " 2>/dev/null");
  // The tree has to go, because a subfolder beside the image stops the folder from counting as a
  // CD image, as the end of this test shows.
  fs::remove_all(dir / "cd/tree");
  dir.write("cd/about.nfo", "x");
  EXPECT_EQ(cd_image_in_folder(dir / "cd"), dir / "cd/disc.iso");
  EXPECT_EQ(open_source(dir / "cd")->type(), "image");
  dir.write("cd/other.cue", "x");
  // With two candidates there is no single image to choose, so the result is an empty path.
  EXPECT_EQ(cd_image_in_folder(dir / "cd"), fs::path());
  // Removed first, so that the new subfolder is the only reason left for the empty result.
  fs::remove(dir / "cd/other.cue");
  fs::create_directories(dir / "cd/sub");
  EXPECT_EQ(cd_image_in_folder(dir / "cd"), fs::path());
}

TEST(PakInstallSource, FolderOfInstallerDisksUnpacksArchives) {
  TempDir dir;
  const std::vector<std::uint8_t> map_file = pattern_bytes(300, 9);
  dir.write("inst/DISK1/UNPAK.EXE", "unpak");
  dir.write("inst/DISK1/README.TXT", "first");
  // Entries of MAP3.PAK appear under MAP03/, with the number padded to two digits, while the entry
  // of MAP12.PAK below lands at the top.
  dir.write("inst/DISK1/MAP3.PAK", make_pak({{"AV.DAT", map_file}, {"SAV", {}}}));
  // The two TOTO parts become one FINFO15.VOC. In path order TOTO10 comes before TOTO2, since '1'
  // sorts before '2', so the joined bytes are "1010" and then "22".
  dir.write("inst/DISK2/GAME.PAK", make_pak({{"_.EXE", bytes_of("MZexe")}, {"TOTO2.VO", bytes_of("22")},
                                            {"TOTO10.VO", bytes_of("1010")}, {"README.TXT", bytes_of("packed")}}));
  dir.write("inst/DISK3/README.TXT", "third");
  dir.write("inst/DISK3/MAP12.PAK", make_pak({{"X.DAT", bytes_of("x")}}));
  dir.write("inst/SETUP.TXT", "top");
  vlk::testing::LogCapture log;
  const auto source = open_source(dir / "inst");
  EXPECT_EQ(source->type(), "folder");
  // The DISK folders are dropped from the paths and the archives give way to their entries.
  // README.TXT appears once, although two disks and an archive hold one.
  EXPECT_EQ(paths(*source), (std::vector<std::string>{"FINFO15.VOC", "MAP03/AV.DAT", "MAP03/SAV", "README.TXT",
                                                      "SETUP.TXT", "UNPAK.EXE", "X.DAT", "_.EXE"}));
  EXPECT_EQ(read_all(*source, "MAP03/AV.DAT"), map_file);
  EXPECT_EQ(read_all(*source, "README.TXT"), bytes_of("packed"));
  EXPECT_EQ(read_all(*source, "FINFO15.VOC"), bytes_of("101022"));  // parts in path order
  EXPECT_EQ(source->find("FINFO15.VOC")->size, 6u);
  EXPECT_EQ(read_all(*source, "SETUP.TXT"), bytes_of("top"));
  EXPECT_EQ(log.count("'README.TXT' is both an archive entry and a disk file; using the entry"), 1u);

  // With the program file beside them, the same files are an installed game.
  dir.write("inst/DISK1/_.EXE", "MZ");
  // The unpacked listing above also has 8 files, so the count alone proves little; finding
  // DISK1/MAP3.PAK under its own path shows that nothing was unpacked.
  EXPECT_EQ(open_source(dir / "inst")->files().size(), 8u);
  EXPECT_NE(open_source(dir / "inst")->find("DISK1/MAP3.PAK"), nullptr);
}

TEST(PakInstallSource, FloppyInstallerDisksAndBadArchive) {
  require_tools({"mkfs.fat", "mcopy"});
  TempDir dir;
  const fs::path one = make_floppy(dir, "one.ima", "DISK1", {{"UNPAK.EXE", bytes_of("u")}, {"GAME.PAK", {}}});
  const fs::path two = make_floppy(dir, "two.ima", "DISK2", {{"GAME.PAK", {}}});
  // The archive is 8 + 36 + 5000 = 5044 bytes. Cut at 100, the first piece holds the offset, the
  // header and 56 data bytes, and the second the other 4944.
  std::vector<std::uint8_t> pak = make_pak({{"T6.FMT", pattern_bytes(5000, 4)}});
  // The archive split over two disks is read as the two pieces joined.
  const std::vector<std::uint8_t> head(pak.begin(), pak.begin() + 100), tail(pak.begin() + 100, pak.end());
  const fs::path one_b = make_floppy(dir, "one-b.ima", "DISK1", {{"UNPAK.EXE", bytes_of("u")}, {"GAME.PAK", head}});
  const fs::path two_b = make_floppy(dir, "two-b.ima", "DISK2", {{"GAME.PAK", tail}});
  // The disks are passed in reverse. The pieces must be joined in label order, or the archive
  // would start with data instead of its offset table.
  const auto source = open_floppy_source({two_b, one_b});
  EXPECT_EQ(source->type(), "floppy");
  EXPECT_EQ(source->name(), one_b.string() + " (+1 more disk)");
  EXPECT_EQ(read_all(*source, "T6.FMT"), pattern_bytes(5000, 4));

  // Both GAME.PAK parts are empty, so the joined archive has 0 bytes and opening fails. The
  // message names the disk set, the archive and its number of parts.
  const std::string error = error_text<ContentError>([&] { open_floppy_source({one, two}); });
  EXPECT_TRUE(error.starts_with(one.string() + " (+1 more disk): installer archive GAME.PAK (2 parts)")) << error;
}
