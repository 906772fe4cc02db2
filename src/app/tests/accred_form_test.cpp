/*
 * Drives AccredForm frame by frame: a test passes keys, pointer and buttons to update, then reads
 * the result from accessors, from the request for a new pointer place or from the indices drawn
 * into an 8-bit framebuffer. The form keeps its state from one frame to the next, so the order of
 * the helper calls inside a test matters. Most tests use small made-up assets whose pixel values
 * tell where a drawn pixel came from. The last two go through load_accred_assets with files in a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <vlk/app/accred_form.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>
#include <vlk/ui/fixtures.hpp>

#include "accred_files.hpp"

namespace vlk::app {
namespace {

using Form = AccredForm;
using ui::Key;
using ui::KeyInput;

// A glyph of 6 x 8 pixels that advances 7: its first pixel is palette index 9, the others 2 (the
// text colour); codes 32 to 255. A blank has no pixels.
formats::FormFont test_font() {
  formats::FormFont font;
  font.first = 32;
  font.last = 255;
  // The counter is an int because an 8-bit one could not pass 255 and the loop would never end.
  for (int c = font.first; c <= font.last; ++c) {
    formats::FormGlyph g{6, 8, 0, 6, 7, std::vector<std::uint8_t>(48, 2)};
    // Index 9 marks the glyph's corner, so the drawing test can tell recoloured text pixels (2)
    // from pixels that keep their index.
    g.pixels[0] = 9;
    // The blank still gets an entry, since one glyph per code keeps the index at code - 32; 'A'
    // (65) is entry 33.
    if (c == ' ') g.pixels.clear();
    font.glyphs.push_back(g);
  }
  return font;
}

// A complete set the constructor accepts; tests that need bad assets spoil one part of it. Picture
// pixels are 100 to 106 and sprite pixels 201 to 203 or 0, so the sources cannot be confused on
// screen.
AccredAssets test_assets() {
  AccredAssets a;
  a.background = {640, 480, std::vector<std::uint8_t>(640 * 480, 0)};
  // A row of 640 is 91 * 7 + 3 pixels, so the pattern shifts by 3 from row to row and a picture
  // drawn one row off shows up.
  for (std::size_t i = 0; i < a.background.pixels.size(); ++i)
    a.background.pixels[i] = static_cast<std::uint8_t>(100 + i % 7);
  for (std::size_t i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    a.palette.colors[i] = {v, static_cast<std::uint8_t>(255 - i), 63};
  }
  a.sprites.sprites = {{2, 2, {0, 201, 201, 201}}, {2, 2, {202, 202, 202, 0}}, {3, 1, {203, 0, 203}}};
  a.font = test_font();
  return a;
}

// The cast to an unsigned byte keeps codes above 127, such as 165, positive where char is signed.
KeyInput chr(char c, bool shift = false, bool ctrl = false, bool alt = false) {
  return {Key::character, static_cast<std::uint8_t>(c), shift, false, ctrl, alt};
}
KeyInput key(Key k) { return {k, 0, false, false, false, false}; }

// The middle of a region.
render::Point at(int id) {
  // The region constants serve as indices into regions(), so their order and the table's must
  // agree.
  const render::Rect r = Form::regions()[static_cast<std::size_t>(id)].rect;
  return {r.x + r.w / 2, r.y + r.h / 2};
}

// The third member of the input is the left button and the fourth the right one.
void click(Form& form, render::Point p) { form.update(1000, {{}, p, true, false}); }
// All keys arrive in one frame. The default pointer (0, 0) lies in no region, so an Enter or blank
// that clicks there hits nothing.
void keys(Form& form, const std::vector<KeyInput>& k, render::Point p = {0, 0}) {
  form.update(1000, {k, p, false, false});
}
// Sends the characters without Shift, as keys of a single frame; the form itself makes the
// capitals.
void type(Form& form, std::string_view text) {
  std::vector<KeyInput> k;
  for (const char c : text) k.push_back(chr(c));
  keys(form, k);
}

Form make_form() { return Form(test_assets(), ui::fixtures::cursor_image()); }

TEST(AccredForm, RegionsIncludeLeftAndTopEdgesOnly) {
  // Column 100 and row 195 are the last inside, 101 and 196 the first outside: right and bottom
  // edges are exclusive.
  EXPECT_EQ(Form::region_at({23, 160}), Form::mr);
  EXPECT_EQ(Form::region_at({100, 195}), Form::mr);
  EXPECT_EQ(Form::region_at({101, 195}), -1);
  EXPECT_EQ(Form::region_at({100, 196}), -1);
  EXPECT_EQ(Form::region_at({359, 362}), Form::code);
  EXPECT_EQ(Form::region_at({630, 253}), Form::ok);
  EXPECT_EQ(Form::region_at({0, 0}), -1);
  EXPECT_EQ(Form::max_width(4), 150);
  EXPECT_EQ(Form::max_width(0), 285);
}

TEST(AccredForm, ConstructorRefusesUnusableAssets) {
  // Each case spoils one part of otherwise good assets, so the exact message shows which check
  // refused them.
  auto bad_picture = test_assets();
  bad_picture.background.height = 479;
  EXPECT_EQ(testing::error_text<std::invalid_argument>([&] { Form f(bad_picture, {}); }),
            "accred form: the picture must be 640x480");
  auto two = test_assets();
  two.sprites.sprites.pop_back();
  EXPECT_EQ(testing::error_text<std::invalid_argument>([&] { Form f(two, {}); }),
            "accred form: SWITCH.VSC needs 3 sprites, has 2");
  auto no_font = test_assets();
  no_font.font.glyphs.clear();
  EXPECT_EQ(testing::error_text<std::invalid_argument>([&] { Form f(no_font, {}); }),
            "accred form: the font has no glyphs");
}

TEST(AccredForm, PaletteIsRoundedToSixBits) {
  const Form form = make_form();
  // 63 -> 15 -> 61; 255 -> 63 -> 255; 0 -> 0; 130 -> 32 -> 130; 4 -> 1 -> 4.
  EXPECT_EQ(form.palette().colors[0], (formats::Rgb{0, 255, 61}));
  // Each component is divided by 4 without remainder and scaled back by 255 / 63, rounded. Green
  // of entry 130 is 125, which gives 31, then 125.5 before rounding to the nearest, 125.
  EXPECT_EQ(form.palette().colors[130], (formats::Rgb{130, 125, 61}));
  EXPECT_EQ(form.palette().colors[4], (formats::Rgb{4, 251, 61}));
}

TEST(AccredForm, FieldKeysStoreGameCharacters) {
  Form form = make_form();
  click(form, at(Form::name));
  ASSERT_EQ(form.active_field(), 0);
  // Ten keys leave seven characters: letters become capitals, Shift turns 1 and / into ! and ?,
  // while the Ctrl key, the Alt key and code 166 are dropped.
  keys(form, {chr('a'), chr('z'), chr('1', true), chr('/', true), chr('x', false, true), chr('x', false, false, true),
              chr('q', true), chr(static_cast<char>(166)), chr(static_cast<char>(165)), chr('7')});
  // The literal is split because a hex escape takes every hex digit that follows and would swallow
  // the 7.
  EXPECT_EQ(form.field_text(0),
            "AZ!?Q\xA5"
            "7");
  keys(form, {key(Key::backspace), key(Key::backspace)});
  EXPECT_EQ(form.field_text(0), "AZ!?Q");
  // Escape empties the field and keeps the form, also when it may be skipped.
  form.set_skippable(true);
  keys(form, {key(Key::escape)});
  EXPECT_EQ(form.field_text(0), "");
  EXPECT_EQ(form.active_field(), 0);
  EXPECT_FALSE(form.finished());
}

TEST(AccredForm, ClicksDoNothingWhileAFieldIsActive) {
  Form form = make_form();
  // Without this the right button below could not end the form anyway, and the check on finished()
  // would prove nothing.
  form.set_skippable(true);
  click(form, at(Form::forename));
  click(form, at(Form::mrs));
  click(form, at(Form::code));
  form.update(1000, {{}, at(Form::code), false, true});
  EXPECT_EQ(form.active_field(), 1);
  EXPECT_EQ(form.gender(), 0);
  EXPECT_FALSE(form.finished());
  // A key in the same frame drops the frame's click too.
  const std::vector<KeyInput> k{chr('a')};
  form.update(1000, {k, at(Form::mr), true, false});
  EXPECT_EQ(form.gender(), 0);
  EXPECT_EQ(form.field_text(1), "A");
}

TEST(AccredForm, FieldsTakeCharactersUntilTheirWidthLimit) {
  Form form = make_form();
  // More characters than either limit takes, so the surplus must be dropped. A text of n
  // characters is 8n - 1 pixels wide.
  const std::string forty(40, 'W');
  click(form, at(Form::name));
  type(form, forty);
  // Each character adds 8 pixels (7 + 1 of spacing); the last one may pass the limit.
  EXPECT_EQ(form.field_text(0).size(), 36u);  // 35 characters are 279 wide, below 285
  click(form, {0, 0});
  // Each Enter moves on one field, from 0 to 4 within one frame, so every key must act on the
  // state the key before it left.
  keys(form, {key(Key::enter), key(Key::enter), key(Key::enter), key(Key::enter)});
  ASSERT_EQ(form.active_field(), 4);
  type(form, forty);
  EXPECT_EQ(form.field_text(4).size(), 19u);  // 18 characters are 143 wide, below 150
}

TEST(AccredForm, EnterWithoutGenderPointsAtTheSwitchThenOkFinishes) {
  Form form = make_form();
  click(form, at(Form::ok));
  EXPECT_FALSE(form.finished());  // no OK mark yet
  click(form, at(Form::code));
  type(form, "abc");
  // Enter in the last field leaves no field active. With no gender chosen the form asks for the
  // pointer at the switch instead of showing the OK mark.
  keys(form, {key(Key::enter)});
  EXPECT_EQ(form.active_field(), -1);
  EXPECT_EQ(form.take_pointer_request(), (render::Point{44, 178}));
  // Taking the request clears it, so a caller moves the pointer once per request.
  EXPECT_EQ(form.take_pointer_request(), std::nullopt);
  EXPECT_FALSE(form.ok_shown());
  EXPECT_EQ(form.name_dat(), "");
  // The fields are already through, so the choice of gender is the last missing part and brings up
  // the OK mark.
  click(form, at(Form::mrs));
  EXPECT_TRUE(form.ok_shown());
  EXPECT_EQ(form.take_pointer_request(), (render::Point{594, 235}));
  // Enter clicks at the pointer: on OK the form ends with an answer.
  keys(form, {key(Key::enter)}, Form::kPointerAtOk);
  EXPECT_TRUE(form.finished());
  EXPECT_TRUE(form.completed());
  // The length is given because the string ends in a NUL, which a plain literal would lose: 7
  // letters, a blank, ABC and the NUL make 12.
  EXPECT_EQ(form.name_dat(), std::string("feminin ABC\0", 12));
  // Once finished, nothing changes any more.
  click(form, at(Form::mr));
  EXPECT_EQ(form.gender(), 2);
}

TEST(AccredForm, FieldsFollowEachOtherAndGenderFirstShowsOkAtTheEnd) {
  Form form = make_form();
  click(form, at(Form::mr));
  EXPECT_FALSE(form.ok_shown());
  EXPECT_EQ(form.take_pointer_request(), std::nullopt);
  click(form, at(Form::name));
  for (int i = 0; i < 4; ++i) keys(form, {key(Key::enter)});
  EXPECT_EQ(form.active_field(), 4);
  // The fifth Enter leaves the last field; the gender is known by then, so the OK mark appears
  // without a detour to the switch.
  keys(form, {key(Key::enter)});
  EXPECT_TRUE(form.ok_shown());
  EXPECT_EQ(form.take_pointer_request(), (render::Point{594, 235}));
  click(form, at(Form::ok));
  // An empty code leaves the blank and the NUL in place: 8 + 1 + 1 = 10 bytes.
  EXPECT_EQ(form.name_dat(), std::string("masculin \0", 10));
}

TEST(AccredForm, EscapeAndRightButtonEndOnlyASkippableForm) {
  for (const bool skippable : {false, true}) {
    for (const bool right : {false, true}) {
      // A fresh form for each of the four combinations, since a finished one ignores further
      // input. Skipping finishes the form without completing it, so there is no answer to store.
      Form form = make_form();
      form.set_skippable(skippable);
      if (right) {
        form.update(1000, {{}, {5, 5}, false, true});
      } else {
        keys(form, {key(Key::escape)});
      }
      EXPECT_EQ(form.finished(), skippable) << skippable << right;
      EXPECT_FALSE(form.completed());
      EXPECT_EQ(form.name_dat(), "");
    }
  }
}

TEST(AccredForm, ArrowKeysStepThePointerWithinLimits) {
  struct Case {
    render::Point from;
    Key k;
    render::Point to;
  };
  // A step is 10 pixels. Right and down are refused whole when they would pass 638 or 478, whereas
  // left and up stop at 0. A refused step still requests the unchanged place.
  const Case cases[] = {
      {{628, 5}, Key::right, {638, 5}}, {{629, 5}, Key::right, {629, 5}}, {{5, 468}, Key::down, {5, 478}},
      {{5, 469}, Key::down, {5, 469}},  {{4, 9}, Key::left, {0, 9}},      {{4, 9}, Key::up, {4, 0}},
  };
  for (const Case& c : cases) {
    Form form = make_form();
    keys(form, {key(c.k)}, c.from);
    EXPECT_EQ(form.take_pointer_request(), c.to) << c.from.x << "," << c.from.y;
  }
  // Steps add up within one frame, and a blank clicks where they lead.
  Form form = make_form();
  // The start is 20 pixels left of the middle, and two steps of 10 lead exactly there before the
  // blank clicks.
  keys(form, {key(Key::right), key(Key::right), chr(' ')}, {at(Form::mrs).x - 20, at(Form::mrs).y});
  EXPECT_EQ(form.gender(), 2);
  keys(form, {chr(' ', true)}, at(Form::mr));
  EXPECT_EQ(form.gender(), 2);  // Shift with the blank does not click
}

TEST(AccredForm, DrawsCentredWithSpritesFieldsAndPointer) {
  Form form = make_form();
  click(form, at(Form::mrs));
  click(form, at(Form::code));
  type(form, "A");
  // The fill of 77 shows that draw clears the border as well. A 640 x 480 form in 800 x 600 starts
  // at (80, 60), which is added to all form coordinates below.
  render::Framebuffer8 fb({800, 600}, 77);
  form.draw(fb, render::Point{300, 300});
  const auto px = [&](int x, int y) { return fb.at({x, y}); };
  EXPECT_EQ(px(79, 59), 0);
  EXPECT_EQ(px(799, 599), 0);
  EXPECT_EQ(px(80, 60), 100);  // the picture's first pixel
  EXPECT_EQ(px(81, 60), 101);
  // mrs: sprite 1 at (33, 167), every pixel including 0.
  EXPECT_EQ(px(80 + 33, 60 + 167), 202);
  EXPECT_EQ(px(80 + 34, 60 + 168), 0);
  // The active fifth field: region in 34, "A" from (8, 20) with top 6, then the cursor glyph.
  const render::Rect code = Form::regions()[Form::code].rect;
  EXPECT_EQ(px(80 + code.x, 60 + code.y), 34);
  // The glyph's top row lies at 20 - 6 = 14 below the region's upper edge.
  EXPECT_EQ(px(80 + code.x + 8, 60 + code.y + 14), 9);   // first pixel keeps its index
  EXPECT_EQ(px(80 + code.x + 9, 60 + code.y + 14), 41);  // text colour
  EXPECT_EQ(px(80 + code.x + 16, 60 + code.y + 14), 9);  // the cursor glyph after 7 + 1
  // Untouched fields are not drawn; the pointer's image sits at pointer - (1, 1).
  const render::Rect name = Form::regions()[Form::name].rect;
  EXPECT_EQ(px(80 + name.x, 60 + name.y), 100 + (name.y * 640 + name.x) % 7);
  const ui::CursorImage cursor = ui::fixtures::cursor_image();
  // A mask of 0 marks an opaque pixel of the 16 x 16 image. The pointer is in framebuffer
  // coordinates, so the form's offset is not added.
  for (int k = 0; k < 256; ++k) {
    if (cursor.mask[static_cast<std::size_t>(k)] == 0) {
      EXPECT_EQ(px(299 + k % 16, 299 + k / 16), cursor.colour[static_cast<std::size_t>(k)]) << k;
    }
  }
  // The cursor blinks: half a period later it is a blank; a touched inactive field is 32 with
  // text in 44.
  form.update(Form::kBlinkHalfUs, {});
  form.draw(fb, std::nullopt);
  // The blank glyph has no pixels, so the region's colour 34 shows through.
  EXPECT_EQ(px(80 + code.x + 16, 60 + code.y + 14), 34);
  keys(form, {key(Key::enter)});
  form.draw(fb, std::nullopt);
  EXPECT_EQ(px(80 + code.x, 60 + code.y), 32);
  EXPECT_EQ(px(80 + code.x + 9, 60 + code.y + 14), 44);
  EXPECT_EQ(px(80 + 565, 60 + 183), 203);  // the OK mark
  EXPECT_EQ(px(80 + 566, 60 + 183), 0);
}

TEST(AccredForm, LoadsTheFilesOfThePlayersDataAndAnswersInNameDat) {
  const testing::TempDir dir;
  write_accred_files(dir.path());
  // Returns nothing for an absent file, which is how the loader learns that one is missing.
  const FindMediaFile find = [&](std::string_view name) -> std::optional<std::filesystem::path> {
    const auto p = dir / std::string(name);
    return std::filesystem::exists(p) ? std::optional(p) : std::nullopt;
  };
  std::optional<AccredAssets> assets = load_accred_assets(find);
  ASSERT_TRUE(assets.has_value());
  EXPECT_EQ(assets->background.width, 640u);
  EXPECT_EQ(assets->sprites.sprites.size(), 3u);
  EXPECT_EQ(assets->font.first, 0x20);
  Form form(std::move(*assets), ui::fixtures::cursor_image());
  click(form, at(Form::mrs));
  click(form, at(Form::code));
  type(form, "ABC");
  keys(form, {key(Key::enter)});
  click(form, at(Form::ok));
  ASSERT_TRUE(form.completed());
  // The shell's printf writes the expected bytes, including the final NUL, independently of the
  // C++ literals.
  EXPECT_EQ(form.name_dat(), testing::sh("printf 'feminin ABC\\0'"));
  // The colours come from the picture's colour map (x 160..319 is red 60).
  render::Framebuffer8 fb({640, 480}, 0);
  form.draw(fb, std::nullopt);
  // Compared by colour because netpbm decides the order of the colour map. Red 60 gives 15 and
  // then 61, blue 30 gives 7 and then 28.
  EXPECT_EQ(form.palette().colors[fb.at({200, 10})], (formats::Rgb{61, 0, 28}));
}

TEST(AccredForm, MissingOrBrokenFilesGiveNoAssets) {
  testing::LogSetting levels("accred=info", log::Level::info);
  const testing::TempDir dir;
  dir.write("ACCRED.LBM", "not a picture");
  dir.write("ACCRED.EXE", "MZ");
  const FindMediaFile find = [&](std::string_view name) -> std::optional<std::filesystem::path> {
    const auto p = dir / std::string(name);
    return std::filesystem::exists(p) ? std::optional(p) : std::nullopt;
  };
  {
    // The inner scope ends this capture before the second one starts, so their counts stay apart.
    const testing::LogCapture log;
    EXPECT_FALSE(load_accred_assets(find).has_value());
    EXPECT_EQ(log.count("SWITCH.VSC is not in the data folder: no identification form"), 1u);
    // The other two names are found, broken as they are, so just one file is reported missing.
    EXPECT_EQ(log.count("is not in the data folder"), 1u);
  }
  dir.write("SWITCH.VSC", "x");
  const testing::LogCapture log;
  EXPECT_FALSE(load_accred_assets(find).has_value());
  EXPECT_EQ(log.count("identification form data cannot be read: "), 1u);
  // An empty finder must give no assets rather than throw.
  EXPECT_FALSE(load_accred_assets(FindMediaFile{}).has_value());
}

}  // namespace
}  // namespace vlk::app
