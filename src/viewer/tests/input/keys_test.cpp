/*
 * Runs translate_key on hand-made key events and checks the resulting toolkit key, character and
 * modifier flags. The first test walks a table of key codes with no modifier and no shift held.
 * The second keeps the key fixed and varies the modifier bits and the two shift arguments.
 */
#include <vlk/viewer/keys.hpp>

#include <SDL3/SDL_keycode.h>

#include <vector>

#include <gtest/gtest.h>

namespace vlk::viewer {
namespace {

TEST(TranslateKey, KeyCodesToToolkitKeys) {
  struct Case {
    platform::Keycode code;
    ui::Key key;
    std::uint8_t ch;
  };
  // For ui::Key::function, ch carries the number of the key, so SDLK_F5 gives 5; F1 and F11 have
  // keys of their own and leave ch at 0. Codes without a mapping, such as 0, 200 and F13, must
  // come out as other.
  const std::vector<Case> cases{
      {SDLK_A, ui::Key::character, 'a'},       {'Q', ui::Key::character, 'q'},
      {SDLK_SPACE, ui::Key::character, ' '},   {SDLK_TILDE, ui::Key::character, '~'},
      {SDLK_RETURN, ui::Key::enter, 0},        {SDLK_TAB, ui::Key::other, 0},
      {SDLK_BACKSPACE, ui::Key::backspace, 0}, {SDLK_ESCAPE, ui::Key::escape, 0},
      {SDLK_DELETE, ui::Key::del, 0},          {SDLK_F1, ui::Key::f1, 0},
      {SDLK_F2, ui::Key::function, 2},         {SDLK_F5, ui::Key::function, 5},
      {SDLK_F10, ui::Key::function, 10},       {SDLK_F11, ui::Key::f11, 0},
      {SDLK_F12, ui::Key::function, 12},       {SDLK_INSERT, ui::Key::insert, 0},
      {SDLK_HOME, ui::Key::home, 0},           {SDLK_PAGEUP, ui::Key::page_up, 0},
      {SDLK_END, ui::Key::end, 0},             {SDLK_PAGEDOWN, ui::Key::page_down, 0},
      {SDLK_RIGHT, ui::Key::right, 0},         {SDLK_LEFT, ui::Key::left, 0},
      {SDLK_DOWN, ui::Key::down, 0},           {SDLK_UP, ui::Key::up, 0},
      {0, ui::Key::other, 0},                  {SDLK_F13, ui::Key::other, 0},
      {200, ui::Key::other, 0},
  };
  for (const auto& c : cases) {
    const ui::KeyInput in = translate_key(platform::KeyEvent{true, false, 0, c.code, 0}, false, false);
    EXPECT_EQ(in.key, c.key) << c.code;
    EXPECT_EQ(in.ch, c.ch) << c.code;
  }
}

TEST(TranslateKey, ModifiersAndShiftSides) {
  // Bits 2 and 4 together set ctrl and alt. The shift sides come from the two trailing arguments,
  // left then right, not from the modifier bits.
  const ui::KeyInput in = translate_key(platform::KeyEvent{true, false, 0, SDLK_X, 2 | 4}, true, false);
  EXPECT_TRUE(in.ctrl);
  EXPECT_TRUE(in.alt);
  EXPECT_TRUE(in.shift_left);
  EXPECT_FALSE(in.shift_right);
  const ui::KeyInput plain = translate_key(platform::KeyEvent{true, false, 0, SDLK_X, 1 | 8}, false, true);
  EXPECT_FALSE(plain.ctrl);
  EXPECT_FALSE(plain.alt);
  EXPECT_TRUE(plain.shift_right);
}

}  // namespace
}  // namespace vlk::viewer
