/*
 * Checks how a folder of table files becomes a set in memory and how a set is written back as a
 * map folder or a save folder. The reading tests fill a temporary folder, read it and compare the
 * buffers, the kind of set and the reported issues; the writing tests start from a set and inspect
 * the folder afterwards. The table order runs through both: the first 13 entries make a map, the
 * last three are the event files a save has besides, and issues come in that order. Each read or
 * write starts the report afresh, so one report serves several calls in a row.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "../src/folder_io.hpp"

namespace fs = std::filesystem;
using vlk::save::FileIssue;
using vlk::save::IoReport;
using vlk::save::IssueKind;
using vlk::save::Json;
using vlk::save::SaveFile;
using vlk::save::SaveSet;
using vlk::save::SetKind;
using vlk::save::WriteKind;
using vlk::testing::read_file;
using vlk::testing::TempDir;

namespace {

// A recognisable content for one table file: its index and the byte position.
std::vector<std::uint8_t> pattern(std::size_t index, std::size_t size) {
  // The first byte is index * 17 + 1 modulo 256, which differs for all 16 indexes: 1 for index 0,
  // 205 for index 12 and 0 for index 15. A file loaded into the wrong buffer of the same size is
  // therefore noticed. The step of 7 makes the content repeat after 256 bytes.
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(index * 17 + i * 7 + 1);
  return bytes;
}

// Writes the first `count` table files with their patterns into `folder`.
void write_files(const fs::path& folder, std::size_t count, bool lower_case = false) {
  // A count of 13 gives a complete map, 16 a complete save. Files already in the folder under the
  // same names are written anew, which lets a test repair a folder by calling this again.
  fs::create_directories(folder);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& spec = vlk::save::kSpecs[i];
    std::string name(spec.name);
    // Lower-case names let a test check that a file is found whatever its case, while the issues
    // still use the spelling of the table.
    if (lower_case) std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    vlk::testing::write_file(folder / name, pattern(i, spec.size));
  }
}

// The names are sorted because a directory iterator gives them in no fixed order. Subfolders,
// markers and the sidecar count as entries too, so a test on the number of names also catches
// stray files.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t count_kind(const IoReport& report, IssueKind kind) {
  return static_cast<std::size_t>(std::count_if(report.issues.begin(), report.issues.end(),
                                                [&](const FileIssue& issue) { return issue.kind == kind; }));
}

// Growing an empty file leaves a hole that reads as zeros, so on a file system with sparse files
// even a gigabyte takes almost no disk space.
void make_sparse(const fs::path& path, std::uint64_t size) {
  vlk::testing::write_file(path, {});
  fs::resize_file(path, size);
}

// A fatal assertion needs a function that returns void, and it leaves just this helper: a caller
// goes on after a failed mkfifo, with the test already marked as failed.
void make_fifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

// The scenario word is the first two bytes of AV.DAT, low byte first: the bytes 7 and 0 give 7.
std::uint16_t scenario_word(const SaveSet& set) {
  const auto& av = set.file(SaveFile::av);
  return static_cast<std::uint16_t>(av[0] | (av[1] << 8));
}

TEST(SaveSetTable, SizesAndOrder) {
  const auto specs = vlk::save::file_specs();
  ASSERT_EQ(specs.size(), 16u);
  std::size_t total = 0;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    // The id of an entry must be its position in the table. Other tests rely on this when they
    // cast a loop index to SaveFile.
    EXPECT_EQ(static_cast<std::size_t>(specs[i].id), i);
    total += specs[i].size;
  }
  EXPECT_EQ(total, 149u * 3 + 16384 * 3 + 32768 + 3072 + 8192 + 12288 + 700 + 3450 + 3600 + 2080 + 3328 + 7168);
  EXPECT_EQ(vlk::save::file_spec(SaveFile::av).name, "AV.DAT");
  // With no folder to judge by, a set made with the detecting kind counts as a save.
  const SaveSet set(SetKind::detect);
  EXPECT_TRUE(set.is_save());
  EXPECT_EQ(set.file(SaveFile::mr).size(), 32768u);
}

TEST(SaveSetRead, FolderThatIsNoFolderThrows) {
  TempDir dir;
  IoReport report;
  // The flag is set beforehand so that a report cleared ahead of the folder check would show: a
  // read that throws must leave it as it was.
  report.original_failed = true;
  const auto file = dir.write("plain", "x");
  EXPECT_EQ(vlk::testing::error_text<vlk::formats::FormatError>([&] { (void)SaveSet::read(file, SetKind::detect, report); }),
            "save folder '" + file.string() + "' does not exist or is not a directory");
  EXPECT_TRUE(report.original_failed);
}

TEST(SaveSetRead, DetectsTheKindFromFilesAndName) {
  TempDir dir;
  // The missing count follows from the kind: a map expects 13 files and a save 16. MAP01 holds the
  // 13 map files and ci.dat, so it is a save that lacks two event files, while Sav holds no event
  // file and lacks three.
  struct Case {
    std::string folder;
    std::size_t map_files;
    bool lower_ci;
    bool is_save;
    std::size_t missing;
  };
  // The trailing slash of "save1/" matters: the last component of such a path is empty, so the
  // name has to be taken from the part before the slash. SAV03 and Sav show that the case of the
  // name does not count.
  const Case cases[] = {
      {"empty", 0, false, false, 13}, {"save1/", 0, false, true, 16}, {"SAV03", 0, false, true, 16},
      {"MAP01", 13, true, true, 2},   {"Sav", 13, false, true, 3},    {"MAP02", 13, false, false, 0},
  };
  for (const Case& c : cases) {
    const fs::path folder = dir / c.folder;
    fs::create_directories(folder);
    write_files(folder, c.map_files);
    if (c.lower_ci) vlk::testing::write_file(folder / "ci.dat", pattern(13, 149));
    IoReport report;
    const SaveSet set = SaveSet::read(folder, SetKind::detect, report);
    EXPECT_EQ(set.is_save(), c.is_save) << c.folder;
    EXPECT_EQ(report.issues.size(), c.missing) << c.folder << ": " << report.summary();
    EXPECT_EQ(count_kind(report, IssueKind::missing), c.missing) << c.folder;
    EXPECT_EQ(report.original_failed, c.missing > 0) << c.folder;
    if (c.map_files == 0) {
      // A new set starts with zeroed buffers of full size, and a missing file leaves them alone.
      EXPECT_EQ(set.file(SaveFile::av), std::vector<std::uint8_t>(7168, 0));
    } else {
      EXPECT_EQ(set.file(SaveFile::mb), pattern(0, 16384)) << c.folder;
      EXPECT_EQ(set.file(SaveFile::av), pattern(12, 7168)) << c.folder;
    }
    // The event file was written as ci.dat, so it must be found in lower case as well as decide
    // the kind.
    if (c.lower_ci) {
      EXPECT_EQ(set.file(SaveFile::ci), pattern(13, 149));
    }
  }
}

TEST(SaveSetRead, MapEvidenceOutweighsASaveLikeFolderName) {
  TempDir dir;
  // A folder whose name begins with "sav" is a save by the game's rule, unless its marker or the
  // sidecar's map section says it holds a map; event files make a save whatever the evidence.
  struct Case {
    std::string folder;
    std::string marker;   // a marker file of that name, or none
    std::string sidecar;  // the sidecar's text, or none
    bool event_file;
    bool is_save;
  };
  const std::string editor_map = R"({"version": 1, "map": {"provenance": {"origin": "blank"}}})";
  // An empty marker file is enough, as its name alone counts. In save5 the map member is a number
  // and not an object, so it is no evidence and the folder name decides. In sav06 both signs of a
  // map lose against CI.DAT.
  const Case cases[] = {
      {"savanne", "MAP", "", false, false},
      {"SAVOY", "", editor_map, false, false},
      {"Savanne2", "map", editor_map, false, false},
      {"savings", "", "", false, true},
      {"sav04", "SAV", "", false, true},
      {"save5", "", R"({"version": 1, "map": 3})", false, true},
      {"sav06", "MAP", editor_map, true, true},
  };
  for (const Case& c : cases) {
    const fs::path folder = dir / c.folder;
    write_files(folder, 13);
    if (!c.marker.empty()) vlk::testing::write_file(folder / c.marker, std::vector<std::uint8_t>{});
    if (!c.sidecar.empty()) dir.write(c.folder + "/VELKOR.JSON", c.sidecar);
    if (c.event_file) vlk::testing::write_file(folder / "CI.DAT", pattern(13, 149));
    IoReport report;
    const SaveSet set = SaveSet::read(folder, SetKind::detect, report);
    EXPECT_EQ(set.is_save(), c.is_save) << c.folder;
    // All 13 map files are there, so a map is complete. A save lacks at least two of its event
    // files, which makes it unloadable; the flag therefore equals the expected kind.
    EXPECT_EQ(report.original_failed, c.is_save) << c.folder << ": " << report.summary();
    EXPECT_EQ(set.file(SaveFile::av), pattern(12, 7168)) << c.folder;
  }
}

TEST(SaveSetRead, FileProblemsBecomeIssues) {
  TempDir dir;
  write_files(dir.path(), 13, true);
  fs::remove(dir / "mb.dat");
  vlk::testing::write_file(dir / "av.dat", std::vector<std::uint8_t>(7000, 0xAB));
  IoReport report;
  SaveSet set = SaveSet::read(dir.path(), SetKind::map, report);
  ASSERT_EQ(report.issues.size(), 2u) << report.summary();
  // A map without MB.DAT and with a short AV.DAT still counts as loadable, so the flag stays clear
  // although there are two issues.
  EXPECT_FALSE(report.original_failed);
  EXPECT_EQ(report.issues[0].kind, IssueKind::missing);
  EXPECT_EQ(report.issues[1].kind, IssueKind::short_file);
  EXPECT_EQ(report.issues[1].actual_size, 7000u);
  EXPECT_EQ(report.issues[1].expected_size, 7168u);
  EXPECT_EQ(report.summary(),
            "MB.DAT: missing (buffer keeps its previous content); "
            "AV.DAT: 7000 bytes, expected 7168: only the first 7000 bytes are overwritten");
  // The set was new, so the 168 bytes behind the 7000 that were read are still zero.
  std::vector<std::uint8_t> av(7168, 0);
  std::fill_n(av.begin(), 7000, std::uint8_t{0xAB});
  EXPECT_EQ(set.file(SaveFile::av), av);

  // Reading again into the same set: an empty file and a missing one keep the earlier bytes,
  // a long file fills the buffer and reports the size on disk.
  vlk::testing::write_file(dir / "dc.dat", {});
  // The size is exactly the limit, the largest that is still read. The file is one hole, so the
  // buffer must end up with zeros in place of the 0xAB bytes of the first read.
  make_sparse(dir / "av.dat", vlk::save::kTableFileLimit);
  // This content occurs in no file, so finding it after the read proves that the missing MB.DAT
  // left the buffer untouched.
  set.file(SaveFile::mb).assign(16384, 0x55);
  set.read_into(dir.path(), SetKind::map, report);
  ASSERT_EQ(report.issues.size(), 3u) << report.summary();
  EXPECT_EQ(report.issues[1].file, "DC.DAT");
  EXPECT_EQ(report.issues[1].actual_size, 0u);
  EXPECT_EQ(report.issues[2].kind, IssueKind::long_file);
  EXPECT_EQ(report.issues[2].actual_size, std::size_t{1} << 20);
  EXPECT_EQ(report.issues[2].message, "1048576 bytes, expected 7168: extra bytes ignored");
  EXPECT_FALSE(report.original_failed);
  // These bytes come from the first read, as dc.dat has been emptied since.
  EXPECT_EQ(set.file(SaveFile::dc), pattern(4, 3072));
  EXPECT_EQ(set.file(SaveFile::mb), std::vector<std::uint8_t>(16384, 0x55));
  EXPECT_EQ(set.file(SaveFile::av), std::vector<std::uint8_t>(7168, 0));

  // What is there under a table name but can be no file of the game is named with what it is or
  // its size, the buffer keeps its bytes, and the set is not one the game could load: a table
  // file of gigabytes, a pipe (never waited on), a folder, a link to a device or a pipe, and with
  // links refused any link (one to nothing too). Another spelling that is a regular file is taken
  // instead.
  struct Refused {
    std::string name;
    std::function<void()> make;
    std::string message;
    vlk::files::Links links = vlk::files::Links::follow;
  };
  // The make step runs after both spellings of the file are removed, so each case has one
  // offending entry. A FIFO found under another spelling is reported with its name on disk, as in
  // "av.dat: a FIFO". The links field matters for the last two cases, where the link itself is
  // refused whether or not it leads to a file.
  const std::vector<Refused> refused{
      {"1 GiB", [&] { make_sparse(dir / "av.dat", 1ULL << 30); },
       "1073741824 bytes, expected 7168: refused (more than 1048576 bytes)"},
      {"fifo", [&] { make_fifo(dir / "AV.DAT"); }, "a FIFO, not a regular file"},
      {"fifo, lower case", [&] { make_fifo(dir / "av.dat"); }, "av.dat: a FIFO, not a regular file"},
      {"folder", [&] { fs::create_directory(dir / "AV.DAT"); }, "a folder, not a regular file"},
      {"device link", [&] { fs::create_symlink("/dev/zero", dir / "AV.DAT"); },
       "a symbolic link to a device, not a regular file"},
      {"fifo link", [&] { make_fifo(dir / "pipe"); fs::create_symlink("pipe", dir / "AV.DAT"); },
       "a symbolic link to a FIFO, not a regular file"},
      {"dangling link refused", [&] { fs::create_symlink("nowhere", dir / "AV.DAT"); }, "a symbolic link",
       vlk::files::Links::refuse},
      {"link refused", [&] {
         vlk::testing::write_file(dir / "elsewhere", std::vector<std::uint8_t>(7168, 1));
         fs::create_symlink("elsewhere", dir / "AV.DAT");
       }, "a symbolic link", vlk::files::Links::refuse},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    // Removing a link takes the link and not its target, and removing an empty folder works as
    // well, so these two calls clear up after each kind of case.
    fs::remove(dir / "av.dat");
    fs::remove(dir / "AV.DAT");
    r.make();
    // The buffer is refilled each time, since the inner step of the "fifo" case loads other bytes
    // into it.
    set.file(SaveFile::av).assign(7168, 0x66);
    set.read_into(dir.path(), SetKind::map, report, r.links);
    EXPECT_TRUE(report.original_failed);
    ASSERT_FALSE(report.issues.empty());
    // MB.DAT is still missing and dc.dat still empty, so AV.DAT is not the sole issue. It is the
    // last map file in the table, which makes its issue the last one.
    EXPECT_EQ(report.issues.back().file, "AV.DAT");
    EXPECT_EQ(report.issues.back().kind, IssueKind::unreadable);
    EXPECT_EQ(report.issues.back().message, r.message);
    EXPECT_EQ(set.file(SaveFile::av), std::vector<std::uint8_t>(7168, 0x66));
    if (r.name == "fifo") {
      // The FIFO stays as AV.DAT beside a regular av.dat. The search must go on past the unusable
      // spelling and load the second, which also clears the flag.
      vlk::testing::write_file(dir / "av.dat", std::vector<std::uint8_t>(7168, 2));
      set.read_into(dir.path(), SetKind::map, report);
      EXPECT_FALSE(report.original_failed) << report.summary();
      EXPECT_EQ(set.file(SaveFile::av), std::vector<std::uint8_t>(7168, 2));
    }
    fs::remove(dir / "pipe");
  }

  // A followed link that leads nowhere is no file at all: read as a missing file, which a map may
  // lack (MB.DAT) and which leaves it unloadable only where a missing file does (AV.DAT).
  const fs::path linked = dir / "linked";
  write_files(linked, 13);
  for (const auto& [name, fails] : {std::pair<std::string, bool>{"MB.DAT", false}, {"AV.DAT", true}}) {
    SCOPED_TRACE(name);
    fs::remove(linked / name);
    // The target lies in a folder that does not exist, so following the link finds nothing.
    fs::create_symlink(dir / "nowhere" / name, linked / name);
    set.read_into(linked, SetKind::map, report);
    ASSERT_EQ(report.issues.size(), 1u) << report.summary();
    EXPECT_EQ(report.issues[0].file, name);
    EXPECT_EQ(report.issues[0].kind, IssueKind::missing);
    EXPECT_EQ(report.issues[0].message, "missing (buffer keeps its previous content)");
    EXPECT_EQ(report.original_failed, fails);
    // The link goes before the files are written again, so that the second round starts from a
    // complete folder in which AV.DAT alone is replaced.
    fs::remove(linked / name);
    write_files(linked, 13);
  }
}

TEST(SaveSetRead, MarkerPrefersSavAndSkipsOversizedOnes) {
  TempDir dir;
  write_files(dir.path(), 13);
  // The marker is written in lower case but reported as MAP, the spelling of the table of names.
  vlk::testing::write_file(dir / "map", {1, 2});
  vlk::testing::write_file(dir / "SAV", {3});
  IoReport report;
  SaveSet set = SaveSet::read(dir.path(), SetKind::map, report);
  EXPECT_EQ(set.marker_name(), "SAV");
  EXPECT_EQ(set.marker_data(), std::vector<std::uint8_t>{3});
  // This is one byte more than 64 KiB. The file is passed over without an issue, and the other
  // marker takes its place.
  vlk::testing::write_file(dir / "SAV", std::vector<std::uint8_t>(65537, 1));
  set.read_into(dir.path(), SetKind::map, report);
  EXPECT_EQ(set.marker_name(), "MAP");
  EXPECT_EQ(set.marker_data(), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_TRUE(report.ok());
  fs::remove(dir / "map");
  set.read_into(dir.path(), SetKind::map, report);
  // The oversized SAV is still there but does not count. Unlike a table buffer, the marker does
  // not survive from the earlier read.
  EXPECT_FALSE(set.marker_name());
}

TEST(SaveSetRead, SidecarProblems) {
  TempDir dir;
  write_files(dir.path(), 13);
  IoReport report;
  // The message counts columns from 1, so the closing brace that stands where a value should is at
  // column 7.
  dir.write("velkor.json", "{\"a\": }");
  SaveSet set = SaveSet::read(dir.path(), SetKind::map, report);
  ASSERT_EQ(report.issues.size(), 1u);
  EXPECT_EQ(report.issues[0].kind, IssueKind::bad_sidecar);
  EXPECT_EQ(report.issues[0].message, "JSON 1:7: unexpected character '}'");
  // The sidecar is no table file, so a broken one does not make the set unloadable.
  EXPECT_FALSE(report.original_failed);
  EXPECT_FALSE(set.has_sidecar());

  // A newer version is reported but its content is still taken, unlike a sidecar that does not
  // parse.
  dir.write("velkor.json", R"({"version": 3, "release": "later"})");
  set.read_into(dir.path(), SetKind::map, report);
  ASSERT_EQ(report.issues.size(), 1u);
  EXPECT_EQ(report.issues[0].kind, IssueKind::newer_sidecar);
  EXPECT_EQ(report.summary(),
            "VELKOR.JSON: written by sidecar version 3 (this release knows 2); loaded, may not work correctly");
  ASSERT_TRUE(set.has_sidecar());
  EXPECT_EQ(set.sidecar_opt()->release, "later");

  // One byte over 64 MiB is refused by its size. The sidecar of the previous read must go too, or
  // the set would carry data that does not belong to the folder.
  make_sparse(dir / "velkor.json", 67108865);
  set.read_into(dir.path(), SetKind::map, report);
  ASSERT_EQ(report.issues.size(), 1u);
  EXPECT_EQ(report.issues[0].kind, IssueKind::bad_sidecar);
  EXPECT_EQ(report.issues[0].actual_size, 67108865u);
  EXPECT_EQ(report.issues[0].message, "67108865 bytes, more than the limit of 67108864; ignored");
  EXPECT_FALSE(set.has_sidecar());
}

TEST(SaveSetRead, SidecarSizeOfTheTreeIsBounded) {
  TempDir dir;
  write_files(dir.path(), 13);
  IoReport report;
  // Two bytes of text per value: a few MiB that would take gigabytes as a tree.
  std::string flat = "[0";
  // The text ends up with kMaxValues zeros, and the array around them counts as a value too. The
  // last zero is thus one too many, and as each zero takes two characters its column equals the
  // length of the text before the closing bracket.
  for (std::size_t i = 1; i < Json::kMaxValues; ++i) flat += ",0";
  dir.write("VELKOR.JSON", flat + "]");
  SaveSet set = SaveSet::read(dir.path(), SetKind::map, report);
  ASSERT_EQ(report.issues.size(), 1u);
  EXPECT_EQ(report.issues[0].kind, IssueKind::bad_sidecar);
  EXPECT_EQ(report.issues[0].message,
            vlk::fmt::format("JSON 1:{}: more than {} values", flat.size(), Json::kMaxValues));
  EXPECT_FALSE(set.has_sidecar());

  // The largest sections the save files write still read: a catalogue of 32768 rows and a piece
  // entry on every cell.
  Json catalogue = Json::object();
  catalogue.set("format", Json::number(1));
  catalogue.set("rows", Json::number(32768));
  Json db = Json::array();
  // Rows 512 to 32767 make 32256 strings, the number checked after the round trip.
  for (std::size_t r = 512; r < 32768; ++r) db.push_back(Json::string(std::string(32, 'F')));
  catalogue.set("db", std::move(db));
  Json mx = Json::array();
  for (int y = 0; y < 128; ++y) mx.push_back(Json::string(std::string(256, '0')));
  catalogue.set("mx", std::move(mx));
  Json cells = Json::array();
  for (int i = 0; i < 128 * 128; ++i) {
    Json cell = Json::array();
    // Each cell costs six values, the array and its five numbers, so 16384 cells need 98304 of
    // them, more than the rest of both sections. Entry 130, for example, is 2, 1, 15, 15, 15.
    for (const int v : {i % 128, i / 128, 15, 15, 15}) cell.push_back(Json::number(v));
    cells.push_back(std::move(cell));
  }
  Json pieces = Json::object();
  pieces.set("format", Json::number(1));
  pieces.set("cells", std::move(cells));
  // The refused text left the set without a sidecar; asking for a changeable one creates it, and
  // from then on it is written with the set.
  set.sidecar().unknown.set("catalogue", catalogue);
  set.sidecar().unknown.set("piece_layer", pieces);
  set.write(dir / "big", WriteKind::map_folder, report);
  ASSERT_TRUE(report.ok()) << report.summary();
  const SaveSet back = SaveSet::read(dir / "big", SetKind::map, report);
  EXPECT_TRUE(report.ok()) << report.summary();
  ASSERT_TRUE(back.has_sidecar());
  EXPECT_EQ(back.sidecar_opt()->unknown.find("catalogue")->find("db")->items().size(), 32256u);
  EXPECT_EQ(back.sidecar_opt()->unknown.find("piece_layer")->find("cells")->items(), pieces.find("cells")->items());
}

TEST(SaveSetRead, SidecarMustBeStrictJson) {
  TempDir dir;
  write_files(dir.path(), 13);
  struct Case {
    const char* text;
    const char* message;
  };
  // The column names the byte that breaks the rule: in 007 it is the second zero, at 14, and for
  // the lone surrogate it is the position just after the escape, at 20. The bytes ED A0 80 would
  // encode a surrogate, which UTF-8 forbids. The literal with E9 is split because the b after it
  // would be read as another hex digit.
  const Case cases[] = {
      {R"({"version": 007})", "JSON 1:14: leading zero in number"},
      {R"({"history": [-01]})", "JSON 1:16: leading zero in number"},
      {"{\"release\": \"a\xE9" "b\"}", "JSON 1:15: invalid UTF-8 in string"},
      {"{\"release\": \n\"\xED\xA0\x80\"}", "JSON 2:2: invalid UTF-8 in string"},
      {R"({"release": "\udc00"})", "JSON 1:20: unpaired surrogate in \\u escape"},
  };
  for (const Case& c : cases) {
    dir.write("VELKOR.JSON", std::string_view(c.text));
    IoReport report;
    const SaveSet set = SaveSet::read(dir.path(), SetKind::map, report);
    ASSERT_EQ(report.issues.size(), 1u) << c.text;
    EXPECT_EQ(report.issues[0].kind, IssueKind::bad_sidecar);
    EXPECT_EQ(report.issues[0].message, c.message);
    EXPECT_FALSE(set.has_sidecar());
  }
}

TEST(SaveSetRead, SmallFileCostsLittleWhateverTheLimit) {
  TempDir dir;
  const fs::path path = dir.write("VELKOR.JSON", std::string(120, ' '));
  // The limit is 64 MiB and the file 120 bytes. The capacity is checked as well as the size, since
  // a buffer reserved up to the limit would have the right size and still take all that memory.
  const auto bytes = vlk::save::detail::read_bytes(path, 64u << 20);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 120u);
  EXPECT_LT(bytes->capacity(), 65536u);
  // A file longer than the limit gives the limit's bytes.
  EXPECT_EQ(vlk::save::detail::read_bytes(path, 7)->size(), 7u);
  // A file that cannot be found gives no value, which a caller can tell from an empty file.
  EXPECT_EQ(vlk::save::detail::read_bytes(dir / "none", 7), std::nullopt);
}

TEST(SaveSetWrite, MapAsSaveFolderAndAsMapFolder) {
  TempDir dir;
  SaveSet set(SetKind::map);
  // The event buffers are filled although the set is a map. Otherwise the zeros in the written
  // files could not be told from the buffers' own content.
  for (std::size_t i = 0; i < 16; ++i) set.file(static_cast<SaveFile>(i)) = pattern(i, vlk::save::kSpecs[i].size);
  IoReport report;
  set.write(dir / "as_save", WriteKind::save_folder, report);
  EXPECT_TRUE(report.ok()) << report.summary();
  EXPECT_FALSE(report.original_failed);
  const auto names = entries(dir / "as_save");
  // These are the 16 table files and the SAV marker; the set has no sidecar, so none is written.
  EXPECT_EQ(names.size(), 17u);
  EXPECT_EQ(read_file(dir / "as_save" / "SAV"), std::vector<std::uint8_t>{});
  EXPECT_EQ(read_file(dir / "as_save" / "CI.DAT"), std::vector<std::uint8_t>(149, 0));
  EXPECT_EQ(read_file(dir / "as_save" / "CE.DAT"), std::vector<std::uint8_t>(149, 0));
  std::vector<std::uint8_t> cj = pattern(15, 149);
  // A map written as a save gives CI.DAT and CE.DAT as zeros, but CJ.DAT keeps the low seven bits
  // of each byte. Byte 19 of its pattern is 133 and comes out as 5.
  for (auto& b : cj) b &= 0x7F;
  EXPECT_EQ(read_file(dir / "as_save" / "CJ.DAT"), cj);
  EXPECT_EQ(read_file(dir / "as_save" / "AT.DAT"), pattern(11, 3328));
  EXPECT_EQ(set.file(SaveFile::ci), pattern(13, 149));  // writing never changes the set

  set.write(dir / "as_map", WriteKind::map_folder, report);
  EXPECT_TRUE(report.ok());
  // A map without a marker and a sidecar gives just its 13 table files. With both set, the next
  // write adds two entries.
  EXPECT_EQ(entries(dir / "as_map").size(), 13u);
  set.set_marker("MAP", {9});
  set.sidecar().release = "r";
  set.write(dir / "as_map", WriteKind::map_folder, report);
  EXPECT_EQ(entries(dir / "as_map").size(), 15u);
  EXPECT_EQ(read_file(dir / "as_map" / "MAP"), std::vector<std::uint8_t>{9});

  // What was written reads back the same.
  const SaveSet back = SaveSet::read(dir / "as_map", SetKind::detect, report);
  EXPECT_TRUE(report.ok()) << report.summary();
  EXPECT_FALSE(back.is_save());
  for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(back.file(static_cast<SaveFile>(i)), set.file(static_cast<SaveFile>(i)));
  EXPECT_EQ(back.sidecar_opt()->release, "r");

  // A save keeps its event files as they are.
  set.set_save(true);
  set.write(dir / "save", WriteKind::save_folder, report);
  EXPECT_EQ(read_file(dir / "save" / "CI.DAT"), pattern(13, 149));
  // The set still has the MAP marker with the byte 9, but that content belongs to the other kind
  // of folder: SAV is written empty.
  EXPECT_EQ(read_file(dir / "save" / "SAV"), std::vector<std::uint8_t>{});
}

TEST(SaveSetWrite, RemakeOnlyScenarioIsHiddenAndRestored) {
  TempDir dir;
  SaveSet set(SetKind::map);
  set.file(SaveFile::av)[0] = 7;
  // The catalogue is what makes this set remake_only when written. The scenario number then moves
  // out of AV.DAT into that section, so that the table file shows 0 while nothing is lost.
  set.sidecar().unknown.set("catalogue", Json::parse(R"({"rows": 600})"));
  // A section that is no object cannot take a scenario member and has to pass through unchanged.
  set.sidecar().unknown.set("piece_layer", Json::string("not an object"));
  IoReport report;
  set.write(dir.path(), WriteKind::map_folder, report);
  ASSERT_TRUE(report.ok()) << report.summary();
  const auto av = read_file(dir / "AV.DAT");
  EXPECT_EQ(av[0], 0);
  EXPECT_EQ(av[1], 0);
  const Json written = Json::parse(vlk::testing::read_text(dir / "VELKOR.JSON"));
  EXPECT_EQ(written.find("catalogue")->dump(false), R"({"rows":600,"scenario":7})");
  EXPECT_EQ(written.find("piece_layer")->dump(false), R"("not an object")");
  EXPECT_TRUE(written.find("remake_only")->as_bool(false));
  // The set in memory is unchanged.
  EXPECT_EQ(scenario_word(set), 7);
  EXPECT_EQ(set.sidecar().unknown.find("catalogue")->find("scenario"), nullptr);

  const SaveSet back = SaveSet::read(dir.path(), SetKind::map, report);
  EXPECT_TRUE(report.ok()) << report.summary();
  // The read puts the number from the sidecar back into the AV.DAT buffer, so code that works on
  // the set does not see the detour.
  EXPECT_EQ(scenario_word(back), 7);
}

TEST(SaveSetWrite, ResizedBufferIsReportedAndTheRestWritten) {
  TempDir dir;
  SaveSet set(SetKind::map);
  // A buffer of the wrong size is not written at all, neither cut nor padded. The other 12 map
  // files still are, which the count of entries confirms.
  set.file(SaveFile::dc).resize(100);
  IoReport report;
  set.write(dir.path(), WriteKind::map_folder, report);
  ASSERT_EQ(report.issues.size(), 1u);
  EXPECT_EQ(report.summary(), "DC.DAT: buffer has 100 bytes, expected 3072");
  EXPECT_TRUE(report.original_failed);
  EXPECT_EQ(entries(dir.path()).size(), 12u);

  const auto file = dir.write("plain", "x");
  // A path below a regular file can never become a folder. The write gives up there with a single
  // issue instead of one for each table file.
  set.write(file / "sub", WriteKind::map_folder, report);
  ASSERT_EQ(report.issues.size(), 1u);
  EXPECT_TRUE(report.issues[0].message.starts_with("cannot create folder: ")) << report.issues[0].message;
  // The system's reason comes apart from the message, for whoever reports the failure.
  EXPECT_FALSE(report.issues[0].reason.empty());
  EXPECT_TRUE(report.issues[0].message.ends_with(": " + report.issues[0].reason)) << report.issues[0].message;
  EXPECT_TRUE(report.original_failed);
}

TEST(SaveSetWrite, SystemReasonOfAFailedFileComesApart) {
  TempDir dir;
  const fs::path folder = dir / "map";
  fs::create_directories(folder / "MB.DAT");  // a folder cannot be replaced by a file
  SaveSet set(SetKind::map);
  IoReport report;
  set.write(folder, WriteKind::map_folder, report);
  ASSERT_FALSE(report.issues.empty());
  // MB.DAT is the first entry of the table, so its issue comes first whatever happens to the files
  // after it.
  const FileIssue& issue = report.issues.front();
  EXPECT_EQ(issue.file, "MB.DAT");
  EXPECT_EQ(issue.reason, "a folder, not a regular file") << issue.message;
  EXPECT_TRUE(issue.message.ends_with(": " + issue.reason)) << issue.message;
}

TEST(SaveSetWrite, NeverWritesThroughLinksOrIntoSpecialFiles) {
  TempDir dir;
  const fs::path folder = dir / "save";
  fs::create_directories(folder);
  const auto outside = dir.write("outside.dat", "keep");
  make_fifo(dir / "pipe");
  make_fifo(folder / "MB.DAT");
  // The three obstacles differ: a FIFO under the table name itself, a link to a FIFO and a link to
  // a regular file outside the folder.
  fs::create_symlink(dir / "pipe", folder / "AV.DAT");
  fs::create_symlink(outside, folder / "DC.DAT");
  SaveSet set(SetKind::save);
  IoReport report;
  // Opening a pipe for writing waits for a reader: a writer that tried would never return.
  const auto child = vlk::testing::run_in_child([&] { set.write(folder, WriteKind::save_folder, report); }, 30);
  ASSERT_TRUE(child.exited && child.exit_code == 0) << "the write blocked or failed: " << child.err;
  // The report filled in the child stays in that process, so the write is done again here, where
  // the issues can be checked.
  set.write(folder, WriteKind::save_folder, report);
  ASSERT_EQ(report.issues.size(), 3u) << report.summary();
  EXPECT_EQ(report.issues[0].file, "MB.DAT");
  EXPECT_EQ(report.issues[0].message, "'" + (folder / "MB.DAT").string() + "' is a device, pipe or socket; not written");
  EXPECT_EQ(report.issues[1].file, "DC.DAT");
  EXPECT_EQ(report.issues[1].message,
            "cannot write '" + (folder / "DC.DAT").string() + "': cannot create file: a symbolic link");
  // Refusals in the writer's own words carry no system reason.
  EXPECT_EQ(report.issues[0].reason, "");
  EXPECT_EQ(report.issues[1].reason, "");
  EXPECT_EQ(report.issues[2].file, "AV.DAT");
  EXPECT_TRUE(report.original_failed);
  EXPECT_EQ(vlk::testing::read_text(outside), "keep");
  // The link must still be a link: replacing it with a new regular file would keep the outside
  // file intact but would still be a change the writer is not to make.
  EXPECT_TRUE(fs::is_symlink(folder / "DC.DAT"));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder / "MB.DAT")));
  // A refused file does not stop the others; this one was written in full.
  EXPECT_EQ(read_file(folder / "MR.DAT"), std::vector<std::uint8_t>(32768, 0));
  // No temporary file is left behind.
  for (const auto& name : entries(folder)) EXPECT_FALSE(name.starts_with(".")) << name;
}

// Nothing in the folder is deleted or renamed: the files of the other kind of set, a sidecar when
// the set has none and names that differ from the written ones only in case stay as they were.
TEST(SaveSetWrite, CaseVariantsAndFilesItDoesNotWriteStay) {
  TempDir dir;
  // The lower-case files hold patterns while the set is all zeros, so writing into one of them
  // would show. The test needs a file system that tells upper from lower case.
  write_files(dir.path(), 16, true);
  vlk::testing::write_file(dir / "Velkor.Json", {'{', '}'});
  vlk::testing::write_file(dir / "sav", {1});
  fs::remove(dir / "mh.dat");
  // A folder named mh.dat must not get in the way of MH.DAT: what counts for the write is the
  // exact name.
  fs::create_directory(dir / "mh.dat");
  // The link leads nowhere until the first write creates SB.DAT.
  fs::create_symlink("SB.DAT", dir / "Sb.Dat");
  for (const WriteKind kind : {WriteKind::map_folder, WriteKind::save_folder}) {
    // The second round starts from the folder the first one left, so the upper-case map files are
    // already there and are overwritten.
    const std::map<std::string, std::string> before = vlk::testing::tree(dir.path());
    SaveSet set(SetKind::map);
    IoReport report;
    set.write(dir.path(), kind, report);
    ASSERT_TRUE(report.ok()) << report.summary();
    const std::map<std::string, std::string> after = vlk::testing::tree(dir.path());
    const std::size_t written = kind == WriteKind::save_folder ? 16 : 13;
    for (const auto& [path, content] : before) {
      bool own = path == "SAV" && kind == WriteKind::save_folder;
      // The comparison respects case, so mb.dat is not taken for a file the writer owns and must
      // keep its content.
      for (std::size_t i = 0; i < written; ++i) own = own || path == vlk::save::kSpecs[i].name;
      ASSERT_TRUE(after.contains(path)) << path << " went";
      if (!own) {
        EXPECT_EQ(after.at(path), content) << path;
      }
    }
    // The link to a written file is the written file itself: it sees the new bytes.
    EXPECT_EQ(read_file(dir / "Sb.Dat"), std::vector<std::uint8_t>(2080, 0));
  }
}

TEST(SaveSetWrite, WrittenSidecarIsJsonForPython) {
  vlk::testing::require_tools({"python3"});
  TempDir dir;
  SaveSet set(SetKind::save);
  // Bytes that are no UTF-8 (an event name a script made, say) still give a JSON text.
  set.sidecar().release = "Velkor \xFF\xED\xA0\x80 \xC3\xA9";
  set.sidecar().unknown.set("history", Json::parse(R"({"n": [0, -0, 10, 0.5e-3]})"));
  IoReport report;
  set.write(dir.path(), WriteKind::save_folder, report);
  ASSERT_TRUE(report.ok()) << report.summary();
  const fs::path sidecar = dir / "VELKOR.JSON";
  // Python prints in ASCII so that the result does not depend on the locale. The -0 comes out as 0
  // because Python reads it as an integer, and 0.5e-3 as 0.0005.
  EXPECT_EQ(vlk::testing::sh("python3 -c 'import json,sys; d=json.load(open(sys.argv[1], encoding=\"utf-8\")); "
                             "print(ascii(d[\"release\"]), d[\"history\"])' " +
                             vlk::testing::shell_quote(sidecar.string())),
            "'Velkor \\xff\\xed\\xa0\\x80 \\xe9' {'n': [0, 0, 10, 0.0005]}\n");
  // And it reads back.
  const SaveSet back = SaveSet::read(dir.path(), SetKind::detect, report);
  EXPECT_TRUE(report.ok()) << report.summary();
}

TEST(SaveSetWrite, WrittenSidecarPassesJq) {
  vlk::testing::require_tools({"jq"});
  TempDir dir;
  SaveSet set(SetKind::save);
  // JSON allows neither a bare control character nor a bare quote inside a string, so both must be
  // escaped in the file. The raw output of jq undoes the escapes and gives the bytes of the
  // release back.
  set.sidecar().release = "Velkor \x01\"x\"";
  set.sidecar().unknown.set("history", Json::parse(R"({"samples": [[1, 2]]})"));
  IoReport report;
  set.write(dir.path(), WriteKind::save_folder, report);
  ASSERT_TRUE(report.ok()) << report.summary();
  EXPECT_EQ(vlk::testing::sh("jq -e -r .release " + vlk::testing::shell_quote((dir / "VELKOR.JSON").string())),
            "Velkor \x01\"x\"\n");
}

}  // namespace
