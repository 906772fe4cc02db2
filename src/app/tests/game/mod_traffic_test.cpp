#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/messages/message_log.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/fmt_renderer.hpp>
#include <vlk/ui/message.hpp>

#include "game_kit.hpp"
#include "mod_game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;
using Texts = std::vector<std::string>;

// A ui mod that greets the map screen with a message (its text table's "HALLO %1" with `value`,
// or the screen's name when `value` is empty) and asks a question in a dialog.
std::string greeter(const std::string& title, const std::string& value = {}) {
  return "vlk.on('ui.screen_opened', function(ev) "
         "vlk.ui.message('hello', " + (value.empty() ? std::string("ev.name") : "'" + value + "'") + ") "
         "vlk.ui.dialog{title = '" + title + "', text = 'pick', "
         "fields = {{id = 'n', label = 'N', value = 3, max = 9}}, "
         "buttons = {{id = 'yes', label = 'Y'}, {id = 'cancel', label = 'C'}}} end)";
}
constexpr const char* kHelloTexts = R"({"hello": "HALLO %1"})";

// The shown text of each queued notice, its lines joined with blanks.
Texts notice_texts(GameApp& app) {
  Texts out;
  for (const Notice& n : GameAppAccess::notices(app)) {
    std::string joined;
    if (n.message) {
      for (const std::string& line : n.message->lines) joined += (joined.empty() ? "" : " ") + line;
    }
    out.push_back(joined);
  }
  return out;
}

// An application on the title screen whose mods are installed in `mods`; its next new game is
// not the run's first, so that nothing but the mods' traffic is queued by it.
struct ModApp {
  explicit ModApp(const std::filesystem::path& mods, Settings settings = game_kit::quiet_settings())
      : d(std::move(settings), {640, 480}, game_kit::with_mods(mods)) {
    d.frame();
    GameAppAccess::intro_pending(app()) = false;
  }
  GameApp& app() { return d.app(); }
  fixtures::AppDriver d;
};

TEST(GameAppModTraffic, ProblemsThenMessagesThenDialogsThenNotices) {
  const testing::TempDir mods;
  // Letters the game's code page lacks, and a right-to-left override that a log must not carry.
  const std::string value = "Grüße \xE2\x98\x83\xE2\x80\xAE";
  game_kit::write_ui_mod(mods.path(), "alpha", greeter("first", value), kHelloTexts);
  game_kit::write_ui_mod(mods.path(), "beta", greeter("second"), kHelloTexts);
  game_kit::write_ui_mod(mods.path(), "broken", "this is not lua");
  mods::kit::write_folder_mod(mods.path(), "noman", {{"readme.txt", "x"}});
  ModApp a(mods.path());
  const testing::LogSetting levels("mods=info", log::Level::info);
  const testing::LogCapture log;
  ASSERT_TRUE(a.app().new_game(0));

  const std::vector<ModNotice> problems = GameAppAccess::config(a.app()).mods->load_problems();
  ASSERT_EQ(problems.size(), 1u);
  const Texts shown = notice_texts(a.app());
  ASSERT_EQ(shown.size(), 4u) << ::testing::PrintToString(shown);
  EXPECT_EQ(shown[0], mod_notice_text(problems[0], Language::de));
  EXPECT_EQ(shown[1], to_game_text("HALLO " + value));
  EXPECT_EQ(shown[1].find("\xC3"), std::string::npos) << "converted from UTF-8";
  EXPECT_EQ(shown[2], "HALLO MAP");
  EXPECT_NE(shown[3].find("BROKEN"), std::string::npos) << shown[3];
  for (const Notice& n : GameAppAccess::notices(a.app())) EXPECT_EQ(n.message->portrait, 33u);

  const auto& dialogs = GameAppAccess::mod_dialogs(a.app());
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].mod, "alpha");
  EXPECT_EQ(dialogs[1].mod, "beta");
  EXPECT_EQ(log.count("message of mod 'alpha' (hello): " + log::untrusted("HALLO " + value, 1024)), 1u);
  EXPECT_EQ(log.count("\xE2\x80\xAE"), 0u);
  EXPECT_EQ(log.count("dialog " + std::to_string(dialogs[0].id) + " of mod 'alpha' queued: '[first]', 1 field(s), 2 button(s)"), 1u);
  EXPECT_EQ(log.count("mod notice shown: "), 2u);
}

