#pragma once
// The DOS game's identification form, re-created on its own files: a 640 x 480 picture with a
// two-position switch for the form of address, five text fields and an OK mark. The form takes
// one frame of input at a time, draws itself centred into the 8-bit canvas and gives the bytes of
// NAME.DAT. It checks nothing: any text, also an empty one, is accepted.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <vlk/formats/accred.hpp>
#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/ui/cursor.hpp>
#include <vlk/ui/input.hpp>

namespace vlk::app {

// Looks a file of the DOS game's data up by name; nothing when it is not there.
using FindMediaFile = std::function<std::optional<std::filesystem::path>(std::string_view)>;

struct AccredAssets {
  formats::IndexedImage background;  // ACCRED.LBM
  formats::Palette palette;          // its colours
  formats::SwitchLibrary sprites;    // SWITCH.VSC: mr, mrs, OK
  formats::FormFont font;            // from ACCRED.EXE
};

// ACCRED.LBM, SWITCH.VSC and the font of ACCRED.EXE through `find`; nothing when a file is
// missing or cannot be read (logged under "accred"). Never throws.
std::optional<AccredAssets> load_accred_assets(const FindMediaFile& find);

class AccredForm {
 public:
  static constexpr render::Size kSize{640, 480};
  static constexpr int kFields = 5;

  enum Id : int { mr = 0, mrs = 1, name = 2, forename = 3, address1 = 4, address2 = 5, code = 6, ok = 7 };

  struct Region {
    int id = 0;
    render::Rect rect{};  // form coordinates
  };

  // One frame of input; the pointer in form coordinates.
  struct Input {
    std::span<const ui::KeyInput> keys;
    render::Point pointer{};
    bool left_pressed = false;
    bool right_pressed = false;
  };

  static constexpr render::Point kRadioAt{33, 167};
  static constexpr render::Point kOkColumnAt{565, 183};
  static constexpr render::Point kPointerAtOk{594, 235};
  static constexpr render::Point kPointerAtMr{44, 178};
  static constexpr int kTextLeft = 8;
  static constexpr int kTextBaseline = 20;
  static constexpr int kMaxWidthText = 285;
  static constexpr int kMaxWidthCode = 150;
  static constexpr std::uint8_t kCursorGlyph = 219;
  static constexpr std::int64_t kBlinkHalfUs = 71429;
  static constexpr int kStep = 10;
  static constexpr int kRightLimit = 629;
  static constexpr int kDownLimit = 469;

  // Throws std::invalid_argument for a picture that is not 640 x 480, fewer than 3 sprites or a
  // font without glyphs.
  AccredForm(AccredAssets assets, const ui::CursorImage& cursor);

  static std::span<const Region> regions();
  // The first region holding the point (left and top edges in, right and bottom out); -1 none.
  static int region_at(render::Point p);
  // The pixel width a field's text may reach before no more characters are taken.
  static int max_width(int field) { return field == 4 ? kMaxWidthCode : kMaxWidthText; }

  // Advances the form by one frame; `elapsed_us` drives the text cursor's blinking.
  void update(std::int64_t elapsed_us, const Input& input);
  // Where the form wants the mouse pointer (form coordinates), once.
  std::optional<render::Point> take_pointer_request();

  // Escape and the right button end the form without an answer.
  void set_skippable(bool on) { skippable_ = on; }
  bool finished() const { return finished_; }
  // Ended with OK.
  bool completed() const { return completed_; }
  // The colours to present while the form is up.
  const formats::Palette& palette() const { return shown_palette_; }
  int active_field() const { return active_; }
  const std::string& field_text(int field) const { return text_.at(static_cast<std::size_t>(field)); }
  bool ok_shown() const { return ok_shown_; }
  int gender() const { return gender_; }

  // "masculin " or "feminin ", the fifth field's bytes and a zero byte; empty without a gender.
  std::string name_dat() const;
  // Fills the canvas with colour 0 and draws the form centred; the pointer in canvas coordinates.
  void draw(render::Framebuffer8& fb, std::optional<render::Point> pointer) const;

 private:
  void handle_click(int id);
  void activate_field(int field);
  void end_field();
  void field_key(const ui::KeyInput& key);
  void finish_codes();
  void draw_text(render::Framebuffer8& fb, render::Point origin, render::Point at, std::string_view text,
                 std::uint8_t colour) const;

  AccredAssets assets_;
  ui::CursorImage cursor_;
  formats::Palette shown_palette_;
  std::array<std::string, kFields> text_;
  std::array<bool, kFields> touched_{};
  int active_ = -1;
  int gender_ = 0;
  bool all_done_ = false;
  bool ok_shown_ = false;
  bool finished_ = false;
  bool completed_ = false;
  bool skippable_ = false;
  std::int64_t blink_us_ = 0;
  std::optional<render::Point> pointer_request_;
};

}  // namespace vlk::app
