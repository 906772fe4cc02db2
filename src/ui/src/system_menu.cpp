/*
 * Extends the eight-item system menu with extra items, leaves out hidden ones, and gives the
 * positions, click boxes and picture that match. system_menu_order decides the sequence, and
 * slots, boxes and picture all follow it, so they agree only when given the same extras and hidden
 * bits. The new picture is put together from 20-row bands of the original one. Labels of extra
 * items are written with letter shapes that MenuLetters cuts out of the original's own lettering,
 * or with a fallback font where that fails.
 */
#include <vlk/ui/system_menu.hpp>

#include <algorithm>
#include <bit>
#include <map>
#include <optional>

#include <vlk/core/log.hpp>
#include <vlk/ui/canvas.hpp>

namespace vlk::ui {

namespace {

constexpr std::array<std::string_view, 8> kGermanLabels{"NEUES SPIEL", "SPIEL LADEN", "SPIEL SICHERN", "OPTIONEN",
                                                       "SPIELINFO",   "SPIELTAKT",   "PAUSE PROG.",   "BEENDEN"};

constexpr std::int32_t kTopBand = 13;
constexpr std::int32_t kBand = 20;
// Equal to kTopBand + 8 * kBand = 13 + 160, the first row below the eight item bands.
constexpr std::int32_t kBottomBandTop = 173;  // in the picture
constexpr std::int32_t kTextTop = 3;
constexpr std::int32_t kTextRows = 13;
constexpr std::int32_t kFirstColumn = 11;
constexpr std::int32_t kLastColumn = 133;
constexpr std::int32_t kBackgroundColumn = 10;
constexpr std::int32_t kButtonX = 8;
constexpr std::int32_t kButtonW = 128;
constexpr std::int32_t kOptionsRow = 3;
constexpr std::int32_t kWordGap = 4;
constexpr std::uint32_t kFallbackRows = 10;
constexpr std::int32_t kFallbackWidth = 8;
constexpr std::int32_t kLabelTopRows = 8;  // rows of a text band a full stop leaves empty
constexpr std::size_t kLogLabel = 40;

// px reads without bounds checks, so this test has to pass before any pixel of a menu picture is
// looked at.
bool usable(const formats::IndexedImage& p) {
  return p.width >= kMenuWidth && p.height >= kMenuHeight &&
         p.pixels.size() >= std::size_t{p.width} * std::size_t{p.height};
}

std::uint8_t px(const formats::IndexedImage& p, std::int32_t x, std::int32_t y) {
  return p.pixels[static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x)];
}

bool is_blank(char c) { return c == ' '; }

// The cast keeps characters above 127 from becoming negative indexes.
std::size_t index_of(char c) { return static_cast<unsigned char>(c); }

// A stretch of neighbouring columns that contain ink, both ends inclusive; normally one letter.
struct Run {
  std::int32_t first = 0;
  std::int32_t last = 0;
};

// The most frequent value, the smallest among equally frequent ones.
template <typename T>
std::optional<T> most_frequent(const std::map<T, std::size_t>& counts) {
  std::optional<T> best;
  std::size_t best_count = 0;
  for (const auto& [value, count] : counts) {
    if (count > best_count) {
      best = value;
      best_count = count;
    }
  }
  return best;
}

// The views point into the label itself. The MenuLetters constructor relies on this to compute a
// word's position in the label.
std::vector<std::string_view> words_of(std::string_view label) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < label.size()) {
    while (i < label.size() && is_blank(label[i])) ++i;
    const std::size_t start = i;
    while (i < label.size() && !is_blank(label[i])) ++i;
    if (i > start) words.push_back(label.substr(start, i - start));
  }
  return words;
}

// Copies full-width rows and skips those outside either picture. The target must be at least as
// wide as the source.
void copy_rows(const formats::IndexedImage& from, std::int32_t first, std::int32_t count, render::Framebuffer8& to,
               std::int32_t at) {
  for (std::int32_t r = 0; r < count; ++r) {
    const std::int32_t y = at + r;
    if (first + r < 0 || first + r >= static_cast<std::int32_t>(from.height) || y < 0 || y >= to.height()) continue;
    const auto src = from.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(first + r) * from.width);
    std::copy(src, src + static_cast<std::ptrdiff_t>(from.width), to.row(y).begin());
  }
}

}  // namespace

