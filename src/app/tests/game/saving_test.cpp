#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <csignal>
#include <cstdio>
#include <future>
#include <random>
#include <thread>
#include <tuple>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/files.hpp>
#include <vlk/testing/file_call_trap.hpp>
#include <vlk/testing/tools.hpp>

#include "files/internal.hpp"
#include "game_kit.hpp"
#include "save_kit.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using fixtures::AppDriver;
using game_kit::GameDriver;
using testing::shell_quote;
using namespace save_kit;

// The names in the saves folder, for leftovers of a swap.
std::vector<std::string> saves_entries(const UserDirs& dirs) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dirs.saves)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void write_text(const fs::path& path, std::string_view text) {
  testing::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(GameAppSaveSlot, SlotRangeFollowsTheCanvasAndNeedsAGame) {
  struct Case {
    bool classic;
    bool game;
    unsigned slot;
    bool written;
  };
  const Case cases[] = {
      {true, true, 11, false}, {false, true, 11, true}, {true, true, 10, true},  {true, true, 0, false},
      {false, true, 0, false}, {true, true, 41, false}, {false, true, 41, false}, {false, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("classic {} game {} slot {}", c.classic, c.game, c.slot));
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    GameDriver g(game_kit::quiet_settings(c.classic));
    ASSERT_TRUE(g.started);
    if (!c.game) GameAppAccess::session(g.app()).reset();
    const UserDirs dirs = dirs_of(g);
    EXPECT_EQ(game_kit::landed(g.app(), g.app().save_slot(c.slot, "NAME")), c.written);
    const fs::path folder = dirs.saves / fmt::format("SAV{:02}", c.slot);
    EXPECT_EQ(fs::exists(folder / "AV.DAT"), c.written);
    if (c.written) continue;
    EXPECT_EQ(log.count(fmt::format("save: no game running or slot {} outside 1..{}", c.slot, c.classic ? 10 : 40)),
              1u);
    EXPECT_TRUE(GameAppAccess::notices(g.app()).empty());
    EXPECT_FALSE(fs::exists(folder));
  }
}

// The save writer makes the user folders again where they have gone: the crash folder it makes
// is the user's alone, as the one of the start.
TEST(GameAppSaveWriter, CrashFolderMadeAgainIsPrivate) {
  GameDriver g(game_kit::quiet_settings(false));
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  fs::remove_all(dirs.crash);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(1, "NAME")));
  struct stat info {};
  ASSERT_EQ(::lstat(dirs.crash.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(GameAppSaveSlot, ModernSlotHoldsItsRecordAndThumbnailClassicSlotNeither) {
  testing::require_tools({"jq"});
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic);
    GameDriver g(game_kit::quiet_settings(classic));
    ASSERT_TRUE(g.started);
    g.session().state().month = 1;
    g.session().state().capital[2] = 123456;
    ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(3, "MEIN SPIEL")));
    const fs::path folder = dirs_of(g).slot_folder(3);
    EXPECT_TRUE(fs::exists(folder / "AV.DAT"));
    EXPECT_EQ(fs::exists(folder / "SLOT.JSON"), !classic);
    EXPECT_EQ(fs::exists(folder / "THUMB.PNG"), !classic);
    if (classic) continue;
    const std::string filter =
        R"(.label == "MEIN SPIEL" and .map_name == $name and .company_value == 123456 and .sequence == 0)"
        R"( and (.saved_at | test("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")))";
    testing::sh("jq -e --arg name " + shell_quote(g.session().name()) + " " + shell_quote(filter) + " " +
                shell_quote((folder / "SLOT.JSON").string()));
  }
}

TEST(GameAppSaveSlot, ThumbnailIsOpaqueRgbaOfSixtyFourBySixty) {
  const std::string python =
      testing::run("python3 -c 'import PIL' 2>/dev/null").exit_code == 0 ? "python3" : "/usr/bin/python3";
  if (testing::run(python + " -c 'import PIL' 2>/dev/null").exit_code != 0) GTEST_SKIP() << "no python with PIL";
  GameDriver g;
  ASSERT_TRUE(g.started);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().quick_save()));
  const fs::path png = dirs_of(g).quick_folder() / "THUMB.PNG";
  const std::string script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "print(im.size[0], im.size[1], im.mode, min(a for (_, _, _, a) in im.getdata()))\n";
  EXPECT_EQ(testing::sh(python + " -c " + shell_quote(script) + " " + shell_quote(png.string())), "64 60 RGBA 255\n");
}

TEST(GameAppSaveSlot, CompanyValueIsCapitalOfTheMonthsColumn) {
  struct Case {
    std::uint16_t month;
    std::size_t column;
  };
  for (const Case c : {Case{1, 2}, Case{4, 11}, Case{3, 0}}) {
    SCOPED_TRACE(c.month);
    GameDriver g;
    ASSERT_TRUE(g.started);
    sim::GameState& st = g.session().state();
    st.month = c.month;
    for (std::size_t i = 0; i < st.capital.size(); ++i) st.capital[i] = 1000 + static_cast<std::int64_t>(i);
    EXPECT_EQ(g.app().make_meta("X").company_value, 1000 + static_cast<std::int64_t>(c.column));
    ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(1, "X")));
    const std::optional<SlotMeta> meta = read_slot_meta(dirs_of(g).slot_folder(1));
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->company_value, 1000 + static_cast<std::int64_t>(c.column));
  }
}

TEST(GameAppSaveSlot, FailedWriteKeepsThePreviousSaveWholeInBothCanvases) {
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic);
    GameDriver g(game_kit::quiet_settings(classic));
    ASSERT_TRUE(g.started);
    ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(3, "ALT")));
    const UserDirs dirs = dirs_of(g);
    const auto before = folder_files(dirs.slot_folder(3));
    const auto entries = saves_entries(dirs);
    g.d.frames(3);  // the game moves on, so a new save would differ
    const auto child = testing::run_in_child([&] {
      const rlimit limit{4096, 4096};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
      if (!g.app().save_slot(3, "NEU")) throw std::runtime_error("the save was not handed to the writer");
      // The writer's outcome is reported later, never inside the save.
      if (has_notice(g.app(), Text::save_failed)) throw std::runtime_error("the outcome came at once");
      g.app().finish_saves();
      if (g.app().last_save_landed() != false) throw std::runtime_error("the save did not fail");
      if (!has_notice(g.app(), Text::save_failed)) throw std::runtime_error("no save_failed message");
      // The notice says why: the system's reason for the failed write.
      if (!notice_holds(g.app(), "(FILE TOO LARGE)")) throw std::runtime_error("the notice does not give the reason");
      if (!g.app().game_unsaved()) throw std::runtime_error("a failed save counts as saved");
    });
    ASSERT_TRUE(child.exited) << child.err;
    EXPECT_EQ(child.exit_code, 0) << child.err;
    EXPECT_EQ(folder_files(dirs.slot_folder(3)), before);
    EXPECT_EQ(saves_entries(dirs), entries);  // nothing half-written left beside it
  }
}

