/*
 * Draws a 16 by 16 mouse pointer into an 8-bit framebuffer, builds an hourglass in the pointer's
 * own colours, reads the pointer image and the clock names out of an executable's bytes, and draws
 * the status clock. The pointer saves the pixels under it in draw and puts them back in erase, so
 * other code that paints there has to hide it first. Both readers look for a known layout and fall
 * back to reference positions without a match.
 */
#include <vlk/ui/cursor.hpp>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include <vlk/core/format.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/ui/canvas.hpp>

namespace vlk::ui {

namespace {

constexpr std::size_t kReferenceCursorFile = 158967;  // 0x26CF7
constexpr std::uint32_t kWeekdayPointer = 0x1ED4;
constexpr std::uint32_t kMonthPointer = 0x1F04;
constexpr std::uint8_t kClockBackground = 12;
constexpr std::uint8_t kClockText = 0;
constexpr std::uint32_t kClockRows = 10;

// '#' the outline and the sand, 'o' the glass, anything else transparent.
constexpr std::array<std::string_view, CursorImage::kSize> kHourglass = {
    "############",   //
    "#oooooooooo#",   //
    "############",   //
    " #oooooooo# ",   //
    " #oooooooo# ",   //
    "  #o####o#  ",   //
    "   #o##o#   ",   //
    "    #oo#    ",   //
    "   #o##o#   ",   //
    "  #oo##oo#  ",   //
    " #oo####oo# ",   //
    " #o######o# ",   //
    "############",   //
    "#oooooooooo#",   //
    "############",   //
    "",
};

// The colour most of the pixels have, or `fallback` for none.
std::uint8_t most_common(const std::array<std::size_t, 256>& counts, std::uint8_t fallback) {
  const auto top = std::max_element(counts.begin(), counts.end());
  return *top == 0 ? fallback : static_cast<std::uint8_t>(top - counts.begin());
}

}  // namespace

void SoftwareCursor::show(render::Framebuffer8& fb) {
  // A second draw would save the pointer's own pixels as background, and erase would then leave
  // them on screen.
  if (visible_) return;
  draw(fb);
  visible_ = true;
}

void SoftwareCursor::hide(render::Framebuffer8& fb) {
  if (!visible_) return;
  erase(fb);
  visible_ = false;
}

// Erase has to run while mouse_ still holds the old position, since it works out from it where the
// saved pixels belong. A hidden pointer just records the new position for the next show.
void SoftwareCursor::move(render::Framebuffer8& fb, render::Point p) {
  if (p == mouse_) return;
  if (visible_) {
    erase(fb);
    mouse_ = p;
    draw(fb);
  } else {
    mouse_ = p;
  }
}

// The old image is erased before it is replaced because erase puts back the pixels selected by the
// mask in image_.
void SoftwareCursor::set_image(render::Framebuffer8& fb, const CursorImage& image) {
  if (image == image_) return;
  if (visible_) erase(fb);
  image_ = image;
  if (visible_) draw(fb);
}

// The outline and sand take the most common colour on the pointer's edge, the glass the most
// common one inside. Without inner pixels the glass gets the outline colour; without drawn pixels
// both are 0.
CursorImage hourglass_cursor(const CursorImage& pointer) {
  constexpr std::int32_t n = CursorImage::kSize;
  // A mask byte of 0 means drawn. Positions outside the image count as not drawn, so a pointer
  // pixel on the image's border is an edge pixel.
  const auto drawn = [&](std::int32_t r, std::int32_t c) {
    return r >= 0 && c >= 0 && r < n && c < n && pointer.mask[static_cast<std::size_t>(r * n + c)] == 0;
  };
  std::array<std::size_t, 256> edge{};
  std::array<std::size_t, 256> inside{};
  for (std::int32_t r = 0; r < n; ++r) {
    for (std::int32_t c = 0; c < n; ++c) {
      if (!drawn(r, c)) continue;
      const bool on_edge = !drawn(r - 1, c) || !drawn(r + 1, c) || !drawn(r, c - 1) || !drawn(r, c + 1);
      ++(on_edge ? edge : inside)[pointer.colour[static_cast<std::size_t>(r * n + c)]];
    }
  }
  const std::uint8_t outline = most_common(edge, 0);
  const std::uint8_t glass = most_common(inside, outline);
  CursorImage image;
  image.mask.fill(255);
  for (std::size_t r = 0; r < kHourglass.size(); ++r) {
    for (std::size_t c = 0; c < kHourglass[r].size(); ++c) {
      const char pixel = kHourglass[r][c];
      if (pixel != '#' && pixel != 'o') continue;
      image.mask[r * 16 + c] = 0;
      image.colour[r * 16 + c] = pixel == '#' ? outline : glass;
    }
  }
  return image;
}

void SoftwareCursor::draw(render::Framebuffer8& fb) {
  const render::Rect area{0, 0, fb.width(), fb.height()};
  for (std::int32_t r = 0; r < CursorImage::kSize; ++r) {
    for (std::int32_t c = 0; c < CursorImage::kSize; ++c) {
      const auto i = static_cast<std::size_t>(r * CursorImage::kSize + c);
      const render::Point p{mouse_.x - CursorImage::kHotspotOffset + c, mouse_.y - CursorImage::kHotspotOffset + r};
      const bool inside = area.contains(p);
      // The background is saved for the whole square, whatever the mask says; positions off the
      // framebuffer get 0 because there is nothing to read.
      saved_[i] = inside ? fb.at(p) : 0;
      if (inside && image_.mask[i] == 0) fb.put(p, image_.colour[i]);
    }
  }
}

void SoftwareCursor::erase(render::Framebuffer8& fb) {
  for (std::int32_t r = 0; r < CursorImage::kSize; ++r) {
    for (std::int32_t c = 0; c < CursorImage::kSize; ++c) {
      const auto i = static_cast<std::size_t>(r * CursorImage::kSize + c);
      if (image_.mask[i] == 0) {
        fb.put({mouse_.x - CursorImage::kHotspotOffset + c, mouse_.y - CursorImage::kHotspotOffset + r}, saved_[i]);
      }
    }
  }
}

CursorImage read_cursor_from_exe(std::span<const std::uint8_t> exe, std::span<const formats::KnownExe> known) {
  const formats::ExeLayout* layout = formats::find_exe_layout(exe, known);
  const std::size_t offset = layout != nullptr ? layout->cursor_file : kReferenceCursorFile;
  // The image is 256 mask bytes followed by 256 colour bytes. With the reference offset 158967 the
  // file needs at least 159479 bytes.
  if (exe.size() < offset + 512) {
    throw formats::FormatError(fmt::format("cursor image: executable has {} bytes, need at least {} (offset {:#x})",
                                           exe.size(), offset + 512, offset));
  }
  CursorImage image;
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint8_t m = exe[offset + i];
    if (m != 0 && m != 0xFF) {
      throw formats::FormatError(
          fmt::format("cursor image: mask byte {} at file offset {:#x} is {:#04x}, expected 0x00 or 0xFF (other build?)",
                      i, offset + i, m));
    }
    image.mask[i] = m;
    image.colour[i] = exe[offset + 256 + i];
  }
  return image;
}

