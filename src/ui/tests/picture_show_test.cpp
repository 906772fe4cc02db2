/*
 * Drives a full-screen picture show through its states: a voice clip or an animation may run
 * first, then the show waits for input, waits for its release and is done. Time passes only as the
 * microseconds given to update(), so the tests need no clock. update() returns true once the show
 * has ended, and close() puts the screen and pointer back. Small animations are built in memory,
 * with a fill value that tells which frame is on screen.
 */
#include <gtest/gtest.h>

#include <vlk/formats/media_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/picture_show.hpp>

namespace vlk::ui {
namespace {

using formats::fixtures::flic_file;
using formats::fixtures::flic_fill;
using formats::fixtures::flic_record;

struct Rig {
  fixtures::DesktopKit kit;
  render::Framebuffer8 fb{{640, 480}, 0};
  Desktop desktop{fb, kit.resources(), fixtures::cursor_image()};
  formats::IndexedImage picture = fixtures::pattern_image(640, 480, 3);
  PictureShow show;
  bool playing = false;
  int stops = 0;
  std::vector<std::string> started;
  VoiceHooks hooks{[this](const std::string& clip) {
                     started.push_back(clip);
                     playing = true;
                   },
                   [this] { return playing; },
                   [this] {
                     ++stops;
                     playing = false;
                   }};
  std::uint8_t at(std::int32_t x, std::int32_t y) const { return fb.at({x, y}); }
};

// Frames that fill the whole animation with 10, 20, 30, ... (and set colour 0 in the first).
formats::Flic animation(unsigned frames, unsigned w = 40, unsigned h = 30, long speed = 100) {
  std::vector<std::vector<std::uint8_t>> records;
  for (unsigned f = 0; f < frames; ++f) {
    // Frame f is filled with 10 * (f + 1), so a pixel of 50 means the fifth frame. The value is
    // cut to 8 bits: use at most 25 frames, as the 26th would wrap from 260 to 4.
    std::vector<formats::fixtures::FlicChunkBytes> chunks{{15, flic_fill(w, h, static_cast<std::uint8_t>(10 * (f + 1)))}};
    if (f == 0) chunks.insert(chunks.begin(), {11, formats::fixtures::flic_colours({252, 0, 128}, 0)});
    records.push_back(flic_record(chunks));
  }
  return formats::read_flic(flic_file(records, w, h, true, -1, speed), "anim.flc");
}

PictureShow::Options with(const formats::Flic* flic, std::int64_t frame_us, bool wait = true) {
  PictureShow::Options options;
  options.wait = wait;
  // The options hold a pointer to the animation and no copy, so the caller's object must still
  // exist when the show is opened. A null pointer stands for a missing file.
  options.animation = PictureShow::Animation{flic, formats::Palette{}, frame_us};
  return options;
}

TEST(PictureShow, FrameTimeBySpeedAndKind) {
  struct Case {
    bool flc;
    long speed;
    std::int64_t us;
  };
  // An FLC file gives its speed in milliseconds, an FLI file in 1/70 second: 7 gives 100000 us,
  // and 5 gives 71428 with the fraction dropped. Speed 0 falls back to 125000 for both kinds.
  for (const Case c : {Case{true, 40, 40000}, Case{false, 7, 100000}, Case{false, 5, 71428}, Case{true, 0, 125000},
                       Case{false, 0, 125000}}) {
    const auto flic = formats::read_flic(flic_file({flic_record({})}, 4, 2, c.flc, -1, c.speed), "a.fli");
    EXPECT_EQ(PictureShow::frame_us(flic), c.us) << c.flc << " " << c.speed;
  }
}

TEST(PictureShow, AnimationCutToItsAreaAndPlayedByTime) {
  Rig r;
  const formats::Flic flic = animation(8, 300, 220);
  // The animation of 300 x 220 is larger than its area of 266 x 196 at (270, 90). open() already
  // draws the first frame, before any time has passed.
  r.show.open(r.desktop, r.picture, {0, 0}, nullptr, with(&flic, 100000));
  EXPECT_EQ(r.show.state(), PictureShow::State::animate);
  EXPECT_EQ(r.at(270, 90), 10);
  EXPECT_EQ(r.at(270 + 265, 90 + 195), 10);
  EXPECT_EQ(r.at(270 + 266, 90 + 10), r.picture.pixels[100u * 640u + 536u]);  // cut at 266 columns
  EXPECT_EQ(r.at(270 + 10, 90 + 196), r.picture.pixels[286u * 640u + 280u]);  // and 196 rows
  // One second is worth ten frames of 100000 us, but a single call plays four at most, so a long
  // pause does not make the animation leap ahead.
  EXPECT_FALSE(r.show.update(r.desktop, 1000000));
  EXPECT_EQ(r.show.next_frame(), 5u);  // four frames in one call
  EXPECT_EQ(r.at(300, 100), 50);
  // The time kept is one frame: the next call with nothing elapsed plays one more.
  EXPECT_FALSE(r.show.update(r.desktop, 0));
  EXPECT_EQ(r.show.next_frame(), 6u);
  EXPECT_FALSE(r.show.update(r.desktop, -5));
  EXPECT_EQ(r.show.next_frame(), 6u);
  // The first frame's colours were taken over with the first step: 6-bit to 8-bit.
  ASSERT_NE(r.show.palette(), nullptr);
  // In 6 bits the colour is 63, 0, 32. Widening repeats the top bits, so 63 becomes 255 and 32
  // becomes 32 * 4 + 2 = 130.
  EXPECT_EQ(r.show.palette()->colors[0], (formats::Rgb{255, 0, 130}));
}

TEST(PictureShow, DamagedThirdFrameKeepsSecondAndWaits) {
  Rig r;
  // The third record has a fill chunk of a single byte. The file still loads, and the damage is
  // found when that frame is played. The intact fourth frame is not tried, and the log counts
  // frames from 0, hence "frame 2".
  const auto bytes = flic_file({flic_record({{15, flic_fill(40, 30, 10)}}), flic_record({{15, flic_fill(40, 30, 20)}}),
                                flic_record({{15, {1}}}), flic_record({{15, flic_fill(40, 30, 40)}})},
                               40, 30);
  const formats::Flic flic = formats::read_flic(bytes, "anim.flc");
  r.show.open(r.desktop, r.picture, {0, 0}, nullptr, with(&flic, 1000));
  testing::LogCapture log;
  EXPECT_FALSE(r.show.update(r.desktop, 1000));
  EXPECT_EQ(r.at(280, 95), 20);
  EXPECT_FALSE(r.show.update(r.desktop, 1000));
  EXPECT_EQ(r.at(280, 95), 20);
  EXPECT_FALSE(r.show.animating());
  EXPECT_EQ(r.show.state(), PictureShow::State::wait);
  EXPECT_EQ(log.count("picture show: frame 2 of anim.flc: "), 1u);
  EXPECT_EQ(log.count("; the animation stops"), 1u);
}

TEST(PictureShow, EscDuringVoiceEndsWhenButtonsUp) {
  Rig r;
  PictureShow::Options options;
  options.clip = "NEWS1.CD";
  r.show.open(r.desktop, r.picture, {0, 0}, &r.hooks, options);
  EXPECT_EQ(r.started, (std::vector<std::string>{"NEWS1.CD"}));
  EXPECT_EQ(r.show.state(), PictureShow::State::voice);
  // The button stays down over two calls. The voice stops in the first, but the show ends after
  // the button is up, so the same press cannot act on whatever comes next.
  r.desktop.input().mouse_button(Button::right, true);  // a right click is Esc
  EXPECT_FALSE(r.show.update(r.desktop, 0));
  EXPECT_EQ(r.stops, 1);
  EXPECT_TRUE(r.show.voice_aborted());
  EXPECT_FALSE(r.show.update(r.desktop, 0));  // button still down
  r.desktop.input().mouse_button(Button::right, false);
  EXPECT_TRUE(r.show.update(r.desktop, 0));

  // The next show without voice, opened as aborted before, ends at once.
  PictureShow next;
  PictureShow::Options after;
  after.aborted_before = true;
  next.open(r.desktop, r.picture, {0, 0}, nullptr, after);
  EXPECT_EQ(next.state(), PictureShow::State::done);
  EXPECT_TRUE(next.update(r.desktop, 0));
}

TEST(PictureShow, AnimationNeedsTwoWaitsAfterEnd) {
  Rig r;
  const formats::Flic flic = animation(2);
  r.show.open(r.desktop, r.picture, {0, 0}, nullptr, with(&flic, 10));
  EXPECT_FALSE(r.show.update(r.desktop, 100));  // second frame
  EXPECT_FALSE(r.show.update(r.desktop, 100));  // no frame left
  EXPECT_EQ(r.show.state(), PictureShow::State::wait);
  // After an animation one key press is not enough: the first release leads back to waiting, and
  // the second ends the show. Press and release are handled in separate update() calls, so each
  // round needs two.
  for (int round = 0; round < 2; ++round) {
    r.desktop.input().key(KeyInput{.key = Key::enter});
    EXPECT_FALSE(r.show.update(r.desktop, 0));
    EXPECT_EQ(r.show.state(), PictureShow::State::release);
    EXPECT_EQ(r.show.update(r.desktop, 0), round == 1);
  }
}

// A page shown in the middle of a larger canvas: Enter with the pointer beside it turns the page
// only when the show takes Enter anywhere; over the page's upper 400 rows it always does.
TEST(PictureShow, EnterBesideThePageEndsTheWaitOnlyWhenTakenAnywhere) {
  for (const bool anywhere : {false, true}) {
    SCOPED_TRACE(anywhere ? "anywhere" : "at the pointer");
    fixtures::DesktopKit kit;
    render::Framebuffer8 fb{{1200, 800}, 0};
    Desktop desktop{fb, kit.resources(), fixtures::cursor_image()};
    // The pointer must be allowed beyond the usual 640 x 480 to stand beside the page. The page
    // covers columns 280 to 919 and its upper 400 rows are 160 to 559, so (1185, 411) misses it to
    // the right and (600, 300) hits it.
    desktop.input().set_range({0, 0, 1199, 799});
    PictureShow show;
    PictureShow::Options options;
    options.enter_anywhere = anywhere;
    show.open(desktop, fixtures::pattern_image(640, 480, 3), {280, 160}, nullptr, options);
    desktop.input().set_position({1185, 411});
    desktop.input().key(KeyInput{.key = Key::enter});
    EXPECT_FALSE(show.update(desktop, 0));
    EXPECT_EQ(show.state(), anywhere ? PictureShow::State::release : PictureShow::State::wait);
    if (!anywhere) {
      desktop.input().set_position({600, 300});
      desktop.input().key(KeyInput{.key = Key::enter});
      EXPECT_FALSE(show.update(desktop, 0));
      EXPECT_EQ(show.state(), PictureShow::State::release);
    }
    // Without an animation a single wait is enough, so the show ends here.
    EXPECT_TRUE(show.update(desktop, 0));
    show.close(desktop);
  }
}

TEST(PictureShow, NoWaitNoVoiceIsDoneAndCloseRestores) {
  Rig r;
  r.fb.fill(77);
  r.desktop.show_cursor();
  PictureShow::Options options;
  options.wait = false;
  r.show.open(r.desktop, r.picture, {0, 0}, nullptr, options);
  EXPECT_EQ(r.show.state(), PictureShow::State::done);
  EXPECT_FALSE(r.desktop.cursor().visible());
  EXPECT_TRUE(r.show.update(r.desktop, 0));
  EXPECT_EQ(r.at(5, 5), r.picture.pixels[5u * 640u + 5u]);
  r.show.close(r.desktop);
  EXPECT_TRUE(r.desktop.cursor().visible());
  // The pointer is back on screen after close() and could cover the pixel read next, so it is
  // hidden first.
  r.desktop.hide_cursor();
  EXPECT_EQ(r.at(5, 5), 77);
  EXPECT_EQ(r.show.palette(), nullptr);
}

TEST(PictureShow, MissingOrEmptyAnimationLeavesPictureStill) {
  Rig r;
  testing::LogCapture log;
  // A clip is named here to show that it is dropped along with the missing animation. The wait
  // still applies, so the still picture stays until input arrives. The empty animation below is
  // opened without a wait and is done at once.
  r.show.open(r.desktop, r.picture, {0, 0}, &r.hooks, [] {
    auto o = with(nullptr, 1000);
    o.clip = "X.CD";
    return o;
  }());
  EXPECT_EQ(log.count("picture show: no animation file; the picture stays still and no clip plays"), 1u);
  EXPECT_TRUE(r.started.empty());
  EXPECT_EQ(r.show.state(), PictureShow::State::wait);
  const formats::Flic empty = formats::read_flic(flic_file({}, 40, 30), "empty.flc");
  PictureShow other;
  other.open(r.desktop, r.picture, {0, 0}, nullptr, with(&empty, 1000, false));
  EXPECT_EQ(log.count("picture show: empty.flc has no frames; the picture stays still"), 1u);
  EXPECT_EQ(other.state(), PictureShow::State::done);
}

}  // namespace
}  // namespace vlk::ui
