#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "editor_kit.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/editor/autosave.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;
using testkit::game_tables;
using Clock = Autosaver::Clock;
using std::chrono::seconds;

TEST(AutosaveFolderName, FoldsMapNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Rail Map 2", "rail-map-2"},
      {"  --S\xC3\xBC"
       "d--  ",
       "sued"},
      {"!!!", "map"},
      {"", "map"},
      {"A__B", "a-b"},
      {"MAP01", "map01"},
      {"-x-", "x"},
      {"\xFC", "map"},
      {"\xC3\x84RGER STRA\xC3\x9F"
       "E \xC3\x96L",
       "aerger-strasse-oel"},
      {"\xC2\xBFQU\xC3\xA9? \xE2\x96\xB2 \xC3", "qu"},
      {"stra\xC3\x9F" "e", "strasse"},
  };
  for (const auto& [name, folder] : cases) EXPECT_EQ(folder_name(name), folder) << name;
}

// A map name in the game's code page is read as its character set says: the codes of Ä, Ö, Ü
// and ß (typed in either case, stored as capitals) are these letters in the log and spelled in
// ASCII in the folder name.
TEST(Autosaver, GameTextNameIsReadByTheGamesCharacterSet) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc =
      Document::create_blank(game_tables(), 1, "Mahllo W\u00F6rld \u00C4\u00FC\u00DF");
  ASSERT_EQ(doc->name(), "MAHLLO W\x67RLD \x66\x68\x69");
  ASSERT_TRUE(doc->execute(SetHeight{3, 4, 15}).ok());
  Autosaver saver(dir / "auto", 180);
  const AutosaveOwner owner = AutosaveOwner::new_blank();
  const fs::path folder = dir / "auto" / "mahllo-woerld-aeuess";
  EXPECT_EQ(saver.folder_for(*doc, owner), folder);
  testing::LogCapture log;
  EXPECT_TRUE(saver.save_now(*doc, owner));
  EXPECT_EQ(log.count(fmt::format("autosaved 'MAHLLO W\u00D6RLD \u00C4\u00DC\u00DF' to {}", log::path_str(folder))),
            1u);
  EXPECT_TRUE(fs::exists(folder / "AV.DAT"));
}

// Earlier releases wrote no record and named the folder after the name's code-page bytes (Ü on
// the code of h gave "mhnchen"): such an autosave is still offered for a map of its name that was
// not saved after it, the one under the current name first; a folder without AV.DAT holds none,
// and a blank map of the name, which did not exist then, is offered none.
TEST(Autosaver, FindsAnEarlierReleasesAutosaveUnderTheCurrentOrTheEarlierFolderName) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "M\u00DCNCHEN");
  ASSERT_EQ(doc->name(), "M\x68NCHEN");
  const fs::path map = dir / "maps" / "muenchen";
  ASSERT_TRUE(doc->save(map).ok());
  const AutosaveOwner owner = AutosaveOwner::of_folder(map);
  const Autosaver saver(dir / "auto", 180);
  EXPECT_EQ(saver.folder_for(*doc, owner), dir / "auto" / "muenchen");
  EXPECT_EQ(saver.find(*doc, owner), std::nullopt);
  fs::create_directories(dir / "auto" / "mhnchen");
  EXPECT_EQ(saver.find(*doc, owner), std::nullopt);
  const auto saved = fs::last_write_time(map / "AV.DAT");
  const auto write_earlier = [&](const fs::path& folder, fs::file_time_type when) {
    ASSERT_TRUE(doc->write_copy(folder).ok());
    fs::last_write_time(folder / "AV.DAT", when);
  };
  write_earlier(dir / "auto" / "mhnchen", saved + seconds(5));
  EXPECT_EQ(saver.find(*doc, owner), dir / "auto" / "mhnchen");
  EXPECT_EQ(saver.find(*doc, AutosaveOwner::new_blank()), std::nullopt) << "a blank map is not offered it";
  write_earlier(dir / "auto" / "muenchen", saved + seconds(5));
  EXPECT_EQ(saver.find(*doc, owner), dir / "auto" / "muenchen");
  EXPECT_EQ(saver.folder_for(*doc, owner), dir / "auto" / "muenchen") << "the map's autosave replaces it";
  write_earlier(dir / "auto" / "muenchen", saved - seconds(5));
  EXPECT_EQ(saver.find(*doc, owner), std::nullopt) << "the map was saved after it";
}

