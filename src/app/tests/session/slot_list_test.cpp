// Rows of the load and save lists read from a save folder without building a game: the values of
// AV.DAT, the sidecar's flags and hidden scenario, and the files that show an empty slot.
#include <vlk/app/save_store/slot_folders.hpp>

#include <vlk/app/session/game_session.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/testing/as_user.hpp>
#include <vlk/testing/support.hpp>

#include "session_kit.hpp"

namespace vlk::app {
namespace {

namespace kit = session_kit;
namespace fs = std::filesystem;

void put(const fs::path& path, std::string_view text) {
  testing::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(SlotInfo, RowOfASavedGame) {
  const testing::TempDir tmp;
  const auto s = kit::new_game();
  kit::run(*s, 3 * 312 + 40);
  // The minute is the sub-tick over 5; the last twelve sub-ticks of an hour show minute 0.
  for (const auto& [sub_tick, minute] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
           {0, 0}, {7, 1}, {299, 59}, {300, 0}, {311, 0}}) {
    SCOPED_TRACE(sub_tick);
    s->state().sub_tick = sub_tick;
    const fs::path folder = tmp / ("S" + std::to_string(sub_tick));
    ASSERT_TRUE(s->save(folder).ok());
    const SlotInfo row = read_slot_info(folder);
    EXPECT_TRUE(row.used);
    EXPECT_EQ(row.scenario, kit::kScenario);
    EXPECT_EQ(row.year, s->state().year);
    EXPECT_EQ(row.month, s->state().month);
    EXPECT_EQ(row.day, s->state().day);
    EXPECT_EQ(row.hour, s->state().hour);
    EXPECT_EQ(row.minute, minute);
    EXPECT_EQ(row.name, s->name());
    EXPECT_EQ(row.company_value, s->state().capital[sim::economy::month_column(s->state().month)]);
    EXPECT_FALSE(row.modded);
    EXPECT_TRUE(row.vanilla);
    EXPECT_FALSE(row.remake_only);
  }
}

TEST(SlotInfo, EmptyRowsAndSidecarCases) {
  const testing::TempDir tmp;
  const fs::path folder = tmp / "SAV01";
  {
    const auto s = kit::new_game();
    ASSERT_TRUE(s->save(folder).ok());
  }
  const auto av = testing::read_file(folder / "AV.DAT");
  const std::string sidecar = testing::read_text(folder / "VELKOR.JSON");

  EXPECT_FALSE(read_slot_info(tmp / "none").used);

  // A short AV.DAT: damaged, with the warning naming both sizes.
  {
    testing::write_file(folder / "AV.DAT", std::vector<std::uint8_t>(av.begin(), av.end() - 1));
    testing::LogCapture log;
    const SlotInfo row = read_slot_info(folder);
    EXPECT_FALSE(row.used);
    EXPECT_TRUE(row.damaged);
    EXPECT_EQ(row.year, 0);
    EXPECT_EQ(log.count(log::path_str(folder) + ": AV.DAT has 7167 bytes, expected 7168; slot shown as damaged"), 1u);
    testing::write_file(folder / "AV.DAT", av);
  }

  // A remake-only save holds scenario 0 in AV.DAT and its scenario in a hiding section.
  {
    auto hidden = av;
    hidden[0] = 0;
    hidden[1] = 0;
    testing::write_file(folder / "AV.DAT", hidden);
    EXPECT_FALSE(read_slot_info(folder).used);
    put(folder / "VELKOR.JSON",
        sidecar.substr(0, sidecar.rfind('}')) + R"(,"catalogue":{"scenario":9},"remake_only":true})");
    const SlotInfo row = read_slot_info(folder);
    EXPECT_TRUE(row.used);
    EXPECT_EQ(row.scenario, 9u);
    EXPECT_TRUE(row.remake_only);
    EXPECT_FALSE(row.vanilla);
    testing::write_file(folder / "AV.DAT", av);
  }

  // A sidecar that cannot be parsed or is too large only loses the sidecar's facts.
  const testing::LogSetting levels("app=debug", log::Level::debug);
  put(folder / "VELKOR.JSON", "[1");
  {
    testing::LogCapture log;
    const SlotInfo row = read_slot_info(folder);
    EXPECT_TRUE(row.used);
    EXPECT_FALSE(row.vanilla);
    EXPECT_EQ(log.count(log::path_str(folder) + ": VELKOR.JSON not readable for the slot list: "), 1u);
  }
  put(folder / "VELKOR.JSON", sidecar);
  EXPECT_TRUE(read_slot_info(folder).vanilla);
  fs::resize_file(folder / "VELKOR.JSON", save::kSidecarSizeLimit + 1);
  {
    testing::LogCapture log;
    const SlotInfo row = read_slot_info(folder);
    EXPECT_TRUE(row.used);
    EXPECT_FALSE(row.vanilla);
    EXPECT_EQ(log.count(": VELKOR.JSON not readable for the slot list: 67108865 bytes, more than 67108864"), 1u);
  }
}

// What may lie in a slot in place of its files: each is listed as damaged with its reason, is
// never read beyond its format's size, and never blocks (a pipe) or ends the program (a folder).
TEST(SlotInfo, FilesThatAreNoSaveFilesMakeTheSlotDamaged) {
  const testing::TempDir tmp;
  const fs::path good = tmp / "GOOD";
  {
    const auto s = kit::new_game();
    ASSERT_TRUE(s->save(good).ok());
  }
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    std::string problem;
  };
  const std::vector<Case> cases{
      {"AV.DAT a folder",
       [](const fs::path& f) {
         fs::remove(f / "AV.DAT");
         fs::create_directory(f / "AV.DAT");
       },
       "AV.DAT: not a regular file"},
      {"AV.DAT a link to /dev/zero",
       [](const fs::path& f) {
         fs::remove(f / "AV.DAT");
         fs::create_symlink("/dev/zero", f / "AV.DAT");
       },
       "AV.DAT: a symbolic link"},
      {"AV.DAT a link to a good AV.DAT",
       [&](const fs::path& f) {
         fs::rename(f / "AV.DAT", f / "real");
         fs::create_symlink(f / "real", f / "AV.DAT");
       },
       "AV.DAT: a symbolic link"},
      {"AV.DAT a pipe",
       [](const fs::path& f) {
         fs::remove(f / "AV.DAT");
         ASSERT_EQ(::mkfifo((f / "AV.DAT").c_str(), 0600), 0);
       },
       "AV.DAT: not a regular file"},
      {"AV.DAT of 3 GB", [](const fs::path& f) { fs::resize_file(f / "AV.DAT", 3'000'000'000ULL); },
       "AV.DAT: 3000000000 bytes, more than 7168"},
      {"MR.DAT a folder",
       [](const fs::path& f) {
         fs::remove(f / "MR.DAT");
         fs::create_directory(f / "MR.DAT");
       },
       "MR.DAT: not a regular file"},
      {"CJ.DAT a link",
       [](const fs::path& f) {
         fs::remove(f / "CJ.DAT");
         fs::create_symlink("/dev/zero", f / "CJ.DAT");
       },
       "CJ.DAT: a symbolic link"},
      {"MB.DAT too long", [](const fs::path& f) { fs::resize_file(f / "MB.DAT", 16385); },
       "MB.DAT has 16385 bytes, expected 16384"},
      {"sidecar a pipe",
       [](const fs::path& f) {
         fs::remove(f / "VELKOR.JSON");
         ASSERT_EQ(::mkfifo((f / "VELKOR.JSON").c_str(), 0600), 0);
       },
       "VELKOR.JSON: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = tmp / "SAV01";
    fs::remove_all(folder);
    fs::copy(good, folder, fs::copy_options::recursive);
    c.spoil(folder);
    // In a child process: a read that blocked on the pipe or ran out of memory would not return.
    const testing::ChildResult child = testing::run_in_child(
        [&] {
          testing::LogCapture log;
          const SlotInfo row = read_slot_info(folder);
          const bool right = !row.used && row.damaged && row.problem == c.problem &&
                             log.count(log::path_str(folder) + ": " + c.problem + "; slot shown as damaged") == 1;
          if (!right) std::fprintf(stderr, "used %d damaged %d problem '%s'\n", row.used, row.damaged, row.problem.c_str());
          std::_Exit(right ? 0 : 1);
        },
        20);
    EXPECT_TRUE(child.exited && child.exit_code == 0) << child.err;
  }
  // The good save itself is no damaged slot.
  const SlotInfo row = read_slot_info(good);
  EXPECT_TRUE(row.used);
  EXPECT_FALSE(row.damaged);
  EXPECT_TRUE(row.problem.empty());
}

// The lists read of a remake-only save's sidecar only the sections that keep its scenario; they
// find the scenario the whole sidecar gives.
TEST(SlotInfo, ListFindsTheHiddenScenarioAsTheWholeSidecarDoes) {
  const testing::TempDir tmp;
  const fs::path folder = tmp / "SAV01";
  {
    const auto s = kit::new_game();
    ASSERT_TRUE(s->save(folder).ok());
  }
  auto av = testing::read_file(folder / "AV.DAT");
  av[0] = 0;
  av[1] = 0;
  testing::write_file(folder / "AV.DAT", av);
  const std::vector<std::pair<std::string, std::uint32_t>> cases{
      {R"({"catalogue":{"scenario":9}})", 9},
      {R"( { "a" : [ "}\"]", {"b": "{"} ] , "piece_layer" : { "scenario" : 12 } } )", 12},
      {R"({"catalogue":{"scenario":0},"piece_layer":{"scenario":7}})", 7},
      {R"({"catalogue":{"scenario":3},"catalogue":{"scenario":4}})", 4},
      {R"({"catalogue":{"scenario":70000}})", 0},
      {R"({"catal\u006fgue":{"scenario":5}})", 5},
      {R"({"catalogue":{"scenario":5},"x":1,})", 0},
      {R"({"catalogue":{"scenario":5}})" "\n", 5},
      {R"({})", 0},
      {R"({"catalogue":[1,2]})", 0},
      {R"({"x":"\\","catalogue":{"scenario":6}})", 6},
  };
  for (const auto& [text, scenario] : cases) {
    SCOPED_TRACE(text);
    put(folder / "VELKOR.JSON", text);
    const SlotInfo all = read_slot_info(folder);
    const SlotInfo list = read_slot_info(folder, SlotFacts::list);
    EXPECT_EQ(all.scenario, scenario);
    EXPECT_EQ(list.scenario, scenario);
    EXPECT_EQ(list.used, all.used);
  }
}

// The game's reader takes a file in any letter case, the exact name first: the slot check looks
// at the file it would take, and a used save must have every one of its files.
TEST(SlotInfo, FilesAreCheckedInAnyLetterCase) {
  const testing::TempDir tmp;
  const fs::path good = tmp / "GOOD";
  {
    const auto s = kit::new_game();
    ASSERT_TRUE(s->save(good).ok());
  }
  fs::copy(good, tmp / "outside", fs::copy_options::recursive);
  const fs::path outside = tmp / "outside";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::string problem;  // empty: a good save
  };
  const std::vector<Case> cases{
      {"mb.dat a link out of the slot",
       [&](const fs::path& f) {
         fs::remove(f / "MB.DAT");
         fs::create_symlink(outside / "MB.DAT", f / "mb.dat");
       },
       "mb.dat: a symbolic link"},
      {"mb.dat a pipe",
       [](const fs::path& f) {
         fs::remove(f / "MB.DAT");
         ASSERT_EQ(::mkfifo((f / "mb.dat").c_str(), 0600), 0);
       },
       "mb.dat: not a regular file"},
      {"mr.dat a folder",
       [](const fs::path& f) {
         fs::remove(f / "MR.DAT");
         fs::create_directory(f / "mr.dat");
       },
       "mr.dat: not a regular file"},
      {"MH.DAT missing", [](const fs::path& f) { fs::remove(f / "MH.DAT"); }, "MH.DAT: missing"},
      {"ci.dat missing", [](const fs::path& f) { fs::remove(f / "CI.DAT"); }, "CI.DAT: missing"},
      {"av.dat a link to a good AV.DAT",
       [&](const fs::path& f) {
         fs::remove(f / "AV.DAT");
         fs::create_symlink(outside / "AV.DAT", f / "av.dat");
       },
       "av.dat: a symbolic link"},
      {"Velkor.json a link out of the slot",
       [&](const fs::path& f) {
         fs::remove(f / "VELKOR.JSON");
         fs::create_symlink(outside / "VELKOR.JSON", f / "Velkor.json");
       },
       "Velkor.json: a symbolic link"},
      {"sav a link",
       [&](const fs::path& f) {
         fs::remove(f / "SAV");
         fs::create_symlink(outside / "SAV", f / "sav");
       },
       "sav: a symbolic link"},
      {"db.dat too long",
       [](const fs::path& f) {
         fs::rename(f / "DB.DAT", f / "db.dat");
         fs::resize_file(f / "db.dat", 8193);
       },
       "db.dat has 8193 bytes, expected 8192"},
      {"every name in lower case",
       [](const fs::path& f) {
         std::vector<fs::path> names;
         for (const auto& entry : fs::directory_iterator(f)) names.push_back(entry.path());
         for (const fs::path& path : names) {
           std::string name = path.filename().string();
           for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
           fs::rename(path, f / name);
         }
       },
       ""},
      {"a pipe beside the exact name the reader takes",
       [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "mb.dat").c_str(), 0600), 0); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = tmp / "SAV01";
    fs::remove_all(folder);
    fs::copy(good, folder, fs::copy_options::recursive);
    c.change(folder);
    const testing::ChildResult child = testing::run_in_child(
        [&] {
          testing::LogCapture log;
          const SlotInfo row = read_slot_info(folder);
          const bool right = c.problem.empty() ? row.used && !row.damaged
                                               : !row.used && row.damaged && row.problem == c.problem;
          if (!right) std::fprintf(stderr, "used %d damaged %d problem '%s'\n", row.used, row.damaged, row.problem.c_str());
          std::_Exit(right ? 0 : 1);
        },
        20);
    EXPECT_TRUE(child.exited && child.exit_code == 0) << child.err;
  }
}