// The quick save's bytes are made in the frame that saves; the writer thread writes them while
// the game goes on, and the outcome (the note, the log line, the game counting as saved) comes in
// a later frame.
TEST(GameAppSaveWriter, QuickSaveIsWrittenOffTheFrameAndReportedInALaterFrame) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g;
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  g.d.frames(3);
  WriterGate gate(g.app());
  ASSERT_TRUE(g.app().quick_save());
  const std::uint64_t saved_at = g.session().ticks();
  g.d.frames(3);
  EXPECT_FALSE(fs::exists(dirs.quick_folder()));
  EXPECT_EQ(g.app().quick_note(), "");
  EXPECT_EQ(log.count("quick save written"), 0u);
  EXPECT_EQ(g.app().saves_pending(), 3u);  // the gate, the quick save and its recording
  gate.open();
  ASSERT_TRUE(frames_until_landed(g));
  EXPECT_NE(gate.writer->load(), std::this_thread::get_id());
  EXPECT_TRUE(read_slot_info(dirs.quick_folder()).used);
  EXPECT_EQ(log.count("quick save written"), 1u);
  EXPECT_EQ(g.app().quick_note(), "SCHNELL GESPEICHERT");
  ASSERT_TRUE(frames_until_reported(g));
  // The game counts as saved at the moment it was saved, not at the report.
  EXPECT_EQ(GameAppAccess::saved_ticks(g.app()), saved_at);
}

// Saves given while the writer is busy wait for it and land in the order given: the later save
// of a slot is the one that stays, and every slot given is written.
TEST(GameAppSaveWriter, SavesInQuickSuccessionAllLandInOrder) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  WriterGate gate(g.app());
  ASSERT_TRUE(g.app().save_slot(2, "ERST"));
  ASSERT_TRUE(g.app().save_slot(3, "DREI"));
  g.d.frame();
  ASSERT_TRUE(g.app().save_slot(2, "ZWEIT"));
  EXPECT_EQ(g.app().saves_pending(), 5u);  // the gate, three saves, the recording of the one after a tick
  gate.open();
  g.app().finish_saves();
  EXPECT_EQ(g.app().last_save_landed(), true);
  for (const auto& [slot, label] : {std::pair{2u, "ZWEIT"}, std::pair{3u, "DREI"}}) {
    const std::optional<SlotMeta> meta = read_slot_meta(dirs.slot_folder(slot));
    ASSERT_TRUE(meta.has_value()) << slot;
    EXPECT_EQ(meta->label, label);
    EXPECT_TRUE(read_slot_info(dirs.slot_folder(slot)).used);
  }
  for (const std::string& name : saves_entries(dirs)) EXPECT_NE(name.front(), '.') << name;
}

// Fails a child of run_in_child, saying why on its standard error.
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  throw std::runtime_error(what);
}

// Lets the writer go after 20 s (`release`) unless the steps under it returned first: a step that
// waited for the held write would otherwise wait for ever. `fired` tells that it had to.
struct WriterWatch {
  explicit WriterWatch(std::function<void()> release) : thread([this, release = std::move(release)] {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(20), [this] { return returned; })) {
      fired = true;
      release();
    }
  }) {}
  WriterWatch(const WriterWatch&) = delete;
  WriterWatch& operator=(const WriterWatch&) = delete;
  ~WriterWatch() { done(); }
  void done() {
    {
      const std::lock_guard lock(mutex);
      returned = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool returned = false;
  std::atomic<bool> fired{false};
  std::thread thread;
};

// Quick saves pressed while one is written (a held F5 with the keyboard's repeat) replace each
// other while they wait, and so do their recordings: the quick slot and the recording are written
// once more each, with the newest game, and the presses share that one write's note.
TEST(GameAppSaveWriter, QuickSavesPressedWhileOneIsWrittenMakeOneMoreWrite) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g;
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  g.d.frames(3);
  std::uint64_t last_ticks = 0;
  {
    WriterGate gate(g.app());
    for (int press = 0; press < 20; ++press) {
      ASSERT_TRUE(g.app().quick_save());
      last_ticks = g.session().ticks();
      g.d.frame();
    }
    EXPECT_EQ(GameAppAccess::writes(g.app()).dropped(), 38u);
    EXPECT_EQ(g.app().saves_pending(), 41u);
  }
  ASSERT_TRUE(frames_until_landed(g));
  EXPECT_EQ(g.app().quick_note(), "SCHNELL GESPEICHERT");
  ASSERT_TRUE(frames_until_reported(g));
  EXPECT_EQ(log.count("save written atomically to"), 1u);
  EXPECT_EQ(log.count("quick save written"), 1u);
  EXPECT_EQ(log.count("replay written to"), 1u);
  const std::vector<ReplayInfo> replays = list_replays(dirs.replays_folder());
  ASSERT_EQ(replays.size(), 1u);
  EXPECT_EQ(replays[0].ticks, last_ticks);
  EXPECT_EQ(GameAppAccess::saved_ticks(g.app()), last_ticks);
  EXPECT_TRUE(read_slot_info(dirs.quick_folder()).used);
}

// No frame waits for a write: the autosave rotation and a load of another slot go on while a
// quick save is still being written. A save of the game left by a load reports to the new game
// only a failure, never that it counts as saved.
TEST(GameAppSaveWriter, FramesWaitForNoWrite) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(3, "DREI")));
  g.d.frames(3);
  {
    WriterGate gate(g.app());
    WriterWatch watch([&gate] { gate.open(); });
    ASSERT_TRUE(g.app().quick_save());
    ASSERT_TRUE(g.app().autosave());
    ASSERT_TRUE(g.app().save_slot(2, "ZWEI"));
    ASSERT_TRUE(g.app().load_slot(3));
    watch.done();
    EXPECT_FALSE(watch.fired) << "a read waited for a write of another target";
    EXPECT_FALSE(fs::exists(dirs.quick_folder()));
    const std::uint64_t loaded_saved = GameAppAccess::saved_ticks(g.app());
    gate.open();
    ASSERT_TRUE(frames_until_reported(g));
    EXPECT_EQ(GameAppAccess::saved_ticks(g.app()), loaded_saved);
  }
  EXPECT_TRUE(read_slot_info(dirs.quick_folder()).used);
  EXPECT_TRUE(read_slot_info(dirs.autosave_folder(1)).used);
  EXPECT_EQ(read_slot_meta(dirs.slot_folder(2)).value_or(SlotMeta{}).label, "ZWEI");

}

