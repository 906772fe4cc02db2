#pragma once
// A real desktop of any size for the program's own list windows (help, key rebinding, message
// log, insights): a patterned canvas, the screen kit's fonts, and the input a player gives.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include <vlk/app/windows/modal_window.hpp>
#include <vlk/texts/keymap.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/fixtures.hpp>

namespace vlk::app::test {

struct WindowScreen {
  ui::fixtures::DesktopKit kit;
  render::Framebuffer8 fb;
  ui::Desktop desktop;

  // Without `small_font` the desktop has no small 8-pixel font: no hint lines.
  explicit WindowScreen(render::Size size = {640, 480}, bool small_font = true)
      : fb(size, 0), desktop(fb, resources(kit, small_font), ui::fixtures::cursor_image()) {
    for (std::size_t i = 0; i < fb.pixels().size(); ++i) fb.pixels()[i] = static_cast<std::uint8_t>(i * 7 % 251);
    desktop.input().set_range({0, 0, size.w - 1, size.h - 1});
  }
  static ui::UiResources resources(ui::fixtures::DesktopKit& kit, bool small_font) {
    ui::UiResources res = kit.resources();
    if (!small_font) res.fonts.asc08s = nullptr;
    return res;
  }
  std::vector<std::uint8_t> pixels() const { return {fb.pixels().begin(), fb.pixels().end()}; }
  std::uint8_t at(std::int32_t x, std::int32_t y) const { return fb.at({x, y}); }

  void key(ui::Key k, std::uint8_t ch = 0, bool ctrl = false, bool shift = false, bool alt = false) {
    desktop.input().key({k, ch, shift, false, ctrl, alt});
  }
  void typed(char c) { key(ui::Key::character, static_cast<std::uint8_t>(c)); }
  // A press of the button at a canvas point; the button stays down until `release`.
  void press(render::Point p, ui::Button button = ui::Button::left) {
    desktop.input().mouse_move(p);
    desktop.input().mouse_button(button, true);
  }
  void release(ui::Button button = ui::Button::left) { desktop.input().mouse_button(button, false); }

  // Whether `text` stands at `p` in the 16-pixel font in colour 187: its first glyph's corner pixel
  // is set, and drawing it again changes no pixel of its first 15 rows (the 16th row lies on the
  // next list row, which may paint over it).
  bool label_at(render::Point p, std::string_view text) {
    if (text.empty()) return false;
    const std::vector<std::uint8_t> before = pixels();
    ui::Canvas canvas(fb);
    canvas.set_clip({p.x, p.y, p.x + 8 * static_cast<std::int32_t>(text.size()) - 1, p.y + 14});
    draw_label(canvas, desktop.resources().fonts, p, text);
    const bool same = before == pixels();
    std::copy(before.begin(), before.end(), fb.pixels().begin());
    return same && (text.front() == ' ' || fb.at(p) == 187);
  }
  // The same for the small font (hint lines) in colour 187.
  bool small_at(render::Point p, std::string_view text) {
    const std::vector<std::uint8_t> before = pixels();
    ui::Canvas canvas(fb);
    ui::draw_text8(canvas, *kit.resources().fonts.asc08s, text, p.x, p.y, 187, false);
    const bool same = before == pixels();
    std::copy(before.begin(), before.end(), fb.pixels().begin());
    return same && fb.at(p) == 187;
  }
};

// Clears the user's key bindings in force when it goes, so that no test leaks them.
struct KeyOverridesReset {
  KeyOverridesReset() { set_key_overrides({}); }
  ~KeyOverridesReset() { set_key_overrides({}); }
  KeyOverridesReset(const KeyOverridesReset&) = delete;
  KeyOverridesReset& operator=(const KeyOverridesReset&) = delete;
};

// The first entry of the table with the id.
inline const ui::HitEntry* hit(const ui::HitTable& hits, std::int32_t id) {
  const auto it = std::ranges::find_if(hits, [&](const ui::HitEntry& e) { return e.kind != 0 && e.id == id; });
  return it == hits.end() ? nullptr : &*it;
}

}  // namespace vlk::app::test