// The autosave folder follows the rule of the editor's folders: the folder itself may be a link
// to a folder elsewhere (the player moved it), and the autosave is found there; a link inside it,
// to the map's folder or to a file of it, is not followed, so nothing is offered.
TEST(Autosaver, FindFollowsALinkedAutosaveFolderButNoLinkInsideIt) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "LINKED");
  ASSERT_TRUE(doc->execute(SetHeight{3, 4, 15}).ok());
  const AutosaveOwner owner = AutosaveOwner::new_blank();
  Autosaver writer(dir / "elsewhere", 180);
  ASSERT_TRUE(writer.save_now(*doc, owner));
  fs::create_directories(dir / "editor");
  fs::create_directory_symlink(dir / "elsewhere", dir / "editor" / "autosave");
  const Autosaver moved(dir / "editor" / "autosave", 180);
  EXPECT_EQ(moved.find(*doc, owner), dir / "editor" / "autosave" / "linked");

  const fs::path linked = dir / "elsewhere" / "linked";
  const struct {
    const char* what;
    std::function<void(const fs::path& folder)> make;
  } cases[] = {
      {"linked map folder", [&](const fs::path& folder) { fs::create_directory_symlink(linked, folder); }},
      {"linked AV.DAT",
       [&](const fs::path& folder) {
         fs::copy(linked, folder);
         fs::remove(folder / "AV.DAT");
         fs::create_symlink(linked / "AV.DAT", folder / "AV.DAT");
       }},
      {"linked MB.DAT",
       [&](const fs::path& folder) {
         fs::copy(linked, folder);
         fs::remove(folder / "MB.DAT");
         fs::create_symlink(linked / "MB.DAT", folder / "MB.DAT");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path own = dir / c.what;
    fs::create_directories(own);
    const Autosaver saver(own, 180);
    c.make(saver.named_folder(*doc));
    const testing::LogSetting levels("editor.io=debug", log::Level::debug);
    testing::LogCapture log;
    EXPECT_EQ(saver.find(*doc, owner), std::nullopt);
    EXPECT_EQ(log.count("not offered as an autosave"), 1u);
  }
}

// What a killed writer left beside the map folders of the editor's folders goes when the editor
// starts, its staging folder and its temporary file, in maps and in autosave (also where a link in
// the autosave folder's place leads); what a running writer has there stays.
TEST(AutosaveFolders, StartSweepRemovesWhatDeadWritersLeftBesideMapFolders) {
  testing::TempDir dir;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  files::ProcessStamp dead = files::this_process();
  dead.pid = child;
  const EditorDirs dirs = editor_dirs(dir / "user");
  fs::create_directories(dirs.maps);
  fs::create_directories(dir / "moved");
  fs::create_directory_symlink(dir / "moved", dirs.autosave);
  const std::string live = ".velkor-" + files::this_process().text() + "-1.tmp";
  for (const fs::path& folder : {dirs.maps, dir / "moved"}) {
    fs::create_directory(folder / "town");
    testing::write_file(folder / (".velkor-" + dead.text() + "-0.tmp"), {1});
    fs::create_directory(folder / (".town.new-" + dead.text() + "-0"));
    testing::write_file(folder / live, {1});
  }
  sweep_editor_leftovers(dirs);
  for (const fs::path& folder : {dirs.maps, dir / "moved"}) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{live, "town"})) << folder;
  }
}

TEST(AutosaveFolders, EditorDirsComposeWithoutCreating) {
  testing::TempDir dir;
  const EditorDirs dirs = editor_dirs(dir.path());
  EXPECT_EQ(dirs.maps, dir / "editor" / "maps");
  EXPECT_EQ(dirs.autosave, dir / "editor" / "autosave");
  EXPECT_FALSE(fs::exists(dir / "editor"));
}