// The log has a notice in the letters it shows: the game's codes of Ä, Ö, Ü and ß written as
// those letters in UTF-8. The notice is a ui script's suspension for its budget, in German, framed
// by a replacement of the notice's text such as a mod's texts give.
TEST(GameAppModNotices, LogLineWritesTheGamesLettersAsUtf8) {
  const testing::TempDir mods;
  game_kit::write_ui_mod(mods.path(), "spinner", "vlk.on('ui.screen_opened', function() while true do end end)");
  ModApp a(mods.path());
  set_text_overrides(Language::de,
                     {{Text::mod_suspended, formats::utf8_to_game_text("MOD %1 GESTÖRT: %2. GRÖßE ÄNDERN.")}});
  const testing::LogSetting levels("mods=info", log::Level::info);
  const testing::LogCapture log;
  const bool started = a.app().new_game(0);
  set_text_overrides(Language::de, {});
  ASSERT_TRUE(started);
  const Texts shown = notice_texts(a.app());
  ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
  EXPECT_EQ(shown[0],
            "MOD SPINNER 1.0.0 (SPINNER) GEST\x67RT: RECHENZEIT \x68"
            "BERSCHRITTEN IN UI.SCREEN_OPENED. GR\x67\x69"
            "E \x66NDERN.");
  EXPECT_EQ(log.count("mod notice shown: MOD SPINNER 1.0.0 (SPINNER) GESTÖRT: RECHENZEIT ÜBERSCHRITTEN IN "
                      "UI.SCREEN_OPENED. GRÖßE ÄNDERN."),
            1u)
      << ::testing::PrintToString(log.lines());
}

TEST(GameAppModProblems, ShownOnceForEachLoadedSet) {
  const testing::TempDir mods;
  mods::kit::write_folder_mod(mods.path(), "noman", {{"readme.txt", "x"}});
  ModApp a(mods.path());
  const auto problem_count = [&] {
    std::size_t n = 0;
    for (const std::string& t : notice_texts(a.app())) n += t.find("NOMAN") != std::string::npos ? 1u : 0u;
    GameAppAccess::notices(a.app()).clear();
    return n;
  };
  ASSERT_TRUE(a.app().new_game(0));
  EXPECT_EQ(problem_count(), 1u);
  ASSERT_TRUE(a.app().new_game(0));
  EXPECT_EQ(problem_count(), 0u);
  // The same set loaded again is a new set: its problems are shown at the next game.
  AppConfig& config = GameAppAccess::config(a.app());
  config.mods = std::make_shared<const GameMods>(mods.path(), "en", ModChoices{});
  GameAppAccess::report_mod_problems(a.app());
  EXPECT_EQ(problem_count(), 1u);
  GameAppAccess::report_mod_problems(a.app());
  EXPECT_EQ(problem_count(), 0u);
  // Without mods nothing is reported.
  config.mods.reset();
  GameAppAccess::report_mod_problems(a.app());
  EXPECT_EQ(problem_count(), 0u);
}

// A rule file that a game refuses is in the log and in no message: the game starts without its
// values, and the report of the rule patches is kept nowhere.
TEST(GameAppModRules, RefusedRuleFileIsLoggedAndShownInNoMessage) {
  const testing::TempDir mods;
  mods::kit::write_folder_mod(
      mods.path(), "lender",
      {{"mod.json", mods::kit::manifest_json("lender", R"("contents":{"rules":["rules/bank.json"]})")},
       {"rules/bank.json", R"({"set":{"economy.newgame.map_divisor":40000}})"}});
  ModApp a(mods.path());
  const testing::LogSetting levels("mods=info", log::Level::info);
  const testing::LogCapture log;
  ASSERT_TRUE(a.app().new_game(0));
  EXPECT_EQ(log.count("rule patches: 0 file(s), 0 key(s) set, 1 rejected, 0 conflict(s)"), 1u);
  EXPECT_EQ(log.count("rule patch rejected: "), 1u);
  EXPECT_EQ(log.count("mod notice shown: "), 0u);
  EXPECT_TRUE(GameAppAccess::queued_messages(a.app()).empty());
}

// Whether the canvas shows `line` in the message font at `at`: drawing it again changes nothing,
// and it has pixels of its own.
::testing::AssertionResult drawn(const render::Framebuffer8& fb, const formats::BitmapFont& font, const std::string& line,
                                 render::Point at) {
  render::Framebuffer8 again = fb;
  ui::Canvas canvas(again);
  ui::draw_text16(canvas, font, line, at.x, at.y, ui::kTextColour, false);
  render::Framebuffer8 blank({fb.width(), fb.height()}, 0);
  ui::Canvas empty(blank);
  ui::draw_text16(empty, font, line, at.x, at.y, ui::kTextColour, false);
  if (std::ranges::all_of(blank.pixels(), [](std::uint8_t p) { return p == 0; })) {
    return ::testing::AssertionFailure() << "'" << line << "' has no glyphs";
  }
  if (!std::ranges::equal(again.pixels(), fb.pixels())) {
    return ::testing::AssertionFailure() << "'" << line << "' is not drawn at " << at.x << ", " << at.y;
  }
  return ::testing::AssertionSuccess();
}

