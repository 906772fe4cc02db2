// Drawing of the rule window: the frame, buttons and rule cells are window records built in
// memory and drawn by the toolkit's window renderer; the cells go into a buffer of their own, of
// which the window shows the scrolled part.
#include <vlk/app/rules/rule_window.hpp>

#include <algorithm>
#include <array>

#include <vlk/app/rules/rule_texts.hpp>

namespace vlk::app {
namespace {

// Palette indices that also serve as markers: grey_locked() and the pin pass find what was drawn
// by these values, so two of them must not be made equal without checking the recolour steps.
constexpr std::uint8_t kBadgeFill = 187;
constexpr std::uint8_t kBadgeInk = 191;
constexpr std::uint8_t kPinnedFill = 155;
constexpr std::uint8_t kGreyInk = 199;
constexpr std::uint8_t kGreyButton = 15;
constexpr std::uint8_t kGreyOutline = 11;
constexpr std::uint8_t kGreyChosen = 176;
constexpr std::uint8_t kGreyChosenOutline = 203;
// The icon's seven columns and two free pixels before the badge text.
constexpr std::int32_t kBadgeIcon = 9;

// The new-game badge's icon, "#" in the badge ink.
constexpr std::array<std::string_view, 7> kArrow{"..###.#", ".#...##", "#...###", "#......",
                                                 "#.....#", ".#...#.", "..###.."};

// The kind is derived from the type letter, so the two cannot disagree in a record built here.
formats::FmtRecord rec(char type, std::vector<int> numbers, std::string text = {}) {
  formats::FmtRecord record;
  record.type = type;
  record.kind = formats::fmt_kind_of(type);
  record.numbers = std::move(numbers);
  record.text = std::move(text);
  return record;
}

// Sizes are raised to 0 before the cast, since a negative one would become a huge unsigned number.
formats::T6Fmt one_window(std::int32_t width, std::int32_t height, std::vector<formats::FmtRecord> records) {
  formats::FmtWindow window;
  window.id = RuleWindow::kWindowId;
  window.width = static_cast<std::uint32_t>(std::max(0, width));
  window.height = static_cast<std::uint32_t>(std::max(0, height));
  window.records = std::move(records);
  return formats::T6Fmt({std::move(window)});
}

// Rounds down for negative values too, where plain division rounds towards zero: -3 gives -2, not
// -1. Text wider than its space makes the value negative.
std::int32_t floor_half(std::int32_t value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

// Replaces `from` by `to` in the part of `area` inside the frame buffer.
void recolour(render::Framebuffer8& fb, render::Rect area, std::uint8_t from, std::uint8_t to) {
  const std::int32_t x1 = std::max(0, area.x);
  const std::int32_t x2 = std::min(fb.w(), area.x + area.w);
  const std::int32_t y1 = std::max(0, area.y);
  const std::int32_t y2 = std::min(fb.h(), area.y + area.h);
  for (std::int32_t y = y1; y < y2; ++y) {
    std::span<std::uint8_t> row = fb.row(y);
    for (std::int32_t x = x1; x < x2; ++x) {
      if (row[static_cast<std::size_t>(x)] == from) row[static_cast<std::size_t>(x)] = to;
    }
  }
}

// Reads 0 outside the buffer, so sampling a cell at the edge needs no test of its own.
std::uint8_t pixel_at(const render::Framebuffer8& fb, std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0 || x >= fb.w() || y >= fb.h()) return 0;
  return fb.at({x, y});
}

// Greys a locked row by swapping colours, for drawing without a palette. Captions and number
// values are drawn in kBadgeFill, so the first swap catches both; a number row needs no more than
// that.
void grey_locked(render::Framebuffer8& fb, ui::Canvas& canvas, const RuleWindow::Item& item, bool switch_row) {
  recolour(fb, {item.x, item.y, item.w, 33}, kBadgeFill, kGreyInk);
  if (!switch_row) return;
  const render::Rect lower{item.x, item.y + 15, item.w, 18};
  // The order matters. Old outlines first melt into the button colour, then the chosen button's
  // fill, painted in kGreyChosenOutline by paint_chosen(), becomes kGreyChosen. That frees both
  // outline colours for the new outlines drawn below.
  recolour(fb, lower, kGreyOutline, kGreyButton);
  recolour(fb, lower, kGreyChosenOutline, kGreyChosen);
  recolour(fb, lower, kBadgeInk, kGreyInk);
  const std::array<render::Rect, 2> buttons{render::Rect{item.x, item.y + 15, item.w / 2 - 1, 18},
                                            render::Rect{item.x + item.w / 2, item.y + 15, item.w - item.w / 2, 18}};
  for (const render::Rect& b : buttons) {
    // One pixel inside the corner lies clear of the outline and the caption, so it shows the fill
    // and tells which button is chosen.
    const bool chosen = pixel_at(fb, b.x + 1, b.y + 1) == kGreyChosen;
    canvas.outline(b.x, b.y, b.x + b.w - 1, b.y + b.h - 1, chosen ? kGreyChosenOutline : kGreyOutline);
  }
}

}  // namespace

namespace sysui {

// Paints one button of a drawn window as the chosen one. The index counts button records alone, in
// record order, so callers must count by the same rule as the loop here. Without the 16-pixel font
// nothing is painted, not even the fill.
void paint_chosen(ui::Canvas& canvas, const ui::FmtFonts& fonts, const formats::FmtWindow& window, render::Point at,
                  std::size_t index) {
  if (fonts.asc16l == nullptr) return;
  constexpr std::string_view kButtonTypes = "ABCIbc";
  std::size_t count = 0;
  const formats::FmtRecord* button = nullptr;
  for (const formats::FmtRecord& r : window.records) {
    // A record without a usable box is passed over before the count, so it takes up no index.
    if (kButtonTypes.find(r.type) == std::string_view::npos || r.numbers.size() < 4 || r.numbers[2] <= 0) continue;
    if (count++ == index) {
      button = &r;
      break;
    }
  }
  if (button == nullptr) return;
  const std::int32_t bx = button->numbers[0];
  const std::int32_t by = button->numbers[1];
  const std::int32_t bw = button->numbers[2];
  const std::int32_t bh = button->numbers[3];
  const render::Rect box{at.x + bx, at.y + by, bw, bh};
  // Box corners are inclusive, hence the -1. The fill covers the caption, which is therefore drawn
  // again in the chosen ink.
  canvas.box(box.x, box.y, box.x + box.w - 1, box.y + box.h - 1, kGreyChosenOutline);
  if (!button->text.empty()) {
    const bool left_aligned = button->type == 'b' || button->type == 'c';
    const std::int32_t left =
        box.x + (left_aligned ? 0 : ui::FmtRenderer::centred_text_offset(bw, button->text.size()));
    // Centres a 13-pixel line in the button: a height of 18 gives 2 + 1 = 3 pixels from the top.
    ui::draw_text16(canvas, *fonts.asc16l, button->text, left + 1, box.y + (bh - 13) / 2 + 1, kBadgeInk, false);
  }
  // Separate text records that begin inside the button were covered by the fill too and are drawn
  // again.
  for (const formats::FmtRecord& r : window.records) {
    if ((r.type != '3' && r.type != '4') || r.numbers.size() < 2) continue;
    const std::int32_t x = r.numbers[0];
    const std::int32_t y = r.numbers[1];
    if (x >= bx && y >= by && at.x + x < box.x + box.w && at.y + y < box.y + box.h) {
      ui::draw_text16(canvas, *fonts.asc16l, r.text, at.x + x, at.y + y, kBadgeInk, r.type == '3');
    }
  }
}

}  // namespace sysui

// Draws all rows, visible or not, into content_ at their layout positions, so scrolling merely
// picks other rows of the buffer. The passes build on each other: window records, chosen buttons,
// texts and badges, then the grey of locked rows, and the pin colour last.
void RuleWindow::draw_content(ui::Desktop& desktop, const ui::FmtDrawOptions& options) {
  const ui::FmtFonts& fonts = desktop.resources().fonts;
  const Language language = page_->language();
  const std::string badge = to_small_text(text(Text::rule_new_game_only, language));
  std::vector<formats::FmtRecord> records;
  std::vector<std::size_t> chosen;
  std::size_t buttons = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const RuleRow& row = rows_[i];
    const Item& item = items_[i];
    // Headings get no record; the second loop draws them straight onto the canvas.
    if (row.kind == RowKind::heading) continue;
    records.push_back(rec('D', {item.x, item.y, item.w, kBarH}));
    const std::string caption = to_small_text(row.label);
    const bool badged = row.kind != RowKind::number && rule_acts_at_new_game_only(row.id);
    const RuleHeading heading = rule_heading(caption, badged ? badge : std::string_view{});
    records.push_back(rec('6', {item.x + heading.x, item.y + 3}, caption));
    if (row.kind == RowKind::number) {
      records.push_back(rec('E', {item.x, item.y + 15, item.w, 18}));
      continue;
    }
    records.push_back(rec('B', {item.x, item.y + 15, item.w / 2 - 1, 18}, text(Text::on, language)));
    records.push_back(rec('B', {item.x + item.w / 2, item.y + 15, item.w - item.w / 2, 18}, text(Text::off, language)));
    // The on button comes first in each pair, so an off switch points one further. For the second
    // switch, buttons is 2, and off gives index 3. The bar, caption and number records do not
    // count, as paint_chosen() skips their types.
    chosen.push_back(page_->on(row) ? buttons : buttons + 1);
    buttons += 2;
  }