TEST(Autosaver, SaveNowWritesEachStateOnceWithItsJournal) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "RAIL MAP 2");
  ASSERT_TRUE(doc->execute(SetHeight{3, 4, 15}).ok());
  ASSERT_FALSE(doc->execute(SetHeight{3, 4, 99}).ok());
  doc->begin("label");
  ASSERT_TRUE(doc->commit());
  Autosaver saver(dir / "auto", 180);
  const AutosaveOwner owner = AutosaveOwner::new_blank();
  const fs::path folder = dir / "auto" / "rail-map-2";
  EXPECT_EQ(saver.folder_for(*doc, owner), folder);
  testing::LogCapture log;
  EXPECT_TRUE(saver.save_now(*doc, owner));
  EXPECT_TRUE(saver.save_now(*doc, owner));
  EXPECT_EQ(log.count(fmt::format("autosaved 'RAIL MAP 2' to {}", log::path_str(folder))), 1u);
  EXPECT_EQ(saver.last_hash(), doc->state_hash());
  EXPECT_TRUE(doc->dirty()) << "an autosave does not make the document clean";
  save::IoReport report;
  EXPECT_EQ(Document::open(folder, game_tables(), report)->map(), doc->map());

  const std::string journal = testing::read_text(folder / std::string(kJournalFileName));
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back(), '\n');
  EXPECT_EQ(journal, doc->journal().to_jsonl());
  const testing::CommandResult jq =
      testing::run("jq -c . < " + testing::shell_quote((folder / std::string(kJournalFileName)).string()));
  ASSERT_EQ(jq.exit_code, 0) << jq.out;
  std::istringstream lines(jq.out);
  std::string line;
  std::vector<std::string> read;
  while (std::getline(lines, line)) read.push_back(line);
  ASSERT_EQ(read.size(), 5u);
  EXPECT_NE(read[0].find("\"base\":\"" + doc->journal().base() + "\""), std::string::npos) << read[0];
  for (std::size_t i = 1; i < read.size(); ++i) EXPECT_EQ(read[i].rfind("{\"op\":", 0), 0u) << read[i];
}

// An autosave is never written through a link in the map's autosave folder, nor lost for it: the
// changes go to the first free name beside it, which the log names and the map is offered from;
// what the link leads to is left as it was.
TEST(Autosaver, RefusedFolderSendsTheAutosaveToAFreeNameBesideIt) {
  const struct {
    const char* what;
    std::function<void(const fs::path& folder, const fs::path& elsewhere)> make;
    const char* why;
  } cases[] = {
      {"link to a folder", [](const fs::path& f, const fs::path& e) { fs::create_directory_symlink(e, f); },
       "is a symbolic link"},
      {"link to nothing", [](const fs::path& f, const fs::path& e) { fs::create_directory_symlink(e / "none", f); },
       "is a symbolic link"},
      {"file", [](const fs::path& f, const fs::path&) { testing::write_file(f, std::vector<std::uint8_t>{1}); },
       "is not a folder"},
      {"folder with a link",
       [](const fs::path& f, const fs::path& e) {
         fs::create_directories(f);
         fs::create_symlink(e / "MARK", f / "AV.DAT");
       },
       "holds the symbolic link AV.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    testing::write_file(elsewhere / "MARK", std::vector<std::uint8_t>{7});
    const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "STRA\u00DFE");
    ASSERT_TRUE(doc->execute(SetHeight{3, 4, 15}).ok());
    Autosaver saver(dir / "auto", 180);
    const AutosaveOwner owner = AutosaveOwner::new_blank();
    const fs::path named = dir / "auto" / "strasse";
    fs::create_directories(dir / "auto");
    c.make(named, elsewhere);
    // A second refused name is passed by too.
    fs::create_directory_symlink(elsewhere, dir / "auto" / "strasse_2");
    const fs::path free = dir / "auto" / "strasse_3";
    EXPECT_EQ(saver.named_folder(*doc), named);
    EXPECT_EQ(saver.folder_for(*doc, owner), free);
    testing::LogCapture log;
    ASSERT_TRUE(saver.save_now(*doc, owner));
    EXPECT_EQ(log.count(fmt::format("{} {}: the autosave of 'STRA\u00DFE' goes to {} beside it", log::path_str(named),
                                    c.why, log::path_str(free))),
              1u);
    EXPECT_EQ(log.count(fmt::format("autosaved 'STRA\u00DFE' to {}", log::path_str(free))), 1u);
    EXPECT_TRUE(fs::is_regular_file(free / "AV.DAT"));
    EXPECT_EQ(saver.find(*doc, owner), free);
    EXPECT_EQ(testing::tree(elsewhere), (std::map<std::string, std::string>{{"MARK", std::string(1, '\x07')}}));
  }
}

