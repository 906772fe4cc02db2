#include <vlk/app/rules/rule_window.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <vlk/ui/fixtures.hpp>

namespace vlk::app {
namespace {

constexpr render::Point kAt{100, 20};

struct DrawKit {
  ui::fixtures::DesktopKit kit;
  render::Framebuffer8 fb{{640, 480}, 0};
  ui::Desktop desktop{fb, kit.resources(), ui::fixtures::cursor_image()};
  sim::RuleOptions options;
  Extras extras;
  std::optional<RulePage> page;
  std::optional<RuleWindow> window;

  explicit DrawKit(bool read_only, RuleMode mode = RuleMode::tweaks) {
    options.tweak.start_capital = true;
    page.emplace(options, Language::en, read_only, mode, nullptr, &extras);
    window.emplace(*page);
    window->fit({640, 480});
  }
  ui::HitTable draw() { return window->draw(desktop, {}, kAt); }
  int row(std::string_view id) const {
    const auto& rows = window->rows();
    return static_cast<int>(std::ranges::find_if(rows, [&](const RuleRow& r) { return r.id == id; }) - rows.begin());
  }
  // The screen position of a content pixel in the view.
  render::Point screen(std::int32_t cx, std::int32_t cy) const {
    return {kAt.x + cx, kAt.y + RuleWindow::kViewY + cy - window->offset() - 2};
  }
  std::uint8_t content_pixel(std::int32_t cx, std::int32_t cy) const { return fb.at(screen(cx, cy)); }
  // The colours of a content rectangle as shown.
  std::vector<std::uint8_t> colours(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const {
    std::vector<std::uint8_t> out;
    for (std::int32_t j = y; j < y + h; ++j) {
      for (std::int32_t i = x; i < x + w; ++i) out.push_back(content_pixel(i, j));
    }
    return out;
  }
};

const ui::HitEntry* entry(const ui::HitTable& hits, std::int32_t id) {
  const auto it = std::ranges::find_if(hits, [&](const ui::HitEntry& e) { return e.id == id && e.kind != 0; });
  return it == hits.end() ? nullptr : &*it;
}

std::size_t count(const std::vector<std::uint8_t>& pixels, std::uint8_t c) {
  return static_cast<std::size_t>(std::ranges::count(pixels, c));
}

TEST(RuleWindowDraw, HitTableCoversOnlyTheView) {
  DrawKit k(false);
  k.window->scroll_to(34);  // the first line of cells: caption bars half above the view
  const ui::HitTable hits = k.draw();
  ASSERT_TRUE(k.window->scrolls());
  ASSERT_GE(hits.size(), 3U);
  EXPECT_EQ(hits.back(), ui::HitEntry{});
  EXPECT_EQ(hits[hits.size() - 3].id, RuleWindow::kScrollUp);
  EXPECT_EQ(hits[hits.size() - 2].id, RuleWindow::kScrollDown);
  EXPECT_EQ(hits[hits.size() - 3].x1, RuleWindow::kScrollX);

  const std::int32_t view_end = RuleWindow::kViewY + k.window->view_height();
  for (const ui::HitEntry& e : hits) {
    if (e.id < RuleWindow::kRowFirst) continue;
    EXPECT_EQ(e.kind, 2);
    EXPECT_EQ(e.flags, 0x2000);
    EXPECT_GE(e.y1, RuleWindow::kViewY) << e.id;
    EXPECT_LT(e.y2, view_end) << e.id;
  }
  // Row 1 sits at content y 30: its caption bar is clipped to the view's top.
  const ui::HitEntry* bar = entry(hits, RuleWindow::kRowFirst + 3);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(*bar, ui::make_box(2, RuleWindow::kRowFirst + 3, 8, 29, 8 + 194 - 1, 35, 0x2000));
  const ui::HitEntry* on = entry(hits, RuleWindow::kRowFirst + 4);
  ASSERT_NE(on, nullptr);
  EXPECT_EQ(*on, ui::make_box(2, RuleWindow::kRowFirst + 4, 8, 38, 8 + 96 - 1, 55, 0x2000));
  const ui::HitEntry* off = entry(hits, RuleWindow::kRowFirst + 5);
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->x1, 8 + 97);
  EXPECT_EQ(off->x2, 8 + 194 - 1);
  // The last rows lie below the view and have no boxes; the buttons do.
  const int last = static_cast<int>(k.window->rows().size()) - 1;
  EXPECT_EQ(entry(hits, RuleWindow::kRowFirst + 3 * last), nullptr);
  const std::int32_t y = k.window->button_box(RuleWindow::kOk).y;
  ASSERT_NE(entry(hits, RuleWindow::kOk), nullptr);
  EXPECT_EQ(*entry(hits, RuleWindow::kOk), ui::make_box(2, RuleWindow::kOk, 272, y, 399, y + 17, 0x2000));
  EXPECT_NE(entry(hits, RuleWindow::kAllOff), nullptr);
  EXPECT_NE(entry(hits, RuleWindow::kAllOn), nullptr);