// The rows of a slot being written show the save given for it, and a load of it waits for that
// write where it is asked, with the window answering: the hourglass and the note that the game is
// saving are shown over the screen while it waits, and are gone once the game runs from the slot.
TEST(GameAppSaveWriter, SlotBeingWrittenIsListedAndLoadedOnceItsWriteLands) {
  GameDriver g(game_kit::english());
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  g.d.frames(3);
  WriterGate gate(g.app());
  ASSERT_TRUE(g.app().save_slot(4, "VIER"));
  ASSERT_TRUE(g.app().autosave());
  const std::string row = GameAppAccess::slot_lists(g.app()).row({SlotKind::player, 4}, g.app().language());
  EXPECT_TRUE(row.starts_with("VIER\v")) << row;
  // The writer chooses an autosave's folder when it writes: until then the autosave rows show
  // what the folders hold.
  EXPECT_NE(GameAppAccess::slot_lists(g.app()).row({SlotKind::autosave, 1}, g.app().language()).find("--"),
            std::string::npos);
  GameAppAccess::slot_lists(g.app()).set_view(SlotLists::View::players);
  EXPECT_EQ(g.app().list_rows(161), std::vector<std::string>{row});
  const GameSession* running = &g.session();
  ui::Desktop& desk = *GameAppAccess::desktop(g.app());
  const ui::CursorImage pointer = desk.cursor().image();
  const std::vector<std::uint8_t> before(desk.canvas().framebuffer().pixels().begin(),
                                         desk.canvas().framebuffer().pixels().end());
  const ui::CursorImage glass = ui::hourglass_cursor(pointer);
  int steps = 0;
  g.app().set_saving_shown([&] {
    // Each step of the wait: the window is presented with the hourglass and the note on it.
    ++steps;
    EXPECT_EQ(g.app().pointer_image(), glass);
    const render::Point at = desk.cursor().position();
    const render::Framebuffer8& fb = desk.canvas().framebuffer();
    EXPECT_EQ(fb.at(at), glass.colour[17]);
    // More pixels than the pointer's changed: the note's box is on the screen.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) changed += fb.pixels()[i] != before[i] ? 1u : 0u;
    EXPECT_GT(changed, 1000u) << "the note that the game is saving is not on the screen";
    EXPECT_EQ(&g.session(), running);
    EXPECT_FALSE(fs::exists(dirs.slot_folder(4)));
    if (steps == 2) gate.open();
    return true;
  });
  ASSERT_TRUE(g.app().load_slot(4));
  g.app().set_saving_shown({});
  EXPECT_GE(steps, 2);
  EXPECT_NE(&g.session(), running) << "the load was not carried out";
  EXPECT_EQ(g.app().pointer_image(), pointer) << "the hourglass stayed after the load";
  EXPECT_EQ(g.session().name(), read_slot_info(dirs.slot_folder(4)).name);
  g.d.frame();
  EXPECT_EQ(GameAppAccess::slot_lists(g.app()).row({SlotKind::player, 4}, g.app().language()), row);
  g.app().finish_saves();
  GameAppAccess::slot_lists(g.app()).set_view(SlotLists::View::autosaves);
  EXPECT_EQ(g.app().list_rows(161).size(), 1u);
}

// The frame never waits on the writer, whatever it writes: with the writer held inside a slot
// write, a recording's write and an autosave, every save and every load the frame can give
// returns, and the frames go on; once the writer goes on, everything given lands.
TEST(GameAppSaveWriter, FrameWaitsForNoWriteHeldInsideIt) {
  for (const std::string_view held : {"slot", "recording", "autosave"}) {
    SCOPED_TRACE(held);
    GameDriver g;
    ASSERT_TRUE(g.started);
    ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(3, "DREI")));
    ASSERT_TRUE(game_kit::landed(g.app(), g.app().quick_save()));
    g.d.frames(3);
    WriterHold hold(g.app());
    if (held == "autosave") {
      ASSERT_TRUE(g.app().autosave());
    } else {
      ASSERT_TRUE(g.app().save_slot(2, "ZWEI"));
    }
    ASSERT_TRUE(hold.wait_held());
    if (held == "recording") {
      hold.step();
      ASSERT_TRUE(hold.wait_held());
    }
    ASSERT_EQ(hold.kinds().back(), held);
    {
      WriterWatch watch([&hold] { hold.release(); });
      SaveStore& store = GameAppAccess::store(g.app());
      ASSERT_TRUE(g.app().quick_save());
      ASSERT_TRUE(g.app().save_slot(2, "NEU"));
      ASSERT_TRUE(g.app().autosave());
      ASSERT_TRUE(store.write_recording());
      // (A load of a slot in flight waits for it where it is asked: not a frame's own work.)
      g.d.frames(3);
      (void)GameAppAccess::slot_lists(g.app()).row({SlotKind::player, 2}, g.app().language());
      (void)GameAppAccess::slot_lists(g.app()).row({SlotKind::autosave, 1}, g.app().language());
      watch.done();
      EXPECT_FALSE(watch.fired) << "a call of the frame waited for the " << held << " write";
    }
    hold.release();
    g.app().finish_saves();
    EXPECT_EQ(g.app().last_save_landed(), true);
  }
}

// A recording is never put off by the saves given after it: with a quick save given while each
// write runs, every quick save that lands has its recording written right after it, or one write
// later.
TEST(GameAppSaveWriter, RecordingFollowsEachLandedQuickSaveAtMostOneWriteLater) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  g.d.frames(3);
  WriterHold hold(g.app());
  ASSERT_TRUE(g.app().quick_save());
  std::uint64_t last_ticks = 0;
  for (int press = 0; press < 10; ++press) {
    ASSERT_TRUE(hold.wait_held());
    g.d.frame();  // the game moves on, so that each recording holds more
    ASSERT_TRUE(g.app().quick_save());
    last_ticks = g.session().ticks();
    hold.step();
  }
  hold.release();
  g.app().finish_saves();
  const std::vector<std::string> kinds = hold.kinds();
  ASSERT_GE(kinds.size(), 11u);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != "slot") continue;
    const bool follows = (i + 1 < kinds.size() && kinds[i + 1] == "recording") ||
                         (i + 2 < kinds.size() && kinds[i + 2] == "recording");
    EXPECT_TRUE(follows) << "write " << i << " of " << fmt::format("{}", fmt::join(kinds, " "));
  }
  const std::vector<ReplayInfo> replays = list_replays(dirs_of(g).replays_folder());
  ASSERT_EQ(replays.size(), 1u);
  EXPECT_EQ(replays[0].ticks, last_ticks);
}