// The record beside an autosave names its map: the map's folder with the saved state the
// autosave continued from, or the blank map's id.
TEST(Autosaver, RecordNamesTheMapFolderAndItsSavedStateOrTheBlankMap) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "RECORD");
  ASSERT_TRUE(doc->save(dir / "maps" / "record").ok());
  ASSERT_TRUE(doc->execute(SetHeight{3, 4, 15}).ok());
  const AutosaveOwner blank = AutosaveOwner::new_blank();
  EXPECT_NE(blank.blank_id, AutosaveOwner::new_blank().blank_id);
  EXPECT_EQ(blank.blank_id.rfind(files::this_process().text() + "-", 0), 0u) << blank.blank_id;
  const struct {
    AutosaveOwner owner;
    std::string record;
  } cases[] = {
      {AutosaveOwner::of_folder(dir / "maps" / "." / "record"),
       fmt::format("{{\n  \"map_folder\": \"{}\",\n  \"saved_sha256\": \"{}\"\n}}\n",
                   (dir / "maps" / "record").string(), doc->saved_hash())},
      {blank, fmt::format("{{\n  \"blank_map\": \"{}\"\n}}\n", blank.blank_id)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const fs::path autosaves = dir / (c.owner.folder.empty() ? "blank" : "folder");
    Autosaver saver(autosaves, 180);
    ASSERT_TRUE(saver.save_now(*doc, c.owner));
    EXPECT_EQ(testing::read_text(autosaves / "record" / std::string(kAutosaveRecordFileName)), c.record);
  }
}

// An autosave that can never be offered again is written over by another map of its name: one
// of a blank map whose process has ended. A live blank map's autosave, another folder's (also
// one that is not there now: a drive may be unmounted) and one whose record cannot be read stay,
// and the autosave goes beside them.
TEST(Autosaver, WritesOverOnlyAnAutosaveThatIsNeverOfferedAgain) {
  testing::TempDir dir;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  files::ProcessStamp dead = files::this_process();
  dead.pid = child;
  fs::create_directories(dir / "maps" / "other");
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "REUSE");
  ASSERT_TRUE(doc->execute(SetHeight{3, 4, 15}).ok());
  const auto json = [](std::string_view key, const std::string& value) {
    return fmt::format("{{\"{}\": \"{}\"}}", key, value);
  };
  const struct {
    const char* what;
    std::string record;
    bool written_over;
  } cases[] = {
      {"blank map of an ended process", json("blank_map", dead.text() + "-1"), true},
      {"blank map of this process", json("blank_map", files::this_process().text() + "-999999"), false},
      {"another map folder", json("map_folder", (dir / "maps" / "other").string()), false},
      {"map folder not there", json("map_folder", (dir / "maps" / "gone").string()), false},
      {"unreadable record", "{", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path autosaves = dir / c.what;
    ASSERT_TRUE(doc->write_copy(autosaves / "reuse").ok());
    files::write_file(autosaves / "reuse" / std::string(kAutosaveRecordFileName), c.record);
    Autosaver saver(autosaves, 180);
    const AutosaveOwner owner = AutosaveOwner::new_blank();
    EXPECT_EQ(saver.find(*doc, owner), std::nullopt);
    ASSERT_TRUE(saver.save_now(*doc, owner));
    const fs::path used = c.written_over ? autosaves / "reuse" : autosaves / "reuse_2";
    EXPECT_EQ(saver.find(*doc, owner), used);
    EXPECT_EQ(testing::read_text(autosaves / "reuse" / std::string(kAutosaveRecordFileName)) == c.record,
              !c.written_over);
  }
}

