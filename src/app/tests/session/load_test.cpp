// Loading saved games into a session: what the sidecar brings (rule options, random clock, log,
// history, reservations), what only loses extras, the failures, and determinism across loads.
#include <vlk/app/session/game_session.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <vlk/save/json.hpp>
#include <vlk/save/sidecar.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/testing/support.hpp>

#include "session_kit.hpp"

namespace vlk::app {
namespace {

namespace kit = session_kit;
namespace fs = std::filesystem;

save::Json read_json(const fs::path& file) { return save::Json::parse(testing::read_text(file)); }

// The temporary stream is closed at the end of the statement, so the file is complete before
// anyone loads it.
void write_json(const fs::path& file, const save::Json& json) { std::ofstream(file) << json.dump(true); }

// A saved fixture game after a few hours, with one reservation and a log entry.
fs::path saved_game(const fs::path& dir, const sim::RuleOptions& rules = {}) {
  kit::Start start;
  start.rules = rules;
  const auto s = kit::new_game(start);
  // 312 ticks make an hour, so this runs three hours.
  kit::run(*s, 3 * 312);
  sim::city::Reservation r;
  r.tool = 12;
  r.x = 20;
  r.ys = 4;
  r.cells = {{20, 8}};
  s->city()->state.reservations.push_back(r);
  LogEntry entry;
  entry.year = 1;
  entry.text = "A NOTE";
  s->message_log().add(entry);
  const fs::path folder = dir / "SAV01";
  // Throws because the ASSERT macros of GoogleTest return without a value and cannot be used in a
  // function that returns a path.
  if (!s->save(folder).ok()) throw std::runtime_error("fixture save failed");
  return folder;
}

// Builds one sidecar entry in which only ys and the x of its single cell vary, the two values
// whose limits are tested. Doubled braces stand for single ones in the format string.
save::Json reservation_json(std::int64_t ys, std::int64_t cell_x) {
  return save::Json::parse(fmt::format(
      R"({{"tool":12,"variant":0,"group":0,"storeys":0,"x":20,"ys":{},"view_level":0,"level":0,"cells":[[{},8]]}})", ys,
      cell_x));
}

// Each case copies a saved folder, edits or removes its sidecar and loads it with the caller's
// options. Every one of them must load: a missing, newer or partly invalid sidecar costs extras
// and log lines, not the game.
TEST(GameSessionLoad, SidecarCases) {
  const testing::TempDir tmp;
  sim::RuleOptions no_tax;
  no_tax.tweak.no_tax = true;
  const fs::path plain = saved_game(tmp.path() / "plain");
  const fs::path taxed = saved_game(tmp.path() / "taxed", no_tax);
  struct Case {
    const char* name;
    fs::path source;
    std::function<void(save::Json&)> edit;  // null: remove the sidecar
    sim::RuleOptions caller;
    std::vector<std::string> lines;  // log lines expected, as patterns
    std::function<void(const GameSession&)> check;
  };
  const Case cases[] = {
      {"no sidecar", plain, nullptr, no_tax, {"{*}: no random clock in the save; the nominal clock starts at 0"},
       [](const GameSession& s) {
         // Without a sidecar there are no stored rules, so the caller's options apply, and the
         // random source starts from state 1.
         EXPECT_TRUE(s.rules().tweak.no_tax);
         EXPECT_EQ(s.simulation().rng().state(), 1u);
       }},
      {"rng without ticks", plain,
       [](save::Json& j) {
         save::Json rng = save::Json::object();
         rng.set("state", save::Json::number(4242));
         rng.set("actions", save::Json::number(-7));
         j.set("rng", rng);
       },
       {}, {"{*}: no random clock in the save; the nominal clock starts at 0"},
       [](const GameSession& s) {
         // State and action counter are taken over although the clock is missing; only the clock
         // falls back to 0.
         EXPECT_EQ(s.simulation().rng().state(), 4242u);
         EXPECT_EQ(s.simulation().rng().action_counter(), -7);
       }},
      {"newer sidecar", plain, [](save::Json& j) { j.set("version", save::Json::number(3)); }, {},
       {"{*} was saved by a newer release (Velkor {*}, save version 3); it may not work correctly"}, nullptr},
      {"stored options", taxed, [](save::Json&) {}, {},
       {"{*}: using the rule options stored with the game: tweak.no_tax{*}"},
       [](const GameSession& s) { EXPECT_TRUE(s.rules().tweak.no_tax); }},
      {"reservations", plain,
       [](save::Json& j) {
         save::Json list = save::Json::array();
         // The four entries sit on both sides of the limits: ys -30 is kept and -31 dropped, cell
         // x 127 is kept and 128 dropped.
         list.push_back(reservation_json(-30, 20));
         list.push_back(reservation_json(-31, 20));
         list.push_back(reservation_json(5, 128));
         list.push_back(reservation_json(127, 127));
         j.set("reservations", list);
       },
       {}, {"sidecar 'reservations': an entry is not a valid site; dropped"},
       [](const GameSession& s) {
         // The valid entries keep their order, and a bad one in between does not end the reading
         // of the list.
         ASSERT_EQ(s.city()->state.reservations.size(), 2u);
         EXPECT_EQ(s.city()->state.reservations[0].ys, -30);
         EXPECT_EQ(s.city()->state.reservations[1].ys, 127);
       }},
      {"other rules hash", plain, [](save::Json& j) { j.set("rules_hash", save::Json::string("sha256:0000")); }, {},
       {"{*}: the rules differ from those the game was saved with (hash sha256:{*} now, sha256:0000 then)"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = tmp.path() / c.name;
    // Cases share their source folders, so each one must work on its own copy or its edit would
    // reach the next.
    fs::copy(c.source, folder);
    const fs::path sidecar = folder / "VELKOR.JSON";
    if (c.edit) {
      save::Json json = read_json(sidecar);
      c.edit(json);
      write_json(sidecar, json);
    } else {
      fs::remove(sidecar);
    }
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    const auto s = kit::load(folder, c.caller);
    // All lines are joined into one text, so a pattern may match anywhere and the order of the
    // messages is not checked.
    const std::string text = [&] {
      std::string all;
      for (const std::string& line : log.lines()) all += line + "\n";
      return all;
    }();
    EXPECT_TRUE(testing::contains_pattern(text, "{*}loaded '{*}' (scenario 7) from " + log::path_str(folder) +
                                                    ": {n}-{n}-{n} {n}:00, cash {n} units"))
        << text;
    for (const std::string& line : c.lines)
      EXPECT_TRUE(testing::contains_pattern(text, "{*}" + line)) << line << "\n" << text;
    if (c.check) c.check(*s);
  }
}

TEST(GameSessionLoad, InvalidStateIsRefused) {
  const testing::TempDir tmp;
  const auto s = kit::new_game();
  // Saving does not object to month 13; it is the load that refuses it, with an error that begins
  // with the folder's path.
  s->state().month = 13;
  ASSERT_TRUE(s->save(tmp.path() / "BAD").ok());
  const std::string error = testing::error_text<SessionError>([&] { kit::load(tmp.path() / "BAD"); });
  EXPECT_TRUE(testing::matches_pattern(error, log::path_str(tmp.path() / "BAD") + " {*}")) << error;
}

TEST(GameSessionLoad, SaveLoadSaveKeepsTheSessionKeys) {
  const testing::TempDir tmp;
  kit::Start start;
  start.rules.modern_construction = true;
  const auto s = kit::new_game(start);
  kit::run(*s, 2000);
  LogEntry entry;
  entry.text = "KEPT";
  s->message_log().add(entry);
  sim::city::Reservation r;
  r.tool = 14;
  r.x = 3;
  r.cells = {{3, 3}};
  s->city()->state.reservations.push_back(r);
  ASSERT_TRUE(s->save(tmp.path() / "A").ok());
  sim::RuleOptions modern;
  modern.modern_construction = true;
  // No tick runs between this load and the next save, so any difference between the two sidecars
  // comes from loading or saving itself.
  const auto loaded = kit::load(tmp.path() / "A", modern);
  EXPECT_EQ(loaded->message_log().size(), 1u);
  EXPECT_FALSE(loaded->insights().empty());
  EXPECT_EQ(loaded->city()->state.reservations.size(), 1u);
  // The session counts its own ticks, so it starts at 0 again although the saved game had run for
  // 2000.
  EXPECT_EQ(loaded->ticks(), 0u);
  EXPECT_TRUE(loaded->replay_origin().from_save);
  ASSERT_TRUE(loaded->save(tmp.path() / "B").ok());
  const save::Json a = read_json(tmp.path() / "A" / "VELKOR.JSON");
  const save::Json b = read_json(tmp.path() / "B" / "VELKOR.JSON");
  for (const char* key : {"rng", "history", "message_log", "reservations"}) {
    ASSERT_NE(a.find(key), nullptr) << key;
    ASSERT_NE(b.find(key), nullptr) << key;
    EXPECT_EQ(a.find(key)->dump(false), b.find(key)->dump(false)) << key;
  }
  // A loaded save that had the key writes [] once its last reservation is gone.
  loaded->city()->state.reservations.clear();
  ASSERT_TRUE(loaded->save(tmp.path() / "C").ok());
  // find() returns a pointer into the temporary Json, which lives only until the end of this
  // statement, so the pointer must not be kept.
  EXPECT_EQ(read_json(tmp.path() / "C" / "VELKOR.JSON").find("reservations")->dump(false), "[]");
}

TEST(GameSessionLoad, RenamedCityAndCompanyComeBack) {
  const testing::TempDir tmp;
  const auto s = kit::new_game();
  // The first argument picks the name: false for the city, true for the company.
  ASSERT_TRUE(s->simulation().execute_now(sim::cmd::make_set_name(false, "NEWTOWN"), false).reason == sim::cmd::Reason::none);
  ASSERT_TRUE(s->simulation().execute_now(sim::cmd::make_set_name(true, "RAILCO"), false).reason == sim::cmd::Reason::none);
  kit::run(*s, 100);
  ASSERT_TRUE(s->save(tmp.path() / "A").ok());
  const auto loaded = kit::load(tmp.path() / "A");
  const auto text = [](const auto& field) {
    std::string out;
    // Zero units in the name field are filler and are skipped, so the rest compares with a plain
    // string.
    for (const auto c : field) if (c != 0) out.push_back(static_cast<char>(c));
    return out;
  };
  EXPECT_EQ(text(loaded->simulation().state().city_name), "NEWTOWN");
  EXPECT_EQ(text(loaded->simulation().state().company_name), "RAILCO");
}

// Both runs get the same commands before the same ticks, so equal hashes show that nothing outside
// the save steers the game. Both tick numbers must stay below kCheckpointTicks, or the command is
// never submitted.
TEST(GameSessionLoad, SameSaveLoadedTwicePlaysTheSameGame) {
  const testing::TempDir tmp;
  const fs::path folder = saved_game(tmp.path());
  std::string hashes[2];
  for (std::string& hash : hashes) {
    const auto s = kit::load(folder);
    for (std::uint64_t t = 0; t < GameSession::kCheckpointTicks; ++t) {
      if (t == 1000) s->simulation().submit(sim::cmd::LoanTake{.amount = 50000, .term = 2}, false);
      if (t == 20000) s->simulation().submit(sim::cmd::SharesBuy{.company = 0, .quantity = 100}, false);
      s->tick();
    }
    hash = s->state_hash();
  }
  EXPECT_EQ(hashes[0], hashes[1]);
}

// A day, a save and a load, and another day: the hash of that game in this process and in a
// fresh process of this program (which the test starts with its own hash file) must agree. A
// load moves the clock on to the next full hour as the DOS game does, so a loaded game is
// compared with the same path, not with a run that never stopped.
std::string save_load_continue(const fs::path& dir) {
  const fs::path folder = saved_game(dir);
  const auto first = kit::load(folder);
  kit::run(*first, 24 * 312);
  // The message takes the place of the hash; the caller notices it because a hash has 64
  // characters.
  if (!first->save(dir / "MID").ok()) return "save failed";
  const auto second = kit::load(dir / "MID");
  kit::run(*second, 24 * 312);
  return second->state_hash();
}

TEST(GameSessionLoad, SaveLoadContinueGivesTheSameHashInAnotherProcess) {
  const testing::TempDir tmp;
  // With the variable set, this is the child process: it writes its hash and returns. Without the
  // return it would start a child of its own, and so on without end.
  if (const char* out = std::getenv("VLK_SESSION_HASH_OUT")) {
    std::ofstream(out) << save_load_continue(tmp.path());
    return;
  }
  const std::string here = save_load_continue(tmp.path() / "here");
  ASSERT_EQ(here.size(), 64u) << here;
  const fs::path out = tmp.path() / "child.txt";
  // The link is resolved here because /proc/self/exe read inside the shell would name the shell.
  // The filter repeats this test's name and has to change with it, or the child runs no test and
  // writes no hash.
  const testing::CommandResult r =
      testing::run("VLK_SESSION_HASH_OUT=" + testing::shell_quote(out.string()) + " " +
                   testing::shell_quote(fs::read_symlink("/proc/self/exe").string()) +
                   " --gtest_filter=GameSessionLoad.SaveLoadContinueGivesTheSameHashInAnotherProcess >/dev/null");
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(testing::read_text(out), here);
}

}  // namespace
}  // namespace vlk::app
