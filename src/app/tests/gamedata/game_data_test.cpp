/*
 * Checks how a game folder is recognised and described: which program file, maps and language
 * discover_game_data reports, and how it words a refusal. write_game lays out a complete folder of
 * tiny files, and each test then leaves out, adds or replaces a few of them before the scan. The
 * later tests call the neighbouring functions directly: read_map_name for titles, add_mod_maps for
 * maps that come from mods, and unsupported_exe_message for program files that cannot be used.
 * Messages are compared closely, since they are what the player gets to read.
 */
#include <vlk/app/gamedata/game_data.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/core/sha256.hpp>
#include <vlk/mods/mod_maps.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/viewer/data_set.hpp>
#include <vlk/viewer/fixtures.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Creates the parent folders first, so callers can name a file in a folder that does not exist
// yet. An existing file is replaced, which tests use to change one file of a finished game folder.
void put(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, bytes);
}

// AV.DAT of 48 bytes whose title field holds `title`.
Bytes av_with_title(const Bytes& title) {
  Bytes av(48, 0);
  // The title field starts at byte 32 and runs to the end, 48 - 32 = 16 bytes. A longer title
  // would be copied past the end of the vector; a shorter one leaves zeros behind it.
  std::ranges::copy(title, av.begin() + 32);
  return av;
}