  // A window that holds everything has no scroll column.
  DrawKit all(false, RuleMode::fixes);
  all.window->fit({640, 4000});
  const ui::HitTable no_scroll = all.window->draw(all.desktop, {}, {0, 0});
  EXPECT_EQ(entry(no_scroll, RuleWindow::kScrollUp), nullptr);
  EXPECT_EQ(no_scroll.back(), ui::HitEntry{});
}

TEST(RuleWindowDraw, LockedRowsAreGreyAndAnswerOnlyOnTheirCaption) {
  DrawKit k(true);
  const int start = k.row("tweak.start_capital");
  const int no_tax = k.row("tweak.no_tax");
  k.window->show_row(start);
  const ui::HitTable hits = k.draw();
  EXPECT_NE(entry(hits, RuleWindow::kRowFirst + 3 * start), nullptr);
  EXPECT_EQ(entry(hits, RuleWindow::kRowFirst + 3 * start + 1), nullptr);
  EXPECT_EQ(entry(hits, RuleWindow::kRowFirst + 3 * start + 2), nullptr);
  EXPECT_EQ(entry(hits, RuleWindow::kAllOff), nullptr);
  EXPECT_EQ(entry(hits, RuleWindow::kOk)->x1, 140);

  const RuleWindow::Item& item = k.window->items()[static_cast<std::size_t>(start)];
  const std::vector<std::uint8_t> cell = k.colours(item.x, item.y, item.w, 33);
  EXPECT_EQ(count(cell, 187), 0U);
  EXPECT_GT(count(cell, 199), 0U);
  // ON is chosen: filled 176 and outlined 203; OFF outlined 11.
  EXPECT_EQ(k.content_pixel(item.x + 1, item.y + 16), 176);
  EXPECT_EQ(k.content_pixel(item.x, item.y + 15), 203);
  EXPECT_EQ(k.content_pixel(item.x + item.w / 2, item.y + 15), 11);
  EXPECT_EQ(k.content_pixel(item.x + item.w / 2 + 1, item.y + 16), 15);

  // An unlocked row keeps the window look: the chosen OFF button filled 203.
  const RuleWindow::Item& free = k.window->items()[static_cast<std::size_t>(no_tax)];
  k.window->show_row(no_tax);
  k.draw();
  EXPECT_EQ(k.content_pixel(free.x + free.w / 2 + 2, free.y + 16), 203);
  EXPECT_GT(count(k.colours(free.x, free.y, free.w, 33), 187), 0U);

  // With a palette the locked cell is blended toward colour 15 instead.
  formats::Palette grey;
  for (std::size_t i = 0; i < grey.colors.size(); ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    grey.colors[i] = {v, v, v};
  }
  k.window->set_palette(&grey);
  k.window->show_row(start);
  k.draw();
  const std::vector<std::uint8_t> dimmed = k.colours(item.x, item.y, item.w, 33);
  EXPECT_EQ(count(dimmed, 187), 0U);
  EXPECT_EQ(count(dimmed, 199), 0U);
  EXPECT_GT(count(dimmed, 67), 0U);  // 187 × 0.3 + 15 × 0.7
}

TEST(RuleWindowDraw, PinnedCaptionAndNewGameBadge) {
  DrawKit k(false);
  const int start = k.row("tweak.start_capital");
  const int amount = k.row("tweak.start_capital.amount");
  k.window->pin(start);
  k.draw();
  const RuleWindow::Item& item = k.window->items()[static_cast<std::size_t>(start)];
  const RuleWindow::Item& number = k.window->items()[static_cast<std::size_t>(amount)];
  ASSERT_EQ(number.y, item.y);
  const std::vector<std::uint8_t> bar = k.colours(item.x, item.y, item.w, 13);
  EXPECT_EQ(count(bar, 191), 0U);
  EXPECT_GT(count(bar, 155), 0U);
  const std::vector<std::uint8_t> other = k.colours(number.x, number.y, number.w, 13);
  EXPECT_GT(count(other, 191), 0U);
  EXPECT_EQ(count(other, 155), 0U);
  // The badge box right in the switch's caption bar; none on its number row.
  EXPECT_EQ(k.content_pixel(item.x + item.w - 4, item.y + 2), 187);
  EXPECT_NE(k.content_pixel(number.x + number.w - 4, number.y + 2), 187);
  // The arrow ("..###.#" on top, "#......" in its fourth row) in the badge ink, which the pinned
  // caption bar turns into the pinned colour.
  const std::int32_t t = item.x + item.w - 6 * 8 - 18;  // "NEW GAME"
  EXPECT_EQ(k.content_pixel(t + 3, item.y + 3), 187);
  EXPECT_EQ(k.content_pixel(t + 3 + 2, item.y + 3), 155);
  EXPECT_EQ(k.content_pixel(t + 3, item.y + 6), 155);
  EXPECT_EQ(k.content_pixel(t + 3 + 1, item.y + 6), 187);
  k.window->pin(-1);
  k.draw();
  EXPECT_EQ(k.content_pixel(t + 3 + 2, item.y + 3), 191);
}

TEST(RuleWindowDraw, TitleAndViewShowTheirRows) {
  DrawKit k(false, RuleMode::fixes);
  k.draw();
  // "PATCHES" centred at the top in the ink of titles, the rule lines in 11.
  const std::int32_t tx = kAt.x + (408 - 8 * 7) / 2;
  bool inked = false;
  for (std::int32_t y = kAt.y + 7; y < kAt.y + 23; ++y) inked = inked || k.fb.at({tx, y}) == 187;
  EXPECT_TRUE(inked);
  EXPECT_EQ(k.fb.at({kAt.x + 8, kAt.y + 25}), 11);
  EXPECT_EQ(k.fb.at({kAt.x + 399, kAt.y + 25}), 11);
  EXPECT_EQ(k.fb.at({kAt.x + 200, kAt.y + k.window->view_height() + 32}), 11);
  // The heading "ECONOMY" has its rules left and right at content y 17.
  EXPECT_EQ(k.content_pixel(8, 17), 11);
  EXPECT_EQ(k.content_pixel(399, 17), 11);
  EXPECT_NE(k.content_pixel(200, 17), 11);
}

TEST(PaintChosen, PaintsTheIndexedButtonOnly) {
  ui::fixtures::FontSet fonts;
  const ui::FmtFonts set{&fonts.asc16l, &fonts.asc16s, &fonts.asc08l, &fonts.asc08s};
  formats::FmtWindow window;
  auto rec = [](char type, std::vector<int> numbers, std::string text) {
    formats::FmtRecord r;
    r.type = type;
    r.kind = formats::fmt_kind_of(type);
    r.numbers = std::move(numbers);
    r.text = std::move(text);
    return r;
  };
  window.records = {rec('B', {0, 0, 40, 18}, "A"), rec('D', {0, 20, 40, 13}, ""), rec('B', {0, 0, 0, 18}, "Z"),
                    rec('B', {50, 0, 40, 18}, "B"), rec('4', {60, 2}, "Q"), rec('4', {10, 2}, "Q")};
  render::Framebuffer8 fb({100, 40}, 0);
  ui::Canvas canvas(fb);
  const std::vector<std::uint8_t> blank(fb.pixels().begin(), fb.pixels().end());
  sysui::paint_chosen(canvas, set, window, {0, 0}, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(fb.pixels().begin(), fb.pixels().end()), blank);
  sysui::paint_chosen(canvas, {}, window, {0, 0}, 0);  // no font: nothing
  EXPECT_EQ(std::vector<std::uint8_t>(fb.pixels().begin(), fb.pixels().end()), blank);

  sysui::paint_chosen(canvas, set, window, {5, 3}, 1);  // the zero-width button does not count
  EXPECT_EQ(fb.at({55, 3}), 203);
  EXPECT_EQ(fb.at({94, 20}), 203);
  EXPECT_EQ(fb.at({95, 20}), 0);
  EXPECT_EQ(fb.at({10, 10}), 0);  // the first button untouched
  // The caption and the glyph record on the button in 191; the one beside it not drawn.
  const auto pixels = std::vector<std::uint8_t>(fb.pixels().begin(), fb.pixels().end());
  EXPECT_GT(std::ranges::count(pixels, 191), 0);
  EXPECT_EQ(fb.at({65, 5}), 191);  // top-left pixel of "Q" at (5 + 60, 3 + 2)
  EXPECT_EQ(fb.at({15, 5}), 0);
}

}  // namespace
}  // namespace vlk::app
