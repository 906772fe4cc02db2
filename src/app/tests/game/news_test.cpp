/*
 * Checks how a news number turns into a queued notice with its page, palette, animation and
 * message, when the intro greeting joins the queue, and how a news animation is loaded. The table
 * tests start a game through GameDriver, empty the notice queue and, where it is checked, the
 * message log, call one entry point through GameAppAccess and look at the last notice. The files a
 * case needs are added to the driver's kit before that call, because the choice of page depends on
 * what exists then. Log captures begin after the start, so lines written by starting the game are
 * not counted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/messages/log_window.hpp>
#include <vlk/app/news/news_names.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/formats/media_fixtures.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;
using A = GameAppAccess;

// News 26 has a message (dialog 157) and the floppy photo 8; news 6 has no message.
constexpr std::uint32_t kWithMessage = 26;
constexpr std::uint32_t kWithoutMessage = 6;
// The offset fits in 16 bits, so the narrowing cast in the test without the greeting loses
// nothing.
constexpr std::uint32_t kGreetingDs = 0x52D3;

// Changes only the messages switch on top of the kit's quiet settings, so two cases with the same
// presentation differ in nothing else.
Settings with_messages(bool on, bool classic = false) {
  Settings s = game_kit::quiet_settings(classic);
  s.messages = on;
  return s;
}

// One image serves for every file name, since the tests compare the names in the notice and not
// the pixels.
const formats::IndexedImage& page() {
  static const formats::IndexedImage p = ui::fixtures::pattern_image(640, 480, 9);
  return p;
}

// The queue must not be empty, because back() on an empty one is undefined; the callers assert its
// size first.
const Notice& last_notice(GameApp& app) { return A::notices(app).back(); }

TEST(News, PageFileAndPaletteFollowTheEditionAndTheSwitches) {
  struct Case {
    const char* what;
    std::vector<std::string> pictures;
    std::uint32_t news;
    // The player's setting and the program's configuration are separate switches, and an animation
    // needs both on.
    bool animate_setting;
    bool animate_config;
    bool top_bit;
    std::string picture;
    PaletteChoice palette;
    std::string animation;
  };
  // The palette goes with the page: the CD page has its own PAL file with bank -1, the floppy page
  // takes PLTJ.COL with bank 0 or 1 as its JOURNAL number, and an animated scene takes bank 3.
  // News 26 with the top bit set becomes JOURNAL1+TITRE26+PHOTO8 with bank 1; news 5 without it
  // becomes JOURNAL0+TITRE5+PHOTO5 with bank 0.
  const std::vector<Case> cases{
      {"CD page", {"NEWS0026.256"}, 26, false, false, false, "NEWS0026.256", {"NEWS0026.PAL", -1}, ""},
      {"floppy page, photo 8, top bit set", {"JOURNAL0.256"}, 26, false, false, true,
       "JOURNAL1+TITRE26+PHOTO8.256", {"PLTJ.COL", 1}, ""},
      {"floppy page, own photo", {"JOURNAL0.256"}, 5, false, false, false, "JOURNAL0+TITRE5+PHOTO5.256",
       {"PLTJ.COL", 0}, ""},
      {"no picture at all: the CD page's name", {}, 26, false, false, false, "NEWS0026.256", {"NEWS0026.PAL", -1}, ""},
      {"animated scene", {"NEWS0026.256", "RE_026.256"}, 26, true, true, false, "RE_026.256", {"PLTJ.COL", 3},
       "RE_026.FLC"},
      {"animation replaces the floppy page", {"JOURNAL0.256", "RE_026.256"}, 26, true, true, true, "RE_026.256",
       {"PLTJ.COL", 3}, "RE_026.FLC"},
      {"--no-news-anims", {"NEWS0026.256", "RE_026.256"}, 26, true, false, false, "NEWS0026.256",
       {"NEWS0026.PAL", -1}, ""},
      {"news videos switched off", {"NEWS0026.256", "RE_026.256"}, 26, false, true, false, "NEWS0026.256",
       {"NEWS0026.PAL", -1}, ""},
      {"news 3 is never animated", {"NEWS0003.256", "RE_003.256"}, 3, true, true, false, "NEWS0003.256",
       {"NEWS0003.PAL", -1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s = with_messages(true);
    s.news_videos = c.animate_setting;
    // with_maps() returns a setup function, which is called here first so that its resources stay
    // and only the animation switch is changed on top.
    GameDriver g(s, [&](AppResources& r, AppConfig& cfg) {
      game_kit::with_maps()(r, cfg);
      cfg.news_videos = c.animate_config;
    });
    ASSERT_TRUE(g.started);
    for (const std::string& name : c.pictures) g.d.kit().pictures.add(name, page());
    // The state byte of a news lies at 185 plus its number, so news 26 uses index 211. 0x80 is the
    // top bit alone and 0x7F all the others, which shows that the lower bits do not choose the
    // page.
    g.session().city()->state.news.at(185 + c.news) = c.top_bit ? 0x80 : 0x7F;
    A::notices(g.app()).clear();
    A::queue_news(g.app(), c.news);
    ASSERT_EQ(A::notices(g.app()).size(), 1u);
    const Notice& n = last_notice(g.app());
    EXPECT_EQ(n.picture, c.picture);
    EXPECT_EQ(n.palette, c.palette);
    EXPECT_EQ(n.animation, c.animation);
    // Sound, waiting and number are the same in all cases; they do not depend on the page or the
    // animation.
    EXPECT_EQ(n.clip, "NEWS.VOC");
    EXPECT_TRUE(n.wait);
    EXPECT_EQ(n.news, c.news);
  }
}

// The page is queued in every case. The messages switch decides only whether the notice carries a
// message, and the presentation decides only whether the log gets an entry.
TEST(News, MessagesAndTheLogFollowTheMessagesSwitchAndThePresentation) {
  struct Case {
    const char* what;
    bool messages;
    bool classic;
    std::uint32_t news;
    bool message;
    std::size_t logged;
    // 0 for news 26, which has a dialog, and the news number for 6 and 150, which have none. News
    // 0 gives 0 as well.
    std::uint8_t logged_news;
    const char* line;
  };
  // The log line writes news and dialog in hexadecimal, the picture name in four decimal digits:
  // news 26 is 0x1a with NEWS0026, dialog 157 is 0x9d and news 150 is 0x96 with NEWS0150.
  const std::vector<Case> cases{
      {"Modern, messages on", true, false, kWithMessage, true, 1, 0, "news 0x1a: picture NEWS0026.256, message 0x9d"},
      {"Modern, messages off: logged, page alone", false, false, kWithMessage, false, 1, 0,
       "news 0x1a: picture NEWS0026.256, message none"},
      {"Modern, no dialog: headline logged", true, false, kWithoutMessage, false, 1, 6,
       "news 0x06: picture NEWS0006.256, message none"},
      {"Classic, messages on: nothing logged", true, true, kWithMessage, true, 0, 0,
       "news 0x1a: picture NEWS0026.256, message 0x9d"},
      {"Classic, no dialog: nothing logged", true, true, kWithoutMessage, false, 0, 0,
       "news 0x06: picture NEWS0006.256, message none"},
      {"number 0: page alone", true, false, 0, false, 1, 0, "news 0x00: picture NEWS0000.256, message none"},
      {"number 150: page alone", true, false, 150, false, 1, 150, "news 0x96: picture NEWS0150.256, message none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameDriver g(with_messages(c.messages, c.classic));
    ASSERT_TRUE(g.started);
    g.session().message_log().clear();
    A::notices(g.app()).clear();
    const testing::LogCapture log;
    // No picture was added in this test, so each expected page is the CD name that is used when no
    // file is found.
    A::queue_news(g.app(), c.news);
    ASSERT_EQ(A::notices(g.app()).size(), 1u);
    EXPECT_EQ(last_notice(g.app()).message.has_value(), c.message);
    EXPECT_EQ(log.count(c.line), 1u);
    const MessageLog& ml = g.session().message_log();
    ASSERT_EQ(ml.size(), c.logged);
    // An empty log has no last entry to look at.
    if (c.logged == 0) continue;
    const LogEntry& e = ml.entries().back();
    EXPECT_EQ(e.kind, LogKind::news);
    EXPECT_EQ(e.news, c.logged_news);
    if (c.logged_news != 0) {
      // The headline in the language in force (the German edition), spoken by the news kind.
      EXPECT_EQ(e.text, news_title(c.news, true));
      EXPECT_EQ(e.speaker, log_kind_name(LogKind::news, Language::de));
      EXPECT_EQ(e.year, g.session().state().year);
    }
  }
}

TEST(News, IntroGreetsOnlyWithMessagesOnAndIsLoggedInModern) {
  // The games get the address of these tables, so they have to outlive every driver below.
  static const world::GameTables tables = game_kit::tables_with_texts({{kGreetingDs, "WILLKOMMEN"}});
  struct Case {
    const char* what;
    bool messages;
    bool classic;
    bool queued;
    std::size_t logged;
  };
  const std::vector<Case> cases{
      {"Modern, messages on", true, false, true, 1},
      {"Modern, messages off: logged only", false, false, false, 1},
      {"Classic, messages on", true, true, true, 0},
      {"Classic, messages off", false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameDriver g(with_messages(c.messages, c.classic), game_kit::with_maps({}, &tables));
    ASSERT_TRUE(g.started);
    g.session().message_log().clear();
    A::notices(g.app()).clear();
    const testing::LogCapture log;
    A::queue_intro(g.app());
    ASSERT_EQ(A::notices(g.app()).size(), c.queued ? 1u : 0u);
    EXPECT_EQ(log.count("first new game of this run: intro picture and the secretary's greeting"), c.queued ? 1u : 0u);
    if (c.queued) {
      const Notice& n = last_notice(g.app());
      EXPECT_EQ(n.picture, "OVER05.256");
      EXPECT_EQ(n.palette, (PaletteChoice{"PLTI.COL", 3}));
      EXPECT_FALSE(n.wait);
      EXPECT_TRUE(n.clip.empty());
      EXPECT_EQ(n.news, 0u);
      ASSERT_TRUE(n.message.has_value());
      // Compares the ten letters of the word only, whatever follows them on the line.
      EXPECT_EQ(n.message->lines.front().substr(0, 10), "WILLKOMMEN");
      // Spoken as an own text by speaker 1135, whose dialog number 11 picks the voice clip.
      const std::optional<ui::ResolvedMessage> spoken = ui::resolve_message(
          ui::MessageRequest{1135, 11, "WILLKOMMEN"}, g.d.kit().dial, g.d.kit().pname, true, ui::PortraitRemap{});
      ASSERT_TRUE(spoken.has_value());
      // The expected values come from the same resolver and the same DIAL and PNAME data, so the
      // test fixes the speaker and dialog numbers without repeating the texts behind them.
      EXPECT_EQ(n.message->title, spoken->title);
      EXPECT_EQ(n.message->picture, spoken->picture);
      EXPECT_EQ(n.message->voice_clip, spoken->voice_clip);
      EXPECT_EQ(n.message->lines, spoken->lines);
    }
    ASSERT_EQ(g.session().message_log().size(), c.logged);
    if (c.logged > 0) {
      // The greeting counts as advice in the log, not as news.
      EXPECT_EQ(g.session().message_log().entries().back().kind, LogKind::advisor);
    }
  }
}

TEST(News, IntroIsQueuedByTheFirstNewGameOnlyAndNeedsItsText) {
  static const world::GameTables tables = game_kit::tables_with_texts({{kGreetingDs, "WILLKOMMEN"}});
  GameDriver g(with_messages(true), game_kit::with_maps({}, &tables), true);
  ASSERT_TRUE(g.started);
  std::size_t intros = 0;
  // Counts by picture name and not by queue size, because starting a game may queue other notices
  // too.
  for (const Notice& n : A::notices(g.app())) intros += n.picture == "OVER05.256" ? 1u : 0u;
  EXPECT_EQ(intros, 1u);
  // The second new game of the run has no intro.
  ASSERT_TRUE(g.app().new_game(0));
  for (const Notice& n : A::notices(g.app())) EXPECT_NE(n.picture, "OVER05.256");
  // Without the greeting's text nothing is queued.
  static const world::GameTables bare = game_kit::tables_with_texts({}, {static_cast<std::uint16_t>(kGreetingDs)});
  // A new driver is needed, since the first one has already used up the intro of its run.
  GameDriver h(with_messages(true), game_kit::with_maps({}, &bare), true);
  ASSERT_TRUE(h.started);
  for (const Notice& n : A::notices(h.app())) EXPECT_NE(n.picture, "OVER05.256");
}

TEST(News, AnimationIsReadFromTheDataWithItsFrameTime) {
  // ffmpeg decodes the same bytes independently and supplies the expected number of frames.
  testing::require_tools({"ffmpeg"});
  GameDriver g(with_messages(true));
  std::vector<std::uint8_t> fli = formats::fixtures::flic_animation(12);
  fli[16] = 5;  // the FLI speed: 5/70 s a frame
  // The speed is patched before this point, so the kit and the file for ffmpeg hold the same
  // animation.
  g.d.kit().pictures.add_data("RE_026.FLC", fli);
  const testing::TempDir dir;
  const std::filesystem::path file = dir.write("RE_026.FLC", fli);
  // Passthrough keeps ffmpeg from repeating or dropping frames to hold a constant rate, which
  // would falsify the count.
  const std::string decoded = testing::sh("ffmpeg -v error -f flic -i " + testing::shell_quote(file.string()) +
                                          " -f rawvideo -pix_fmt pal8 -fps_mode passthrough -");
  // 64000 bytes of indices and 256 palette entries of 4 bytes make 65024 bytes a frame.
  constexpr std::size_t kFrameBytes = 320 * 200 + 1024;  // indices, then the palette
  ASSERT_EQ(decoded.size() % kFrameBytes, 0u);

  const ui::PictureShow::Animation a = A::news_animation_options(g.app(), "RE_026.FLC");
  ASSERT_NE(a.flic, nullptr);
  EXPECT_EQ(a.flic->frames.size(), decoded.size() / kFrameBytes);
  // 5/70 s is about 71429 microseconds.
  EXPECT_EQ(a.frame_us, ui::PictureShow::frame_us(*a.flic));
  EXPECT_NE(a.frame_us, ui::PictureShow::kFrameUs);  // the file's own speed, not the default
  EXPECT_EQ(a.palette, g.d.kit().palette);
  // The same palette choice that queue_news puts into the notice of an animated scene.
  EXPECT_EQ(g.d.kit().palette_requests.back(), (std::pair<std::string, std::int32_t>{"PLTJ.COL", 3}));
}

TEST(News, DamagedOrMissingAnimationLeavesThePictureStill) {
  GameDriver g(with_messages(true), [](AppResources& r, AppConfig& c) {
    game_kit::with_maps()(r, c);
    // Replaces the palette source after with_maps has run, so every palette request fails and the
    // grey fallback is used.
    r.palettes = [](std::string_view, std::int32_t) -> const formats::Palette* { return nullptr; };
  });
  // Four bytes are too short for the 128-byte header of a FLIC file.
  g.d.kit().pictures.add_data("RE_026.FLC", {1, 2, 3, 4});
  const testing::LogCapture log;
  const ui::PictureShow::Animation damaged = A::news_animation_options(g.app(), "RE_026.FLC");
  EXPECT_EQ(damaged.flic, nullptr);
  EXPECT_EQ(damaged.frame_us, ui::PictureShow::kFrameUs);
  // The line is matched in two pieces because the reason between the brackets is the reader's own
  // wording.
  EXPECT_EQ(log.count("news animation RE_026.FLC cannot be read ("), 1u);
  EXPECT_EQ(log.count("); its picture is shown still"), 1u);
  EXPECT_EQ(log.count("PLTJ.COL bank 3 is not available; the news animation starts from a grey palette"), 1u);
  EXPECT_EQ(damaged.palette, formats::greyscale_palette());

  // This name was never added, so it takes the branch for a missing file and not the one for a
  // damaged file.
  const ui::PictureShow::Animation missing = A::news_animation_options(g.app(), "RE_027.FLC");
  EXPECT_EQ(missing.flic, nullptr);
  EXPECT_EQ(log.count("news animation RE_027.FLC is missing; its picture is shown still"), 1u);
}

}  // namespace
}  // namespace vlk::app
