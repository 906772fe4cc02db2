/*
 * Follows a game message on its way to the screen: text is wrapped into lines, a speaker and text
 * number are resolved to title, portrait, picture, clip and lines, and a box shows the result
 * until input closes it. The box tests draw into a 640 x 480 framebuffer in memory and read pixels
 * back. Input is queued first and takes effect in the next update(), and voice hooks just record
 * their calls.
 */
#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/message.hpp>

namespace vlk::ui {
namespace {

using render::Framebuffer8;
using Lines = std::vector<std::string>;

TEST(WrapMessage, Cases) {
  const std::string word40(40, 'w');
  const std::string s32(32, 'a');
  const std::string full_stop = std::string(31, 'a') + " " + std::string(1, 'b') + ". next";
  struct Case {
    std::string text;
    std::size_t max;
    Lines lines;
  };
  // A line holds 32 characters of 8 pixels each. Empty text gives no line, but blanks alone give
  // one empty line, and a blank after 32 full columns opens an empty second one. The 40-letter
  // word has no blank to break at and is split after 32.
  const std::vector<Case> cases{
      {"", 4, {}},
      {"    ", 4, {""}},
      {s32 + " ", 4, {s32, ""}},
      {"abc ", 4, {"abc "}},
      {"a  b", 4, {"a b"}},
      {word40, 4, {std::string(32, 'w'), std::string(8, 'w')}},
      // The 33rd character is a full stop before a blank: 33 characters stay on the line.
      {std::string(20, 'a') + " " + std::string(11, 'b') + ". end", 4, {std::string(20, 'a') + " " + std::string(11, 'b') + ".", "end"}},
      // A digit or hyphen there breaks at the last blank.
      {std::string(20, 'a') + " " + std::string(11, 'b') + "7 end", 4, {std::string(20, 'a'), std::string(11, 'b') + "7 end"}},
      {std::string(20, 'a') + " " + std::string(11, 'b') + "- end", 4, {std::string(20, 'a'), std::string(11, 'b') + "- end"}},
      {"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen", 2,
       {"one two three four five six", "seven eight nine ten eleven"}},
  };
  // In the last case the limit of 2 lines drops the rest of the text. Its first line ends after
  // "six" at 27 characters, because " seven" would make 33.
  for (const auto& c : cases) EXPECT_EQ(wrap_message(c.text, c.max), c.lines) << "'" << c.text << "'";
}

TEST(WrapMessage, FitTests) {
  const std::string dot33 = std::string(20, 'a') + " " + std::string(11, 'b') + ". end";
  // wrap_message keeps these 33 characters on one line, so the fit test must measure width and not
  // just count lines.
  EXPECT_FALSE(message_text_fits(dot33));  // 33 x 8 = 264 > 256
  EXPECT_TRUE(message_text_fits(""));
  EXPECT_TRUE(message_text_fits(std::string(32, 'x')));
  // Two words of 30 need 61 columns, so each takes its own line. Four lines are one too many for
  // message_text_fits and the most that message_record_fits accepts.
  const std::string four = std::string(30, 'a') + " " + std::string(30, 'b') + " " + std::string(30, 'c') + " " + std::string(30, 'd');
  EXPECT_FALSE(message_text_fits(four));
  EXPECT_TRUE(message_record_fits(four));
  EXPECT_FALSE(message_record_fits(four + " " + std::string(32, 'e')));
}

// Each name has its own text, so a title tells which entry was read.
struct Tables {
  formats::MessageTable dial = fixtures::default_dial();
  formats::MessageTable pname = fixtures::message_table(
      {{5, "FIVE"}, {17, "SEVENTEEN"}, {19, "NINETEEN"}, {28, "X"}, {30, "Y"}, {1, "ONE"}}, 36);
};

TEST(ResolveMessage, GameDialogue) {
  Tables t;
  // Dialogue 123: "DIAL TEXT 123", prefix 23, so variant 3; speaker 0 has portrait 05.
  const auto m = resolve_message({0, 123, ""}, t.dial, t.pname, true, {});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->title, "FIVE");
  EXPECT_EQ(m->portrait, 5u);
  EXPECT_EQ(m->variant, 3u);
  // The picture name is F, portrait 05 and variant 3. The clip name is 1, the portrait in two
  // digits and the dialogue number: 1 05 123.
  EXPECT_EQ(m->picture, "F053.256");
  EXPECT_EQ(m->voice_clip, "105123.CD");
  EXPECT_EQ(m->lines, (Lines{"DIAL TEXT 123"}));
  // No message is an ordinary result, as for record 160 or with the flag false. A number outside
  // the table is an error: with 200 records the last valid one is 199, so 200 and -1 both throw.
  EXPECT_FALSE(resolve_message({0, 160, ""}, t.dial, t.pname, true, {}));
  EXPECT_FALSE(resolve_message({0, 123, ""}, t.dial, t.pname, false, {}));
  EXPECT_THROW((void)resolve_message({0, 200, ""}, t.dial, t.pname, true, {}), formats::FormatError);
  EXPECT_EQ(testing::error_text<formats::FormatError>([&] { (void)resolve_message({0, -1, ""}, t.dial, t.pname, true, {}); }),
            "message record -1 requested but the table has 200 records");
}

TEST(ResolveMessage, OwnTextsSpeakersAndClip) {
  Tables t;
  const auto a = resolve_message({1000, 5, "HELLO"}, t.dial, t.pname, true, {});
  EXPECT_EQ(a->portrait, 5u);
  EXPECT_EQ(a->variant, 0u);
  EXPECT_EQ(a->voice_clip, "105995.CD");
  EXPECT_EQ(a->lines, (Lines{"HELLO"}));
  const auto b = resolve_message({1100, 1, "HI"}, t.dial, t.pname, true, {});
  EXPECT_EQ(b->title, "FIVE");
  EXPECT_EQ(b->variant, 1u);
  EXPECT_EQ(b->picture, "F051.256");
  EXPECT_EQ(resolve_message({1005, 1, "HI"}, t.dial, t.pname, true, {})->title, "ONE");
  testing::LogCapture log;
  // These 201 characters without a blank would need seven lines. The message is still returned,
  // cut to 4 lines and with a warning, so a result is no proof that the text fits.
  const std::string long_text = "\x1b" + std::string(200, 'z');
  const auto c = resolve_message({1000, 1, long_text}, t.dial, t.pname, true, {});
  EXPECT_EQ(c->lines.size(), 4u);
  EXPECT_EQ(log.count("own message text does not fit the box (max 3 lines of 256 px)"), 1u);
  // Game text in the log as UTF-8: the escape byte is no letter of the game's and shows as U+FFFD.
  EXPECT_EQ(log.count("'\xEF\xBF\xBDzzz"), 1u);
}

TEST(ResolveMessage, PortraitRemapFirstRuleOnly) {
  Tables t;
  struct Case {
    std::int32_t speaker;
    PortraitRemap remap;
    std::uint32_t portrait;
  };
  // The four switches belong to speakers 1 to 4 in order. Speaker 1 gets 31 with the first one on,
  // but 17 with just the other three on; speaker 0 stays at 5 whatever is set. A remapped portrait
  // comes without a voice clip.
  for (const Case& c : {Case{1, {true, false, false, false}, 31}, Case{2, {false, true, false, false}, 20},
                        Case{3, {false, false, true, false}, 18}, Case{4, {false, false, false, true}, 12},
                        Case{1, {false, true, true, true}, 17}, Case{0, {true, true, true, true}, 5}}) {
    const auto m = resolve_message({c.speaker, 7, ""}, t.dial, t.pname, true, c.remap);
    EXPECT_EQ(m->portrait, c.portrait) << c.speaker;
    EXPECT_EQ(m->voice_clip.empty(), c.portrait != 17 && c.portrait != 5) << c.speaker;
  }
}

// The order of the members matters: desktop is built from fb and kit, so both must be declared
// before it. The hooks capture this, so those of a copied rig would still change the first one's
// counters.
struct BoxRig {
  fixtures::DesktopKit kit;
  Framebuffer8 fb{{640, 480}, 0};
  Desktop desktop{fb, kit.resources(), fixtures::cursor_image()};
  ResolvedMessage message;
  bool playing = false;
  std::vector<std::string> started;
  int stops = 0;
  VoiceHooks hooks{[this](const std::string& clip) {
                     started.push_back(clip);
                     playing = true;
                   },
                   [this] { return playing; },
                   [this] {
                     ++stops;
                     playing = false;
                   }};
  BoxRig() {
    // The values repeat after 249 pixels and 640 is no multiple of that, so a background put back
    // one pixel or one row off fails the comparison.
    for (std::size_t i = 0; i < fb.pixels().size(); ++i) fb.pixels()[i] = static_cast<std::uint8_t>(i * 13 % 249);
    message.title = "SPEAKER";
    message.picture = "F051.256";
    message.voice_clip = "105123.CD";
    message.lines = {"LINE ONE", "LINE TWO"};
    kit.pictures.add("F051.256", fixtures::pattern_image(96, 120, 7));
    desktop.show_cursor();
  }
  // Press and release both arrive before the next update(), so the box must notice a click whose
  // button is already up.
  void click(Button b) {
    desktop.input().mouse_button(b, true);
    desktop.input().mouse_button(b, false);
  }
};

TEST(MessageBox, OpensBottomRightDrawsAndClosesOnClick) {
  BoxRig rig;
  const std::vector<std::uint8_t> before(rig.fb.pixels().begin(), rig.fb.pixels().end());
  MessageBox box;
  box.open(rig.desktop, rig.message, nullptr);
  // The box is 416 x 144 in the lower right corner: 640 - 416 = 224 and 480 - 144 = 336.
  EXPECT_EQ(box.origin(), (render::Point{224, 336}));
  EXPECT_EQ(rig.fb.at({226, 342}), 7);  // portrait at origin + (2, 6)
  EXPECT_EQ(rig.fb.at({224 + 104, 336 + 28}), kTextColour);  // title's first glyph
  EXPECT_EQ(rig.fb.at({224 + 104, 336 + 47 + 19}), kTextColour);  // second line
  EXPECT_TRUE(rig.desktop.cursor().visible());
  EXPECT_FALSE(box.update(rig.desktop));
  rig.click(Button::left);
  EXPECT_TRUE(box.update(rig.desktop));
  EXPECT_FALSE(box.is_open());
  EXPECT_EQ(std::vector<std::uint8_t>(rig.fb.pixels().begin(), rig.fb.pixels().end()), before);
  EXPECT_TRUE(box.update(rig.desktop));
}

// A key closes the box with and without Shift: a poll passes a shifted letter as no code, so the
// box asks for it first. A Ctrl chord is no key for the box.
TEST(MessageBox, KeysCloseItWithAndWithoutShift) {
  for (const KeyInput key : {KeyInput{Key::character, 'n'}, KeyInput{Key::character, 'n', true},
                             KeyInput{Key::character, 'j', false, true}}) {
    SCOPED_TRACE(key.shift_left || key.shift_right ? "shifted" : "plain");
    BoxRig rig;
    MessageBox box;
    box.open(rig.desktop, rig.message, nullptr);
    rig.desktop.input().key(KeyInput{Key::character, 'x', false, false, true});
    EXPECT_FALSE(box.update(rig.desktop));
    rig.desktop.input().key(key);
    EXPECT_TRUE(box.update(rig.desktop));
    EXPECT_FALSE(box.is_open());
  }
}

TEST(MessageBox, ScreenAreaAndOneClickWaitTable) {
  BoxRig rig;
  rig.desktop.set_screen_area(render::Rect{100, 50, 640, 480});
  MessageBox box;
  box.set_one_click(true);
  box.open(rig.desktop, rig.message, nullptr);
  EXPECT_EQ(box.origin(), (render::Point{100 + 640 - 416, 50 + 336}));
  ASSERT_EQ(box.wait_table().size(), 3u);
  // Corners are inclusive: 100 to 739 are the area's 640 columns, 50 to 449 its upper 400 rows.
  // The second entry is the box itself, moved by the same offset.
  EXPECT_EQ(box.wait_table()[0], make_box(1, 32, 100, 50, 739, 449, 0));
  EXPECT_EQ(box.wait_table()[1], make_box(1, 32, 324, 386, 324 + 415, 386 + 143, 0));
  box.close(rig.desktop);
}

// Enter clicks where the pointer is: over the bottom rows, below the wait area and beside the box,
// it closes the box only when the box takes Enter anywhere (the Modern interface).
TEST(MessageBox, EnterBesideTheWaitAreaClosesOnlyWhenTakenAnywhere) {
  for (const bool anywhere : {false, true}) {
    SCOPED_TRACE(anywhere ? "anywhere" : "at the pointer");
    BoxRig rig;
    MessageBox box;
    box.set_enter_anywhere(anywhere);
    box.open(rig.desktop, rig.message, nullptr);
    // Row 450 is below the 400 rows of the wait area, and column 10 is left of the box, which
    // starts at 224.
    rig.desktop.input().set_position({10, 450});
    rig.desktop.input().key(KeyInput{Key::enter});
    EXPECT_EQ(box.update(rig.desktop), anywhere);
    EXPECT_EQ(box.is_open(), !anywhere);
    // Over the wait area Enter closes the box either way.
    rig.desktop.input().set_position({10, 100});
    rig.desktop.input().key(KeyInput{Key::enter});
    EXPECT_TRUE(box.update(rig.desktop));
  }
}

TEST(MessageBox, VoiceWaitsForEscThenClick) {
  BoxRig rig;
  MessageBox box;
  box.open(rig.desktop, rig.message, &rig.hooks);
  EXPECT_EQ(rig.started, (std::vector<std::string>{"105123.CD"}));
  // This click must not be saved up: after Esc has stopped the voice, the box still waits for a
  // new one.
  rig.click(Button::left);
  EXPECT_FALSE(box.update(rig.desktop));  // the click does nothing while the voice plays
  EXPECT_EQ(rig.stops, 0);
  rig.desktop.input().key({Key::escape, 0, false, false, false, false});
  testing::LogCapture log;
  EXPECT_FALSE(box.update(rig.desktop));
  EXPECT_EQ(rig.stops, 1);
  EXPECT_TRUE(box.is_open());
  EXPECT_EQ(log.count("message voice stopped by Esc; the box waits"), 1u);
  rig.click(Button::left);
  EXPECT_TRUE(box.update(rig.desktop));
}

TEST(MessageBox, RightClickStopsVoiceAndCloses) {
  BoxRig rig;
  MessageBox box;
  box.open(rig.desktop, rig.message, &rig.hooks);
  // Unlike Esc, a right click stops the voice and closes the box in one update().
  rig.click(Button::right);
  EXPECT_TRUE(box.update(rig.desktop));
  EXPECT_EQ(rig.stops, 1);
}

TEST(MessageBox, MissingPortraitAndFontStillOpen) {
  BoxRig rig;
  rig.message.picture = "F992.256";
  testing::LogCapture log;
  MessageBox box;
  box.open(rig.desktop, rig.message, nullptr);
  EXPECT_EQ(log.count("portrait picture F992.256 is missing"), 1u);
  EXPECT_TRUE(box.is_open());
  box.close(rig.desktop);
}

TEST(MessageBox, ReopenClosesFirstSoStackNeverFills) {
  BoxRig rig;
  const std::vector<std::uint8_t> before(rig.fb.pixels().begin(), rig.fb.pixels().end());
  MessageBox box;
  testing::LogCapture log;
  // Each open() must first put back the background saved by the one before. Otherwise the next
  // save would hold the box's own pixels, and close() would uncover an old box.
  for (int i = 0; i < 25; ++i) box.open(rig.desktop, rig.message, nullptr);
  EXPECT_EQ(rig.desktop.stack().used(), 1u);
  box.close(rig.desktop);
  EXPECT_EQ(rig.desktop.stack().used(), 0u);
  EXPECT_EQ(log.count("background save failed"), 0u);
  EXPECT_EQ(std::vector<std::uint8_t>(rig.fb.pixels().begin(), rig.fb.pixels().end()), before);
}

}  // namespace
}  // namespace vlk::ui
