// The INFORMATION menu (window 5 of the window table, widened outside the Classic presentation
// by the program's message log, vehicle list, station list and history graph) and its three
// pages: the overview picture of the map (window 6), the line map of the rail or bus routes
// (window 7) and the timetable diagram of one train or bus (window 8). Each page can be saved as
// a BMP picture.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <vlk/app/audio/sound_board.hpp>
#include <vlk/app/rules/rule_window.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/bmp_export.hpp>
#include <vlk/app/windows/game_window.hpp>
#include <vlk/app/windows/month_chart.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/system_services.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/timetable.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/world/game_tables.hpp>

#include "windows/diagram_text.hpp"
#include "windows/info_menu.hpp"

namespace vlk::app {
namespace {

namespace transport = sim::transport;

enum class Page : std::uint8_t { overview = 0, lines = 1, diagram = 2 };

constexpr std::uint32_t kMenuWindow = 5;
constexpr std::uint32_t kNameBarWindow = 9;
constexpr std::uint16_t kMenuEvent = 164;
constexpr render::Size kMenuSize{144, 96};
constexpr render::Point kMenuFallback{240, 112};
constexpr render::Size kPageSize{576, 288};
constexpr render::Point kPageFallback{32, 96};
constexpr int kInfoMusic = 7;
constexpr std::uint16_t kEscape = 27;
constexpr std::uint16_t kScrollStrip = 2033;
constexpr std::uint16_t kScrollLeft = 214;
constexpr std::uint16_t kScrollRight = 216;
constexpr std::uint16_t kTrainSlot = 306;
constexpr std::uint16_t kBusSlot = 356;
constexpr std::uint16_t kExtraBusSlot = 376;
constexpr std::int32_t kThumbMin = 183;
constexpr std::int32_t kThumbMax = 440;
constexpr int kVisibleRows = 14;
constexpr std::uint16_t kSlotHover = 0x2000;
constexpr render::Size kExportArea{560, 352};
constexpr std::int32_t kOverviewFbWidth = 640;
constexpr std::int32_t kOverviewFbHeight = 656;

// The page's window of the table.
std::uint32_t page_window(Page page) { return static_cast<std::uint32_t>(page) + 6; }

bool is_bus_slot(int slot) { return (slot >= 30 && slot <= 49) || (slot >= 52 && slot <= 61); }

bool more_buses(const GameSession* session) {
  const transport::Network* net = session != nullptr ? session->network() : nullptr;
  return net != nullptr && net->rules.tweak.more_buses;
}

// The thumb's step position 0..59 and whether it lies left of the first step.
struct ThumbStep {
  int t = 0;
  bool before_first = false;
};

ThumbStep thumb_step(std::int32_t thumb) {
  const std::int32_t d = (thumb - kThumbMin) * 100;
  if (d < -430) return {0, true};
  return {std::min(d / 431, 59), false};
}

// The bytes up to the first zero byte (or the end) without trailing blanks, in game text.
std::string trimmed(std::span<const std::uint8_t> bytes) {
  std::size_t n = 0;
  while (n < bytes.size() && bytes[n] != 0) ++n;
  while (n > 0 && bytes[n - 1] == ' ') --n;
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

// A stop or vehicle name of a record.
std::string record_name(std::span<const std::uint8_t> bytes) { return trimmed(bytes); }
// A company or city name of the game state.
std::string name_of(const std::array<std::uint8_t, 20>& bytes) { return trimmed(bytes); }

// One block of the diagram's table frame, relative to the page.
struct Block {
  std::int32_t x, y, w, h, step;
  std::uint8_t fill;
};
constexpr std::array<Block, 5> kBlocks{{
    {32, 69, 161, 267, 160, 15},
    {194, 69, 55, 267, 55, 15},
    {248, 69, 19, 267, 19, 183},
    {266, 69, 81, 267, 81, 15},
    {346, 69, 89, 267, 88, 15},
}};

// The overview picture's rendering at one scale.
struct OverviewScale {
  std::int32_t zoom;
  std::int32_t columns;
  std::int32_t columns_per_tile;
  std::int32_t column_pixels;
  render::Rect redraw;  // width per tile
  std::int32_t band_first, band_step, band_end;
  std::int32_t band_rows;
  std::int32_t tile_columns;
  render::Point first;
  render::Rect visible;  // relative to the page
};
constexpr OverviewScale kWhole{2, 126, 16, 16, {32, 480, 0, 88}, -119, 22, 13, 22, 64, {32, 108}, {32, 108, 496, 116}};
constexpr OverviewScale kHalf{1, 66, 20, 32, {0, 480, 0, 176}, -59, 22, 73, 44, 160, {16, 48}, {16, 50, 528, 236}};

class GameInfoWindow : public GameWindow {
 public:
  GameInfoWindow(const WindowEntry& row, std::optional<Page> start) : entry_(&row), start_(start) {}

  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
  Step on_wheel(WindowContext& ctx, int notches, render::Point pointer) override;
  Step on_resume(WindowContext& ctx) override;
  void close(WindowContext& ctx) override;
  bool captures_escape() const override { return page_open_; }

 private:
  void draw_menu(WindowContext& ctx);
  void open_page(WindowContext& ctx, Page page);
  Step on_page_event(WindowContext& ctx, std::uint16_t code);
  void repaint(WindowContext& ctx);
  void draw_page_content(WindowContext& ctx);
  void draw_overview(WindowContext& ctx);
  void draw_lines(WindowContext& ctx, const GameSession* session);
  void draw_diagram(WindowContext& ctx, const GameSession* session);
  void draw_diagram_row(WindowContext& ctx, const GameSession* session, const transport::DiagramRow& row,
                        std::int32_t y);
  void draw_slot_grid(WindowContext& ctx, const GameSession* session);
  const transport::Diagram& diagram(WindowContext& ctx);
  void export_bmp(WindowContext& ctx);

  const WindowEntry* entry_;
  std::optional<Page> start_;
  SystemServices* sys_ = nullptr;
  render::Point menu_at_{};
  render::Point page_at_{};
  bool page_open_ = false;
  bool music_ = false;
  std::optional<formats::FmtWindow> modern_menu_;
  Page page_ = Page::overview;
  std::int32_t scale_ = 4;
  std::int32_t marked_scale_ = 4;
  bool lines_buses_ = false;
  std::int32_t vehicle_ = 0;
  std::int32_t first_row_ = 0;
  std::optional<transport::Diagram> diagram_;
  std::int32_t diagram_vehicle_ = -1;
  std::int32_t thumb_x_ = kThumbMin;
};

Step GameInfoWindow::open(WindowContext& ctx) {
  sys_ = ctx.system();
  if (audio::AudioService* sound = ctx.audio()) {
    sound->interrupt_music(kInfoMusic);
    music_ = true;
  }
  try {
    modern_menu_.reset();
    ui::Desktop& desktop = ctx.desktop();
    const formats::T6Fmt* table = desktop.resources().fmt;
    if (ctx.modern_ui() && table != nullptr && table->windows().size() > kMenuWindow && sys_ != nullptr) {
      const Language lang = ctx.language();
      const std::vector<std::string> labels{to_game_text(lang == Language::en ? "MESSAGE LOG" : "NACHRICHTEN-LOG"),
                                            text(Text::vehicle_list, lang), text(Text::station_list, lang),
                                            text(Text::history_graph, lang)};
      modern_menu_ = info_menu::build(table->window(kMenuWindow), labels);
      if (!modern_menu_) {
        VLK_LOG_WARN("app", "INFORMATION: window 5 of T6.FMT has another shape; the original three buttons stay");
      }
    }
    const render::Size size = modern_menu_ ? render::Size{static_cast<std::int32_t>(modern_menu_->width),
                                                          static_cast<std::int32_t>(modern_menu_->height)}
                                           : kMenuSize;
    menu_at_ = sys_ != nullptr ? sys_->menu_window_position(kMenuEvent, size) : kMenuFallback;
    if (modern_menu_) {
      const render::Framebuffer8& fb = desktop.canvas().framebuffer();
      menu_at_.x -= (size.w - kMenuSize.w) / 2;
      menu_at_.x = std::clamp(menu_at_.x, 0, std::max(0, fb.width() - size.w));
      menu_at_.y = std::clamp(menu_at_.y, 0, std::max(0, fb.height() - size.h));
    }
    if (sys_ != nullptr) {
      page_at_ = sys_->menu_window_position(0, kPageSize);
      sys_->cover_system_menu();
    } else {
      page_at_ = kPageFallback;
    }
    if (start_) {
      open_page(ctx, *start_);
    } else {
      draw_menu(ctx);
    }
    return Step::keep;
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "window '{}' (T6.FMT {}) cannot be drawn: {}", entry_->name, kMenuWindow, e.what());
    if (music_) {
      if (audio::AudioService* sound = ctx.audio()) sound->restore_music();
      music_ = false;
    }
    return Step::close;
  }
}

void GameInfoWindow::draw_menu(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause pause(desktop);
  desktop.hover().clear(desktop.canvas());
  set_hit_offset(menu_at_);
  if (modern_menu_) {
    draw_fmt(ctx, *modern_menu_, menu_at_, 0);
  } else {
    draw_fmt(ctx, kMenuWindow, menu_at_, 0);
  }
}

Step GameInfoWindow::on_event(WindowContext& ctx, std::uint16_t code) {
  try {
    if (page_open_) return on_page_event(ctx, code);
    if (code >= 1000 && code <= 1002) {
      open_page(ctx, static_cast<Page>(code - 1000));
      return Step::keep;
    }
    if (code >= 1003 && code <= 1006 && modern_menu_ && sys_ != nullptr) {
      sys_->open_info_tool(code - 1003);
      return Step::close;
    }
    return Step::keep;
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "Spielinfo event {:#x} failed: {}", code, e.what());
    return Step::close;
  }
}

Step GameInfoWindow::on_wheel(WindowContext& ctx, int notches, render::Point) {
  if (!page_open_ || page_ != Page::diagram || notches == 0) return Step::keep;
  const std::uint16_t code = notches > 0 ? 1001 : 1002;
  for (int i = 0; i < std::abs(notches); ++i) on_page_event(ctx, code);
  return Step::keep;
}

Step GameInfoWindow::on_resume(WindowContext& ctx) {
  if (page_open_) repaint(ctx);
  return Step::keep;
}

void GameInfoWindow::close(WindowContext& ctx) {
  if (music_) {
    if (audio::AudioService* sound = ctx.audio()) sound->restore_music();
    music_ = false;
  }
  close_fmt_windows(ctx);
}

void GameInfoWindow::open_page(WindowContext& ctx, Page page) {
  VLK_LOG_SCOPE("GameInfoWindow::open_page", "page={} scale={} lines={} vehicle={}", static_cast<int>(page), scale_,
                lines_buses_, vehicle_);
  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause pause(desktop);
  desktop.hover().clear(desktop.canvas());
  close_fmt_windows(ctx);
  marked_scale_ = scale_;
  page_ = page;
  page_open_ = true;
  set_hit_offset(page_at_);
  draw_fmt(ctx, page_window(page), page_at_, 0);
  if (page == Page::diagram) {
    const GameSession* session = ctx.session();
    if (session != nullptr) vehicle_ = session->diagram_vehicle();
    diagram_vehicle_ = -1;
    first_row_ = 0;
    ui::HitTable slots;
    for (int i = 0; i < 30; ++i) {
      const int x = 448 + 20 * (i % 5);
      const int y = 70 + 16 * (i / 5);
      slots.push_back(ui::make_box(2, static_cast<std::uint16_t>(kTrainSlot + i), x, y, x + 18, y + 14, kSlotHover));
    }
    const int buses = more_buses(session) ? 30 : 20;
    for (int j = 0; j < buses; ++j) {
      const int x = 448 + 20 * (j % 5);
      const int y = 194 + 16 * (j / 5);
      slots.push_back(ui::make_box(2, static_cast<std::uint16_t>(kBusSlot + j), x, y, x + 18, y + 14, kSlotHover));
    }
    slots.push_back(ui::HitEntry{});
    add_hit_table(std::move(slots));
  } else {
    draw_fmt(ctx, kNameBarWindow, {page_at_.x, page_at_.y + 316}, 0);
    if (page == Page::overview) add_hit_table({ui::make_box(2, kScrollStrip, 9, 297, 550, 306, 0), ui::HitEntry{}});
  }
  draw_page_content(ctx);
}

void GameInfoWindow::repaint(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause pause(desktop);
  desktop.hover().clear(desktop.canvas());
  ui::FmtDrawOptions options = desktop.window_defaults;
  options.satellite_stage = ctx.satellite_stage();
  (void)desktop.fmt().draw(desktop.canvas(), page_window(page_), page_at_.x, page_at_.y, options);
  draw_page_content(ctx);
}

Step GameInfoWindow::on_page_event(WindowContext& ctx, std::uint16_t code) {
  if (code == kEscape) {
    ui::Desktop& desktop = ctx.desktop();
    {
      const ui::CursorPause pause(desktop);
      desktop.hover().clear(desktop.canvas());
      close_fmt_windows(ctx);
    }
    page_open_ = false;
    draw_menu(ctx);
    return Step::keep;
  }
  switch (page_) {
    case Page::lines:
      if (code == 1000 || code == 1001) {
        const bool buses = code == 1001;
        if (buses != lines_buses_) {
          lines_buses_ = buses;
          repaint(ctx);
        }
      } else if (code == 1002) {
        export_bmp(ctx);
      }
      break;
    case Page::diagram: {
      if (code == 1000) {
        export_bmp(ctx);
        break;
      }
      if (code == 1001 || code == 1002) {
        const int rows = static_cast<int>(diagram(ctx).rows.size());
        const int max_first = rows < 15 ? 0 : rows - kVisibleRows;
        const int first = std::clamp(first_row_ + (code == 1001 ? -1 : 1), 0, max_first);
        if (first != first_row_) {
          first_row_ = first;
          repaint(ctx);
        }
        break;
      }
      int slot = -1;
      if (code >= kTrainSlot && code < kTrainSlot + 30) {
        slot = code - kTrainSlot;
      } else if (code >= kBusSlot && code < kBusSlot + 20) {
        slot = code - 326;
      } else if (code >= kExtraBusSlot && code < kExtraBusSlot + 10 && more_buses(ctx.session())) {
        slot = code - 324;
      }
      if (slot >= 0 && slot != vehicle_) {
        vehicle_ = slot;
        first_row_ = 0;
        if (GameSession* session = ctx.session()) session->set_diagram_vehicle(slot);
        repaint(ctx);
      }
      break;
    }
    case Page::overview: {
      if (code == 1002) {
        export_bmp(ctx);
        break;
      }
      const std::int32_t before = thumb_x_;
      const std::int32_t scale_before = scale_;
      bool repaint_now = false;
      if (code == 1000 || code == 1001) {
        scale_ = code == 1000 ? 8 : 4;
        thumb_x_ = std::clamp(before, kThumbMin, kThumbMax);
      } else if (code == kScrollStrip && scale_ == 4) {
        const std::int32_t x = ctx.desktop().input().position().x;
        thumb_x_ = std::clamp(x - page_at_.x + 32, kThumbMin, kThumbMax);
      } else if (code == kScrollLeft || code == kScrollRight) {
        const bool left = code == kScrollLeft;
        const ThumbStep s = thumb_step(before);
        if (s.before_first) {
          thumb_x_ = left ? kThumbMin : 188;
          repaint_now = true;
        } else if (left) {
          thumb_x_ = s.t == 0 ? kThumbMin : kThumbMin + ((s.t - 1) * 431 + 99) / 100;
        } else {
          thumb_x_ = s.t == 59 ? 438 : kThumbMin + ((s.t + 1) * 431 + 99) / 100;
        }
      } else {
        thumb_x_ = std::clamp(before, kThumbMin, kThumbMax);
      }
      if (repaint_now || thumb_x_ != before || scale_ != scale_before) repaint(ctx);
      break;
    }
  }
  return Step::keep;
}

const transport::Diagram& GameInfoWindow::diagram(WindowContext& ctx) {
  if (diagram_ && diagram_vehicle_ == vehicle_) return *diagram_;
  diagram_vehicle_ = vehicle_;
  transport::Diagram result;
  const GameSession* session = ctx.session();
  if (session != nullptr && session->network() != nullptr) {
    const sim::GameState& state = session->state();
    result =
        transport::schedule_diagram(*session->network(), state.hour, state.sub_tick, static_cast<unsigned>(vehicle_));
  }
  if (result.error == 6 && diagram_) {
    // The stop list could not be read now: the rows of the last reading stay.
    diagram_->status = result.status;
    diagram_->error = result.error;
  } else {
    diagram_ = std::move(result);
  }
  return *diagram_;
}

void GameInfoWindow::draw_page_content(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  ui::Canvas& canvas = desktop.canvas();
  const formats::T6Fmt* table = desktop.resources().fmt;
  const std::uint32_t window = page_window(page_);
  if (table != nullptr && table->windows().size() > window && page_ != Page::diagram) {
    const std::size_t chosen = page_ == Page::overview ? (marked_scale_ == 8 ? 0 : 1) : (lines_buses_ ? 1 : 0);
    sysui::paint_chosen(canvas, desktop.resources().fonts, table->window(window), page_at_, chosen);
  }
  const GameSession* session = ctx.session();
  if (page_ == Page::diagram) {
    draw_diagram(ctx, session);
    return;
  }
  const std::int32_t X = page_at_.x;
  const std::int32_t Y = page_at_.y;
  canvas.box(X + 8, Y + 40, X + 551, Y + 295, 15);
  for (std::int32_t x = 8; x <= 548; x += 4) canvas.line(X + x, Y + 40, X + x, Y + 295, 11);
  for (std::int32_t y = 40; y <= 292; y += 4) canvas.line(X + 8, Y + y, X + 551, Y + y, 11);
  canvas.outline(X + 8, Y + 40, X + 551, Y + 296, 11);
  canvas.outline(X + 8, Y + 296, X + 551, Y + 307, 11);
  if (page_ == Page::lines) {
    draw_lines(ctx, session);
    if (session == nullptr) return;
  } else {
    if (scale_ == 8) {
      canvas.box(X + 9, Y + 297, X + 550, Y + 306, 191);
      canvas.outline(X + 9, Y + 297, X + 550, Y + 306, 144);
    } else {
      canvas.box(X + 9, Y + 297, X + 550, Y + 306, 15);
      const std::int32_t d = std::clamp(thumb_x_ - 174, 9, 267);
      canvas.box(X + d, Y + 297, X + d + 283, Y + 306, 191);
      canvas.outline(X + d, Y + 297, X + d + 283, Y + 306, 144);
    }
    if (session == nullptr) return;
    draw_overview(ctx);
  }
  if (const formats::BitmapFont* font = desktop.resources().fonts.asc16l) {
    const sim::GameState& state = session->state();
    std::string city = name_of(state.city_name);
    std::string company = name_of(state.company_name);
    if (city.size() > 18) city.resize(18);
    if (company.size() > 16) company.resize(16);
    ui::draw_text16(canvas, *font, city, X + 118, Y + 330, 187, false);
    ui::draw_text16(canvas, *font, company, X + 409, Y + 330, 187, false);
  }
}

void GameInfoWindow::draw_overview(WindowContext& ctx) {
  const OverviewScale& s = scale_ == 8 ? kWhole : kHalf;
  std::int32_t first_column = 1;
  if (scale_ != 8) {
    const ThumbStep step = thumb_step(thumb_x_);
    first_column = step.before_first ? 1 : step.t + 1;
  }
  ui::Canvas& canvas = ctx.desktop().canvas();
  render::Framebuffer8 fb({kOverviewFbWidth, kOverviewFbHeight}, 0);
  const render::Rect visible{page_at_.x + s.visible.x, page_at_.y + s.visible.y, s.visible.w, s.visible.h};
  int tile = 0;
  for (std::int32_t column = first_column; column < first_column + s.columns; column += s.columns_per_tile, ++tile) {
    const std::int32_t left = first_column + s.columns - column;
    render::MapViewport view;
    view.cell_x = column;
    view.origin = {32, 16};
    view.redraw = {s.redraw.x, s.redraw.y, s.column_pixels * std::min(left, s.columns_per_tile), s.redraw.h};
    view.deepest_level = 15;
    view.zoom = s.zoom;
    view.portal_tunnels = ctx.modern_ui();
    int band = 0;
    for (std::int32_t cell_y = s.band_first; cell_y < s.band_end; cell_y += s.band_step, ++band) {
      view.cell_y = cell_y;
      if (!ctx.render_map(fb, view, render::MapViewState{})) return;
      for (std::int32_t r = 0; r < s.band_rows; ++r) {
        for (std::int32_t k = 0; k < s.tile_columns; ++k) {
          const render::Point at{page_at_.x + s.first.x + tile * s.tile_columns + k,
                                 page_at_.y + s.first.y + band * s.band_rows + r};
          if (!visible.contains(at)) continue;
          canvas.pixel(at.x, at.y, fb.at({s.redraw.x + 4 * k, s.redraw.y + 4 * r}));
        }
      }
    }
  }
}

void GameInfoWindow::draw_lines(WindowContext& ctx, const GameSession* session) {
  ui::Canvas& canvas = ctx.desktop().canvas();
  const std::int32_t X = page_at_.x;
  const std::int32_t Y = page_at_.y;
  canvas.box(X + 9, Y + 297, X + 550, Y + 306, 191);
  canvas.outline(X + 9, Y + 297, X + 550, Y + 306, 144);
  const world::GameTables* tables = ctx.game_tables();
  if (tables == nullptr || session == nullptr) return;
  try {
    const render::SatelliteMap satellite(tables->satellite);
    const world::MapData map = session->map_data();
    std::uint8_t carry = 0;  // column 127 of the odd row before, shown at the left of an odd row
    for (int row = 6; row <= 126; ++row) {
      const bool odd = row % 2 != 0;
      const std::int32_t y = Y + 48 + 2 * (row - 6);
      const std::int32_t shift = odd ? 2 : 0;
      if (odd) canvas.box(X + 24, y, X + 25, y + 1, carry);
      for (int column = 0; column < 128; ++column) {
        const std::uint8_t colour = satellite.route_colour(map, column, row, lines_buses_);
        const std::int32_t x = X + 24 + shift + 4 * column;
        canvas.box(x, y, std::min(x + 3, X + 535), y + 1, colour);
        if (odd && column == 127) carry = colour;
      }
    }
  } catch (const std::exception& e) {
    VLK_LOG_WARN("app", "Spielinfo line map not drawn: {}", e.what());
  }
}

void GameInfoWindow::draw_diagram(WindowContext& ctx, const GameSession* session) {
  ui::Desktop& desktop = ctx.desktop();
  const ui::FmtFonts& fonts = desktop.resources().fonts;
  if (fonts.asc16l == nullptr) return;
  const formats::BitmapFont& font = *fonts.asc16l;
  ui::Canvas& canvas = desktop.canvas();
  render::Framebuffer8& fb = canvas.framebuffer();
  const VehicleTexts& texts = ctx.vehicle_texts();
  const std::int32_t X = page_at_.x;
  const std::int32_t Y = page_at_.y;
  const auto inverse = [&](std::string_view text, std::int32_t x, std::int32_t y, std::uint8_t background) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      canvas.glyph_inverse(font, static_cast<std::uint8_t>(text[i]), X + x + 8 * static_cast<std::int32_t>(i), Y + y,
                           background, 14, 0);
    }
  };
  const transport::Network* net = session != nullptr ? session->network() : nullptr;
  const transport::Vehicle* record =
      net != nullptr && vehicle_ >= 0 && static_cast<std::size_t>(vehicle_) < net->vehicles.size()
          ? &net->vehicles[static_cast<std::size_t>(vehicle_)]
          : nullptr;
  const bool bus = is_bus_slot(vehicle_);

  canvas.box(X + 40, Y + 50, X + 160, Y + 64, 191);
  const std::string& title = texts.stop_title[bus ? 1 : 0];
  ui::draw_text16(canvas, font, !title.empty() ? title : std::string(bus ? "HALTESTELLE" : "BAHNHOF"), X + 40, Y + 52,
                  187, false);

  const int model = record != nullptr ? record->model : 0;
  inverse(model <= 52 ? diagram_text::model_type(texts.model_name[static_cast<std::size_t>(model)]) : "       ", 326,
          16, 15);
  const bool with_vehicle = model != 0;
  if (!with_vehicle) {
    inverse("     -", 392, 16, 8);
    canvas.box(X + 195, Y + 49, X + 433, Y + 66, 191);
  } else {
    inverse(texts.speed_name[std::min<std::size_t>(record->speed_delay, 2)], 392, 16, 15);
    canvas.box(X + 195, Y + 49, X + 433, Y + 66, 191);
    const std::string name = record_name(record->name);
    ui::draw_text16(canvas, font, name, X + diagram_text::name_x(name.size()), Y + 52, 187, false);
  }

  for (const Block& b : kBlocks) {
    const std::int32_t x0 = X + b.x;
    const std::int32_t y0 = Y + b.y;
    const std::int32_t x1 = x0 + b.w - 1;
    const std::int32_t y1 = y0 + b.h - 1;
    canvas.box(x0, y0, x1, y1, b.fill);
    for (std::int32_t k = 0; k < b.w; k += b.step) canvas.line(x0 + k, y0, x0 + k, y1, 11);
    for (std::int32_t k = 0; k < b.h; k += 19) canvas.line(x0, y0 + k, x1, y0 + k, 11);
  }

  const transport::Diagram& rows = diagram(ctx);
  const int count = static_cast<int>(rows.rows.size());
  bool end_marked = false;
  for (int r = 0; r < kVisibleRows; ++r) {
    const int index = first_row_ + r;
    const std::int32_t y = 80 + 19 * r;
    if (index < count && with_vehicle) {
      draw_diagram_row(ctx, session, rows.rows[static_cast<std::size_t>(index)], y);
      continue;
    }
    std::uint8_t colour = 11;
    if (with_vehicle && !end_marked) {
      // The end of the timetable: the row's white cells turn grey.
      end_marked = true;
      colour = 191;
      const std::int32_t y_from = std::max(0, Y + y - 11);
      const std::int32_t y_to = std::min(fb.height() - 1, Y + y + 8);
      for (const auto& [from, to] : {std::pair{32, 192}, std::pair{194, 248}, std::pair{266, 434}}) {
        const std::int32_t x_from = std::max(0, X + from);
        const std::int32_t x_to = std::min(fb.width() - 1, X + to);
        for (std::int32_t py = y_from; py <= y_to; ++py) {
          for (std::int32_t px = x_from; px <= x_to; ++px) {
            if (fb.at({px, py}) == 15) fb.put({px, py}, 144);
          }
        }
      }
    }
    ui::draw_text16(canvas, font, "----------------", X + 52, Y + y - 8, colour, false);
    ui::draw_text16(canvas, font, "-", X + 204, Y + y - 8, colour, false);
    ui::draw_text16(canvas, font, "--:--", X + 276, Y + y - 8, colour, false);
    ui::draw_text16(canvas, font, "--:--", X + 352, Y + y - 8, colour, false);
  }

  canvas.box(X + 12, Y + 68, X + 24, Y + 315, 15);
  chart::draw_grid(canvas, X + 12, Y + 68, 13);
  canvas.line(X + 12, Y + 68, X + 24, Y + 68, 11);
  canvas.line(X + 12, Y + 316, X + 24, Y + 316, 11);
  const int total = count <= 13 ? kVisibleRows : count;
  const std::int32_t height = count <= 13 ? 246 : 3444 / count;
  std::int32_t thumb_top = 0;
  std::int32_t thumb_bottom = 0;
  if (total - first_row_ == kVisibleRows) {
    thumb_top = 315 - height;
    thumb_bottom = 315;
  } else {
    thumb_top = 69 + first_row_ * 246 / total;
    thumb_bottom = thumb_top + height;
  }
  canvas.box(X + 12, Y + thumb_top, X + 24, Y + thumb_bottom, 191);
  canvas.outline(X + 12, Y + thumb_top, X + 24, Y + thumb_bottom, 144);

  const bool english = ctx.window_language(8) == Language::en;
  const std::string trains = english ? "TRAINS" : "ZhGE";
  canvas.box(X + 448, Y + 48, X + 546, Y + 67, 191);
  canvas.outline(X + 448, Y + 48, X + 546, Y + 67, 11);
  ui::draw_text16(canvas, font, trains, X + 512 - 8 * static_cast<std::int32_t>(trains.size()), Y + 52, 187, false);
  canvas.box(X + 448, Y + 172, X + 546, Y + 191, 191);
  canvas.outline(X + 448, Y + 172, X + 546, Y + 191, 11);
  ui::draw_text16(canvas, font, english ? "BUSES" : "BUSSE", X + 472, Y + 176, 187, false);

  draw_slot_grid(ctx, session);
}