  // Before fit() has set a size, the plain width is used.
  const std::int32_t width = size_.w > 0 ? size_.w : kWidth;
  content_.resize({width, content_h_}, 0);
  const formats::T6Fmt fmt = one_window(width, content_h_, std::move(records));
  const formats::FmtWindow& window = fmt.windows().front();
  ui::Canvas canvas(content_);
  ui::FmtRenderer(fmt, fonts, nullptr).draw_window(canvas, window, kWindowId, 0, 0, options);
  for (const std::size_t index : chosen) sysui::paint_chosen(canvas, fonts, window, {0, 0}, index);

  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const RuleRow& row = rows_[i];
    const Item& item = items_[i];
    if (row.kind == RowKind::heading) {
      if (fonts.asc16l == nullptr) continue;
      const std::int32_t length = static_cast<std::int32_t>(row.label.size());
      // Characters are 8 pixels wide. The left line stops 8 pixels before the text and the right
      // one starts 6 pixels after it.
      const std::int32_t hx = floor_half(kRowW - 8 * length);
      ui::draw_text16(canvas, *fonts.asc16l, row.label, hx + 8, item.y + 6, kBadgeFill, false);
      canvas.line(kLeft, item.y + 13, hx, item.y + 13, kGreyOutline);
      canvas.line(hx + 8 + 8 * length + 6, item.y + 13, kRight, item.y + 13, kGreyOutline);
      continue;
    }
    if (row.kind == RowKind::number) {
      if (fonts.asc16l != nullptr) {
        // The value is drawn after the window renderer, which would otherwise paint the cell over
        // it.
        const std::int32_t dx = ui::FmtRenderer::centred_text_offset(item.w, row.value.size());
        ui::draw_text16(canvas, *fonts.asc16l, row.value, item.x + 1 + dx, item.y + 18, kBadgeFill, false);
      }
      continue;
    }
    if (rule_acts_at_new_game_only(row.id) && !badge.empty() && fonts.asc08s != nullptr) {
      // The badge is sized from its right end at 6 pixels a character. With a cell from 0 to 200
      // and three characters, the box starts at 164, the icon at 167 and the text at 176.
      const std::int32_t t = item.x + item.w - 6 * static_cast<std::int32_t>(badge.size()) - 18;
      canvas.box(t, item.y + 1, item.x + item.w - 3, item.y + 11, kBadgeFill);
      for (std::size_t r = 0; r < kArrow.size(); ++r) {
        for (std::size_t c = 0; c < kArrow[r].size(); ++c) {
          if (kArrow[r][c] == '#') {
            canvas.pixel(t + 3 + static_cast<std::int32_t>(c), item.y + 3 + static_cast<std::int32_t>(r), kBadgeInk);
          }
        }
      }
      ui::draw_text8(canvas, *fonts.asc08s, badge, t + 3 + kBadgeIcon, item.y + 3, kBadgeInk, false);
    }
  }

  // Runs after all texts are in place, so captions, values and badges turn grey with their row.
  // The 33 pixels are the 15 down to the value cell and its 18.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const RuleRow& row = rows_[i];
    const Item& item = items_[i];
    if (!row.locked || row.kind == RowKind::heading) continue;
    if (palette_ != nullptr) {
      ui::dim_disabled(canvas, {item.x, item.y, item.w, 33}, kGreyButton, *palette_, 0.3);
    } else {
      grey_locked(content_, canvas, item, row.kind == RowKind::option);
    }
  }

  if (pinned_ >= 0 && pinned_ < static_cast<int>(rows_.size()) && !items_[static_cast<std::size_t>(pinned_)].heading) {
    const Item& item = items_[static_cast<std::size_t>(pinned_)];
    // Recolours the ink in the title bar alone, so the buttons below keep their look;
    // grey_locked() leaves this ink in the bar, so a locked row shows its pin as well.
    recolour(content_, {item.x, item.y, item.w, kBarH}, kBadgeInk, kPinnedFill);
  }
}

