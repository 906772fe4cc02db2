/*
 * Follows messages from their source through the notice queue to the box on the screen, and on the
 * side into the message log of a running game. Tests of queueing and recording build a bare
 * GameApp from AppKit, which has no desktop; tests that show something use AppDriver or GameDriver
 * and run a frame first, since that makes the desktop. GameAppAccess puts a session, a screen, a
 * log kind or a notice straight into the app, so a test can reach a state without playing up to
 * it. A queued notice stays in the queue until a frame or show_next_message takes it from the
 * front and hands it to the title flow.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>

#include "../session/session_kit.hpp"
#include "game_kit.hpp"

namespace vlk::app {
namespace {

using fixtures::AppDriver;
using fixtures::AppKit;

// Needs a driver that has run a frame; before that the desktop pointer is null.
ui::Desktop& desk(GameApp& app) { return *GameAppAccess::desktop(app); }

// Gives 0 without a game, so cases with and without a session can share one expectation.
std::size_t log_size(GameApp& app) { return app.session() ? app.session()->message_log().size() : 0; }

// A game window of a given registry name that stays open.
class NamedProbe final : public GameWindow {
 public:
  Step open(WindowContext&) override { return Step::keep; }
};
// Ignores the entry: the name comes from the registry row, so one class can stand for any window.
std::unique_ptr<GameWindow> make_probe(const WindowEntry&) { return std::make_unique<NamedProbe>(); }

// Queue and log are decided apart. A notice is queued when messages are on or the call forces it;
// an entry is logged when a Modern game runs, even if nothing is shown.
TEST(Notices, QueueingFollowsMessagesSwitchPresentationAndGame) {
  enum class Call { message, forced, notify };
  struct Case {
    const char* what;
    bool messages;
    bool classic;
    bool game;
    Call call;
    std::size_t notices;
    std::size_t logged;
  };
  // A notify is queued with messages off, just as a forced message is, while an ordinary message
  // is dropped from the queue.
  const std::vector<Case> cases{
      {"off, Modern game: logged only", false, false, true, Call::message, 0, 1},
      {"off, Classic game: nothing", false, true, true, Call::message, 0, 0},
      {"off, no game: nothing", false, false, false, Call::message, 0, 0},
      {"on, Modern game: shown and logged", true, false, true, Call::message, 1, 1},
      {"on, Classic game: shown, not logged", true, true, true, Call::message, 1, 0},
      {"off, forced in a Modern game", false, false, true, Call::forced, 1, 1},
      {"off, forced without a game", false, false, false, Call::forced, 1, 0},
      {"off, notify without a desktop", false, false, true, Call::notify, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppKit kit;
    Settings s;
    s.messages = c.messages;
    s.extras.classic_canvas = c.classic;
    GameApp app(kit.resources(), kit.config(), s);
    // Placing the session directly avoids a start through the app, so no notices of a game start
    // mix into the counts.
    if (c.game) GameAppAccess::session(app) = session_kit::new_game();
    switch (c.call) {
      case Call::message:
        app.queue_message(GameApp::kAdvisor, 5, {}, false, std::nullopt);
        break;
      case Call::forced:
        app.queue_message(GameApp::kAdvisor, 5, {}, true, std::nullopt);
        break;
      case Call::notify:
        app.notify(Text::quick_saved_note);
        break;
    }
    EXPECT_EQ(app.notices().queued().size(), c.notices);
    // Each notice queued here carries a message, so both counts have to agree.
    EXPECT_EQ(GameAppAccess::queued_messages(app).size(), c.notices);
    EXPECT_EQ(log_size(app), c.logged);
  }
}

// Covers the three sources of text: a dialog number looked up in DIAL, a text of the program with
// a given speaker, and plain words without one. Plain words fall to speaker 33, and the banker is
// speaker 28.
TEST(Notices, MessagesComeFromDialOrOwnTextWithTheSpeakerOfPname) {
  AppKit kit;
  GameApp app(kit.resources(), kit.config(), Settings{});
  app.queue_message(12, 7, {}, false, std::nullopt);
  app.queue_own_text(Text::quick_saved_note, false, GameApp::kBanker);
  app.queue_plain_message("PLAIN WORDS");
  const std::vector<ui::ResolvedMessage> m = GameAppAccess::queued_messages(app);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].title, "SPEAKER 12");
  ASSERT_FALSE(m[0].lines.empty());
  EXPECT_EQ(m[0].lines[0], "DIAL TEXT 7");
  EXPECT_EQ(m[1].title, "SPEAKER 28");
  // The text may be wrapped at any word, so the lines are joined with spaces before the search,
  // and only its first eight bytes are looked for.
  std::string joined;
  for (const std::string& line : m[1].lines) joined += line + " ";
  EXPECT_NE(joined.find(text(Text::quick_saved_note, Language::de).substr(0, 8)), std::string::npos) << joined;
  EXPECT_EQ(m[2].title, "SPEAKER 33");
  EXPECT_EQ(m[2].lines[0], "PLAIN WORDS");
}

// A session with default settings makes the log active, as LogIsActiveOnlyForAModernGame shows, so
// the missing entry comes from the kind of message and not from an inactive log.
TEST(Notices, PlainMessageIsNeverLogged) {
  AppKit kit;
  GameApp app(kit.resources(), kit.config(), Settings{});
  GameAppAccess::session(app) = session_kit::new_game();
  app.queue_plain_message("EXPORT DONE");
  EXPECT_EQ(GameAppAccess::queued_messages(app).size(), 1u);
  EXPECT_EQ(log_size(app), 0u);
}

// On the title screen the notices show from the queue in their order, one at a time, each until
// it is closed: a notice never closes the one shown before it.
TEST(Notices, NotifyOnTitleScreenShowsInTurnAfterTheNoticesBeforeIt) {
  AppDriver d;
  d.frame();
  GameApp& app = d.app();
  // Both are queued between two frames, so the next frame has to choose between them and must take
  // the older one.
  app.queue_plain_message("WAITING");
  app.notify(Text::quick_saved_note);
  ASSERT_EQ(app.notices().queued().size(), 2u);
  d.frame();
  ui::TitleFlow& flow = GameAppAccess::flow(app);
  ASSERT_TRUE(flow.message_open());
  EXPECT_EQ(flow.shown_message()->lines[0], "WAITING");
  ASSERT_EQ(app.notices().queued().size(), 1u);
  // The one still waiting is the notify; it is marked lasting.
  EXPECT_TRUE(app.notices().queued().front().lasting);
  d.frames(3);
  EXPECT_EQ(flow.shown_message()->lines[0], "WAITING") << "a notice closed the one shown before it";
  EXPECT_EQ(app.notices().queued().size(), 1u);
}

// A failure notice gives the reason at the end of the failure text, outside brackets, so that a
// bracketed list of reasons stays whole; cut as a message value (the length less three bytes and
// "..."), a bracket never stays open.
TEST(FailureReason, IsTheLastPartOutsideBracketsWithItsBracketsWhole) {
  struct Case {
    const char* failure;
    const char* reason;
    const char* shown;
  };
  // A shown reason has at most 40 characters, the dots included: "NO AUTOSAVE FOLDER CAN TAKE THE
  // AUTOS" has 37, and "..." fills it up. In the case of the full disk a cut after 37 would fall
  // inside the bracket, so the text ends before it, after "FOLDER". A colon inside brackets does
  // not split, which keeps "(AUTO01: Permission denied)" in one piece.
  const Case cases[] = {
      {"saves/QUICK: No space left on device", "No space left on device", "NO SPACE LEFT ON DEVICE"},
      {"no autosave folder can take the autosave (AUTO01: Permission denied)",
       "no autosave folder can take the autosave (AUTO01: Permission denied)",
       "NO AUTOSAVE FOLDER CAN TAKE THE AUTOS..."},
      {"write: averyveryverylongwordthatgoesonandonpastthelimit", "averyveryverylongwordthatgoesonandonpastthelimit",
       "AVERYVERYVERYLONGWORDTHATGOESONANDONP..."},
      {"write: (AUTO01: Permission denied)", "(AUTO01: Permission denied)", "(AUTO01: PERMISSION DENIED)"},
      {"write: cannot make the folder (the disk is full and read-only)",
       "cannot make the folder (the disk is full and read-only)", "CANNOT MAKE THE FOLDER..."},
      {"plain", "plain", "PLAIN"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    EXPECT_EQ(failure_reason(c.failure), c.reason);
    const std::string shown = shown_reason(failure_reason(c.failure));
    EXPECT_EQ(shown, c.shown);
    // States the bracket rule for every case, apart from the literal texts of the table.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '('), std::count(shown.begin(), shown.end(), ')'));
  }
}

// On the map screen notify only puts the notice in the queue; the box opens with the next call of
// show_next_message.
TEST(Notices, NotifyOnMapScreenWithClosedFlowWaitsForTheNextNotice) {
  AppDriver d;
  d.frame();
  GameApp& app = d.app();
  GameAppAccess::flow(app).close(desk(app));
  // Set by hand without a game, since only the way of the notice matters here.
  GameAppAccess::screen(app) = Screen::map;
  app.notify(Text::quick_saved_note);
  EXPECT_FALSE(GameAppAccess::flow(app).message_open());
  EXPECT_EQ(GameAppAccess::queued_messages(app).size(), 1u);
  app.show_next_message();
  EXPECT_TRUE(GameAppAccess::flow(app).message_open());
  EXPECT_TRUE(app.notices().queued().empty());
}

TEST(Notices, MissingPictureShowsTheMessageAloneAndHintsAtTheImportOnce) {
  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  AppDriver d;
  d.frame();
  GameApp& app = d.app();
  GameAppAccess::flow(app).close(desk(app));
  // The second round meets the same missing picture again: the message must open as before, but
  // neither log line may be written a second time.
  for (int i = 0; i < 2; ++i) {
    app.queue_plain_message("NEWS TEXT");
    // The reference is good only until show_next_message takes the notice out of the queue, so the
    // fields are set before that call.
    Notice& n = GameAppAccess::notices(app).back();
    n.picture = "NEWSPIC.256";
    n.news = 0x21;
    app.show_next_message();
    EXPECT_TRUE(GameAppAccess::flow(app).message_open());
    // Without this the next round would find the box of this round still open and its check would
    // prove nothing.
    GameAppAccess::flow(app).close(desk(app));
  }
  EXPECT_EQ(log.count("news 0x21: picture NEWSPIC.256 is not in the data folder (import a CD edition"), 1u);
  EXPECT_EQ(log.count("news 0x21: picture NEWSPIC.256 missing; message only"), 1u);
}

// Such a notice has to leave the queue although nothing opens, or it would stay at the front and
// hold up those behind it.
TEST(Notices, PictureNoticeThatDoesNotWaitAndHasNoMessageIsDropped) {
  AppDriver d;
  d.frame();
  GameApp& app = d.app();
  GameAppAccess::flow(app).close(desk(app));
  Notice n;
  n.picture = "OVER05.256";
  n.wait = false;
  GameAppAccess::notices(app).push_back(n);
  app.show_next_message();
  EXPECT_TRUE(app.notices().queued().empty());
  EXPECT_FALSE(GameAppAccess::flow(app).message_open());
}

TEST(Notices, MissingMessageTablesQueueNothingAndNameSpeakerAndDialog) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  AppKit kit;
  AppResources res = kit.resources();
  // Without PNAME no speaker can be resolved, even though DIAL is still there.
  res.ui.pname = nullptr;
  GameApp app(std::move(res), kit.config(), Settings{});
  // Forced, so the messages switch cannot be the reason that nothing is queued.
  app.queue_message(12, 5, {}, true, std::nullopt);
  EXPECT_TRUE(app.notices().queued().empty());
  EXPECT_EQ(log.count("message speaker 12 dialog 5 not shown: no DIAL/PNAME texts"), 1u);
}

TEST(Notices, ExeTextReadsTheDataSegmentAndWarnsWithTheOffset) {
  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  world::GameTables tables;
  world::DgroupWindow w;
  w.ds = 0x1200;
  // The length 12 is needed because a string made from the literal alone would end at the first
  // zero. FIRST takes offsets 0 to 4 and its zero offset 5, so SECOND begins at 0x1200 + 6 =
  // 0x1206.
  for (const char c : std::string("FIRST\0SECOND", 12)) w.bytes.push_back(static_cast<std::uint8_t>(c));
  // Ends SECOND; the explicit length above leaves out the literal's own final zero.
  w.bytes.push_back(0);
  tables.text_windows.push_back(w);
  AppKit kit;
  AppResources res = kit.resources();
  // The app gets a pointer, so the tables are declared before it and outlive it.
  res.tables = &tables;
  GameApp app(std::move(res), kit.config(), Settings{});
  EXPECT_EQ(app.exe_text(0x1200), "FIRST");
  EXPECT_EQ(app.exe_text(0x1206), "SECOND");
  // This offset lies below the start of the only window, so no text is found there and the result
  // is empty.
  EXPECT_EQ(app.exe_text(0x01f0), "");
  EXPECT_EQ(log.count("the executable tables hold no text at DS:0x01f0; its message is not shown"), 1u);

  // The kit's own resources have no tables, which gives a different warning from that for an
  // offset outside them.
  GameApp bare(kit.resources(), kit.config(), Settings{});
  EXPECT_EQ(bare.exe_text(0x1200), "");
  EXPECT_EQ(log.count("no executable tables: the EXE text at DS:0x1200 is not shown"), 1u);
}

// The middle of the map screen's box that reports `code`; none without one.
std::optional<render::Point> map_box(GameApp& app, std::uint16_t code) {
  for (const ui::HitTable& table : GameAppAccess::map_hits(app)) {
    for (const ui::HitEntry& e : table) {
      // Entries of another kind with the same id are passed over, and the first match in table
      // order wins.
      if (e.kind == 1 && e.id == code) return render::Point{(e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2};
    }
  }
  return std::nullopt;
}

// The pixels of `r` in which two canvases differ.
std::size_t differing_in(const render::Framebuffer8& a, const render::Framebuffer8& b, render::Rect r) {
  std::size_t n = 0;
  for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
    for (std::int32_t x = r.x; x < r.x + r.w; ++x) n += a.at({x, y}) != b.at({x, y}) ? 1U : 0U;
  }
  return n;
}

// A message that the last frame's ticks queued opens in the frame of a click on SYSTEM, made
// while the player saw only the map screen: the click is not one on the message, which stays
// drawn until a click made after it was shown.
TEST(Notices, MessageOpenedInTheFrameOfAClickStaysDrawnUntilAClickOnIt) {
  constexpr std::uint16_t kSystemButton = 136;
  game_kit::GameDriver g;
  ASSERT_TRUE(g.started);
  g.d.frame();
  GameApp& app = g.app();
  ASSERT_FALSE(app.modal_open());
  const std::optional<render::Point> system = map_box(app, kSystemButton);
  ASSERT_TRUE(system.has_value());
  // A copy and not a reference, because the app's canvas is drawn over by the frames that follow.
  const render::Framebuffer8 map_screen = app.framebuffer();

  // Queued but not yet shown, so the click below is made while only the map is visible and is
  // handled in the frame that opens the box.
  app.queue_plain_message("MAKLER: DIE WIRTSCHAFT LAHMT");
  g.d.click(static_cast<float>(system->x), static_cast<float>(system->y));
  g.d.frame();
  ASSERT_TRUE(GameAppAccess::flow(app).message_open());
  // Gives a click that was wrongly passed on to the box some frames to take effect.
  g.d.frames(3);
  const ui::TitleFlow& flow = GameAppAccess::flow(app);
  EXPECT_TRUE(flow.message_open());
  // The click must not open the system menu behind the message either.
  EXPECT_FALSE(flow.menu_open());
  const formats::FmtWindow& box = game_kit::game_fmt().window(ui::MessageBox::kWindowId);
  const render::Point at = flow.message_origin();
  const render::Rect area{at.x, at.y, static_cast<std::int32_t>(box.width), static_cast<std::int32_t>(box.height)};
  EXPECT_TRUE(GameAppAccess::desktop(app)->stack().has(static_cast<std::int32_t>(ui::MessageBox::kWindowId)));
  // Being on the window stack does not prove that the box is drawn, so its area must also differ
  // from the map alone.
  EXPECT_GT(differing_in(map_screen, app.framebuffer(), area), 0u);

  // A click once the box has stood for a quarter second.
  g.d.frames_for(ui::Desktop::kEarlyPressUs);
  g.d.click(static_cast<float>(at.x + 40), static_cast<float>(at.y + 40));
  g.d.frames(2);
  EXPECT_FALSE(flow.message_open());
  EXPECT_FALSE(flow.menu_open());
}

// ---- message log ----

TEST(MessageLogRecording, KindFollowsTheRulesInOrder) {
  struct Case {
    const char* what;
    std::optional<LogKind> given;
    std::optional<LogKind> context;
    const char* top;  // registry name of an open game window; null for none
    std::uint32_t portrait;
    LogKind expected;
  };
  // The first rule that applies decides: the given kind, the kind of the context, the open window,
  // then the speaker. The stock market window gives stock even with the banker's portrait 28,
  // while "bank_history" matches no window rule and becomes bank only through that portrait.
  const std::vector<Case> cases{
      {"given kind wins", LogKind::news, LogKind::stock, "bank", 28, LogKind::news},
      {"context kind next", std::nullopt, LogKind::stock, "bank", 28, LogKind::stock},
      {"bank window", std::nullopt, std::nullopt, "bank", 3, LogKind::bank},
      {"stock market window", std::nullopt, std::nullopt, "stock_market", 28, LogKind::stock},
      {"construction tool", std::nullopt, std::nullopt, "tool_track", 28, LogKind::construction},
      {"other window, banker", std::nullopt, std::nullopt, "bank_history", 28, LogKind::bank},
      {"no window, banker", std::nullopt, std::nullopt, nullptr, 28, LogKind::bank},
      {"no window, advisor", std::nullopt, std::nullopt, nullptr, 33, LogKind::advisor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppDriver d;  // game windows open on a desktop
    d.frame();
    GameApp& app = d.app();
    GameAppAccess::session(app) = session_kit::new_game();
    const WindowEntry row{c.top ? c.top : "", Trigger::child, 0, -1, "PROBE", std::nullopt, &make_probe};
    if (c.top) {
      ASSERT_TRUE(GameAppAccess::game_windows(app).open(app.window_context(), row));
    }
    GameAppAccess::log_kind(app) = c.context;
    ui::ResolvedMessage m;
    m.title = "SPEAKER";
    m.portrait = c.portrait;
    m.lines = {"ONE"};
    app.record_log(m, c.given);
    const auto& entries = app.session()->message_log().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, c.expected);
    GameAppAccess::game_windows(app).drop();
  }
}

TEST(MessageLogRecording, EntryJoinsLinesTakesTheDateAndKeepsASiteOnlyForConstruction) {
  AppKit kit;
  GameApp app(kit.resources(), kit.config(), Settings{});
  GameAppAccess::session(app) = session_kit::new_game();
  // No frame runs in this test, so the date in the state is still the one the entries were given.
  const sim::GameState& state = app.session()->state();
  ui::ResolvedMessage m;
  m.title = "ADVISOR";
  m.lines = {"FIRST LINE", "SECOND", "THIRD"};

  // A noted site serves one record at most. The first construction entry takes 4, 5, 2; the
  // advisor entry uses up 7, 8, 1 without keeping it, so the last construction entry finds none.
  GameAppAccess::pending_site(app) = LogSite{4, 5, 2};
  app.record_log(m, LogKind::construction);
  GameAppAccess::pending_site(app) = LogSite{7, 8, 1};
  app.record_log(m, LogKind::advisor);  // the site noted for it is dropped
  app.record_log(m, LogKind::construction);

  const auto& e = app.session()->message_log().entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].text, "FIRST LINE SECOND THIRD");
  EXPECT_EQ(e[0].speaker, "ADVISOR");
  EXPECT_EQ(e[0].year, state.year);
  EXPECT_EQ(e[0].month, state.month);
  EXPECT_EQ(e[0].day, state.day);
  EXPECT_EQ(e[0].hour, state.hour);
  EXPECT_EQ(e[0].site, (LogSite{4, 5, 2}));
  EXPECT_FALSE(e[1].site.has_value());
  EXPECT_FALSE(e[2].site.has_value());
  EXPECT_FALSE(GameAppAccess::pending_site(app).has_value());
}

TEST(MessageLogRecording, LogLineIsUtf8AndKeepsTheTextOfAModSafe) {
  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  AppKit kit;
  GameApp app(kit.resources(), kit.config(), Settings{});
  GameAppAccess::session(app) = session_kit::new_game();
  ui::ResolvedMessage m;
  // Mixes escape, bell and carriage return with letters in the game's own encoding, which have to
  // be turned back into UTF-8 for the log file.
  m.lines = {"RED\x1b[31mTEXT", "BELL\a\rEND", to_game_text("BÖRSE ZURÜCK")};
  app.record_log(m, LogKind::advisor);
  std::vector<std::string> lines;
  // The capture also holds other lines of the app, so only those of the message log are picked
  // out.
  for (const std::string& line : log.lines())
    if (line.find("message log: ") != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u);
  // The log file is UTF-8: the game's letters as themselves, control bytes as U+FFFD.
  EXPECT_NE(lines[0].find("advisor 'RED\uFFFD[31mTEXT BELL\uFFFD\uFFFDEND BÖRSE ZURÜCK'"), std::string::npos)
      << lines[0];
  // The cast matters: the UTF-8 bytes of the umlauts are above 0x7F and would be negative where
  // char is signed.
  for (const char c : lines[0]) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << lines[0];
  // The log entry itself keeps the text as it is; the window shows it in the game's font.
  EXPECT_EQ(app.session()->message_log().entries().back().text,
            "RED\x1b[31mTEXT BELL\a\rEND " + to_game_text("BÖRSE ZURÜCK"));
}

TEST(MessageLogRecording, AutoPauseRequestFollowsBothSettings) {
  struct Case {
    bool auto_pause;
    bool messages;
    bool expected;
  };
  for (const Case& c : std::vector<Case>{{true, true, true}, {true, false, false}, {false, true, false}}) {
    SCOPED_TRACE(::testing::Message() << c.auto_pause << c.messages);
    AppKit kit;
    Settings s;
    s.extras.auto_pause_messages = c.auto_pause;
    s.messages = c.messages;
    GameApp app(kit.resources(), kit.config(), s);
    GameAppAccess::session(app) = session_kit::new_game();
    // Starts from a pending request, so the two false cases show that record_log clears it when
    // either setting is off.
    GameAppAccess::auto_pause_pending(app) = true;
    app.record_log(ui::ResolvedMessage{}, std::nullopt);
    EXPECT_EQ(GameAppAccess::auto_pause_pending(app), c.expected);
  }
}

TEST(MessageLogRecording, LogIsActiveOnlyForAModernGame) {
  AppKit kit;
  GameApp modern(kit.resources(), kit.config(), Settings{});
  // The default settings are Modern, so only the missing session keeps the log inactive here;
  // placing one turns the answer without any further call.
  EXPECT_FALSE(modern.log_active());
  GameAppAccess::session(modern) = session_kit::new_game();
  EXPECT_TRUE(modern.log_active());
  Settings classic;
  classic.extras.classic_canvas = true;
  GameApp old(kit.resources(), kit.config(), classic);
  GameAppAccess::session(old) = session_kit::new_game();
  EXPECT_FALSE(old.log_active());
}

}  // namespace
}  // namespace vlk::app