void GameInfoWindow::draw_diagram_row(WindowContext& ctx, const GameSession* session, const transport::DiagramRow& row,
                                      std::int32_t y) {
  ui::Desktop& desktop = ctx.desktop();
  const ui::FmtFonts& fonts = desktop.resources().fonts;
  const formats::BitmapFont& font = *fonts.asc16l;
  ui::Canvas& canvas = desktop.canvas();
  const std::int32_t X = page_at_.x;
  const std::int32_t Y = page_at_.y;
  const auto inverse = [&](std::string_view text, std::int32_t x, std::int32_t ty) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      canvas.glyph_inverse(font, static_cast<std::uint8_t>(text[i]), X + x + 8 * static_cast<std::int32_t>(i), Y + ty,
                           15, 14, 0);
    }
  };
  const auto label = [&](std::string_view text, std::int32_t x) {
    if (fonts.asc08s != nullptr) ui::draw_text8(canvas, *fonts.asc08s, text, X + x, Y + y, 187, false);
  };
  const transport::Network* net = session != nullptr ? session->network() : nullptr;
  if (net != nullptr) {
    const transport::StopTable& stops = is_bus_slot(vehicle_) ? net->bus_stops : net->stations;
    if (row.station >= 0 && static_cast<std::size_t>(row.station) < stops.count()) {
      // The name as the station window shows it: at most 17 bytes from offset 16.
      const std::span<const std::uint8_t> record =
          stops.raw().subspan(static_cast<std::size_t>(row.station) * stops.stride(), stops.stride());
      const std::size_t end = std::min<std::size_t>(record.size(), 33);
      const std::string name = end > 16 ? record_name(record.subspan(16, end - 16)) : std::string();
      ui::draw_text16(canvas, font, name, X + 52, Y + y - 6, 187, false);
    }
  }
  if (row.flags == 0) {
    canvas.glyph_transparent(font, 'q', X + 254, Y + y - 9, 187);
    ui::draw_text16(canvas, font, "qq qq", X + 276, Y + y - 9, 193, false);
    ui::draw_text16(canvas, font, "qq qq", X + 356, Y + y - 9, 193, false);
    return;
  }
  if (vehicle_ >= 0 && vehicle_ <= 28) {
    inverse(std::to_string(row.platform + 1), 204, y - 8);
    label("RANG.", 216);
  } else {
    ui::draw_text16(canvas, font, "-", X + 204, Y + y - 8, 11, false);
  }
  const int k = diagram_text::arrow_kind(row.flags);
  canvas.glyph_transparent(font, static_cast<std::uint8_t>(126 + 2 * k), X + 249, Y + y - 9, 187);
  canvas.glyph_transparent(font, static_cast<std::uint8_t>(127 + 2 * k), X + 257, Y + y - 9, 187);
  if (row.flags <= 7) {
    inverse(diagram_text::hour_cells(row.arrive), 276, y - 8);
  } else {
    ui::draw_text16(canvas, font, "--:--", X + 276, Y + y - 8, 11, false);
  }
  label("AN", 320);
  if ((row.flags & 2) != 0) {
    inverse("1ST", 356, y - 6);
    label("ABFH.", 400);
  } else {
    inverse(diagram_text::hour_cells(row.depart), 356, y - 8);
  }
}