// A load asked for while its slot is written, whose write then fails, is not carried out as it
// was asked: the slot holds the older save, not what the row showed. The load waits in place, the
// failure's notice is shown over the question that follows, and once it is closed a yes loads the
// older save.
TEST(GameAppSaveWriter, LoadWaitingForAWriteThatFailsAsksBeforeTheOlderSave) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g(game_kit::english());
  ASSERT_TRUE(g.started);
  const std::unique_ptr<WriterHold> held = newer_save_held(g, true);
  ASSERT_NE(held, nullptr);
  WriterHold& hold = *held;
  const GameSession* running = &g.session();
  g.app().set_saving_shown([&] { return hold.release(), true; });
  ASSERT_TRUE(g.app().load_slot(3));
  EXPECT_EQ(g.app().window_name(), "question");
  EXPECT_EQ(&g.session(), running);
  EXPECT_EQ(g.app().last_save_landed(), false);
  // The failure's notice comes over the question; once it is clicked away, the question answers.
  ASSERT_TRUE(frames_until(g, [&] { return GameAppAccess::flow(g.app()).message_open(); }));
  g.d.key({ui::Key::enter, 0});
  ASSERT_TRUE(frames_until(g, [&] { return !GameAppAccess::flow(g.app()).message_open(); }));
  g.d.frames(2);
  EXPECT_EQ(g.app().window_name(), "question");
  EXPECT_EQ(log.count("load: slot 3 no longer holds what was chosen (its save failed); asking first"), 1u);
  EXPECT_EQ(log.count("'THE SAVE INTO THIS SLOT FAILED: IT HOLDS THE OLDER SAVE. / LOAD THIS SAVE?'"), 1u);
  EXPECT_EQ(read_slot_meta(dirs_of(g).slot_folder(3)).value_or(SlotMeta{}).label, "ALT");
  g.d.key({ui::Key::character, 'y'});
  ASSERT_TRUE(frames_until(g, [&] { return &g.session() != running; })) << "the yes did not load";
}

// After a failed quick save, the quick load asks before it loads the quick save on disk, and says
// that it is the older one, even when the game counts as saved.
TEST(GameAppSaveWriter, QuickLoadAfterAFailedQuickSaveSaysItIsTheOlderOne) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g(game_kit::english());
  ASSERT_TRUE(g.started);
  g.d.frames(3);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().quick_save()));
  WriterHold hold(g.app(), false);
  hold.fail("QUICK");
  ASSERT_FALSE(game_kit::landed(g.app(), g.app().quick_save()));
  ASSERT_FALSE(g.app().game_unsaved());
  const GameSession* running = &g.session();
  EXPECT_TRUE(g.app().quick_load());
  EXPECT_EQ(g.app().window_name(), "question");
  EXPECT_EQ(&g.session(), running);
  EXPECT_EQ(log.count("'LOAD THE QUICK SAVE? / THE LAST ONE FAILED: THIS IS THE OLDER ONE.'"), 1u);
}

// A load the player confirmed in the quick load's question and a quick save given in the same
// frame: the next frame's load waits in place for the quick save's write, which lands whole, and
// then loads it. The frame repairs no slot folder under the writer.
TEST(GameAppSaveWriter, ConfirmedQuickLoadWaitsForTheQuickSaveOfItsFrame) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  g.d.frames(3);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().quick_save()));
  const fs::path quick = dirs_of(g).quick_folder();
  const auto older = folder_files(quick);
  g.d.frames(3);
  WriterHold hold(g.app());
  GameAppAccess::confirm_load(g.app(), SlotId{SlotKind::quick, 1});
  ASSERT_TRUE(g.app().quick_save());
  const GameSession* running = &g.session();
  ASSERT_TRUE(hold.wait_held());
  bool waited = false;
  g.app().set_saving_shown([&] {
    waited = true;
    EXPECT_EQ(&g.session(), running);
    hold.release();
    return true;
  });
  g.d.frame();
  EXPECT_TRUE(waited) << "the load did not wait for the quick save";
  EXPECT_NE(&g.session(), running) << "the load was not carried out";
  EXPECT_EQ(g.app().last_save_landed(), true);
  // The newer quick save is the one on disk, and the one loaded.
  EXPECT_NE(folder_files(quick), older);
  const auto on_disk = session_kit::load(quick);
  const sim::GameState& now = g.session().state();
  EXPECT_EQ(std::tie(now.year, now.month, now.day, now.hour),
            std::tie(on_disk->state().year, on_disk->state().month, on_disk->state().day, on_disk->state().hour));
}

// A notice queued before a load outlasts it: the failure of a save is still told after the load
// that followed it in the same frame.
TEST(GameAppSaveWriter, FailureNoticeOutlastsALoad) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(3, "DREI")));
  WriterHold hold(g.app(), false);
  hold.fail("SAV02");
  ASSERT_FALSE(game_kit::landed(g.app(), g.app().save_slot(2, "ZWEI")));
  ASSERT_TRUE(has_notice(g.app(), Text::save_failed));
  const GameSession* running = &g.session();
  ASSERT_TRUE(g.app().load_slot(3));
  ASSERT_NE(&g.session(), running);
  EXPECT_TRUE(has_notice(g.app(), Text::save_failed));
}

#if defined(__x86_64__)
using testing::FileCallTrap;

// The saves touch no file on the thread that gives them: a quick save, a slot save and the
// autosave of a month's end made on a thread whose file calls are trapped make none, and all of
// them land, written by a writer thread started from a thread without the trap (the queue's
// starter seam).
TEST(GameAppSaveWriter, SavesTouchNoFileOnTheThreadThatGivesThem) {
  Settings settings = game_kit::quiet_settings();
  settings.autosave = AutosaveMode::monthly;
  GameDriver g(settings);
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  g.d.frames(3);
  // Threads for the writer are started by a thread of their own, made before the trap.
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> to_start;
  std::optional<std::thread> started;
  bool over = false;
  std::thread starter_thread([&] {
    std::unique_lock lock(mutex);
    while (true) {
      changed.wait(lock, [&] { return over || to_start; });
      if (!to_start) return;
      started.emplace(std::exchange(to_start, nullptr));
      changed.notify_all();
    }
  });
  GameAppAccess::writes(g.app()).set_starter([&](std::function<void()> run) {
    std::unique_lock lock(mutex);
    to_start = std::move(run);
    changed.notify_all();
    changed.wait(lock, [&] { return started.has_value(); });
    std::thread thread = std::move(*started);
    started.reset();
    return thread;
  });
  FileCallTrap::calls = 0;
  std::string failure;
  std::thread saver([&] {
    try {
      FileCallTrap::set_here();
    } catch (const std::exception& e) {
      failure = e.what();
      return;
    }
    if (!g.app().quick_save()) failure += " the quick save was not given;";
    if (!g.app().save_slot(3, "DREI")) failure += " the slot save was not given;";
    sim::GameState& st = g.session().state();
    const std::uint16_t month = st.month;
    st.day = static_cast<std::uint16_t>(sim::days_in_month(st.year, st.month));
    st.hour = 23;
    const std::size_t pending = g.app().saves_pending();
    for (int tick = 0; tick < 2000 && st.month == month; ++tick) GameAppAccess::run_ticks(g.app(), 20000);
    if (st.month == month) failure += " the month did not end;";
    if (g.app().saves_pending() <= pending) failure += " the month's end gave no autosave;";
  });
  saver.join();
  {
    const std::lock_guard lock(mutex);
    over = true;
  }
  changed.notify_all();
  starter_thread.join();
  ASSERT_TRUE(failure.empty()) << failure;
  EXPECT_EQ(FileCallTrap::calls.load(), 0u) << "system calls" << FileCallTrap::seen();
  g.app().finish_saves();
  EXPECT_EQ(g.app().last_save_landed(), true);
  EXPECT_TRUE(read_slot_info(dirs.quick_folder()).used);
  EXPECT_EQ(read_slot_meta(dirs.slot_folder(3)).value_or(SlotMeta{}).label, "DREI");
  EXPECT_TRUE(read_slot_info(dirs.autosave_folder(1)).used);
  EXPECT_EQ(list_replays(dirs.replays_folder()).size(), 1u);
}
#endif