std::span<const std::string_view> german_menu_labels() { return kGermanLabels; }

// Bit j of hidden removes standard item j. Extras stand in front of the item they name, in the
// order given, even if that item is hidden; an extra that names no standard item does not appear.
std::vector<std::uint16_t> system_menu_order(std::span<const MenuItem> extras, std::uint8_t hidden) {
  std::vector<std::uint16_t> order;
  for (std::uint16_t j = 0; j < 8; ++j) {
    const auto item = static_cast<std::uint16_t>(kMenuFirstItem + j);
    for (const MenuItem& e : extras) {
      if (e.before == item) order.push_back(e.id);
    }
    if ((hidden & (1u << j)) == 0) order.push_back(item);
  }
  return order;
}

// Returns -1 for an id that is hidden or unknown, and the first slot if an id occurs twice.
std::int32_t system_menu_slot(std::uint16_t id, std::span<const MenuItem> extras, std::uint8_t hidden) {
  const auto order = system_menu_order(extras, hidden);
  const auto it = std::find(order.begin(), order.end(), id);
  return it == order.end() ? -1 : static_cast<std::int32_t>(it - order.begin());
}

std::int32_t system_menu_height(std::size_t extras, std::uint8_t hidden) {
  // The cap keeps the multiplication by 20 inside 32 bits. Each extra counts here, so each should
  // name a standard item, or the height will exceed that of the composed picture.
  const auto n = static_cast<std::int32_t>(std::min<std::size_t>(extras, 1u << 20));
  return kMenuHeight + kBand * n - kBand * std::popcount(hidden);
}