// Draws the window at the given point and returns the hit areas for exactly this state. Their ids
// are what hover() and click() take apart, so they are valid until the rows or the offset change
// and the next draw replaces them.
ui::HitTable RuleWindow::draw(ui::Desktop& desktop, const ui::FmtDrawOptions& options, render::Point at) {
  // The page may have changed since the last layout; the view height and the offset limit are then
  // taken from the new content.
  layout();
  view_h_ = size_.h - chrome();
  // The window keeps the width fit() gave it, so the scroll column appears just when that width
  // has room for it.
  scrolls_ = view_h_ < content_h_ - 4 && size_.w == kScrollWidth;
  offset_ = clamp_offset(offset_);

  const Language language = page_->language();
  const ui::FmtFonts& fonts = desktop.resources().fonts;
  struct Button {
    std::int32_t id;
    Text caption;
  };
  const std::array<Button, 3> buttons{Button{kAllOff, Text::all_off}, Button{kAllOn, Text::all_on},
                                      Button{kOk, Text::ok}};
  std::vector<formats::FmtRecord> records;
  for (const Button& b : buttons) {
    const render::Rect box = button_box(b.id);
    if (box.w > 0 && box.h > 0) records.push_back(rec('B', {box.x, box.y, box.w, box.h}, text(b.caption, language)));
  }
  const formats::T6Fmt fmt = one_window(size_.w, size_.h, std::move(records));
  ui::Canvas& canvas = desktop.canvas();
  ui::FmtRenderer(fmt, fonts, nullptr).draw_window(canvas, fmt.windows().front(), kWindowId, at.x, at.y, options);

  if (fonts.asc16l != nullptr) {
    const std::string title =
        text(page_->mode() == RuleMode::fixes ? Text::bug_fixes : Text::gameplay_tweaks, language);
    // Centred on kWidth, not on the real width, so the title stays in place when the scroll column
    // widens the window.
    ui::draw_text16(canvas, *fonts.asc16l, title, at.x + floor_half(kWidth - 8 * static_cast<std::int32_t>(title.size())),
                    at.y + kTitleY, kBadgeFill, false);
  }
  canvas.line(at.x + kLeft, at.y + kTitleRuleY, at.x + kRight, at.y + kTitleRuleY, kGreyOutline);
  canvas.line(at.x + kLeft, at.y + view_h_ + 32, at.x + kRight, at.y + view_h_ + 32, kGreyOutline);

  draw_content(desktop, options);
  // Near the end of the content fewer rows may be left than the view holds; the copy must not read
  // past them. With 300 rows, offset 0 and a view of 320, it stops at 300.
  const std::int32_t shown = std::min(view_h_, content_h_ - 4 - offset_);
  for (std::int32_t r = 0; r < shown; ++r) {
    const std::span<const std::uint8_t> source = std::as_const(content_).row(offset_ + kSkip + r);
    // The fixed column range leaves the window's left edge and the area right of the cells as the
    // frame pass drew them.
    for (std::int32_t c = 2; c <= 405 && c < content_.w(); ++c) {
      canvas.pixel(at.x + c, at.y + kViewY + r, source[static_cast<std::size_t>(c)]);
    }
  }

  if (fonts.asc08s != nullptr) {
    const std::vector<std::string> lines = legend();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ui::draw_text8(canvas, *fonts.asc08s, lines[i], at.x + kLeft,
                     at.y + view_h_ + 37 + kLegendPitch * static_cast<std::int32_t>(i), kBadgeFill, false);
    }
  }

  ui::HitTable hits;
  auto add = [&](std::int32_t id, const render::Rect& r) {
    // An empty box is a part scrolled out of view and gets no hit. Hit corners are inclusive,
    // hence the -1.
    if (r.h > 0) hits.push_back(ui::make_box(2, id, r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, ui::kHoverSwap));
  };
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const RuleRow& row = rows_[i];
    if (row.kind == RowKind::heading || row.id.empty()) continue;
    const RowBoxes boxes = row_boxes(static_cast<int>(i));
    // Three ids a row, numbered by row index rather than by what is visible; row_of() divides them
    // back.
    const std::int32_t id = kRowFirst + 3 * static_cast<std::int32_t>(i);
    add(id, boxes.heading);
    // A row that cannot be edited keeps its title bar hit, so it can still be hovered and pinned
    // to read why. A number row has no right box, so part 2 never comes from one.
    if (row.editable) {
      add(id + 1, boxes.left);
      add(id + 2, boxes.right);
    }
  }
  for (const Button& b : buttons) {
    const render::Rect box = button_box(b.id);
    if (box.w > 0) add(b.id, box);
  }
  hits.push_back(ui::HitEntry{});

  // The third box ends where the lower arrow begins: 50 + (view_h_ - 42) is view_h_ + 8.
  const ui::ScrollColumn column{{kScrollX, kViewY, 13, 21}, {kScrollX, view_h_ + 8, 13, 21},
                                {kScrollX, 50, 13, view_h_ - 42}};
  if (scrolls_) {
    // Kept for track(), which must follow the drag on the same boxes that were drawn.
    column_ = column;
    ui::add_scroll_column_hits(hits, column_, kScrollUp, kScrollDown);
    ui::draw_scroll_column(desktop, at, column_, static_cast<std::size_t>(offset_),
                           static_cast<std::size_t>(std::max(0, view_h_)),
                           static_cast<std::size_t>(std::max(0, content_h_ - 4)), drag_.thumb_held());
  } else {
    column_ = {};
  }
  return hits;
}

}  // namespace vlk::app