void GameInfoWindow::draw_slot_grid(WindowContext& ctx, const GameSession* session) {
  ui::Desktop& desktop = ctx.desktop();
  const formats::BitmapFont* digits = desktop.resources().fonts.asc08l;
  ui::Canvas& canvas = desktop.canvas();
  render::Framebuffer8& fb = canvas.framebuffer();
  const VehicleTexts& texts = ctx.vehicle_texts();
  const transport::Network* net = session != nullptr ? session->network() : nullptr;
  const int buses = more_buses(session) ? 30 : 20;
  const std::int32_t X = page_at_.x;
  const std::int32_t Y = page_at_.y;
  for (int cell = 0; cell < 60; ++cell) {
    const bool bus = cell >= 30;
    const int i = cell % 30;
    const int slot = !bus ? i : (i < 20 ? 30 + i : 32 + i);
    const std::int32_t x = X + 448 + 20 * (i % 5);
    const std::int32_t y = Y + (bus ? 194 : 70) + 16 * (i / 5);
    canvas.box(x, y, x + 18, y + 14, 11);
    if (bus && i >= buses) {
      canvas.line(x + 6, y + 6, x + 13, y + 6, 13);
      continue;
    }
    const transport::Vehicle* record = net != nullptr && static_cast<std::size_t>(slot) < net->vehicles.size()
                                           ? &net->vehicles[static_cast<std::size_t>(slot)]
                                           : nullptr;
    if (digits != nullptr) {
      const std::uint8_t colour = record != nullptr && (record->flags & 1) != 0 ? 187 : 15;
      const int number = i + 1;
      if (number < 10) {
        canvas.glyph_transparent(*digits, static_cast<std::uint8_t>('0' + number), x + 6, y + 3, colour, 8);
      } else {
        const std::int32_t units_x = number == 10 || (number >= 12 && number <= 19) ? x + 9 : x + 10;
        canvas.glyph_transparent(*digits, static_cast<std::uint8_t>('0' + number / 10), x + 1, y + 3, colour, 8);
        canvas.glyph_transparent(*digits, static_cast<std::uint8_t>('0' + number % 10), units_x, y + 3, colour, 8);
      }
    }
    if (record != nullptr && record->model >= 1 && record->model <= 52) {
      const std::uint8_t colour = texts.model_colour[record->model];
      for (int k = 12; k <= 14; ++k) canvas.line(x, y + k, x + 18, y + k, colour);
    }
    if (slot == vehicle_) {
      for (std::int32_t py = std::max(0, y); py <= std::min(fb.height() - 1, y + 14); ++py) {
        for (std::int32_t px = std::max(0, x); px <= std::min(fb.width() - 1, x + 18); ++px) {
          const std::uint8_t v = fb.at({px, py});
          if (v == 11) fb.put({px, py}, 203);
          if (v == 187) fb.put({px, py}, 191);
        }
      }
    }
  }
}