// Rounds to a grid of 16 pixels. With menu_y 100 and slot 2 the sum is 184, which gives 176. For
// x, 17 gives 16 and 16 gives 0, because 1 is taken off first.
render::Point system_menu_slot_position(std::int32_t slot, std::int32_t menu_x, std::int32_t menu_y) {
  const std::int64_t x = (std::int64_t{menu_x} - 1) / 16 * 16;
  const std::int64_t y = (std::int64_t{menu_y} + std::int64_t{kBand} * slot + 44) / 16 * 16;
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

render::Point system_menu_subwindow_position(std::uint16_t id, std::int32_t menu_x, std::int32_t menu_y) {
  const std::int64_t x = (std::int64_t{menu_x} - 1) / 16 * 16;
  // The same as system_menu_slot_position with slot id - 160, since 20 * 160 - 3156 = 44. It
  // therefore ignores extras and hidden items.
  const std::int64_t y = (std::int64_t{menu_y} + std::int64_t{kBand} * id - 3156) / 16 * 16;
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

HitTable system_menu_table(bool has_game, std::span<const MenuItem> extras, std::uint8_t hidden) {
  HitTable table;
  if (has_game) {
    // Shift of everything below the items: 20 rows down per extra, 20 up per hidden item.
    const std::int32_t a =
        kBand * (static_cast<std::int32_t>(std::min<std::size_t>(extras.size(), 1u << 20)) - std::popcount(hidden));
    table.push_back(make_box(2, kMenuCloseCode, 8, a + 172, 135, a + 191, kHoverSwap));
  }
  const auto order = system_menu_order(extras, hidden);
  for (std::size_t s = 0; s < order.size(); ++s) {
    const std::uint16_t id = order[s];
    const bool needs_game = id == 162 || id == 164 || id == 166 || id < kMenuFirstItem;
    if (!has_game && needs_game) continue;
    // The row comes from the slot and not from the table size, so items left out for lack of a
    // game still keep their place. A box covers 18 of the 20 rows, which leaves two rows between
    // neighbours.
    const std::int32_t y = kTopBand + kBand * static_cast<std::int32_t>(s);
    table.push_back(make_box(2, id, 8, y, 135, y + 17, kHoverSwap));
  }
  table.push_back(HitEntry{});
  return table;
}

// Learns letter shapes by pairing each label with the ink in its band: find the text colour, split
// each band into runs of inked columns, match runs to characters, then store shapes and spacing.
// labels[k] must spell what band k shows. If the picture is too small, letters_ stays empty and
// the lookups report nothing.
MenuLetters::MenuLetters(const formats::IndexedImage& picture, std::span<const std::string_view> labels) {
  if (!usable(picture)) {
    VLK_LOG_WARN("ui", "menu picture {}x{} is smaller than 144x192: no letters taken", picture.width, picture.height);
    return;
  }
  letters_.resize(256);
  rows_ = kTextRows;
  const std::size_t bands = std::min<std::size_t>(labels.size(), 8);
  const auto band_top = [](std::size_t k) { return 16 + kBand * static_cast<std::int32_t>(k); };
  // Column 10 lies just left of the text area, so it gives the background of its row. Comparing
  // row by row allows a background that changes from row to row.
  const auto ground = [&](std::int32_t y) { return px(picture, kBackgroundColumn, y); };

  std::map<std::uint8_t, std::size_t> colours;
  for (std::size_t k = 0; k < bands; ++k) {
    for (std::int32_t y = band_top(k); y < band_top(k) + kTextRows; ++y) {
      for (std::int32_t x = kFirstColumn; x <= kLastColumn; ++x) {
        if (px(picture, x, y) != ground(y)) ++colours[px(picture, x, y)];
      }
    }
  }
  const auto text = most_frequent(colours);
  if (!text) {
    VLK_LOG_DEBUG("ui", "menu picture has no text pixels: no letters taken");
    return;
  }
  text_index_ = *text;

  std::map<std::int32_t, std::size_t> letter_gaps;
  std::optional<std::int32_t> smallest_space;
  for (std::size_t k = 0; k < bands; ++k) {
    const std::int32_t r0 = band_top(k);
    const std::string_view label = labels[k];
    const auto inked = [&](std::int32_t x, std::int32_t rows) {
      for (std::int32_t y = r0; y < r0 + rows; ++y) {
        if (px(picture, x, y) != ground(y)) return true;
      }
      return false;
    };
    std::vector<Run> runs;
    for (std::int32_t x = kFirstColumn; x <= kLastColumn; ++x) {
      if (!inked(x, kTextRows)) continue;
      if (!runs.empty() && runs.back().last == x - 1) {
        runs.back().last = x;
      } else {
        runs.push_back({x, x});
      }
    }
    const auto letters = static_cast<std::size_t>(std::count_if(label.begin(), label.end(), [](char c) { return !is_blank(c); }));
    // One run too few with a full stop at the end suggests that the stop touches the last letter.
    // A stop has no ink in the top 8 rows, so the columns right of the last one inked there are
    // split off: a run 120..129 with high ink up to 126 becomes 120..126 and 127..129.
    if (letters == runs.size() + 1 && !label.empty() && label.back() == '.' && !runs.empty()) {
      Run& last = runs.back();
      for (std::int32_t x = last.last; x >= last.first; --x) {
        if (!inked(x, kLabelTopRows)) continue;
        if (x < last.last) {
          const Run stop{x + 1, last.last};
          last.last = x;
          runs.push_back(stop);
        }
        break;
      }
    }

    // (character index in the label, run index) pairs.
    std::vector<std::pair<std::size_t, std::size_t>> taken;
    // As many runs as letters: pair them from left to right.
    if (letters == runs.size()) {
      std::size_t r = 0;
      for (std::size_t i = 0; i < label.size(); ++i) {
        if (!is_blank(label[i])) taken.emplace_back(i, r++);
      }
    } else {
      std::vector<std::vector<std::size_t>> groups;
      for (std::size_t r = 0; r < runs.size(); ++r) {
        // A distance above 4 means at least four empty columns: a run ending at 20 and one
        // starting at 25 belong to different words.
        if (r == 0 || runs[r].first - runs[r - 1].last > kWordGap) groups.emplace_back();
        groups.back().push_back(r);
      }
      const auto words = words_of(label);
      if (groups.size() != words.size()) {
        VLK_LOG_DEBUG("ui", "menu item {}: {} letter runs for '{}' ({} letters), skipped", k, runs.size(),
                      log::untrusted(label, kLogLabel), letters);
        continue;
      }
      for (std::size_t w = 0; w < words.size(); ++w) {
        // Touching letters spoil only their own word. If the two words of "SPIEL LADEN" have 5 and
        // 4 runs, the first is still used.
        if (words[w].size() != groups[w].size()) continue;
        const auto start = static_cast<std::size_t>(words[w].data() - label.data());
        for (std::size_t c = 0; c < words[w].size(); ++c) taken.emplace_back(start + c, groups[w][c]);
      }
    }

    for (const auto& [i, r] : taken) {
      const Run& run = runs[r];
      const bool word_start = i == 0 || is_blank(label[i - 1]);
      // Spacing is measured before the check for known letters, so repeated letters also count.
      // Gaps within words are tallied for the most frequent one, while for word spaces the
      // smallest is kept.
      if (r > 0) {
        const std::int32_t gap = run.first - runs[r - 1].last - 1;
        if (word_start && i > 0) {
          smallest_space = smallest_space ? std::min(*smallest_space, gap) : gap;
        } else if (!word_start) {
          ++letter_gaps[gap];
        }
      }
      Letter& letter = letters_[index_of(label[i])];
      // The first shape found for a character stays.
      if (letter.width > 0) continue;
      letter.width = run.last - run.first + 1;
      letter.ink.clear();
      for (std::int32_t y = r0; y < r0 + kTextRows; ++y) {
        for (std::int32_t x = run.first; x <= run.last; ++x) {
          const std::uint8_t v = px(picture, x, y);
          // -1 marks background. The 16-bit type leaves all 256 colour values free for ink.
          letter.ink.push_back(v == ground(y) ? std::int16_t{-1} : static_cast<std::int16_t>(v));
        }
      }
    }
  }
  // If no gap or space was measured, the members keep the values they had.
  if (const auto g = most_frequent(letter_gaps)) gap_ = *g;
  if (smallest_space) space_ = *smallest_space;
  VLK_LOG_DEBUG("ui", "menu letters: {} letters, text index {:#x}, gap {}, space {}", letter_count(), text_index_,
                gap_, space_);
}

std::size_t MenuLetters::letter_count() const {
  return static_cast<std::size_t>(std::count_if(letters_.begin(), letters_.end(), [](const Letter& l) { return l.width > 0; }));
}

const MenuLetters::Letter* MenuLetters::letter(char c) const {
  if (letters_.empty()) return nullptr;
  const Letter& l = letters_[index_of(c)];
  return l.width > 0 ? &l : nullptr;
}

// A character without a shape takes 8 pixels if there is a fallback font and none otherwise.
std::int32_t MenuLetters::letter_width(char c) const {
  const std::int32_t stored = letters_.empty() ? 0 : letters_[index_of(c)].width;
  if (stored > 0) return stored;
  return fallback_ != nullptr ? kFallbackWidth : stored;
}

// Several blanks count as one space, and blanks at either end count nothing. Widths 9, 8 and 7 for
// "AB C" with gap 1 and space 6 give 9 + 1 + 8 + 6 + 7 = 31.
std::int32_t MenuLetters::width_with(std::string_view label, std::int32_t gap, std::int32_t space) const {
  std::int64_t total = 0;
  bool first = true;
  bool blank = false;
  for (const char c : label) {
    if (is_blank(c)) {
      blank = true;
      continue;
    }
    if (!first) total += blank ? space : gap;
    total += letter_width(c);
    first = false;
    blank = false;
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(total, 1 << 30));
}

// Tightens a label that is too wide: gap 2 and space 7 become 1 and 4. The result may still not
// fit, which can_write checks.
std::pair<std::int32_t, std::int32_t> MenuLetters::spacing(std::string_view label) const {
  if (width_with(label, gap_, space_) <= kMaxLabelWidth) return {gap_, space_};
  return {std::max(gap_ - 1, 0), std::max(space_ - 3, 3)};
}

std::int32_t MenuLetters::width(std::string_view label) const {
  const auto [gap, space] = spacing(label);
  return width_with(label, gap, space);
}

bool MenuLetters::can_write(std::string_view label) const {
  // Without any letter from the picture the answer is no, even with a fallback font set.
  if (label.empty() || letter_count() == 0) return false;
  for (const char c : label) {
    if (!is_blank(c) && letter(c) == nullptr && fallback_ == nullptr) return false;
  }
  return width(label) <= kMaxLabelWidth;
}

// Walks the label by the same rules as width_with. Both have to change together, or labels are no
// longer centred.
void MenuLetters::write(Canvas& canvas, std::string_view label, std::int32_t x, std::int32_t top) const {
  const auto [gap, space] = spacing(label);
  bool first = true;
  bool blank = false;
  for (const char c : label) {
    if (is_blank(c)) {
      blank = true;
      continue;
    }
    if (!first) x += blank ? space : gap;
    first = false;
    blank = false;
    if (const Letter* l = letter(c)) {
      for (std::int32_t r = 0; r < rows_; ++r) {
        for (std::int32_t i = 0; i < l->width; ++i) {
          // Shapes are stored row by row. Background entries are skipped, so the canvas shows
          // through.
          const std::int16_t v = l->ink[static_cast<std::size_t>(r * l->width + i)];
          if (v >= 0) canvas.pixel(x + i, top + r, static_cast<std::uint8_t>(v));
        }
      }
      x += l->width;
    } else if (fallback_ != nullptr) {
      (void)canvas.glyph_transparent(*fallback_, static_cast<std::uint8_t>(c), x, top + 1, text_index_, kFallbackRows);
      x += kFallbackWidth;
    } else {
      x += letter_width(c);
    }
  }
}

formats::IndexedImage compose_system_menu(const formats::IndexedImage& picture, std::span<const MenuItem> extras,
                                          const MenuLetters& letters, const formats::BitmapFont* fallback,
                                          std::uint8_t hidden) {
  if ((hidden == 0 && extras.empty()) || !usable(picture)) return picture;
  const auto order = system_menu_order(extras, hidden);
  const auto n = static_cast<std::int32_t>(order.size());
  // The 160 rows of the eight original bands give way to 20 per item: a 192-row picture with one
  // extra gets 192 - 160 + 180 = 212 rows.
  const auto height = static_cast<std::int32_t>(picture.height) - 160 + kBand * n;
  render::Framebuffer8 fb({static_cast<std::int32_t>(picture.width), height}, 0);
  Canvas canvas(fb);
  copy_rows(picture, 0, kTopBand, fb, 0);
  copy_rows(picture, kBottomBandTop, static_cast<std::int32_t>(picture.height) - kBottomBandTop, fb,
            kBand * n - 160 + kBottomBandTop);
  for (std::int32_t s = 0; s < n; ++s) {
    const std::uint16_t id = order[static_cast<std::size_t>(s)];
    const std::int32_t b = kTopBand + kBand * s;
    const std::int32_t t = b + kTextTop;
    if (id < kMenuFirstExtra) {
      // The source band depends on the id, not on the slot, so a standard item keeps its own look
      // wherever it moves.
      copy_rows(picture, kTopBand + kBand * (id - kMenuFirstItem), kBand, fb, b);
      continue;
    }
    // Such ids must come from extras alone, because the result is used without a check for end. If
    // two extras share an id, both rows show the first one's label.
    const auto item = std::find_if(extras.begin(), extras.end(), [&](const MenuItem& e) { return e.id == id; });
    // An extra borrows the band of the options item; the loop below then paints over its text with
    // each row's own background colour.
    copy_rows(picture, kTopBand + kBand * kOptionsRow, kBand, fb, b);
    for (std::int32_t y = t; y < t + kTextRows; ++y) {
      const std::uint8_t ground = fb.at({kBackgroundColumn, y});
      canvas.box(kFirstColumn, y, kLastColumn, y, ground);
    }
    const std::string_view label = item->label;
    if (letters.can_write(label)) {
      const auto [gap, space] = letters.spacing(label);
      // Centres the label on the button: a width of 60 starts at (128 - 60) / 2 + 8 = 42.
      letters.write(canvas, label, (kButtonW - letters.width_with(label, gap, space)) / 2 + kButtonX, t);
    } else if (fallback != nullptr) {
      // The cap keeps the width in pixels small enough for 32-bit arithmetic.
      const auto length = static_cast<std::int32_t>(std::min<std::size_t>(label.size(), 1000));
      std::int32_t x = (kButtonW + 1 - kFallbackWidth * length) / 2 + kButtonX;
      for (const char c : label) {
        (void)canvas.glyph_transparent(*fallback, static_cast<std::uint8_t>(c), x, t + 1, letters.text_index(),
                                       kFallbackRows);
        x += kFallbackWidth;
      }
      VLK_LOG_DEBUG("ui", "menu item '{}' written with ASC16S (letters missing in the menu picture)",
                    log::untrusted(label, kLogLabel));
    }
  }
  formats::IndexedImage out{picture.width, static_cast<std::uint32_t>(height), {}};
  out.pixels.assign(fb.pixels().begin(), fb.pixels().end());
  return out;
}

}  // namespace vlk::ui