// A complete game folder with the given maps (folder name -> fill byte of its terrain files).
void write_game(const fs::path& dir, const std::vector<std::pair<std::string, std::uint8_t>>& maps,
                const std::vector<std::string>& skip = {}, bool lower_case = false) {
  for (const std::string& name : required_game_files()) {
    // Compared before the name is turned to lower case, so skip takes the spelling used by
    // required_game_files().
    if (std::ranges::find(skip, name) != skip.end()) continue;
    std::string spelled = name;
    if (lower_case) std::ranges::transform(spelled, spelled.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    put(dir / spelled, Bytes{1});
  }
  // Written apart from the list and in capitals even when lower_case is set. Tests that need
  // another spelling skip it and put their own file there.
  if (std::ranges::find(skip, "_.EXE") == skip.end()) put(dir / "_.EXE", Bytes{2});
  for (const auto& [folder, fill] : maps) {
    // The fill byte goes into the title and the terrain files alike. Two maps with the same fill
    // are thus identical, and with different fills they differ in both; fill 2 gives the title
    // "M\x02".
    put(dir / folder / "AV.DAT", av_with_title({'M', fill}));
    for (const char* f : {"MA.DAT", "MB.DAT", "MH.DAT", "MR.DAT"}) put(dir / folder / f, Bytes(8, fill));
  }
}

TEST(GameDataDiscovery, FindsFolderExeMapsAndLanguage) {
  const testing::TempDir tmp;
  // Two of the six folders count. Case does not matter, so map03 is taken; map1 has one digit,
  // MAPS1 has a letter in the number, and 00 and 11 lie outside 01 to 10.
  write_game(tmp.path(), {{"MAP02", 2}, {"map03", 3}, {"map1", 1}, {"MAP00", 4}, {"MAP11", 5}, {"MAPS1", 6}});
  const GameData data = discover_game_data(viewer::DataSet::scan(tmp.path()));
  EXPECT_EQ(data.root, tmp.path());
  EXPECT_EQ(data.game_dir, tmp.path());
  EXPECT_EQ(data.exe, tmp.path() / "_.EXE");
  EXPECT_EQ(data.dip_dat, tmp.path() / "DIP.DAT");
  EXPECT_EQ(data.language, Language::en);
  ASSERT_EQ(data.maps.size(), 2u);
  EXPECT_EQ(data.maps[0].scenario, 2u);
  EXPECT_EQ(data.maps[0].folder, tmp.path() / "MAP02");
  EXPECT_EQ(data.maps[0].name, "M\x02");
  EXPECT_EQ(data.maps[1].scenario, 3u);
  EXPECT_TRUE(data.maps[1].mod.empty());
  // Maps from a game folder carry no file contents and no mod name; both are filled for maps that
  // come from mods.
  EXPECT_EQ(data.maps[1].files, nullptr);
}

// A map's title stays as AV.DAT holds it, in the game's code page; the log reads it in its letters.
TEST(GameDataDiscovery, MapTitleIsLoggedInItsLetters) {
  const testing::TempDir tmp;
  write_game(tmp.path(), {{"MAP02", 2}});
  put(tmp / "MAP02" / "AV.DAT", av_with_title({'S', 'T', 'R', 'A', 0x69, 'E'}));
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  const GameData data = discover_game_data(viewer::DataSet::scan(tmp.path()));
  ASSERT_EQ(data.maps.size(), 1u);
  // The literal is split because a hex escape takes in every hex digit that follows, and E is one.
  EXPECT_EQ(data.maps[0].name, "STRA\x69" "E");
  EXPECT_EQ(log.count("map 02: 'STRA\u00DFE' in "), 1u);
}

TEST(GameDataDiscovery, RefusalsSayWhatIsWrong) {
  const testing::TempDir tmp;
  put(tmp / "readme.txt", Bytes{1});
  try {
    discover_game_data(viewer::DataSet::scan(tmp.path()));
    FAIL() << "no refusal";
  } catch (const DataError& e) {
    EXPECT_EQ(std::string(e.what()), tmp.path().string() +
                                         " holds no game data: T6.FMT was not found. Pass the folder of an import "
                                         "(velkor-cli import) or the game folder of your own installation with --data.");
  }
  // Same folder as before, now with T6.FMT in it, so the scan gets past the first refusal to the
  // list of missing files. The message has its own order, not that of the skip list.
  write_game(tmp.path(), {{"MAP01", 1}}, {"TILE.DAT", "_.EXE", "ASC16S.M16"});
  try {
    discover_game_data(viewer::DataSet::scan(tmp.path()));
    FAIL() << "no refusal";
  } catch (const DataError& e) {
    EXPECT_EQ(std::string(e.what()),
              "the game folder " + tmp.path().string() + " is incomplete; missing: ASC16S.M16, TILE.DAT, _.EXE");
  }
  // A fresh folder is needed: the one above already contains MAP01. Here MAP12 is the sole map,
  // and its number is too high to count.
  const testing::TempDir no_maps;
  write_game(no_maps.path(), {{"MAP12", 1}});
  EXPECT_THROW(
      {
        try {
          discover_game_data(viewer::DataSet::scan(no_maps.path()));
        } catch (const DataError& e) {
          EXPECT_EQ(std::string(e.what()),
                    "no maps (folders MAP01..MAP10 with AV.DAT) were found below " + no_maps.path().string());
          // The message is checked inside, then the error is thrown on so that EXPECT_THROW sees
          // it as well.
          throw;
        }
      },
      DataError);
}

// A backup ending in .orig wins over the plain program file, whichever of the two is in capitals,
// and the path comes back in the spelling found on disk.
TEST(GameDataDiscovery, ProgramFileSpellings) {
  struct Case {
    std::vector<std::string> files;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"_.EXE", "_.EXE.orig"}, "_.EXE.orig"},
      {{"_.EXE", "_.EXE.ORIG"}, "_.EXE.ORIG"},
      {{"_.exe"}, "_.exe"},
      {{"_.exe.orig", "_.EXE"}, "_.exe.orig"},
  };
  for (const Case& c : cases) {
    const testing::TempDir tmp;
    // Skips _.EXE so that the program files present are exactly those of the case; the other game
    // files are in lower case.
    write_game(tmp.path(), {{"MAP01", 1}}, {"_.EXE"}, true);
    for (const std::string& f : c.files) put(tmp / f, Bytes{7});
    const GameData data = discover_game_data(viewer::DataSet::scan(tmp.path()));
    EXPECT_EQ(data.exe, tmp.path() / c.expected) << c.expected;
    EXPECT_TRUE(fs::exists(data.exe));
  }
}