void GameInfoWindow::export_bmp(WindowContext& ctx) {
  const std::filesystem::path folder = ctx.export_dir();
  formats::Palette palette;
  if (const formats::Palette* screen = ctx.screen_palette()) {
    palette = *screen;
  } else {
    palette = formats::greyscale_palette();
    VLK_LOG_WARN("app", "BMP export: no screen palette, the file gets a grey ramp");
  }
  const render::Rect area{page_at_.x, page_at_.y, kExportArea.w, kExportArea.h};
  ui::Desktop* desktop = &ctx.desktop();
  BmpExportRequest request;
  request.name = "AA";
  request.at = render::Point{page_at_.x + 408, page_at_.y - 80};
  request.write = [desktop, area, folder, palette](const std::string& name) {
    return write_bmp(folder / (bmp_file_stem(name) + ".BMP"), desktop->canvas().framebuffer(), area, palette);
  };
  request_bmp_export(std::move(request));
  ctx.open_window("bmp_export");
}

}  // namespace

namespace factory {

std::unique_ptr<GameWindow> game_info(const WindowEntry& row) {
  std::optional<Page> start;
  if (row.fmt_id >= 6 && row.fmt_id <= 8) start = static_cast<Page>(row.fmt_id - 6);
  return std::make_unique<GameInfoWindow>(row, start);
}

}  // namespace factory

}  // namespace vlk::app