// A map opened from its autosave (the Open dialog offers it) is the map its record names, with
// that map's last saved state: it autosaves onto the same folder and the record stays as it
// was, so the map is offered the newer state while it was not saved since. A blank map's record
// names its id; a folder without a record names no map.
TEST(Autosaver, MapOpenedFromItsAutosaveIsTheMapItsRecordNames) {
  testing::TempDir dir;
  const fs::path map = dir / "maps" / "hill";
  ASSERT_TRUE(Document::create_blank(game_tables(), 1, "HILL")->save(map).ok());
  save::IoReport report;
  const std::unique_ptr<Document> doc = Document::open(map, game_tables(), report);
  const AutosaveOwner owner = AutosaveOwner::of_folder(map);
  ASSERT_TRUE(doc->execute(SetHeight{3, 4, 15}).ok());
  Autosaver saver(dir / "auto", 180);
  ASSERT_TRUE(saver.save_now(*doc, owner));
  const fs::path autosave = dir / "auto" / "hill";
  const std::string record = testing::read_text(autosave / std::string(kAutosaveRecordFileName));

  const std::optional<AutosaveRecord> read = read_autosave_record(autosave);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->owner, owner);
  EXPECT_EQ(read->saved_sha256, doc->saved_hash());
  const std::unique_ptr<Document> resumed = Document::open(autosave, game_tables(), report);
  resumed->set_saved_hash(read->saved_sha256);
  EXPECT_TRUE(resumed->dirty());
  ASSERT_TRUE(resumed->execute(SetHeight{3, 5, 15}).ok());
  EXPECT_EQ(saver.folder_for(*resumed, read->owner), autosave);
  ASSERT_TRUE(saver.save_now(*resumed, read->owner));
  EXPECT_EQ(testing::read_text(autosave / std::string(kAutosaveRecordFileName)), record);
  EXPECT_EQ(Document::open(autosave, game_tables(), report)->state_hash(), resumed->state_hash());
  EXPECT_EQ(saver.find(*Document::open(map, game_tables(), report), owner), autosave);

  const std::unique_ptr<Document> blank = Document::create_blank(game_tables(), 1, "NEU");
  const AutosaveOwner id = AutosaveOwner::new_blank();
  ASSERT_TRUE(saver.save_now(*blank, id));
  const std::optional<AutosaveRecord> of_blank = read_autosave_record(dir / "auto" / "neu");
  ASSERT_TRUE(of_blank);
  EXPECT_EQ(of_blank->owner, id);
  EXPECT_EQ(of_blank->saved_sha256, "");
  EXPECT_EQ(read_autosave_record(map), std::nullopt) << "a map folder is no autosave";
}

// A blank map's autosave follows the map through its first save: from then on its record names
// the map's folder, so the map's next autosave goes into the same folder and none is left behind;
// the autosave, older than the save, is not offered until the next one. Another live blank map's
// autosave under the same name stays as it was.
TEST(Autosaver, BlankMapsAutosaveFollowsTheMapThroughItsFirstSave) {
  for (const bool beside_another : {false, true}) {
    SCOPED_TRACE(beside_another ? "beside another blank map's autosave" : "alone");
    testing::TempDir dir;
    const fs::path autosaves = dir / "auto";
    Autosaver saver(autosaves, 180);
    std::string other_record;
    if (beside_another) {
      const std::unique_ptr<Document> other = Document::create_blank(game_tables(), 1, "TESTKARTE");
      ASSERT_TRUE(other->execute(SetHeight{3, 4, 14}).ok());
      ASSERT_TRUE(Autosaver(autosaves, 180).save_now(*other, AutosaveOwner::new_blank()));
      other_record = testing::read_text(autosaves / "testkarte" / std::string(kAutosaveRecordFileName));
    }
    const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "TESTKARTE");
    const AutosaveOwner blank = AutosaveOwner::new_blank();
    ASSERT_TRUE(doc->execute(SetHeight{3, 4, 15}).ok());
    ASSERT_TRUE(saver.save_now(*doc, blank));
    const fs::path autosave = autosaves / (beside_another ? "testkarte_2" : "testkarte");
    ASSERT_TRUE(fs::is_regular_file(autosave / "AV.DAT"));

    ASSERT_TRUE(doc->execute(SetHeight{3, 5, 15}).ok());
    const fs::path map = dir / "maps" / "testkarte";
    ASSERT_TRUE(doc->save(map).ok());
    const AutosaveOwner saved = AutosaveOwner::of_folder(map);
    saver.hand_over(*doc, blank, saved);
    EXPECT_EQ(testing::read_text(autosave / std::string(kAutosaveRecordFileName)),
              fmt::format("{{\n  \"map_folder\": \"{}\",\n  \"saved_sha256\": \"\"\n}}\n", map.string()));
    EXPECT_EQ(saver.find(*doc, saved), std::nullopt) << "the map was saved after the autosave";

    ASSERT_TRUE(doc->execute(SetHeight{3, 6, 15}).ok());
    ASSERT_TRUE(saver.save_now(*doc, saved));
    EXPECT_EQ(saver.find(*doc, saved), autosave);
    std::vector<std::string> folders;
    for (const auto& e : fs::directory_iterator(autosaves)) folders.push_back(e.path().filename().string());
    std::sort(folders.begin(), folders.end());
    const std::vector<std::string> expected =
        beside_another ? std::vector<std::string>{"testkarte", "testkarte_2"} : std::vector<std::string>{"testkarte"};
    EXPECT_EQ(folders, expected);
    if (beside_another) {
      EXPECT_EQ(testing::read_text(autosaves / "testkarte" / std::string(kAutosaveRecordFileName)), other_record);
    }
  }
}