// Fails every sync of the quick slot's files (its staging folder and what is in it) with EIO,
// through the file layer's seam; the other syncs are made by the system.
struct QuickSyncsFail {
  QuickSyncsFail() {
    files::detail::sync_hook = [](int fd) {
      std::error_code ec;
      const fs::path path = fs::read_symlink(fmt::format("/proc/self/fd/{}", fd), ec);
      if (path.string().find(".QUICK.new-") != std::string::npos) return EIO;
      return ::fsync(fd) == 0 ? 0 : errno;
    };
  }
  QuickSyncsFail(const QuickSyncsFail&) = delete;
  QuickSyncsFail& operator=(const QuickSyncsFail&) = delete;
  ~QuickSyncsFail() { files::detail::sync_hook = nullptr; }
};

// A landed save never loses its recording: the recording of a save that landed was taken over by
// the recording of a newer save waiting behind it, and that newer save fails; the recording is
// still written, holding the game up to the newer save.
TEST(GameAppSaveWriter, LandedSaveKeepsItsRecordingWhenTheNewerSaveFails) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  g.d.frames(3);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(1, "EINS")));
  g.app().finish_saves();
  const std::uint64_t first_ticks = g.session().ticks();
  g.d.frames(5);
  std::uint64_t newest_ticks = 0;
  {
    const QuickSyncsFail failing;
    {
      WriterGate gate(g.app());
      ASSERT_TRUE(g.app().save_slot(2, "ZWEI"));
      g.d.frames(5);
      ASSERT_TRUE(g.app().quick_save());
      newest_ticks = g.session().ticks();
      EXPECT_GE(GameAppAccess::writes(g.app()).dropped(), 1u);  // the slot's recording was taken over
    }
    g.app().finish_saves();
  }
  EXPECT_EQ(g.app().last_save_landed(), false);
  EXPECT_EQ(read_slot_meta(dirs.slot_folder(2)).value_or(SlotMeta{}).label, "ZWEI");
  EXPECT_FALSE(fs::exists(dirs.quick_folder()));
  const std::vector<ReplayInfo> replays = list_replays(dirs.replays_folder());
  ASSERT_EQ(replays.size(), 1u);
  EXPECT_GT(newest_ticks, first_ticks);
  EXPECT_EQ(replays[0].ticks, newest_ticks);
}

// A recording whose own save and every save it took over failed is not written, and no folder is
// made for it.
TEST(GameAppSaveWriter, RecordingOfSavesThatAllFailedIsNotWritten) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  g.d.frames(3);
  {
    const QuickSyncsFail failing;
    ASSERT_TRUE(g.app().quick_save());
    g.app().finish_saves();
  }
  EXPECT_EQ(g.app().last_save_landed(), false);
  EXPECT_TRUE(files::list_folder(dirs.replays_folder()).empty());
  // The next save that lands has it.
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().quick_save()));
  g.app().finish_saves();
  EXPECT_EQ(list_replays(dirs.replays_folder()).size(), 1u);
}

// Without a writer thread (a task limit) the save is written in the frame that saves, as before
// the writer existed: with its note, or with the failure's message box naming the reason, and the
// program's end waits for nothing.
TEST(GameAppSaveWriter, ThreadThatCannotStartWritesTheSaveInTheFrame) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  {
    GameDriver g;
    ASSERT_TRUE(g.started);
    GameAppAccess::writes(g.app()).set_starter([](std::function<void()>) -> std::thread {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    const UserDirs dirs = dirs_of(g);
    g.d.frames(3);
    ASSERT_TRUE(g.app().quick_save());
    EXPECT_TRUE(read_slot_info(dirs.quick_folder()).used);  // written before quick_save returned
    g.d.frame();
    EXPECT_EQ(g.app().quick_note(), "SCHNELL GESPEICHERT");
    EXPECT_EQ(g.app().saves_pending(), 0u);
    const auto child = testing::run_in_child([&] {
      const rlimit limit{4096, 4096};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
      check(g.app().save_slot(5, "FUENF"), "the save was not taken");
      check(g.app().saves_pending() == 2, "the save was not written at once");  // with its recording
      g.app().finish_saves();  // reports, as the next frame would
      check(g.app().last_save_landed() == false, "the save did not fail");
      check(notice_holds(g.app(), "(FILE TOO LARGE)"), "no message naming the reason");
    });
    ASSERT_TRUE(child.exited) << child.err;
    EXPECT_EQ(child.exit_code, 0) << child.err;
    EXPECT_FALSE(read_slot_info(dirs.slot_folder(5)).used);
    // A save given just before the end is written at once; the end finds nothing to wait for.
    ASSERT_TRUE(g.app().save_slot(6, "SECHS"));
    EXPECT_EQ(read_slot_meta(dirs.slot_folder(6)).value_or(SlotMeta{}).label, "SECHS");
  }
  EXPECT_GE(log.count("the writer thread cannot start"), 2u);
}

// The syncs of the file layer by the path of what each synced, seen through its seam; every sync
// is made by the system.
struct SyncWatch {
  SyncWatch() {
    const std::lock_guard lock(mutex());
    counts().clear();
    files::detail::sync_hook = [](int fd) {
      std::error_code ec;
      const fs::path path = fs::read_symlink(fmt::format("/proc/self/fd/{}", fd), ec);
      {
        const std::lock_guard guard(mutex());
        ++counts()[path.string()];
      }
      return ::fsync(fd) == 0 ? 0 : errno;
    };
  }
  SyncWatch(const SyncWatch&) = delete;
  SyncWatch& operator=(const SyncWatch&) = delete;
  ~SyncWatch() { files::detail::sync_hook = nullptr; }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::map<std::string, int>& counts() {
    static std::map<std::string, int> c;
    return c;
  }
};

// The files and folders below a folder, itself counted.
std::pair<std::size_t, std::size_t> tree_size(const fs::path& folder) {
  std::size_t regular = 0;
  std::size_t folders = 1;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_directory()) ++folders;
    if (entry.is_regular_file()) ++regular;
  }
  return {regular, folders};
}

