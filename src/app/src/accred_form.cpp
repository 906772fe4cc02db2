/*
 * Runs and paints a form on a 640x480 picture: two gender buttons, five text fields and an OK
 * button, worked by mouse or keyboard. The loader gathers picture, sprites and font, and the
 * constructor checks them so that drawing can index picture and sprites without tests. Each update
 * turns input either into edits of the active field or into clicks on regions; both change the
 * shared state that `draw` only reads. OK appears once the last field has been ended and a gender
 * is chosen, in either order.
 */
#include <vlk/app/accred_form.hpp>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/lbm.hpp>

namespace vlk::app {

namespace {

// Rectangles are relative to the picture's top left, not to the frame buffer. The row order
// matters: `draw` finds the rectangle of text field i at row i + 2, after the two gender buttons.
constexpr std::array<AccredForm::Region, 8> kRegions{{
    {AccredForm::mr, {23, 160, 78, 36}},
    {AccredForm::mrs, {29, 231, 77, 35}},
    {AccredForm::name, {221, 163, 321, 26}},
    {AccredForm::forename, {221, 202, 321, 26}},
    {AccredForm::address1, {221, 241, 321, 26}},
    {AccredForm::address2, {221, 272, 322, 26}},
    {AccredForm::code, {359, 362, 183, 26}},
    {AccredForm::ok, {565, 225, 66, 29}},
}};

// A key's character and its shifted character, as on a US keyboard.
constexpr std::string_view kPlain = "1234567890-=[];',./`\\";
constexpr std::string_view kShifted = "!@#$%^&*()_+{}:\"<>?~|";
// The two strings pair up by index, so they must stay equally long: '7' at index 6 becomes '&'.
static_assert(kPlain.size() == 21 && kShifted.size() == 21);

// A colour component reduced to the 6 bits of the VGA palette and widened again with rounding.
std::uint8_t dac_round(std::uint8_t c) { return static_cast<std::uint8_t>(((c >> 2) * 255 + 31) / 63); }

// Centres the picture; the origin is negative when the frame buffer is smaller than the form.
render::Point form_origin(const render::Framebuffer8& fb) {
  return {(fb.width() - AccredForm::kSize.w) / 2, (fb.height() - AccredForm::kSize.h) / 2};
}

// Copies every pixel of a picture to (x, y), clipped to the frame buffer.
void blit(render::Framebuffer8& fb, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
          const std::vector<std::uint8_t>& pixels) {
  for (std::uint32_t r = 0; r < h; ++r) {
    const std::int32_t cy = y + static_cast<std::int32_t>(r);
    if (cy < 0 || cy >= fb.height()) continue;
    for (std::uint32_t c = 0; c < w; ++c) {
      fb.put({x + static_cast<std::int32_t>(c), cy}, pixels[std::size_t{r} * w + c]);
    }
  }
}

bool plain_key(const ui::KeyInput& k) { return !k.shift_left && !k.shift_right && !k.ctrl && !k.alt; }

}  // namespace

// Gives the assets whole or not at all: a missing file and a read error both end in an empty
// result, so no exception derived from std::exception reaches the caller.
std::optional<AccredAssets> load_accred_assets(const FindMediaFile& find) {
  if (!find) return std::nullopt;
  try {
    std::optional<std::filesystem::path> paths[3];
    const char* const names[3] = {"ACCRED.LBM", "SWITCH.VSC", "ACCRED.EXE"};
    bool missing = false;
    for (int i = 0; i < 3; ++i) {
      paths[i] = find(names[i]);
      if (!paths[i]) {
        VLK_LOG_INFO("accred", "{} is not in the data folder: no identification form", names[i]);
        missing = true;
      }
    }
    // Tested only after the loop, so that the log names every missing file, not just the first.
    if (missing) return std::nullopt;
    AccredAssets assets;
    formats::Lbm lbm = formats::read_lbm(formats::FileSource(*paths[0]));
    assets.background = std::move(lbm.image);
    assets.palette = lbm.palette;
    assets.sprites = formats::read_switch_vsc(formats::FileSource(*paths[1]));
    assets.font = formats::read_accred_font(formats::FileSource(*paths[2]));
    return assets;
  } catch (const std::exception& e) {
    VLK_LOG_WARN("accred", "identification form data cannot be read: {}", e.what());
    return std::nullopt;
  }
}

AccredForm::AccredForm(AccredAssets assets, const ui::CursorImage& cursor)
    : assets_(std::move(assets)), cursor_(cursor) {
  const formats::IndexedImage& picture = assets_.background;
  if (picture.width != static_cast<std::uint32_t>(kSize.w) || picture.height != static_cast<std::uint32_t>(kSize.h) ||
      picture.pixels.size() != std::size_t{640} * 480) {
    throw std::invalid_argument("accred form: the picture must be 640x480");
  }
  // `draw` takes sprite 0 or 1 for the gender and sprite 2 for OK without a bounds check.
  if (assets_.sprites.sprites.size() < 3) {
    throw std::invalid_argument("accred form: SWITCH.VSC needs 3 sprites, has " +
                                std::to_string(assets_.sprites.sprites.size()));
  }
  if (assets_.font.glyphs.empty()) throw std::invalid_argument("accred form: the font has no glyphs");
  for (const formats::SwitchSprite& s : assets_.sprites.sprites) {
    if (s.pixels.size() != std::size_t{s.width} * s.height) {
      throw std::invalid_argument("accred form: a SWITCH.VSC sprite does not hold its pixels");
    }
  }
  // The shown palette keeps only what 6 bits per component can hold: 128 to 131 all become 32 and
  // widen to 130, while 255 stays 255.
  for (std::size_t i = 0; i < formats::Palette::kColors; ++i) {
    const formats::Rgb c = assets_.palette.colors[i];
    shown_palette_.colors[i] = formats::Rgb{dac_round(c.r), dac_round(c.g), dac_round(c.b)};
  }
}

std::span<const AccredForm::Region> AccredForm::regions() { return kRegions; }

int AccredForm::region_at(render::Point p) {
  for (const Region& r : kRegions) {
    if (r.rect.contains(p)) return r.id;
  }
  return -1;
}

// Keys are handled in order, and the active field is looked up anew for each: a space that
// activates a field sends the keys after it in the same call into that field. The pointer is
// compared with the regions directly, so it must be in picture coordinates.
void AccredForm::update(std::int64_t elapsed_us, const Input& input) {
  if (finished_) return;
  // A negative elapsed time counts as 0, so the blink never runs backwards.
  blink_us_ += std::max<std::int64_t>(elapsed_us, 0);
  render::Point p = input.pointer;
  bool left = input.left_pressed;
  bool moved = false;
  for (const ui::KeyInput& key : input.keys) {
    if (finished_) break;
    if (active_ >= 0) {
      field_key(key);
      // A mouse press that arrives together with a field's key is dropped, even if that key ended
      // the last field.
      left = false;
      continue;
    }
    switch (key.key) {
      case ui::Key::escape:
        // Reached only while no field is active; inside a field, Escape clears the text instead.
        if (skippable_) finished_ = true;
        break;
      case ui::Key::left:
        p.x = std::max(p.x - kStep, 0);
        moved = true;
        break;
      case ui::Key::right:
        if (p.x < kRightLimit) p.x += kStep;
        moved = true;
        break;
      case ui::Key::up:
        p.y = std::max(p.y - kStep, 0);
        moved = true;
        break;
      case ui::Key::down:
        if (p.y < kDownLimit) p.y += kStep;
        moved = true;
        break;
      case ui::Key::enter:
        // Uses the position as moved by earlier arrow keys of this call, not the one the input
        // came with.
        if (plain_key(key)) handle_click(region_at(p));
        break;
      case ui::Key::character:
        if (key.ch == ' ' && plain_key(key)) handle_click(region_at(p));
        break;
      default: break;
    }
  }
  if (moved) pointer_request_ = p;
  if (finished_) return;
  if (left && active_ < 0) {
    handle_click(region_at(p));
  } else if (input.right_pressed && skippable_ && active_ < 0) {
    finished_ = true;
  }
}

// Hands a request out once; later calls return empty until a new one is made.
std::optional<render::Point> AccredForm::take_pointer_request() {
  return std::exchange(pointer_request_, std::nullopt);
}

void AccredForm::handle_click(int id) {
  switch (id) {
    case mr:
    case mrs:
      gender_ = id == mr ? 1 : 2;
      VLK_LOG_DEBUG("accred", "gender {}", gender_);
      // The fields were finished before a gender was picked, so this click is what brings up OK.
      if (all_done_) {
        ok_shown_ = true;
        pointer_request_ = kPointerAtOk;
      }
      break;
    case name:
    case forename:
    case address1:
    case address2:
    // Relies on the ids of the five fields being consecutive from `name`, which becomes field 0.
    case code: activate_field(id - name); break;
    case ok:
      if (ok_shown_) {
        finished_ = true;
        // Set only here, which tells a confirmed form from one that was skipped.
        completed_ = true;
        // What the player typed stays out of the log: only the size and the form of address.
        VLK_LOG_INFO("accred", "OK: NAME.DAT would hold {} bytes (gender {})", name_dat().size(), gender_);
      }
      break;
    default: break;
  }
}

void AccredForm::activate_field(int field) {
  active_ = field;
  touched_[static_cast<std::size_t>(field)] = true;
  // Restarts the blink so that the cursor is visible at once in the new field.
  blink_us_ = 0;
  VLK_LOG_TRACE("accred", "field {} active", field);
}

// Enter walks on through the remaining fields whichever one was clicked first, so the fields
// before it can stay untouched. Only the end of the last field leaves text entry.
void AccredForm::end_field() {
  VLK_LOG_DEBUG("accred", "field {} done: {} characters", active_, text_[static_cast<std::size_t>(active_)].size());
  if (active_ < kFields - 1) {
    activate_field(active_ + 1);
    return;
  }
  active_ = -1;
  finish_codes();
}

void AccredForm::finish_codes() {
  all_done_ = true;
  if (gender_ != 0) {
    ok_shown_ = true;
    pointer_request_ = kPointerAtOk;
  } else {
    // Without a gender OK stays hidden, and the pointer is sent to the first gender button
    // instead.
    pointer_request_ = kPointerAtMr;
  }
}

void AccredForm::field_key(const ui::KeyInput& key) {
  std::string& text = text_[static_cast<std::size_t>(active_)];
  switch (key.key) {
    case ui::Key::character: {
      if (key.ctrl || key.alt) return;
      unsigned c = key.ch;
      if (key.shift_left || key.shift_right) {
        const std::size_t at = kPlain.find(static_cast<char>(c));
        if (at != std::string_view::npos) c = static_cast<unsigned char>(kShifted[at]);
      }
      // Letters end up as capitals with or without shift: 'a' (97) becomes 'A' (65).
      if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
      if (c < 32 || c > 165) return;
      // The width is measured before the character is added, so the text can end up to one
      // character beyond the limit.
      if (assets_.font.text_width(text) < max_width(active_)) text += static_cast<char>(c);
      return;
    }
    case ui::Key::enter: end_field(); return;
    case ui::Key::escape: text.clear(); return;
    case ui::Key::backspace:
      if (!text.empty()) text.pop_back();
      return;
    default: return;
  }
}

// Only the gender word and the code field go into the result, closed by a zero byte; the other
// fields are not used. Gender 1 with the code "AB12" gives 9 + 4 + 1 = 14 bytes. Without a gender
// the result is empty.
std::string AccredForm::name_dat() const {
  if (gender_ == 0) return {};
  std::string out = gender_ == 1 ? "masculin " : "feminin ";
  out += text_[4];
  out += '\0';
  return out;
}

void AccredForm::draw(render::Framebuffer8& fb, std::optional<render::Point> pointer) const {
  const render::Point o = form_origin(fb);
  fb.fill(0);
  const formats::IndexedImage& picture = assets_.background;
  blit(fb, o.x, o.y, picture.width, picture.height, picture.pixels);
  const auto& sprites = assets_.sprites.sprites;
  if (gender_ != 0) {
    const formats::SwitchSprite& s = sprites[static_cast<std::size_t>(gender_ - 1)];
    blit(fb, o.x + kRadioAt.x, o.y + kRadioAt.y, s.width, s.height, s.pixels);
  }
  if (ok_shown_) {
    const formats::SwitchSprite& s = sprites[2];
    blit(fb, o.x + kOkColumnAt.x, o.y + kOkColumnAt.y, s.width, s.height, s.pixels);
  }
  for (int f = 0; f < kFields; ++f) {
    const std::size_t i = static_cast<std::size_t>(f);
    // A field never activated is not painted over, so the picture shows through there.
    if (f != active_ && !touched_[i]) continue;
    const render::Rect r = kRegions[i + 2].rect;
    fb.fill_rect({o.x + r.x, o.y + r.y, r.w, r.h}, f == active_ ? 34 : 32);
    const render::Point at{r.x + kTextLeft, r.y + kTextBaseline};
    if (f == active_) {
      // The glyph shows in even half periods and a space in odd ones.
      const char cursor = (blink_us_ / kBlinkHalfUs) % 2 == 0 ? static_cast<char>(kCursorGlyph) : ' ';
      draw_text(fb, o, at, text_[i] + cursor, 41);
    } else {
      draw_text(fb, o, at, text_[i], 44);
    }
  }
  // Drawn last so that it lies over the form. The position is taken as frame buffer coordinates,
  // without the form's origin; mask 0 marks the pixels to draw.
  if (pointer) {
    const render::Point c{pointer->x - ui::CursorImage::kHotspotOffset, pointer->y - ui::CursorImage::kHotspotOffset};
    for (int y = 0; y < ui::CursorImage::kSize; ++y) {
      for (int x = 0; x < ui::CursorImage::kSize; ++x) {
        const std::size_t k = static_cast<std::size_t>(y * ui::CursorImage::kSize + x);
        if (cursor_.mask[k] == 0) fb.put({c.x + x, c.y + y}, cursor_.colour[k]);
      }
    }
  }
}

// `at` is the start of the baseline relative to `origin`; each glyph is shifted by its own left
// and top offsets. A character without a glyph takes no room.
void AccredForm::draw_text(render::Framebuffer8& fb, render::Point origin, render::Point at, std::string_view text,
                           std::uint8_t colour) const {
  std::int32_t x = at.x;
  for (const char ch : text) {
    const formats::FormGlyph* g = assets_.font.glyph(static_cast<std::uint8_t>(ch));
    if (g == nullptr) continue;
    // The constructor does not check glyph sizes, so a glyph whose pixels do not match is left
    // undrawn here but still advances the text.
    if (g->pixels.size() == std::size_t{g->width} * g->height) {
      for (int row = 0; row < g->height; ++row) {
        for (int col = 0; col < g->width; ++col) {
          const std::uint8_t v = g->pixels[static_cast<std::size_t>(row * g->width + col)];
          if (v == 0) continue;
          // Pixel value 2 takes the text colour, 0 is transparent, and other values are palette
          // indices of their own.
          fb.put({origin.x + x + col - g->left, origin.y + at.y + row - g->top}, v == 2 ? colour : v);
        }
      }
    }
    x += g->advance + formats::FormFont::kSpacing;
  }
}

}  // namespace vlk::app