TEST(Autosaver, MaybeSaveWaitsForTheIntervalADirtyStateAndNoTransaction) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "TIMED");
  Autosaver saver(dir / "auto", 180);
  const AutosaveOwner owner = AutosaveOwner::new_blank();
  const Clock::time_point t0 = Clock::time_point{} + seconds(1000);
  const fs::path folder = saver.folder_for(*doc, owner);
  // The first call only starts the clock; a clean document is never written.
  EXPECT_FALSE(saver.maybe_save(*doc, owner, t0));
  EXPECT_TRUE(saver.started());
  EXPECT_FALSE(saver.maybe_save(*doc, owner, t0 + seconds(100000)));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(saver.last(), t0);

  ASSERT_TRUE(doc->execute(SetHeight{3, 4, 15}).ok());
  // The interval counts from the first call.
  EXPECT_FALSE(saver.maybe_save(*doc, owner, t0 + seconds(179)));
  doc->begin("stroke");
  EXPECT_FALSE(saver.maybe_save(*doc, owner, t0 + seconds(200)));
  EXPECT_EQ(saver.last(), t0) << "an open transaction does not move the interval start";
  ASSERT_TRUE(doc->commit());
  EXPECT_TRUE(saver.maybe_save(*doc, owner, t0 + seconds(201)));
  EXPECT_TRUE(fs::exists(folder / "MH.DAT"));
  EXPECT_EQ(saver.last(), t0 + seconds(201));
  // Already autosaved in this state: nothing more to do.
  EXPECT_FALSE(saver.maybe_save(*doc, owner, t0 + seconds(1000)));
  ASSERT_TRUE(doc->execute(SetHeight{3, 4, 16}).ok());
  EXPECT_FALSE(saver.maybe_save(*doc, owner, t0 + seconds(201 + 179)));
  EXPECT_TRUE(saver.maybe_save(*doc, owner, t0 + seconds(201 + 180)));
}

TEST(Autosaver, FailedWriteIsRetriedAtTheNextDueCall) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "RETRY");
  ASSERT_TRUE(doc->execute(SetHeight{3, 4, 15}).ok());
  // A file where the autosave folder's parent should be.
  testing::write_file(dir / "auto", std::vector<std::uint8_t>{1});
  Autosaver saver(dir / "auto", 10);
  const AutosaveOwner owner = AutosaveOwner::new_blank();
  const Clock::time_point t0{};
  EXPECT_FALSE(saver.maybe_save(*doc, owner, t0));
  testing::LogCapture log;
  EXPECT_FALSE(saver.maybe_save(*doc, owner, t0 + seconds(10)));
  EXPECT_EQ(log.count("autosave to "), 1u);
  EXPECT_TRUE(saver.last_hash().empty());
  fs::remove(dir / "auto");
  EXPECT_FALSE(saver.maybe_save(*doc, owner, t0 + seconds(19)));
  EXPECT_TRUE(saver.maybe_save(*doc, owner, t0 + seconds(20)));
  EXPECT_TRUE(fs::exists(dir / "auto" / "retry" / std::string(kJournalFileName)));
}

}  // namespace
}  // namespace vlk::editor