// A save of a slot with its recording syncs each file once and each folder once after its last
// entry (the staging folders before their swap, the saves and replays folders after it).
TEST(GameAppSaveWriter, SlotSaveWithItsReplaySyncsEachFileAndFolderOnce) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  g.d.frames(3);
  std::map<std::string, int> synced;
  {
    const SyncWatch watch;
    ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(2, "ZWEI")));
    const std::lock_guard lock(SyncWatch::mutex());
    synced = SyncWatch::counts();
  }
  const std::vector<ReplayInfo> replays = list_replays(dirs.replays_folder());
  ASSERT_EQ(replays.size(), 1u);
  const auto [slot_files, slot_folders] = tree_size(dirs.slot_folder(2));
  const auto [replay_files, replay_folders] = tree_size(replays.front().folder);
  // The slot and the recording, and the two folders they were swapped into.
  const std::size_t expected = slot_files + slot_folders + replay_files + replay_folders + 2;
  std::size_t total = 0;
  for (const auto& [path, count] : synced) {
    EXPECT_EQ(count, 1) << path;
    total += static_cast<std::size_t>(count);
  }
  EXPECT_EQ(total, expected);
  EXPECT_EQ(synced.count(dirs.saves.string()), 1u);
  EXPECT_EQ(synced.count(dirs.replays_folder().string()), 1u);
  EXPECT_GE(slot_files, 18u);  // the save set, its sidecar, SLOT.JSON and THUMB.PNG
}

// A damaged slot may still hold something the player wants: the save list writes over it only
// after a yes; a no leaves it as it is.
TEST(GameAppSaveSlot, DamagedSlotIsWrittenOverOnlyAfterYes) {
  GameDriver g(game_kit::quiet_settings(true));
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(4, {})));
  fs::remove(dirs.slot_folder(4) / "AV.DAT");
  fs::create_directory(dirs.slot_folder(4) / "AV.DAT");
  ASSERT_TRUE(read_slot_info(dirs.slot_folder(4)).damaged);
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    g.app().save_into(4);
    ASSERT_EQ(g.app().window_name(), "question");
    EXPECT_TRUE(fs::is_directory(dirs.slot_folder(4) / "AV.DAT"));
    g.d.key({ui::Key::character, static_cast<std::uint8_t>(yes ? 'y' : 'n')});
    g.d.frames(2);
    g.app().finish_saves();
    EXPECT_EQ(fs::is_directory(dirs.slot_folder(4) / "AV.DAT"), !yes);
  }
  const SlotInfo info = read_slot_info(dirs.slot_folder(4));
  EXPECT_TRUE(info.used);
  EXPECT_FALSE(info.damaged);
  // A slot that is not damaged is saved into at once.
  g.app().save_into(5);
  EXPECT_NE(g.app().window_name(), "question");
  g.app().finish_saves();
  EXPECT_TRUE(read_slot_info(dirs.slot_folder(5)).used);
}

// A link or a file in a slot's place is a damaged slot: the save list asks first, and a yes
// replaces it by the new save without writing through the link. An earlier release's
// "<slot>.old" that is no folder is never taken for the previous save.
TEST(GameAppSaveSlot, LinkInTheSlotsPlaceIsReplacedAfterYesNeverWrittenThrough) {
  GameDriver g(game_kit::quiet_settings(true));
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(2, {})));
  const fs::path elsewhere = dirs.root / "elsewhere";
  fs::rename(dirs.slot_folder(2), elsewhere);
  const auto before = folder_files(elsewhere);
  fs::create_directory_symlink(elsewhere, dirs.slot_folder(4));
  g.d.frames(3);
  g.app().save_into(4);
  ASSERT_EQ(g.app().window_name(), "question");
  g.d.key({ui::Key::character, static_cast<std::uint8_t>('y')});
  g.d.frames(2);
  g.app().finish_saves();
  EXPECT_EQ(fs::symlink_status(dirs.slot_folder(4)).type(), fs::file_type::directory);
  const SlotInfo info = read_slot_info(dirs.slot_folder(4));
  EXPECT_TRUE(info.used);
  EXPECT_FALSE(info.damaged);
  EXPECT_EQ(folder_files(elsewhere), before);

  testing::write_file(dirs.saves / "SAV01.old", {1, 2, 3});
  EXPECT_TRUE(game_kit::landed(g.app(), g.app().save_slot(1, {})));
  EXPECT_TRUE(read_slot_info(dirs.slot_folder(1)).used);
  EXPECT_EQ(testing::read_file(dirs.saves / "SAV01.old"), (std::vector<std::uint8_t>{1, 2, 3}));
}

// A program killed (SIGKILL) at any moment of its saves, autosaves and quick saves loses nothing:
// after the repair every slot that held a save holds a whole one, and nothing staged is left.
TEST(GameAppSaveSlot, KilledDuringSavesAndAutosavesLosesNothing) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(1, "EINS")));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(game_kit::landed(g.app(), g.app().autosave()));
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().quick_save()));
  const std::vector<fs::path> slots{dirs.slot_folder(1), dirs.quick_folder(), dirs.autosave_folder(1),
                                    dirs.autosave_folder(2), dirs.autosave_folder(3)};
  std::mt19937 rng(109);
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        g.d.frame();
        (void)g.app().save_slot(1, "EINS");
        (void)g.app().autosave();
        (void)g.app().quick_save();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + rng() % 80));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    for (const fs::path& slot : slots) {
      SCOPED_TRACE(slot.filename().string());
      (void)recover_slot(slot);
      const SlotInfo info = read_slot_info(slot);
      EXPECT_TRUE(info.used && !info.damaged) << info.problem;
      EXPECT_NO_THROW((void)read_set(slot, save::SetKind::save));
    }
    for (const std::string& name : saves_entries(dirs)) EXPECT_NE(name.front(), '.') << name;
  }
}

// What writes that a kill stopped left in the saves and replays goes when the game starts, not
// when that slot or replay is written again: half-written folders are removed, an old save or
// recording moved aside from a place that is empty now goes back, and everything else (a running
// writer's folder, the player's own folders) stays.
TEST(GameAppStart, LeftoversOfKilledWritesGoAtStart) {
  std::fflush(nullptr);
  const pid_t gone = ::fork();
  if (gone == 0) std::_Exit(0);
  ::waitpid(gone, nullptr, 0);
  files::ProcessStamp dead = files::this_process();
  dead.pid = gone;
  const std::string killed = dead.text();
  const std::string running = files::this_process().text();
  struct Entry {
    std::string path;   // below the user folder; a folder holding AV.DAT with its own name
    bool stays;         // where it was
    std::string moved;  // the name it goes back to, when it does
  };
  const std::vector<Entry> entries = {
      {"saves/SAV01", true, {}},
      {"saves/.SAV01.new-" + killed + "-0", false, {}},
      {"saves/.SAV02.old-" + killed + "-0", false, "saves/SAV02"},
      {"saves/.SAV01.old-" + killed + "-1", false, {}},
      {"saves/.SAV05.new-" + running + "-0", true, {}},
      {"saves/Mine", true, {}},
      {"saves/.Mine.new", true, {}},
      {"replays/GAME-1", true, {}},
      {"replays/.GAME-1.new-" + killed + "-0", false, {}},
      {"replays/.GAME-2.old-" + killed + "-0", false, "replays/GAME-2"},
      {"replays/notes.tmp", true, {}},
  };
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::persisting([&](AppResources& r, AppConfig& c) {
    game_kit::with_maps()(r, c);
    for (const Entry& e : entries) {
      fs::create_directories(c.dirs.root / e.path);
      testing::write_file(c.dirs.root / e.path / "AV.DAT", std::vector<std::uint8_t>(e.path.begin(), e.path.end()));
    }
  }));
  // The repair is the writer's first write.
  d.app().finish_saves();
  const fs::path root = d.kit().config().dirs.root;
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.path);
    EXPECT_EQ(fs::exists(root / e.path), e.stays);
    if (!e.moved.empty()) {
      EXPECT_EQ(testing::read_text(root / e.moved / "AV.DAT"), e.path);
    }
  }
}