TEST(GameDataDiscovery, IdenticalMapsOfTwoEditionsAreListedOnce) {
  const testing::TempDir tmp;
  const fs::path de = tmp / "editions/de-cd/files";
  const fs::path us = tmp / "editions/us-cd/files";
  write_game(de, {{"MAP03", 3}, {"MAP04", 4}});
  // MAP03 has fill 3 in both editions and is the same map; MAP04 has 4 in one and 9 in the other.
  // Four folders therefore give three entries, with one line in the log about the duplicate.
  write_game(us, {{"MAP03", 3}, {"MAP04", 9}});
  for (const auto& [edition, priority] : {std::pair{"de-cd", 1}, std::pair{"us-cd", 2}}) {
    viewer_fixtures::add_edition_file(tmp.path(), edition, "DIP.DAT", Bytes{1}, priority,
                                      std::string_view(edition) == "de-cd" ? "de" : "en");
  }
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  const GameData data = discover_game_data(viewer::DataSet::scan(tmp.path()));
  ASSERT_EQ(data.maps.size(), 3u);
  // The shared MAP03 is listed under de-cd, the edition with priority 1, and the language reported
  // at the end is that edition's too.
  EXPECT_EQ(data.maps[0].edition, "de-cd");
  EXPECT_EQ(data.maps[1].edition, "de-cd");
  EXPECT_EQ(data.maps[2].edition, "us-cd");
  EXPECT_EQ(data.maps[2].scenario, 4u);
  EXPECT_EQ(log.count("is the same map as"), 1u);
  EXPECT_EQ(data.language, Language::de);
}

TEST(GameDataDiscovery, PlainFolderLanguageFollowsTheGermanReadme) {
  const testing::TempDir tmp;
  write_game(tmp.path(), {{"MAP01", 1}});
  // Scanned before and after LIESMICH.TXT is added, so that file is the one difference between the
  // two results.
  EXPECT_EQ(discover_game_data(viewer::DataSet::scan(tmp.path())).language, Language::en);
  put(tmp / "LIESMICH.TXT", Bytes{1});
  EXPECT_EQ(discover_game_data(viewer::DataSet::scan(tmp.path())).language, Language::de);
}

// A FIFO in the place of a map file is passed over at once: a plain open would wait for a writer
// for ever and hold up the start.
TEST(GameDataDiscovery, FifoInAMapFolderDoesNotHoldUpTheStart) {
  const testing::TempDir tmp;
  write_game(tmp.path(), {{"MAP02", 2}, {"MAP03", 3}});
  // One FIFO sits in a real map folder and is met by the scan; the other takes the place of AV.DAT
  // in a folder that is read by read_map_name alone.
  for (const fs::path& file : {tmp / "MAP03" / "MA.DAT", tmp / "m" / "AV.DAT"}) {
    fs::create_directories(file.parent_path());
    // mkfifo fails if the name is taken, so the MA.DAT from write_game has to go first. For the
    // second path there is nothing to remove, which is no error.
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  }
  // Runs in a child process with a limit of 20, so a blocked open fails this test and does not
  // stall the whole run. The checks inside throw, because a failed EXPECT in the child would not
  // be recorded in this process.
  const auto child = testing::run_in_child(
      [&] {
        const testing::LogCapture log;
        const GameData data = discover_game_data(viewer::DataSet::scan(tmp.path()));
        // MAP03 is still listed: its AV.DAT is a regular file and gives the name, and the
        // unreadable terrain file only causes a warning.
        if (data.maps.size() != 2 || data.maps[1].name != "M\x03") throw std::runtime_error("maps");
        if (log.count("MA.DAT in " + (tmp / "MAP03").string() + " cannot be read: a FIFO, not a regular file") != 1) {
          throw std::runtime_error("no warning");
        }
        if (!read_map_name(tmp / "m").empty()) throw std::runtime_error("a name from a FIFO");
      },
      20);
  EXPECT_TRUE(child.exited && child.exit_code == 0) << (child.timed_out ? "the start hangs" : child.err);
}

