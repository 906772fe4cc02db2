// The synthetic edition's date and money as the player reads them: the map screen's clock over
// the date bar and the sales bar's cash, loans and tax due, drawn from a known game state with
// the edition's fonts, pictures and window table, read back cell by cell against the font's
// glyphs. A cell reads only when its whole glyph shows, and nothing else touches the figures.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/vehicle_texts.hpp>
#include <vlk/content/fixtures.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/font.hpp>
#include <vlk/formats/lbm.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/ui/cursor.hpp>
#include <vlk/ui/map_screen.hpp>
#include <vlk/ui/numbers.hpp>

#include "session_context.hpp"

namespace vlk::app::test {
namespace {

const std::vector<std::uint8_t>& edition_file(const std::string& name) {
  static const auto files = content::fixtures::playable_game_files();
  return files.at(name);
}

formats::BitmapFont edition_font(const std::string& name) {
  const formats::MemorySource source(name, edition_file(name));
  const formats::FontVariant variant = formats::font_variant_from_name(name);
  return name.ends_with(".M16") ? formats::read_m16(source, variant) : formats::read_m08(source, variant);
}

// The character whose whole glyph the opaque cell at (x, y) shows in its `rows` top rows (ink 0),
// or '?' when no glyph of the font matches or a matching glyph has ink below those rows.
char read_cell(const render::Framebuffer8& fb, const formats::BitmapFont& font, std::int32_t x, std::int32_t y,
               std::uint32_t rows) {
  for (std::size_t g = 0; g < font.glyph_count(); ++g) {
    const auto glyph = font.glyph(g);
    bool same = true;
    for (std::uint32_t r = 0; r < font.cell_height() && same; ++r) {
      for (int b = 0; b < 8 && same; ++b) {
        const bool ink = (glyph[r] >> (7 - b) & 1) != 0;
        if (r >= rows) {
          same = !ink;
        } else {
          same = ink == (fb.at({x + b, y + static_cast<std::int32_t>(r)}) == 0);
        }
      }
    }
    if (same) return static_cast<char>(g + formats::BitmapFont::kFirstCode);
  }
  return '?';
}

// `count` cells `pitch` pixels apart from x.
std::string read_cells(const render::Framebuffer8& fb, const formats::BitmapFont& font, std::int32_t x, std::int32_t y,
                       std::uint32_t rows, std::size_t count, std::int32_t pitch) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += read_cell(fb, font, x + pitch * static_cast<std::int32_t>(i), y, rows);
  return out;
}

TEST(SyntheticFigures, ClockShowsTheGameDateWholeOnAPlainField) {
  sim::GameState state;
  state.year = 7;
  state.month = 11;
  state.day = 28;
  state.hour = 19;
  state.weekday = 3;
  // The clock time of the map screen for that state.
  const ui::ClockTime time{state.weekday % 7, state.day, state.month, state.year, state.hour};

  ui::fixtures::DesktopKit kit;
  kit.fonts.asc16s = edition_font("ASC16S.M16");
  for (const char* name : {"MENUTTL1.256", "MENUSYS1.256", "MENUDAY.256", "MENUC1A.256", "MENUC3A.256",
                           "MENUSAT1.256", "MENUSATA.256", "MENURPT.256"}) {
    kit.pictures.add(name, formats::read_256(formats::MemorySource(name, edition_file(name))).image);
  }
  render::Framebuffer8 fb({640, 480}, 0);
  ui::Desktop desktop(fb, kit.resources(), ui::fixtures::cursor_image());
  const world::fixtures::SyntheticExe exe = content::fixtures::synthetic_exe();
  const formats::KnownExe known = exe.known();
  const ui::ClockNames names = ui::read_clock_names_from_exe(exe.bytes, std::span(&known, 1));
  ASSERT_FALSE(names.english_order);
  ui::MapFrameState frame;
  frame.time = time;
  ui::draw_map_screen(desktop, ui::compute_map_screen_layout({640, 480}, 1), frame, names, {}, {});

  const formats::BitmapFont& font = kit.fonts.asc16s;
  EXPECT_EQ(read_cells(fb, font, 402, 2, 10, 3, 8), names.weekday[3]);
  EXPECT_EQ(read_cells(fb, font, 437, 2, 10, 2, 9), "28");
  EXPECT_EQ(read_cells(fb, font, 464, 2, 10, 3, 8), names.month[10]);
  EXPECT_EQ(read_cells(fb, font, 552, 2, 10, 3, 9), "  7");
  EXPECT_EQ(read_cells(fb, font, 588, 2, 10, 2, 9), "19");
  EXPECT_EQ(read_cells(fb, font, 604, 2, 10, 3, 8), ":00");
  // Between and around the cells lies the field's plain ground.
  for (std::int32_t y = 2; y <= 11; ++y) {
    for (std::int32_t x = 400; x < 628; ++x) {
      const std::uint8_t p = fb.at({x, y});
      ASSERT_TRUE(p == 12 || p == 0) << "picture ink at " << x << ", " << y;
    }
  }
}

TEST(SyntheticFigures, SalesBarShowsTheGameCashLoansAndTaxWholeAndUntouched) {
  EconomyRig rig;
  rig.screen.kit.fmt = formats::read_t6fmt(formats::MemorySource("T6.FMT", edition_file("T6.FMT")));
  rig.screen.kit.fonts.asc16l = edition_font("ASC16L.M16");
  rig.screen.kit.fonts.asc08l = edition_font("ASC08L.M08");
  rig.screen.kit.fonts.asc08s = edition_font("ASC08S.M08");
  rig.ctx.stage = 1;
  rig.state().cash = 12345678;
  rig.state().loans = 905000;
  rig.state().tax_due = 40210;
  ASSERT_TRUE(rig.open_code(137));

  // The bar rises from the bottom row (y 448) over the map view from x 32, 32 rows high.
  constexpr std::int32_t kX = 32;
  constexpr std::int32_t kY = 448 - 32;
  const render::Framebuffer8& fb = rig.screen.fb;
  namespace nf = ui::number_format;
  struct Figure {
    std::int64_t value;
    std::int32_t last_cell;  // relative to the bar
    std::int32_t cells;
  };
  for (const Figure& f : {Figure{rig.state().cash, 240, 14}, Figure{rig.state().loans, 392, 14},
                          Figure{rig.state().tax_due, 544, 13}}) {
    SCOPED_TRACE(f.value);
    std::string text = ui::number_cells(f.value, f.cells, nf::grey_signed);
    if (text.size() < static_cast<std::size_t>(f.cells)) text.insert(0, static_cast<std::size_t>(f.cells) - text.size(), ' ');
    const std::int32_t x1 = kX + f.last_cell - 8 * (static_cast<std::int32_t>(text.size()) - 1);
    const std::int32_t x2 = kX + f.last_cell + 7;
    if (x2 >= 592) continue;  // beyond the map view, where the bar is cut
    EXPECT_EQ(read_cells(fb, rig.screen.kit.fonts.asc16l, x1, kY + 14, 14, text.size(), 8), text);
    // The ring of pixels around the figure is of one colour: no label or box reaches it.
    const std::uint8_t ring = fb.at({x1 - 1, kY + 13});
    for (std::int32_t x = x1 - 1; x <= x2 + 1; ++x) {
      EXPECT_EQ(fb.at({x, kY + 13}), ring) << x;
      EXPECT_EQ(fb.at({x, kY + 28}), ring) << x;
    }
    for (std::int32_t y = kY + 13; y <= kY + 28; ++y) {
      EXPECT_EQ(fb.at({x1 - 1, y}), ring) << y;
      EXPECT_EQ(fb.at({x2 + 1, y}), ring) << y;
    }
  }
}

// The right panel writes a vehicle's model and state 41 pixels and its speed 49 pixels right of
// their labels, in cells 8 pixels apart: the labels end before.
TEST(SyntheticFigures, VehiclePanelLabelsEndBeforeTheirValues) {
  const world::fixtures::SyntheticExe exe = content::fixtures::synthetic_exe();
  const formats::KnownExe known = exe.known();
  const VehicleTexts texts = read_vehicle_texts_from_exe(exe.bytes, std::span(&known, 1));
  ASSERT_TRUE(texts.loaded());
  EXPECT_LE(8 * texts.label[0].size(), 41u) << texts.label[0];
  EXPECT_LE(8 * texts.label[1].size(), 49u) << texts.label[1];
  EXPECT_LE(8 * texts.label[2].size(), 41u) << texts.label[2];
}

}  // namespace
}  // namespace vlk::app::test
