// Saving a running game: the sidecar keys of the session, the news windows, write failures, and
// the state hash with its independent recomputation from the saved files.
#include <vlk/app/session/game_session.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <vlk/core/version.hpp>
#include <vlk/save/json.hpp>
#include <vlk/save/sidecar.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/testing/support.hpp>

#include "session_kit.hpp"

namespace vlk::app {
namespace {

namespace kit = session_kit;
namespace fs = std::filesystem;

// Parses the VELKOR.JSON that save() wrote, so the checks below see the file on disk and not the
// session's memory.
save::Sidecar saved_sidecar(const fs::path& folder) {
  return save::Sidecar::from_json_text(testing::read_text(folder / "VELKOR.JSON"));
}

// A missing remake_extras key gives an empty list, the same as an empty array would. Where the
// difference matters, the test looks the key up itself. The order of the file is kept.
std::vector<std::string> extras(const save::Sidecar& sidecar) {
  std::vector<std::string> out;
  if (const save::Json* list = sidecar.unknown.find("remake_extras"))
    for (const save::Json& item : list->items()) out.push_back(item.as_string());
  return out;
}

// The JSON text expected for save B spells out these values, so both must change together. The
// negative ys shows that the sign is kept, and two cells show how the nested list is written.
sim::city::Reservation reservation() {
  sim::city::Reservation r;
  r.tool = 12;
  r.variant = 3;
  r.group = 1;
  r.storeys = 2;
  r.x = 40;
  r.ys = -30;
  r.view_level = 3;
  r.level = 4;
  r.cells = {{40, 10}, {41, 10}};
  return r;
}

TEST(GameSessionSave, SidecarKeysOfTheSession) {
  const testing::TempDir tmp;
  const auto s = kit::new_game();
  kit::run(*s, 500);
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  ASSERT_TRUE(s->save(tmp.path() / "A").ok());
  EXPECT_EQ(log.count("' to " + log::path_str(tmp.path() / "A") + ": "), 1u);
  const save::Sidecar a = saved_sidecar(tmp.path() / "A");
  EXPECT_EQ(a.release, version_string());
  EXPECT_EQ(a.rules_hash, s->rules_hash());
  EXPECT_EQ(a.version, 2u);
  EXPECT_TRUE(a.vanilla);
  EXPECT_FALSE(a.remake_only);
  // The session's own keys are not fields of Sidecar; the parser leaves them in `unknown`, where
  // this test looks them up.
  const save::Json* rng = a.unknown.find("rng");
  ASSERT_NE(rng, nullptr);
  EXPECT_EQ(rng->find("state")->as_int(-1), s->simulation().rng().state());
  EXPECT_EQ(rng->find("actions")->as_int(-1), s->simulation().rng().action_counter());
  EXPECT_EQ(rng->find("ticks")->as_int(-1), static_cast<std::int64_t>(s->simulation().rng().session_ticks()));
  // With nothing to store, the keys are left out altogether instead of being written empty.
  EXPECT_EQ(a.unknown.find("message_log"), nullptr);
  EXPECT_EQ(a.unknown.find("reservations"), nullptr);
  EXPECT_EQ(a.unknown.find("remake_extras"), nullptr);

  LogEntry entry;
  entry.year = 1;
  entry.text = "HELLO";
  s->message_log().add(entry);
  // The test fills only the list and does not set reservations_used, yet the saved extras must
  // name "reservations".
  s->city()->state.reservations.push_back(reservation());
  s->city()->state.build_over_used = true;
  ASSERT_TRUE(s->save(tmp.path() / "B").ok());
  const save::Sidecar b = saved_sidecar(tmp.path() / "B");
  ASSERT_NE(b.unknown.find("message_log"), nullptr);
  EXPECT_EQ(b.unknown.find("message_log")->items().size(), 1u);
  // Compared as compact text, which pins the order of the keys as well as their values.
  EXPECT_EQ(b.unknown.find("reservations")->dump(false),
            R"([{"tool":12,"variant":3,"group":1,"storeys":2,"x":40,"ys":-30,"view_level":3,"level":4,)"
            R"("cells":[[40,10],[41,10]]}])");
  EXPECT_EQ(extras(b), (std::vector<std::string>{"build_over", "reservations"}));
  EXPECT_TRUE(b.remake_only);
  EXPECT_FALSE(b.vanilla);

  // The names stay when the flags are gone; an emptied reservation list is written as [].
  s->city()->state.reservations.clear();
  // With the list and both flags cleared, nothing in the current city state asks for the two names
  // any more. They can reach save C only because the session remembers them from before.
  s->city()->state.build_over_used = false;
  s->city()->state.reservations_used = false;
  s->message_log().clear();
  ASSERT_TRUE(s->save(tmp.path() / "C").ok());
  const save::Sidecar c = saved_sidecar(tmp.path() / "C");
  EXPECT_EQ(extras(c), (std::vector<std::string>{"build_over", "reservations"}));
  EXPECT_EQ(c.unknown.find("reservations")->dump(false), "[]");
  // Unlike the reservations, an emptied message log drops its key again.
  EXPECT_EQ(c.unknown.find("message_log"), nullptr);
  EXPECT_TRUE(c.remake_only);
  EXPECT_FALSE(c.vanilla);
}

TEST(GameSessionSave, NewsMemoryGoesIntoTheNewsFiles) {
  const testing::TempDir tmp;
  const auto s = kit::new_game();
  sim::city::News& news = s->city()->state.news;
  // The tables count from 1, the files from byte 0, so entry i is read back at offset i - 1. Each
  // table gets its own pattern, so that swapped files would show: for i = 100 they hold 100, 100
  // and 44 (300 - 256), for i = 10 they hold 10, 190 and 30.
  for (std::size_t i = 1; i <= 149; ++i) {
    news.ci(i) = static_cast<std::uint8_t>(i);
    news.ce(i) = static_cast<std::uint8_t>(200 - i);
    news.cj(i) = static_cast<std::uint8_t>(i * 3);
  }
  ASSERT_TRUE(s->save(tmp.path()).ok());
  const std::string ci = testing::read_text(tmp.path() / "CI.DAT");
  const std::string ce = testing::read_text(tmp.path() / "CE.DAT");
  const std::string cj = testing::read_text(tmp.path() / "CJ.DAT");
  ASSERT_EQ(ci.size(), 149u);
  for (std::size_t i = 1; i <= 149; ++i) {
    EXPECT_EQ(static_cast<std::uint8_t>(ci[i - 1]), i);
    EXPECT_EQ(static_cast<std::uint8_t>(ce[i - 1]), 200 - i);
    // The product passes 255 from i = 86 on (258 is stored as 2), so the expected value needs the
    // same narrowing. The other two patterns stay within a byte.
    EXPECT_EQ(static_cast<std::uint8_t>(cj[i - 1]), static_cast<std::uint8_t>(i * 3));
  }
}

TEST(GameSessionSave, FailedWriteIsReportedAndTheSessionSavesLater) {
  const testing::TempDir tmp;
  const auto s = kit::new_game();
  // A file where the folder should be: the folder cannot be made (also for root).
  std::ofstream(tmp.path() / "blocked") << "x";
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  // The parent of SAV01 is a plain file here. The failure must come back in the report and be
  // logged once; the text after "failed: " is the system's and is not compared.
  const save::IoReport bad = s->save(tmp.path() / "blocked" / "SAV01");
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(log.count("saving to " + log::path_str(tmp.path() / "blocked" / "SAV01") + " failed: "), 1u);
  // The failed save must leave the session able to tick and to save elsewhere.
  kit::run(*s, 10);
  EXPECT_TRUE(s->save(tmp.path() / "SAV01").ok());
  EXPECT_TRUE(fs::exists(tmp.path() / "SAV01" / "AV.DAT"));
}

TEST(GameSessionStateHash, StableWithoutTicksAndBlindToTheView) {
  const auto a = kit::new_game();
  const auto b = kit::new_game();
  const std::string first = a->state_hash();
  // A SHA-256 digest as 64 lower-case hex digits, the form Python's hexdigest() prints in the next
  // test.
  ASSERT_EQ(first.size(), 64u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(a->state_hash(), first);
  EXPECT_EQ(b->state_hash(), first);

  // Only b is changed from here on; `first` stays the reference for both sessions.
  b->set_view(render::Camera{.cell_x = 17, .cell_y = 33});
  GameSession::MapWindows windows;
  windows.views[0].zoom = 2;
  windows.views[0].level = 5;
  windows.views[1].camera = render::Camera{.cell_x = 9, .cell_y = 90};
  windows.views[1].stage = 2;
  windows.views[1].sat_scroll = 100;
  windows.dual = true;
  windows.split = 400;
  b->set_map_windows(windows);
  GameSession::ToolChoices tools;
  tools.variants = {1, 3, 8, 5, 4, 7, 2, 8, 4, 0};
  tools.tower_group = 2;
  b->set_tool_choices(tools);
  b->set_diagram_vehicle(12);
  EXPECT_EQ(b->state_hash(), first);

  // One tick must change the hash, otherwise a constant would pass all the checks above.
  a->tick();
  EXPECT_NE(a->state_hash(), first);
}

TEST(GameSessionStateHash, RecomputedFromTheSavedFiles) {
  if (!testing::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  const testing::TempDir tmp;
  const auto s = kit::new_game();
  kit::run(*s, 1234);
  // View settings made before the save, so the files may hold them while the hash must not depend
  // on them.
  s->set_view(render::Camera{.cell_x = 5, .cell_y = 6});
  s->set_diagram_vehicle(3);
  ASSERT_TRUE(s->save(tmp.path() / "S").ok());
  // No tick may run between the save, this hash and the clock text below, as all three must
  // describe the same moment.
  const std::string expected = s->state_hash();
  const sim::Rng& rng = s->simulation().rng();
  // The script zeroes five inclusive byte ranges of AV.DAT without changing its length: 0x3E to
  // 0x5F becomes 0x60 - 0x3E = 34 zero bytes. It then feeds the other files to one running digest,
  // so their order counts. The two sidecar keys join only when present, as compact JSON. The
  // temporary stream closes at the end of this statement, so the script is complete before Python
  // starts.
  std::ofstream(tmp.path() / "hash.py") << R"PY(
import hashlib, json, sys
folder, clock = sys.argv[1], sys.argv[2]
av = bytearray(open(folder + '/AV.DAT', 'rb').read())
for first, last in [(0x3E, 0x5F), (0x62, 0x83), (0xC8, 0xC9), (0x106, 0x119), (0x131E, 0x131F)]:
    av[first:last + 1] = bytes(last + 1 - first)
h = hashlib.sha256(bytes(av))
for name in ['MB', 'MR', 'MH', 'MA', 'DC', 'DB', 'DR', 'AP', 'PB', 'AS', 'SB', 'AT', 'CI', 'CE', 'CJ']:
    h.update(open(folder + '/' + name + '.DAT', 'rb').read())
side = json.load(open(folder + '/VELKOR.JSON'))
for key in ['count_limits', 'extra_buses']:
    if key in side:
        h.update(json.dumps(side[key], separators=(',', ':')).encode())
h.update(clock.encode())
print(h.hexdigest())
)PY";
  // Hashed last, as plain text, so its words, spaces and order must match what state_hash() uses.
  const std::string clock = fmt::format("rng {} {} {} ticks {}", rng.state(), rng.action_counter(),
                                        rng.session_ticks(), s->simulation().ticks());
  // The quoting keeps the clock text, which contains spaces, together as the script's second
  // argument.
  const testing::CommandResult r = testing::run("python3 " + testing::shell_quote((tmp.path() / "hash.py").string()) +
                                                " " + testing::shell_quote((tmp.path() / "S").string()) + " " +
                                                testing::shell_quote(clock));
  ASSERT_EQ(r.exit_code, 0);
  // print() ends its line with a newline, which state_hash() does not have.
  EXPECT_EQ(r.out, expected + "\n");
}

}  // namespace
}  // namespace vlk::app