// Follows a 16-bit pointer to each of two tables of three-letter names without separators, seven
// weekdays and twelve months. Without a matching executable it uses the reference layout, and
// english_order is false.
ClockNames read_clock_names_from_exe(std::span<const std::uint8_t> exe, std::span<const formats::KnownExe> known) {
  const formats::ExeLayout* found = formats::find_exe_layout(exe, known);
  const formats::ExeLayout& layout = found != nullptr ? *found : formats::reference_exe_layout();
  const formats::ExeDgroup dg(exe, layout);
  const auto table = [&](std::uint32_t pointer, std::size_t count) {
    std::size_t file = layout.ds_file + pointer;
    if (found != nullptr) {
      const auto here = dg.map(pointer);
      if (!here) (void)dg.at(pointer, 2);  // throws the layout's "not mapped" error
      file = layout.ds_file + *here;
    }
    if (file + 2 > exe.size()) {
      throw formats::FormatError(
          fmt::format("clock names: pointer at file offset {:#x} is outside the {}-byte file", file, exe.size()));
    }
    // The pointer is little-endian and relative to ds_file: bytes 34 12 give 0x1234, which is
    // added to ds_file.
    const std::size_t start = layout.ds_file + static_cast<std::size_t>(exe[file] | (exe[file + 1] << 8));
    const std::size_t bytes = count * 3;
    if (start + bytes > exe.size()) {
      throw formats::FormatError(
          fmt::format("clock names: table at file offset {:#x} (+{} bytes) is outside the file", start, bytes));
    }
    return start;
  };
  ClockNames names;
  const std::size_t weekdays = table(kWeekdayPointer, 7);
  const std::size_t months = table(kMonthPointer, 12);
  const auto text = [&](std::size_t at) { return std::string(reinterpret_cast<const char*>(exe.data() + at), 3); };
  for (std::size_t i = 0; i < 7; ++i) names.weekday[i] = text(weekdays + 3 * i);
  for (std::size_t i = 0; i < 12; ++i) names.month[i] = text(months + 3 * i);
  names.english_order = found != nullptr && found->english_date;
  return names;
}