// The row a slot list shows of a slot folder: the folder it reads (the old save an interrupted
// write moved aside, when only that is left), whether a folder of its own is in the slot's place,
// its summary and its record, read only for a real folder that holds something.
TEST(ListedSlot, RowOfEachKindOfSlotFolder) {
  const testing::TempDir made;
  {
    const auto s = kit::new_game();
    ASSERT_TRUE(s->save(made / "GAME").ok());
  }
  const SlotMeta meta{"Bahn", "MAP01", 5, "2026-12-14T21:56:07Z", 0};
  struct Case {
    const char* name;
    std::function<void(const fs::path& slot)> make;
    const char* read;  // the folder read, beside the slot
    bool real_folder;
    bool used;
    bool damaged;
    bool with_meta;
  };
  const auto save_at = [&](const fs::path& folder) {
    fs::copy(made / "GAME", folder, fs::copy_options::recursive);
    put(folder / "SLOT.JSON", slot_meta_to_json(meta));
  };
  const std::vector<Case> cases = {
      {"a save", save_at, "SAV01", true, true, false, true},
      {"only the old save moved aside", [&](const fs::path& slot) { save_at(slot.parent_path() / "SAV01.old"); },
       "SAV01.old", true, true, false, true},
      {"a damaged save", [&](const fs::path& slot) {
         save_at(slot);
         put(slot / "AV.DAT", "x");
       }, "SAV01", true, false, true, true},
      {"a folder without a save", [&](const fs::path& slot) {
         fs::create_directory(slot);
         put(slot / "SLOT.JSON", slot_meta_to_json(meta));
       }, "SAV01", true, false, false, false},
      {"a file in the slot's place", [&](const fs::path& slot) { put(slot, "x"); }, "SAV01", false, false, true, false},
      {"a link to a save", [&](const fs::path& slot) {
         save_at(slot.parent_path() / "elsewhere");
         fs::create_directory_symlink("elsewhere", slot);
       }, "SAV01", false, false, true, false},
      {"nothing", [](const fs::path&) {}, "SAV01", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir tmp;
    const fs::path slot = tmp / "SAV01";
    c.make(slot);
    const ListedSlotFolder row = read_listed_slot(slot);
    EXPECT_EQ(row.folder, tmp / c.read);
    EXPECT_EQ(row.real_folder, c.real_folder);
    EXPECT_EQ(row.info.used, c.used);
    EXPECT_EQ(row.info.damaged, c.damaged) << row.info.problem;
    EXPECT_EQ(row.meta, c.with_meta ? std::optional(meta) : std::nullopt);
  }
}

// A slot that this user may not look at or read (the saves folder or the slot folder of mode 000,
// as a chmod leaves it) is a damaged row with the system's reason: reading it never throws, and
// it has no record, no picture, and is read under its own name. Once it may be read again it is
// the save it was.
TEST(ListedSlot, SlotThatCannotBeLookedAtIsADamagedRowWithTheReason) {
  const testing::TempDir made;
  {
    const auto s = kit::new_game();
    ASSERT_TRUE(s->save(made / "GAME").ok());
  }
  struct Case {
    const char* name;
    const char* closed;  // below the user folder
    const char* reason;  // after the slot's path
    bool real_folder;
  };
  const Case cases[] = {
      {"a saves folder of mode 000", "saves", ": cannot look at it: Permission denied", false},
      {"a slot folder of mode 000", "saves/SAV01", ": cannot open folder: Permission denied", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir tmp;
    const fs::path slot = tmp / "saves/SAV01";
    fs::create_directories(slot.parent_path());
    fs::copy(made / "GAME", slot, fs::copy_options::recursive);
    put(slot / "SLOT.JSON", slot_meta_to_json(SlotMeta{"Bahn", "MAP01", 5, "2026-12-14T21:56:07Z", 0}));
    testing::give_to_ordinary_user(tmp.path());
    testing::as_ordinary_user([&] {
      const fs::path closed = tmp / c.closed;
      ::chmod(closed.c_str(), 0);
      std::optional<SlotInfo> info;
      std::optional<ListedSlotFolder> row;
      std::optional<SlotMeta> meta;
      ThumbRgb thumb;
      fs::path read;
      try {
        info = read_slot_info(slot);
        row = read_listed_slot(slot);
        meta = read_slot_meta(slot);
        thumb = read_thumbnail(slot, 24, 16);
        read = slot_folder_to_read(slot);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "reading the slot threw: " << e.what();
      }
      ::chmod(closed.c_str(), 0700);
      ASSERT_TRUE(info && row);
      const std::string reason = slot.string() + c.reason;
      EXPECT_TRUE(info->damaged);
      EXPECT_FALSE(info->used);
      EXPECT_EQ(info->problem, reason);
      EXPECT_EQ(row->folder, slot);
      EXPECT_EQ(row->real_folder, c.real_folder);
      EXPECT_TRUE(row->info.damaged);
      EXPECT_EQ(row->info.problem, reason);
      EXPECT_FALSE(row->meta);
      EXPECT_FALSE(meta);
      EXPECT_TRUE(thumb.rgb.empty());
      EXPECT_EQ(read, slot);
      const ListedSlotFolder again = read_listed_slot(slot);
      EXPECT_TRUE(again.info.used);
      EXPECT_FALSE(again.info.damaged) << again.info.problem;
      EXPECT_TRUE(again.meta);
    });
  }
}

}  // namespace
}  // namespace vlk::app