// A run killed after its game's recording folder was claimed and before the first recording
// landed in it leaves the folder empty; the next start removes it while this program holds the
// user folder's lock. A folder that holds anything, one of another name and, while another
// program may run (no lock), every folder stays.
TEST(GameAppStart, EmptyRecordingFoldersOfAKilledRunGoAtStart) {
  struct Entry {
    std::string name;  // below replays/
    bool holds_file;
    bool stays_locked;
  };
  const std::vector<Entry> entries = {
      {"HAFEN-20261229074501", false, false},
      {"HAFEN-20261229074501-2", false, false},
      {"HAFEN-20261229074502", true, true},
      {"Mine", false, true},
      {"HAFEN-2026", false, true},
      {".HAFEN-20261229074503", false, true},
  };
  for (const bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "unlocked");
    fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480},
                          game_kit::persisting([&](AppResources& r, AppConfig& c) {
                            game_kit::with_maps()(r, c);
                            if (!locked) c.unlocked = "the file system has no locks";
                            for (const Entry& e : entries) {
                              const fs::path folder = c.dirs.replays_folder() / e.name;
                              fs::create_directories(folder);
                              if (e.holds_file) testing::write_file(folder / "notes.txt", std::vector<std::uint8_t>{1});
                            }
                          }));
    d.app().finish_saves();
    const fs::path replays = d.kit().config().dirs.replays_folder();
    for (const Entry& e : entries) {
      SCOPED_TRACE(e.name);
      EXPECT_EQ(fs::exists(replays / e.name), e.stays_locked || !locked);
    }
  }
}

// A recording that an earlier release's stopped write left only as "<name>.tmp" is back under
// its name when the game starts, and so in the replay list; one beside its recording goes.
TEST(GameAppStart, EarlierReleasesWholeReplayTmpIsBackAtStart) {
  const auto session = session_kit::new_game();
  session_kit::run(*session, 10);
  const ReplayFile recording = capture_replay(*session);
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::persisting([&](AppResources& r, AppConfig& c) {
    game_kit::with_maps()(r, c);
    const fs::path replays = c.dirs.replays_folder();
    write_replay(recording, replays / "OLD-1.tmp");
    write_replay(recording, replays / "GAME-2");
    write_replay(recording, replays / "GAME-2.tmp");
  }));
  d.app().finish_saves();
  const fs::path replays = d.kit().config().dirs.replays_folder();
  EXPECT_EQ(read_replay(replays / "OLD-1").ticks, 10u);
  EXPECT_FALSE(fs::exists(replays / "OLD-1.tmp"));
  EXPECT_FALSE(fs::exists(replays / "GAME-2.tmp"));
  EXPECT_EQ(list_replays(replays).size(), 2u);
}

TEST(GameAppAutosave, FourAutosavesRotateThroughTheThreeFolders) {
  testing::require_tools({"jq"});
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g;
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(game_kit::landed(g.app(), g.app().autosave()));
  std::string sequences;
  for (unsigned n = 1; n <= 3; ++n) {
    sequences += testing::sh("jq .sequence " + shell_quote((dirs.autosave_folder(n) / "SLOT.JSON").string()));
    EXPECT_TRUE(fs::exists(dirs.autosave_folder(n) / "THUMB.PNG"));
  }
  EXPECT_EQ(sequences, "4\n2\n3\n");
  const sim::GameState& st = g.session().state();
  EXPECT_EQ(log.count(fmt::format("autosave {:03}-{:02}-{:02} into AUTO01 (sequence 4)", st.year, st.month, st.day)),
            1u);
  EXPECT_EQ(log.count(fmt::format("autosave {:03}-{:02}-{:02} into AUTO03 (sequence 3)", st.year, st.month, st.day)),
            1u);
  const std::optional<SlotMeta> meta = read_slot_meta(dirs.autosave_folder(1));
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->label, "");

  // The writer chooses from what the folders hold when it writes, not from what it wrote: a save
  // the player put into AUTO02 by hand, the next one to go, counts by its own record (here the
  // newest), so the oldest on disk, AUTO03, is replaced, and the sequence goes on from the highest
  // there.
  fs::remove_all(dirs.autosave_folder(2));
  fs::copy(dirs.autosave_folder(1), dirs.autosave_folder(2));
  SlotMeta by_hand = *meta;
  by_hand.sequence = 9;
  write_text(dirs.autosave_folder(2) / "SLOT.JSON", slot_meta_to_json(by_hand));
  const auto kept = folder_files(dirs.autosave_folder(2));
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().autosave()));
  EXPECT_EQ(folder_files(dirs.autosave_folder(2)), kept);
  EXPECT_EQ(read_slot_meta(dirs.autosave_folder(3)).value_or(SlotMeta{}).sequence, 10u);
  EXPECT_EQ(read_slot_meta(dirs.autosave_folder(1)).value_or(SlotMeta{}).sequence, 4u);
}

// An autosave writes over nothing but an autosave folder, or into a free place: what else stands
// in a folder's place (a file, a link, which is never read through, a link to nothing) is passed
// over, named once in the log, and left as it is.
TEST(GameAppAutosave, WhatIsNoAutosaveFolderIsPassedOverAndKept) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& place, const fs::path& outside)> make;
  };
  const std::vector<Case> cases = {
      {"file", [](const fs::path& place, const fs::path&) { write_text(place, "notes"); }},
      {"link to a save", [](const fs::path& place, const fs::path& outside) { fs::create_directory_symlink(outside, place); }},
      {"link to nothing", [](const fs::path& place, const fs::path& outside) { fs::create_directory_symlink(outside / "gone", place); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    GameDriver g;
    ASSERT_TRUE(g.started);
    const UserDirs dirs = dirs_of(g);
    const testing::TempDir outside_dir;
    // Outside the user folder: a save whose record says 50, which a read through the link would take.
    const fs::path outside = outside_dir.path() / "elsewhere";
    ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(1, "EINS")));
    fs::copy(dirs.slot_folder(1), outside);
    SlotMeta far;
    far.sequence = 50;
    write_text(outside / "SLOT.JSON", slot_meta_to_json(far));
    const auto outside_files = folder_files(outside);
    fs::create_directories(dirs.saves);
    const fs::path place = dirs.saves / "AUTO02";
    c.make(place, outside);
    const fs::file_type type = fs::symlink_status(place).type();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(game_kit::landed(g.app(), g.app().autosave()));
    EXPECT_EQ(read_slot_meta(dirs.saves / "AUTO01").value_or(SlotMeta{}).sequence, 3u);
    EXPECT_EQ(read_slot_meta(dirs.saves / "AUTO03").value_or(SlotMeta{}).sequence, 2u);
    EXPECT_EQ(fs::symlink_status(place).type(), type);
    EXPECT_EQ(folder_files(outside), outside_files);
    EXPECT_EQ(log.count("AUTO02 is a"), 1u);
  }
}