// A partial call (full is false) draws the day and hour, and adds the weekday at hour 0, the month
// on day 1 and the year on 1 January. It relies on an earlier full call for the rest. A weekday or
// month out of range throws when that part is due to be drawn.
void draw_status_clock(Canvas& canvas, const formats::BitmapFont& font, const ClockNames& names, const ClockTime& time,
                       bool hour12, bool full, std::int32_t y_origin, std::int32_t x_offset) {
  const std::int32_t y = y_origin + 2;
  const auto cell = [&](std::int32_t x, char c) {
    canvas.glyph_inverse(font, static_cast<std::uint8_t>(c), x + x_offset, y, kClockBackground, kClockRows, kClockText);
  };
  const auto text = [&](std::int32_t x, std::string_view t) {
    for (std::size_t i = 0; i < t.size(); ++i) cell(x + 8 * static_cast<std::int32_t>(i), t[i]);
  };
  // `digits` cells 9 pixels apart, the last one at x: the number's last digits or blank-padded.
  const auto number = [&](std::int32_t x, std::int32_t value, std::size_t digits) {
    // A year of 1987 in three digits becomes 987, and a day of 5 in two becomes a blank and 5. The
    // blank is drawn too, so it covers an old tens digit.
    std::string s = std::to_string(value);
    if (s.size() > digits) s = s.substr(s.size() - digits);
    s.insert(0, digits - s.size(), ' ');
    for (std::size_t i = 0; i < digits; ++i) cell(x - 9 * static_cast<std::int32_t>(digits - 1 - i), s[i]);
  };
  const bool en = names.english_order;
  const auto weekday = [&]() {
    if (time.weekday < 0 || time.weekday > 6) throw std::out_of_range(fmt::format("clock weekday {} outside 0..6", time.weekday));
    text(en ? 538 : 402, names.weekday[static_cast<std::size_t>(time.weekday)]);
  };
  const auto month = [&]() {
    if (time.month < 1 || time.month > 12) throw std::out_of_range(fmt::format("clock month {} outside 1..12", time.month));
    text(en ? 481 : 464, names.month[static_cast<std::size_t>(time.month - 1)]);
  };
  // Adding the divisor after the first remainder brings negative hours into range: -1 becomes 11
  // or 23, and 15 becomes 3 in the 12-hour form.
  const std::int32_t hour = hour12 ? ((time.hour % 12) + 12) % 12 : ((time.hour % 24) + 24) % 24;
  const char am_pm = ((time.hour % 24) + 24) % 24 < 12 ? 'A' : 'P';

  if (full || time.hour == 0) weekday();
  number(en ? 520 : 446, time.day, 2);
  if (full || time.day == 1) month();
  if (full || (time.day == 1 && time.month == 1)) number(en ? 465 : 570, time.year, 3);
  number(597, hour, 2);
  // Both forms fill the cells at 604, 612 and 620, so a full call in one replaces the other. A
  // partial call updates just the A or P, as the other cells do not change with the hour.
  if (hour12) {
    if (full) cell(604, ' ');
    cell(612, am_pm);
    if (full) cell(620, 'M');
  } else if (full) {
    text(604, ":00");
  }
}

}  // namespace vlk::ui