// A mod's message of ten lines is one box of its first four lines, drawn, and one entry of the
// message log with those lines; nothing of the rest follows in a further box.
TEST(GameAppModMessages, TenLineTextIsOneBoxOfFourLinesAndOneLogEntry) {
  const testing::TempDir mods;
  // Ten sentences of 31 characters: a line each.
  std::string words;
  for (int i = 1; i <= 10; ++i) words += fmt::format("{}THE MOD SAYS LINE {:02} OF TEN NOW", i == 1 ? "" : " ", i);
  game_kit::write_ui_mod(mods.path(), "talker",
                         "vlk.on('ui.screen_opened', function(ev) vlk.ui.message('said', '" + words + "') end)",
                         R"({"said": "%1"})");
  ModApp a(mods.path());
  ASSERT_TRUE(a.app().new_game(0));
  const std::vector<std::string> whole = ui::wrap_message(words, 100);
  ASSERT_EQ(whole.size(), 10u);
  const std::vector<std::string> four(whole.begin(), whole.begin() + 4);

  const std::vector<ui::ResolvedMessage> queued = GameAppAccess::queued_messages(a.app());
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].lines, four);
  std::vector<const LogEntry*> logged;
  for (const LogEntry& e : a.app().session()->message_log().entries()) {
    if (e.text.starts_with("THE MOD SAYS")) logged.push_back(&e);
  }
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]->text, four[0] + " " + four[1] + " " + four[2] + " " + four[3]);

  const formats::BitmapFont* font = GameAppAccess::desktop(a.app())->resources().fonts.asc16l;
  ASSERT_NE(font, nullptr);
  const ui::TitleFlow& flow = GameAppAccess::flow(a.app());
  a.d.frame();
  ASSERT_TRUE(flow.message_open());
  const render::Point at = flow.message_origin();
  for (std::size_t i = 0; i < four.size(); ++i) {
    EXPECT_TRUE(drawn(a.app().framebuffer(), *font, four[i], {at.x + 104, at.y + 47 + 19 * static_cast<std::int32_t>(i)}));
  }
  a.d.frames_for(ui::Desktop::kEarlyPressUs);
  a.d.click(static_cast<float>(at.x + 40), static_cast<float>(at.y + 40));
  a.d.frames(3);
  EXPECT_FALSE(flow.message_open()) << "a further box followed";
  EXPECT_TRUE(GameAppAccess::queued_messages(a.app()).empty());
}

// A game saved with the mods `saved` installed, loaded with `installed`.
struct ChangeCase {
  const char* name;
  std::vector<std::string> saved;
  std::vector<std::string> installed;
  std::string shown;  // after the heading; empty: no message
  std::size_t logged;
};

TEST(GameAppModChanges, ShowsThreeIdsAndCountsAll) {
  const std::string heading = text(Text::mods_changed, Language::de);
  const std::vector<ChangeCase> cases = {
      {"three missing", {"aa", "bb", "cc"}, {}, " AA, BB, CC", 3},
      {"four missing", {"aa", "bb", "cc", "dd"}, {}, " AA, BB, CC ...", 4},
      {"one missing of two", {"aa", "bb"}, {"bb"}, " AA", 1},
      {"only installed, not in the save", {}, {"aa", "bb"}, "", 0},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir saved_mods;
    const testing::TempDir installed_mods;
    for (const std::string& id : c.saved) game_kit::write_rules_mod(saved_mods.path(), id);
    for (const std::string& id : c.installed) game_kit::write_rules_mod(installed_mods.path(), id);
    GameDriver saver(game_kit::quiet_settings(), game_kit::with_mods(saved_mods.path()));
    ASSERT_TRUE(saver.started);
    ASSERT_TRUE(game_kit::landed(saver.app(), saver.app().save_slot(1, "mods")));

    ModApp loader(installed_mods.path());
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    ASSERT_TRUE(loader.app().load_from(GameAppAccess::config(saver.app()).dirs.slot_folder(1), "slot 1"));
    const Texts shown = notice_texts(loader.app());
    if (c.shown.empty()) {
      EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
      EXPECT_EQ(log.count("mod difference(s) shown"), 0u);
      continue;
    }
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[0], heading + c.shown);
    EXPECT_EQ(log.count("loaded game: " + std::to_string(c.logged) + " mod difference(s) shown"), 1u);
  }
}

}  // namespace
}  // namespace vlk::app