// An autosave folder whose writes fail is passed over while another can be had, so the other two
// go on rotating; its failure is told once, with its folder.
TEST(GameAppAutosave, FolderThatFailsIsToldOnceAndPassedOver) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  WriterHold hold(g.app(), false);
  hold.fail("AUTO01");
  std::size_t told = 0;
  for (int i = 0; i < 5; ++i) {
    (void)game_kit::landed(g.app(), g.app().autosave());
    if (notice_holds(g.app(), "AUTO01")) ++told;
    GameAppAccess::notices(g.app()).clear();
    g.d.frame();
  }
  EXPECT_EQ(told, 1u);
  EXPECT_FALSE(fs::exists(dirs.autosave_folder(1) / "AV.DAT"));
  // Autosaves 2 to 5 went into AUTO02 and AUTO03 in turn.
  EXPECT_EQ(read_slot_meta(dirs.autosave_folder(2)).value_or(SlotMeta{}).sequence, 3u);
  EXPECT_EQ(read_slot_meta(dirs.autosave_folder(3)).value_or(SlotMeta{}).sequence, 4u);
}

TEST(GameAppAutosave, OnlyOnTheMapScreenOutsideClassic) {
  {
    GameDriver g(game_kit::quiet_settings(true));
    ASSERT_TRUE(g.started);
    EXPECT_FALSE(g.app().autosave());
    EXPECT_FALSE(g.app().quick_save());
    EXPECT_FALSE(fs::exists(dirs_of(g).saves / "AUTO01"));
    EXPECT_FALSE(fs::exists(dirs_of(g).quick_folder()));
  }
  {
    GameDriver g;
    ASSERT_TRUE(g.started);
    GameAppAccess::screen(g.app()) = Screen::title;
    EXPECT_FALSE(g.app().autosave());
    EXPECT_FALSE(g.app().quick_save());
    EXPECT_FALSE(fs::exists(dirs_of(g).saves / "AUTO01"));
  }
}

TEST(GameAppSaving, AutosaveLeavesTheGameUnsavedQuickAndSlotSavesDoNot) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  g.d.frames(3);
  ASSERT_TRUE(g.app().game_unsaved());
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().autosave()));
  EXPECT_TRUE(g.app().game_unsaved());
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().quick_save()));
  EXPECT_FALSE(g.app().game_unsaved());
  EXPECT_TRUE(fs::exists(dirs_of(g).quick_folder() / "AV.DAT"));
  g.d.frames(3);
  ASSERT_TRUE(g.app().game_unsaved());
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(5, "")));
  EXPECT_FALSE(g.app().game_unsaved());
}

TEST(GameAppSaving, SlotHoldsTheRunningGameWithItsView) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  g.d.frames(5);
  GameAppAccess::camera(g.app()).cell_x = 40;
  GameAppAccess::camera(g.app()).cell_y = 52;
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(7, "ZURUECK")));
  const fs::path folder = dirs_of(g).slot_folder(7);
  // The same files as the session writes itself at that moment.
  const testing::TempDir direct;
  ASSERT_TRUE(g.session().save(direct.path()).ok());
  for (const auto& entry : fs::directory_iterator(direct.path())) {
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(testing::read_file(folder / entry.path().filename()), testing::read_file(entry.path()));
  }
  g.d.frames(5);
  GameAppAccess::camera(g.app()) = {};
  ASSERT_TRUE(g.app().load_slot(7));
  EXPECT_EQ(GameAppAccess::camera(g.app()).cell_x, 40);
  EXPECT_EQ(GameAppAccess::camera(g.app()).cell_y, 52);
}

TEST(GameAppNamedSave, EntryStartsWithTheOldLabelAndTakesSeventeenCharacters) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(4, "ALT")));
  g.d.frame();  // the map screen with its vehicle panel
  g.app().begin_named_save(4);
  ASSERT_EQ(g.app().window_name(), "text_input");
  const WindowManager& windows = GameAppAccess::game_windows(g.app());
  const formats::FmtWindow& entry = game_kit::game_fmt().window(19);
  EXPECT_EQ(windows.window_at(windows.size() - 1)->hit_offset(),
            g.app().window_position({static_cast<std::int32_t>(entry.width), static_cast<std::int32_t>(entry.height)}));
  for (const char c : std::string("X234567890ABCDEFGH")) {
    g.d.key({ui::Key::character, static_cast<std::uint8_t>(c)});
    g.d.frame();
  }
  g.d.key({ui::Key::enter});
  g.d.frame();
  g.app().finish_saves();
  EXPECT_FALSE(GameAppAccess::game_windows(g.app()).contains("text_input"));
  const std::optional<SlotMeta> meta = read_slot_meta(dirs_of(g).slot_folder(4));
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->label, "ALTX234567890ABCD");  // 17 characters
}

TEST(GameAppNamedSave, WithoutTheEntrySavesUnderTheOldLabel) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g;
  ASSERT_TRUE(g.started);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(6, "ALT")));
  g.d.frames(2);
  // A window table without the edit window: the entry cannot open.
  ui::fixtures::FmtText short_text;
  short_text.pad_to(12);
  const formats::T6Fmt short_fmt = short_text.read();
  GameAppAccess::desktop(g.app())->set_texts(&short_fmt, &g.d.kit().dial, &g.d.kit().pname);
  g.app().begin_named_save(6);
  g.app().finish_saves();
  EXPECT_EQ(log.count("save: the name entry did not open; saving slot 6 under its old name"), 1u);
  EXPECT_FALSE(g.app().game_unsaved());
  const std::optional<SlotMeta> meta = read_slot_meta(dirs_of(g).slot_folder(6));
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->label, "ALT");
  GameAppAccess::desktop(g.app())->set_texts(&game_kit::game_fmt(), &g.d.kit().dial, &g.d.kit().pname);
}

TEST(GameAppWindowPosition, CentresInTheDialogAreaOrTheClassicScreen) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  GameAppAccess::layout(g.app()).dialog_area = {100, 60, 640, 480};
  EXPECT_EQ(g.app().window_position({320, 105}), (render::Point{260, 247}));
  GameAppAccess::screen(g.app()) = Screen::title;
  EXPECT_EQ(g.app().window_position({200, 100}), (render::Point{220, 190}));
  EXPECT_EQ(g.app().window_position({641, 481}), (render::Point{0, 0}));  // halves truncate toward zero
}

}  // namespace
}  // namespace vlk::app
