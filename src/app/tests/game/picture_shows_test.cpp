/*
 * Queues picture notices in a driven game, opens them with a frame, closes them by click,
 * dismissal or resize, and reads back what the player would see. The checks cover the canvas
 * around the 640x480 picture, the palette override, the music, the HD tags and the message that
 * belongs to a picture. Whatever a show replaces has to be back once it closes. ShowDriver puts a
 * known colour on the canvas first, so that covered and restored pixels can be told apart. Each
 * test builds its own driver; only the page image is shared.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/render/edge_fill.hpp>
#include <vlk/testing/support.hpp>

#include "../audio_fixtures.hpp"
#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;
using A = GameAppAccess;

// Stands for the drawn map screen: a pixel that reads 33 after a show was put back, since the
// shows checked here cover it with other indices.
constexpr std::uint8_t kMapColour = 33;
constexpr std::uint8_t kDarkest = 7;  // ties with 9; the lower index wins

// Built once and handed out by reference, so the copy registered as a picture and the pixels the
// tests compare with come from the same image.
const formats::IndexedImage& page() {
  static const formats::IndexedImage p = ui::fixtures::pattern_image(640, 480, 9);
  return p;
}

// A game on a canvas of the given size with the news page in the data, and a palette whose
// darkest entries are 7 and 9.
struct ShowDriver {
  // The order matters: the game starts first, then its queue is emptied, then the canvas gets its
  // size and a frame to settle. The map colour and the tags go on last, because a frame run after
  // them could draw over them.
  explicit ShowDriver(render::Size canvas, bool hd = false, Settings s = game_kit::quiet_settings(),
                      const fixtures::AppDriver::Setup& setup = game_kit::with_maps())
      : g(s, setup) {
    // What the game's start queued (the intro among it) is not shown.
    A::notices(app()).clear();
    g.d.kit().pictures.add("NEWS0026.256", page());
    formats::Palette& p = g.d.kit().palette;
    for (formats::Rgb& c : p.colors) c = {200, 200, 200};
    // A near miss for the darkest search: its components add up to 3, those of entries 7 and 9 to
    // 1 each.
    p.colors[3] = {1, 1, 1};
    p.colors[kDarkest] = {1, 0, 0};
    p.colors[9] = {0, 0, 1};
    A::hd_on(app()) = hd;
    g.d.set_canvas_size(canvas);
    g.d.frame();
    app().relayout_map_windows();
    A::canvas(app()).fill(kMapColour);
    // The whole plane is tagged as map, so a tag of 0 found later can only come from the show.
    if (hd) A::layers(app()).fill({0, 0, canvas.w, canvas.h}, ui::LayerPlane::kMapTag);
  }

  GameApp& app() { return g.app(); }
  bool open() { return A::picture_show(app())->is_open(); }
  std::uint8_t px(std::int32_t x, std::int32_t y) { return app().framebuffer().at({x, y}); }
  // Takes the corner from the layout but a fixed 640x480 size, so it follows the canvas: on
  // 1280x960 it starts at (320, 240).
  render::Rect area() { return {app().layout().dialog_area.x, app().layout().dialog_area.y, 640, 480}; }

  // A click inside the picture, where the show takes it.
  void click_picture() { g.d.click(static_cast<float>(area().x + 10), static_cast<float>(area().y + 10)); }
  // Queues the notice and runs the frame that opens it.
  void show(Notice n) {
    A::notices(app()).push_back(std::move(n));
    g.d.frame();
  }
  // Clicks frame after frame until the picture is closed; the frames it took.
  int click_until_closed(int limit = 20) {
    int n = 0;
    while (open() && n < limit) {
      click_picture();
      g.d.frame();
      ++n;
    }
    return n;
  }

  GameDriver g;
};

ui::ResolvedMessage message(std::string text) {
  ui::ResolvedMessage m;
  m.title = "SPEAKER 35";
  m.lines = {std::move(text)};
  return m;
}

// With wait set, the picture stays until it is clicked, and a message given with it is held back
// until then.
Notice news_page(bool with_message = false) {
  Notice n;
  n.picture = "NEWS0026.256";
  n.palette = {"NEWS0026.PAL", PaletteChoice::kPalFile};
  n.clip = "NEWS.VOC";
  n.wait = true;
  n.news = 26;
  if (with_message) n.message = message("NEWS TEXT");
  return n;
}

// Without wait, the message box opens together with the picture, and dismissing the message is
// what ends the show. It carries no clip and no news number.
Notice intro_picture() {
  Notice n;
  n.picture = "NEWS0026.256";
  n.palette = {"PLTI.COL", 3};
  n.wait = false;
  n.message = message("GREETING");
  return n;
}

TEST(PictureShows, ClassicSizedCanvasIsNotCovered) {
  ShowDriver d({640, 480});
  d.show(news_page());
  ASSERT_TRUE(d.open());
  // The picture fills the 640x480 canvas exactly, so there is no outside to cover.
  EXPECT_FALSE(A::intro_outside(d.app()));
  EXPECT_EQ(d.px(0, 0), page().pixels[0]);
  d.click_until_closed();
  EXPECT_FALSE(d.open());
  EXPECT_EQ(d.px(0, 0), kMapColour);
}

TEST(PictureShows, NewsPageGetsABlackOutsideInTheDarkestIndexAndGetsItBack) {
  ShowDriver d({1280, 960});
  const render::Rect a = d.area();
  ASSERT_EQ(a, (render::Rect{320, 240, 640, 480}));
  d.show(news_page());
  ASSERT_TRUE(d.open());
  EXPECT_TRUE(A::intro_outside(d.app()));
  EXPECT_FALSE(A::outside_edge_fill(d.app()));
  EXPECT_EQ(A::outside_picture(d.app()), nullptr);
  // Apart from the far corner points, these lie one pixel off the area: (319, 240) on the left,
  // (960, 250) on the right and (320, 239) above. An off-by-one in the cover shows up here.
  for (const render::Point p :
       {render::Point{0, 0}, {a.x - 1, a.y}, {a.x + a.w, a.y + 10}, {1279, 959}, {a.x, a.y - 1}}) {
    EXPECT_EQ(d.px(p.x, p.y), kDarkest) << p.x << "," << p.y;
  }
  EXPECT_EQ(d.px(a.x, a.y), page().pixels[0]);
  d.click_until_closed();
  EXPECT_FALSE(d.open());
  EXPECT_FALSE(A::intro_outside(d.app()));
  // The map colour was filled in by hand and no map drawing would produce it all over, so finding
  // it again means the saved pixels were put back.
  EXPECT_EQ(d.px(0, 0), kMapColour);
  EXPECT_EQ(d.px(a.x + a.w, a.y + 10), kMapColour);
  EXPECT_EQ(d.px(a.x, a.y), kMapColour);
}

TEST(PictureShows, IntroUnderItsMessageGetsAnEdgeFillFromThePicture) {
  ShowDriver d({1280, 960}, false, [] {
    Settings s = game_kit::quiet_settings();
    s.messages = true;
    return s;
  }());
  const render::Rect a = d.area();
  d.show(intro_picture());
  ASSERT_TRUE(d.open());
  EXPECT_TRUE(A::intro_outside(d.app()));
  EXPECT_TRUE(A::outside_edge_fill(d.app()));
  ASSERT_NE(A::outside_picture(d.app()), nullptr);
  // The outside is the picture's border band mirrored outward, as the edge fill draws it.
  render::Framebuffer8 expected({1280, 960}, kMapColour);
  // The expected canvas is made with the same fill function, so this checks that the app hands it
  // the right picture, area and band, not how the fill itself works. All the points compared lie
  // outside the picture area.
  ASSERT_TRUE(render::fill_canvas_outside(A::outside_picture(d.app()), expected, a, {179, 96}, 0));
  for (const render::Point p : {render::Point{0, 0}, {100, 500}, {1279, 959}, {a.x + a.w + 5, a.y + 7}, {700, 10}}) {
    EXPECT_EQ(d.px(p.x, p.y), expected.at(p)) << p.x << "," << p.y;
  }
}

TEST(PictureShows, CanvasChangedDuringTheShowRedrawsTheMapScreenInstead) {
  ShowDriver d({1280, 960});
  d.show(news_page());
  ASSERT_TRUE(A::intro_outside(d.app()));
  // The canvas is resized directly, behind the show's back, so the show stays open with a cover
  // saved for 1280x960. Those saved pixels no longer fit the 1280x1000 canvas when it closes.
  A::canvas(d.app()).resize({1280, 1000}, 5);
  d.g.d.set_canvas_size({1280, 1000});
  // Forgets the viewports painted so far, so that any found at the end come from the redraw after
  // the show.
  d.g.d.kit().painter.clear();
  const testing::LogCapture log;
  d.click_until_closed();
  EXPECT_FALSE(d.open());
  EXPECT_EQ(log.count("picture: canvas 1280x1000 changed since the cover (1280x960); the map screen is drawn anew"),
            1u);
  // The map screen is drawn anew after the show.
  EXPECT_FALSE(d.g.d.kit().painter.viewports().empty());
}

TEST(PictureShows, ResizeWhileShownDropsTheShowAndRedrawsTheMapScreen) {
  ShowDriver d({1280, 960});
  // An override from before the show, to prove that dropping the show restores it just as a normal
  // close does.
  A::palette_override(d.app()) = PaletteChoice{"BEFORE.COL", 2};
  d.show(news_page(true));
  ASSERT_TRUE(d.open());
  d.g.d.set_canvas_size({1400, 1000});
  // The app is told of the new size directly and no frame runs before the checks, so the show must
  // be dropped inside this call.
  d.app().set_canvas({1400, 1000});
  EXPECT_FALSE(d.open());
  EXPECT_FALSE(A::intro_outside(d.app()));
  EXPECT_TRUE(A::full_redraw(d.app()));
  EXPECT_EQ(A::palette_override(d.app()), (PaletteChoice{"BEFORE.COL", 2}));
  // The message that waited for the picture waits in the queue.
  ASSERT_EQ(A::notices(d.app()).size(), 1u);
  EXPECT_TRUE(A::notices(d.app()).front().message.has_value());
}

TEST(PictureShows, ClipInterruptsTheMusicAndClosingRestoresIt) {
  // AdLib songs for the season songs, so that the game's music plays.
  const testing::TempDir dir;
  // The directory is declared outside the loop, so the song file outlives both drivers that play
  // it.
  const std::filesystem::path song = dir.write("NW1.ADD", audio_fixtures::short_adlib_song());
  Settings s = game_kit::quiet_settings();
  s.music_source = audio::MusicSource::adlib;
  for (const bool clip : {true, false}) {
    SCOPED_TRACE(clip ? "with clip" : "without clip");
    ShowDriver d({640, 480}, false, s, [&](AppResources& r, AppConfig& c) {
      // A setup passed in replaces the default one, so the maps have to be added here as well.
      game_kit::with_maps()(r, c);
      // All four songs point to the same file, so a song can play whichever of them the game
      // picks.
      for (int n = 1; n <= 4; ++n) r.sounds.adlib[n] = song;
    });
    const audio::SoundBoard& board = A::audio(d.app());
    const int season = board.director().current();
    // 0 means that no song plays; without this check the comparisons below could pass in silence.
    ASSERT_NE(season, 0);
    Notice n = news_page();
    if (!clip) n.clip.clear();
    d.show(std::move(n));
    ASSERT_TRUE(d.open());
    // The clip stops the song while the page is up; a page without a clip leaves it playing.
    EXPECT_EQ(board.director().current(), clip ? 0 : season);
    d.click_until_closed();
    EXPECT_FALSE(d.open());
    EXPECT_EQ(board.director().current(), season);
  }
}

TEST(PictureShows, PaletteOverrideInForceBeforeComesBack) {
  // Both cases count: closing must put back an earlier override, and must also return to none
  // instead of leaving the page's palette in force.
  for (const std::optional<PaletteChoice>& before :
       {std::optional<PaletteChoice>{}, std::optional(PaletteChoice{"X.COL", 1})}) {
    SCOPED_TRACE(before ? "an override" : "none");
    ShowDriver d({640, 480});
    A::palette_override(d.app()) = before;
    d.show(news_page());
    ASSERT_TRUE(d.open());
    EXPECT_EQ(A::palette_override(d.app()), (PaletteChoice{"NEWS0026.PAL", PaletteChoice::kPalFile}));
    d.click_until_closed();
    EXPECT_EQ(A::palette_override(d.app()), before);
    // The saved value is given up on closing, so it cannot leak into the next show.
    EXPECT_FALSE(A::picture_saved_override(d.app()).has_value());
  }
}

TEST(PictureShows, PictureUnderItsMessageClosesAfterTheDismissal) {
  ShowDriver d({640, 480});
  d.show(intro_picture());
  ASSERT_TRUE(d.open());
  // The message box is open at once.
  EXPECT_TRUE(A::flow(d.app()).message_open());
  EXPECT_FALSE(A::picture_message(d.app()).has_value());
  d.g.d.key({ui::Key::escape, 0, false, false, false, false});
  int n = 0;
  // The flow may need several frames to close its box, and the picture has to stay up behind it
  // through all of them. The count stops the loop after 20 frames.
  while (A::flow(d.app()).state() != ui::TitleFlow::State::closed && n++ < 20) {
    EXPECT_TRUE(d.open());
    d.g.d.frame();
  }
  ASSERT_EQ(A::flow(d.app()).state(), ui::TitleFlow::State::closed);
  // The update after the dismissal closes the picture.
  EXPECT_TRUE(d.open());
  // One frame is enough: it finds the message flow closed and ends the show.
  d.g.d.frame();
  EXPECT_FALSE(d.open());
}

TEST(PictureShows, WaitingPictureOpensItsMessageInTheFrameItCloses) {
  ShowDriver d({640, 480});
  d.show(news_page(true));
  ASSERT_TRUE(d.open());
  EXPECT_FALSE(A::flow(d.app()).message_open());
  // Until the page closes, its message is kept here and not in the flow, so exactly one of the two
  // holds it at a time.
  EXPECT_TRUE(A::picture_message(d.app()).has_value());
  int n = 0;
  while (d.open() && n++ < 20) {
    EXPECT_FALSE(A::flow(d.app()).message_open());
    d.click_picture();
    d.g.d.frame();
  }
  EXPECT_FALSE(d.open());
  // No frame runs between the loop and this check, so the message opened in the very frame that
  // closed the picture.
  EXPECT_TRUE(A::flow(d.app()).message_open());
  EXPECT_FALSE(A::picture_message(d.app()).has_value());
}

// A news page opens in the frame of a click made while the player saw the map screen (on the
// bottom bar's BERICHT, say): the page stays up until a click made after it was shown, and
// the message after it waits for that click as well.
TEST(PictureShows, NewsPageOpenedInTheFrameOfAClickWaitsForAClickOnIt) {
  ShowDriver d({640, 480});
  A::notices(d.app()).push_back(news_page(true));
  // show() cannot be used here, since its frame would run before the click. The click falls where
  // the picture is going to be, yet it was made before the picture was visible.
  d.click_picture();
  d.g.d.frame();
  ASSERT_TRUE(d.open());
  // Further frames without a click, in case the early click is kept and acted on late.
  d.g.d.frames(3);
  EXPECT_TRUE(d.open());
  EXPECT_FALSE(A::flow(d.app()).message_open());
  EXPECT_EQ(d.px(d.area().x, d.area().y), page().pixels[0]);
  d.click_until_closed();
  EXPECT_FALSE(d.open());
  EXPECT_TRUE(A::flow(d.app()).message_open());
}

TEST(PictureShows, HdTagsAroundTheAreaAreClearedAndComeBack) {
  ShowDriver d({1280, 960}, true);
  const render::Rect a = d.area();
  ui::LayerPlane& plane = A::layers(d.app());
  ASSERT_EQ(plane.size(), (render::Size{1280, 960}));
  d.show(news_page());
  ASSERT_TRUE(A::intro_outside(d.app()));
  const std::vector<render::Point> outside{
      {0, 0}, {a.x - 1, a.y + 5}, {a.x + a.w, a.y + 5}, {5, a.y + a.h}, {1279, 959}};
  for (const render::Point p : outside) EXPECT_EQ(plane.tag_at(p), 0) << p.x << "," << p.y;
  (void)plane.take_dirty();
  d.click_until_closed();
  for (const render::Point p : outside) EXPECT_EQ(plane.tag_at(p), ui::LayerPlane::kMapTag) << p.x << "," << p.y;
  // The dirty rectangle was emptied just before closing, so this one comes from the restore and
  // must span the whole canvas for the HD layer to be drawn again.
  EXPECT_EQ(plane.dirty(), (render::Rect{0, 0, 1280, 960}));
}

}  // namespace
}  // namespace vlk::app