TEST(GameDataMapName, TrimsFillerAndBlanksInnerZeros) {
  const testing::TempDir tmp;
  struct Case {
    Bytes title;
    std::string expected;
  };
  // Zeros after the text are dropped as spaces are, but a zero between letters becomes a space: A,
  // 0, B and trailing spaces give "A B".
  const std::vector<Case> cases = {
      {{'A', 'B', 'C'}, "ABC"},
      {{'A', 0, 'B', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, "A B"},
  };
  for (const Case& c : cases) {
    put(tmp / "m/av.dat", av_with_title(c.title));
    EXPECT_EQ(read_map_name(tmp / "m"), c.expected);
  }
  // One byte short of the 48 that hold the whole title field, so there is no name at all rather
  // than a cut one. A missing folder also gives an empty name and no error.
  put(tmp / "m/av.dat", Bytes(47, 'X'));
  EXPECT_EQ(read_map_name(tmp / "m"), "");
  EXPECT_EQ(read_map_name(tmp / "none"), "");
}

TEST(GameDataModMaps, RejectsBadFilesAndAddsGoodOnes) {
  mods::ModMapScan scan;
  mods::ModMap good;
  good.mod = "island";
  good.layer = "island 1.0.0";
  good.folder = "MAP01";
  good.scenario = 7;
  good.name = {{"en", "ISLAND"}, {"de", "INSEL"}};
  // Each map file is present at its exact size, filled with zeros. The bad maps are copies of this
  // one with a single thing changed at a time.
  for (const save::FileSpec& spec : save::file_specs().first(save::kMapFileCount)) {
    good.files[std::string(spec.name)] = Bytes(spec.size, 0);
  }
  mods::ModMap short_av = good;
  short_av.folder = "SHORT";
  short_av.files["AV.DAT"].resize(7167);
  // Copied from the map with the short AV.DAT, so it has two faults; the report expected for it is
  // the missing file.
  mods::ModMap no_pb = short_av;
  no_pb.folder = "NOPB";
  no_pb.files.erase("PB.DAT");
  scan.maps = {short_av, no_pb};

  const testing::LogSetting levels("mods=warn", log::Level::warn);
  const testing::LogCapture log;
  GameData data;
  EXPECT_EQ(add_mod_maps(data, scan, Language::de), 0u);
  EXPECT_EQ(log.count("island 1.0.0: map maps/SHORT rejected: AV.DAT has 7167 bytes, a map file has 7168"), 1u);
  EXPECT_EQ(log.count("island 1.0.0: map maps/NOPB rejected: PB.DAT is missing"), 1u);

  scan.maps = {good};
  ASSERT_EQ(add_mod_maps(data, scan, Language::de), 1u);
  const MapEntry& entry = data.maps.back();
  EXPECT_EQ(entry.scenario, 7u);
  // A label built from mod, "maps" and folder, not a place on disk; the contents are in
  // entry.files.
  EXPECT_EQ(entry.folder, fs::path("island/maps/MAP01"));
  // The German name is picked from the two because the call asks for Language::de.
  EXPECT_EQ(entry.name, "INSEL");
  EXPECT_EQ(entry.mod, "island");
  EXPECT_TRUE(entry.edition.empty());
  ASSERT_NE(entry.files, nullptr);
  EXPECT_EQ(entry.files->file(save::SaveFile::pb).size(), 3450u);
}

TEST(GameDataUnsupportedExe, ExplainsKnownAndUnknownFiles) {
  const Bytes bytes = {1, 2, 3};
  const std::string digest = sha256_hex(bytes);
  content::EditionDb db;
  content::Edition edition;
  edition.id = "xx-cd";
  edition.name = "Test CD";
  edition.exe_path = "_.EXE";
  edition.exe_size = bytes.size();
  // Size and digest are taken from the same three bytes that are passed in below, so the database
  // recognises them as "Test CD".
  edition.exe_sha256 = digest;
  db.add(edition);
  const std::string known = unsupported_exe_message("/g/_.EXE", bytes, db);
  EXPECT_TRUE(known.starts_with("Test CD is recognised, but Velkor cannot play with it yet. Velkor reads the game's map"))
      << known;
  EXPECT_TRUE(known.ends_with("\n\n(file /g/_.EXE, 3 bytes, SHA-256 " + digest + ")")) << known;
  // Without the database the same bytes match no edition, and the message gives size and digest
  // and points to the backup file instead.
  const std::string unknown = unsupported_exe_message("/g/_.EXE", bytes);
  EXPECT_TRUE(unknown.starts_with("/g/_.EXE is not a program file Velkor knows (3 bytes, SHA-256 " + digest + "). "))
      << unknown;
  EXPECT_NE(unknown.find("backup _.EXE.orig next to it"), std::string::npos);
}

}  // namespace
}  // namespace vlk::app
