/*
 * Feeds simulation events and game endings straight into the application and checks the notices
 * they queue, the log lines and the way back to the title screen. Expected messages are resolved
 * from speaker, dialog and text by the same function that the window code uses, then compared as
 * strings, so portrait, variant and line breaks are covered too. An ending just queues its text
 * and sets a flag; the session lives on until later frames have shown the message and changed the
 * screen, which is why tests may still read it after the call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/news.hpp>
#include <vlk/ui/message.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;
using sim::Event;
using sim::EventKind;

// Keys under which the program texts are stored in the tables; the log names them in the form
// DS:0x3222.
constexpr std::uint16_t kMilestoneDs = 0x5B86;
constexpr std::uint16_t kMilestone2Ds = 0x5BBC;
constexpr std::uint16_t kTakeoverDs = 0x5884;
constexpr std::uint16_t kChristmasDs = 0x3222;
constexpr std::uint16_t kNewYearDs = 0x3259;

// Built once and kept until the program ends, because the setups take a pointer to the tables and
// not a copy.
const world::GameTables& texts() {
  // The second milestone text has two places for numbers on purpose: just the first is filled, and
  // the other must come out as a literal %ld.
  static const world::GameTables t = game_kit::tables_with_texts({{kMilestoneDs, "ERSTE %ld MILLIARDEN"},
                                                                  {kMilestone2Ds, "STRECKE %ld KM %ld"},
                                                                  {kTakeoverDs, "UEBERNAHME DROHT"},
                                                                  {kChristmasDs, "FROHE WEIHNACHTEN"},
                                                                  {kNewYearDs, "PROSIT NEUJAHR"}});
  return t;
}

// Most event messages follow the player's setting, so they are turned on here; the tests of game
// endings leave them off.
Settings messages_on() {
  Settings s = game_kit::quiet_settings();
  s.messages = true;
  return s;
}

// A message request as the event should produce it. Without a remap of its own the portrait
// follows the city's current news flags.
struct Expected {
  int speaker;
  int dialog;
  std::string own_text;
  std::optional<ui::PortraitRemap> remap = std::nullopt;
};

// Puts everything that is compared into one string, so that a failed test prints the whole message
// and not just the field that differs.
std::string describe(const ui::ResolvedMessage& m) {
  std::string s = fmt::format("{} p{} v{} [", m.title, m.portrait, m.variant);
  for (const std::string& l : m.lines) s += l + "|";
  return s + "]";
}

// The queued messages, described, against those the expected requests resolve to.
void expect_queued(GameDriver& g, const std::vector<Expected>& expected) {
  ui::PortraitRemap news{};
  // Needs a game with a city, that is, one started with executable tables; the pointer is not
  // tested here.
  const std::uint32_t f = sim::city::news_portrait_flags(*g.session().city());
  news.f2556 = (f & 1) != 0;
  news.f2557 = (f & 2) != 0;
  news.f2558 = (f & 4) != 0;
  news.f2559 = (f & 8) != 0;
  std::vector<std::string> want;
  for (const Expected& e : expected) {
    const auto m = ui::resolve_message({e.speaker, e.dialog, e.own_text}, g.d.kit().dial, g.d.kit().pname, true,
                                       e.remap.value_or(news));
    // A request that resolves to nothing and a notice without a message get different marks, so
    // the two cannot pass for each other.
    want.push_back(m ? describe(*m) : "(none)");
  }
  std::vector<std::string> got;
  for (const Notice& n : GameAppAccess::notices(g.app())) got.push_back(n.message ? describe(*n.message) : "-");
  EXPECT_EQ(got, want);
}

TEST(GameAppEvents, EventsBecomeTheirMessages) {
  ui::PortraitRemap bits_5{};
  // The flags for b = 5, binary 101: bit 0 sets f2556 and bit 2 sets f2558, while f2557 stays off.
  bits_5.f2556 = true;
  bits_5.f2558 = true;
  struct Case {
    const char* name;
    sim::Events events;
    std::vector<Expected> queued;
  };
  // A few cases need their numbers read closely. Second milestone 3 is found in the rules and
  // shows 1000, while 7 lies beyond them and falls back on the event's b, 77. Greetings use dialog
  // 10 plus a, so Christmas with a = 2 gives 12. They take their portrait flags from b instead of
  // the city, which is why they carry a remap.
  const Case cases[] = {
      {"loan reminder", {{EventKind::loan_reminder, 2, 0x30510}}, {{33, 9, ""}}},
      {"annual report", {{EventKind::annual_report, -400, 0x6d}}, {{33, 0x6d, ""}}},
      {"milestone", {{EventKind::milestone, 2, 0}}, {{1135, 1, "ERSTE 2 MILLIARDEN"}}},
      {"negative milestone", {{EventKind::milestone, -5, 0}}, {{1135, 1, "ERSTE -5 MILLIARDEN"}}},
      {"second milestone from the rules", {{EventKind::milestone2, 3, 77}}, {{1135, 1, "STRECKE 1000 KM %ld"}}},
      {"second milestone beyond the rules", {{EventKind::milestone2, 7, 77}}, {{1135, 1, "STRECKE 77 KM %ld"}}},
      {"broker", {{EventKind::market_message, 21, 31}}, {{31, 21, ""}}},
      {"takeover warning", {{EventKind::takeover_warning, 0, 0}}, {{1035, 14, "UEBERNAHME DROHT"}}},
      {"christmas", {{EventKind::holiday_greeting, 2, 0}}, {{1135, 12, "FROHE WEIHNACHTEN", ui::PortraitRemap{}}}},
      {"new year", {{EventKind::holiday_greeting, 1, 5}}, {{1135, 11, "PROSIT NEUJAHR", bits_5}}},
      {"kinds without a message",
       {{EventKind::season_changed, 2, 0}, {EventKind::tax_paid, 5, 0}, {EventKind::game_won, 0, 0}},
       {}},
      {"in order", {{EventKind::loan_reminder, 0, 0}, {EventKind::annual_report, 0, 0x6e}}, {{33, 9, ""}, {33, 0x6e, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDriver g(messages_on(), game_kit::with_maps({}, &texts()));
    ASSERT_TRUE(g.started);
    // The start of the game may have queued notices of its own, and the comparison is against the
    // whole queue.
    GameAppAccess::notices(g.app()).clear();
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    GameAppAccess::handle_events(g.app(), c.events);
    expect_queued(g, c.queued);
    // Requires at least one event per case. The log line is expected even for kinds that show no
    // message.
    const Event& first = c.events.front();
    EXPECT_EQ(log.count(fmt::format("event {} (a {}, b {})", static_cast<int>(first.kind), first.a, first.b)), 1u);
  }
}

TEST(GameAppEvents, MissingProgramTextsQueueNothing) {
  // The milestone text is present but has no place for its number; the second list names the texts
  // that the tables must lack. Both faults have to end in one log line and an empty queue.
  const world::GameTables no_number =
      game_kit::tables_with_texts({{kMilestoneDs, "ERSTE MILLIARDEN"}}, {kChristmasDs, kTakeoverDs});
  struct Case {
    const char* name;
    const world::GameTables* tables;
    Event event;
    const char* line;
  };
  const Case cases[] = {
      {"milestone without %ld", &no_number, {EventKind::milestone, 2, 0}, "milestone text without %ld; not shown"},
      {"greeting without text", &no_number, {EventKind::holiday_greeting, 2, 0},
       "greeting 2 not shown: no text DS:0x3222 in the executable tables"},
      {"takeover without text", &no_number, {EventKind::takeover_warning, 0, 0},
       "the executable tables hold no text at DS:0x5884; its message is not shown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDriver g(messages_on(), game_kit::with_maps({}, c.tables));
    ASSERT_TRUE(g.started);
    GameAppAccess::notices(g.app()).clear();
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    GameAppAccess::handle_events(g.app(), {c.event});
    EXPECT_TRUE(GameAppAccess::notices(g.app()).empty());
    EXPECT_EQ(log.count(c.line), 1u);
  }
}

// The message box lines of the own text `id` spoken by speaker 1033, with the values filled.
std::vector<std::string> lost_lines(GameDriver& g, Text id, const std::vector<std::string>& values = {}) {
  const auto m = ui::resolve_message({1033, 0, fill_text(text(id, Language::de), values)}, g.d.kit().dial,
                                     g.d.kit().pname, true, {});
  // An unresolved message gives no lines, so the caller's comparison fails with a readable
  // difference instead of a crash.
  return m ? m->lines : std::vector<std::string>{};
}

TEST(GameAppGameEnd, LostReasonsTellTheirTextsAndReturnToTheTitle) {
  // A game started without the executable tables has no city, which the cases marked false rely
  // on.
  const fixtures::AppDriver::Setup without_tables = [](AppResources& r, AppConfig& c) {
    r.tables = nullptr;
    c.maps = {game_kit::memory_map()};
    // Videos are switched on in both setups, as the pending video checked at the end would
    // otherwise stay empty.
    c.videos = true;
  };
  const fixtures::AppDriver::Setup with_tables = [](AppResources& r, AppConfig& c) {
    game_kit::with_maps()(r, c);
    c.videos = true;
  };
  struct Case {
    std::int32_t reason;
    bool city;
    const char* why;
    Text shown;
  };
  // Reason 2 appears twice: with a city the takeover text can name the holdings, without one the
  // general text is shown. Reasons outside the known range, below or above, get the general text
  // as well.
  const Case cases[] = {
      {0, true, "bankrupt: cash <= 0", Text::game_lost_bankrupt},
      {1, false, "year 999 rolled over", Text::game_lost_year},
      {2, true, "hostile takeover: outside holder 1234 > half of the {} Tarvo shares, player holds 17",
       Text::game_lost_takeover},
      {2, false, "hostile takeover", Text::game_lost},
      {-1, true, "unknown (a mod's game.end_check)", Text::game_lost},
      {7, true, "unknown (a mod's game.end_check)", Text::game_lost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("reason {} city {}", c.reason, c.city));
    GameDriver g(game_kit::quiet_settings(), c.city ? with_tables : without_tables);
    ASSERT_TRUE(g.started);
    ASSERT_EQ(g.session().city() != nullptr, c.city);
    std::string why = c.why;
    std::vector<std::string> values;
    if (c.city) {
      sim::city::City& city = *g.session().city();
      city.state.market.outside_holder = 1234;
      g.session().state().shares_held[0] = 17;
      const std::uint16_t outstanding = city.tables.outstanding(0);
      // Fills the place for the outstanding shares in the takeover line. The other lines have no
      // such place, and the formatting leaves them as they are.
      why = fmt::format(fmt::runtime(why), outstanding);
      // Share counts are shown times ten with a German thousands point, so 1234 becomes 12.340.
      // The outstanding count is widened before it is multiplied.
      values = {"12.340", format_count(std::int64_t{outstanding} * 10, Language::de)};
    }
    const sim::GameState& st = g.session().state();
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    // The false stands for a lost game; the reason picks both the log line and the text.
    GameAppAccess::end_game(g.app(), false, c.reason);
    EXPECT_EQ(log.count(fmt::format("game lost: '{}' {:03}-{:02}-{:02} {:02}:00, cash {} DM, reason {} = {}",
                                    g.session().name(), st.year, st.month, st.day, st.hour, st.cash * 10, c.reason,
                                    why)),
              1u);
    // Forced: shown although messages are off.
    ASSERT_EQ(GameAppAccess::notices(g.app()).size(), 1u);
    // Just the takeover text has places for values, so the other texts are resolved with none.
    EXPECT_EQ(GameAppAccess::notices(g.app()).front().message->lines,
              lost_lines(g, c.shown, c.shown == Text::game_lost_takeover ? values : std::vector<std::string>{}));
    EXPECT_TRUE(GameAppAccess::return_to_title(g.app()));
    EXPECT_EQ(GameAppAccess::pending_video(g.app()), VideoEvent::game_lost);
  }
}

TEST(GameAppGameEnd, WonGameQueuesTheWinAndTheTitleComesBackAfterTheLastMessage) {
  Settings settings = game_kit::quiet_settings();
  GameDriver g(settings);
  ASSERT_TRUE(g.started);
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  // A won game is ended with reason -1, and the log line carries no reason.
  GameAppAccess::end_game(g.app(), true, -1);
  EXPECT_EQ(log.count(fmt::format("game won: '{}' cash {} DM", g.session().name(), g.session().state().cash * 10)), 1u);
  ASSERT_EQ(GameAppAccess::notices(g.app()).size(), 1u);
  EXPECT_EQ(GameAppAccess::notices(g.app()).front().message->lines, lost_lines(g, Text::game_won));
  // Videos are off in the kit: none is pending.
  EXPECT_FALSE(GameAppAccess::pending_video(g.app()).has_value());

  g.d.frame();  // the message box opens
  EXPECT_TRUE(GameAppAccess::flow(g.app()).message_open());
  // Further frames must not end the game while the box is open: the player is still on the map
  // with a live session.
  g.d.frames(3);
  EXPECT_EQ(g.app().screen(), Screen::map);
  EXPECT_NE(g.app().session(), nullptr);
  // Closing the last message lets the stored return go ahead. The session is then gone and the
  // flag is cleared, so it cannot fire a second time.
  g.d.key({ui::Key::escape});
  g.d.frames(3);
  EXPECT_EQ(g.app().screen(), Screen::title);
  EXPECT_EQ(g.app().session(), nullptr);
  EXPECT_FALSE(GameAppAccess::return_to_title(g.app()));
}

TEST(GameAppGameEnd, EndToMainMenuResetsThePauseAndDropsTheQueues) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  // Each field differs from its starting value, so the comparison with {false, false, 1, 4, 1}
  // below would show a field that was not reset.
  GameAppAccess::system_state(g.app()).pause = PauseProgram{true, true, 3, 9, 12};
  // Empty entries are enough, since the test just asks whether both queues are dropped.
  GameAppAccess::notices(g.app()).push_back(Notice{});
  GameAppAccess::mod_dialogs(g.app()).push_back(scripting::UiDialog{});
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  g.app().end_to_main_menu();
  // No tick has run since the start, so the game counts as unchanged. The name can still be read
  // because the session goes with the next frame.
  EXPECT_EQ(log.count(fmt::format("game ended to the main menu: '{}' (saved or unchanged)", g.session().name())), 1u);
  EXPECT_EQ(GameAppAccess::system_state(g.app()).pause, (PauseProgram{false, false, 1, 4, 1}));
  EXPECT_TRUE(GameAppAccess::notices(g.app()).empty());
  EXPECT_TRUE(GameAppAccess::mod_dialogs(g.app()).empty());
  EXPECT_TRUE(GameAppAccess::return_to_title(g.app()));
  g.d.frame();
  EXPECT_EQ(g.app().screen(), Screen::title);
  EXPECT_EQ(g.app().session(), nullptr);

  // On the title screen it does nothing.
  GameAppAccess::system_state(g.app()).pause.on = true;
  g.app().end_to_main_menu();
  EXPECT_TRUE(GameAppAccess::system_state(g.app()).pause.on);
  EXPECT_FALSE(GameAppAccess::return_to_title(g.app()));
}

TEST(GameAppGameEnd, UnsavedGameIsTold) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  // Two frames let the game run on past its stored tick count, which the assertion confirms before
  // the ending is tested.
  g.d.frames(2);
  ASSERT_TRUE(g.app().game_unsaved());
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  g.app().end_to_main_menu();
  EXPECT_EQ(log.count("(unsaved)"), 1u);
}

}  // namespace
}  // namespace vlk::app
