// The growth window (window 80): the city's size and type, its statistics, an 18-bar population
// chart, a diamond of the four distribution values, and the names of the city and of the
// player's company, which the player edits here. Renaming is the SetName command.
#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/economy.hpp>
#include <vlk/app/windows/month_chart.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/numbers.hpp>

#include "../../tools/draw_pause.hpp"

namespace vlk::app {
namespace {

using render::Point;

// Draws the city's statistics once on opening and afterwards repaints just the two name fields.
// Clicking a field copies the name from the game state into buffer_, keys change that buffer, and
// accept turns it into a SetName command; editing_ says which name the buffer belongs to. The
// state itself is not written here, so after an accept or an escape redraw_names reads it again
// and shows whatever name then holds.
constexpr std::uint32_t kWindow = 80;
constexpr std::uint16_t kCityCode = 1000;
constexpr std::uint16_t kCompanyCode = 1001;
constexpr std::uint16_t kEscape = 27;
constexpr std::uint16_t kBackspace = 8;
constexpr std::size_t kMaxName = 16;
constexpr std::uint8_t kField = 11;
constexpr std::uint8_t kText = 187;
constexpr std::uint8_t kTick = 203;
constexpr std::uint8_t kDiamond = 204;
constexpr std::uint32_t kRows = 14;
constexpr int kPopulationSeries = 10;

struct NameField {
  std::int32_t x;
  std::int32_t y;
  std::int32_t cells;
};
constexpr NameField kCityField{78, 11, 9};
constexpr NameField kCompanyField{246, 30, 8};

// Padded on the left to equal length, 6 characters for sizes and 11 for types, so all the words
// end at the same column. The German tables must keep the same order, as one index serves both
// languages.
constexpr std::array<std::string_view, 5> kSizeEn{" RURAL", "  TOWN", " SMALL", "MEDIUM", " LARGE"};
constexpr std::array<std::string_view, 5> kSizeDe{"  LAND", " STADT", " KLEIN", "MITTEL", " GROSS"};
constexpr std::array<std::string_view, 5> kTypeEn{"RESIDENTIAL", "    TOURISM", "   COMMERCE", "   INDUSTRY",
                                                  "    FARMING"};
constexpr std::array<std::string_view, 5> kTypeDe{"  WOHNSTADT", "  TOURISMUS", "  GESCHfFTE", "  INDUSTRIE",
                                                  "LANDWIRTSCH"};

class GrowthWindow : public GameWindow {
 public:
  enum class Edit : std::uint8_t { none = 0, city = 1, company = 2 };

  // Keeps only a pointer to the row, which therefore has to outlive the window.
  explicit GrowthWindow(const WindowEntry& row) : entry_(&row) {}

  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
  // True only during an edit, when on_event uses escape to drop the typed text and leave the
  // window open.
  bool captures_escape() const override { return editing_ != Edit::none; }
  bool shrinks_map_view() const override { return true; }

 private:
  void draw_content(WindowContext& ctx, const GameSession& session);
  void accept(WindowContext& ctx);
  void draw_name(WindowContext& ctx, const NameField& field, std::string_view text, bool caret);
  void redraw_names(WindowContext& ctx);

  const WindowEntry* entry_;
  Point at_{32, 272};
  Edit editing_ = Edit::none;
  std::string buffer_;
};

Step GrowthWindow::open(WindowContext& ctx) {
  GameSession* session = ctx.session();
  if (session == nullptr) {
    VLK_LOG_WARN("app", "window '{}': no game running, nothing to show", entry_->name);
    return Step::close;
  }
  const sim::GameState& state = session->state();
  VLK_LOG_SCOPE("GrowthWindow::open", "city_name='{}' company_name='{}' population={}", name_of(state.city_name),
                name_of(state.company_name), state.population_history[0]);
  const Point o = ctx.bottom_bar_origin();
  at_ = {o.x + 32, o.y + 272};
  set_hit_offset({o.x + 32, o.y + 192});
  // A failure while drawing is logged and closes the window, and the exception goes no further.
  // The pause sits inside the try block, so it has ended before the handler runs.
  try {
    const tools::DrawPause pause(ctx.desktop());
    draw_fmt(ctx, kWindow, at_, 0);
    draw_content(ctx, *session);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "window '{}' (T6.FMT {}) cannot be drawn: {}", entry_->name, kWindow, e.what());
    return Step::close;
  }
  return Step::keep;
}

void GrowthWindow::draw_content(WindowContext& ctx, const GameSession& session) {
  ui::Desktop& desktop = ctx.desktop();
  ui::Canvas& canvas = desktop.canvas();
  const sim::GameState& state = session.state();
  const sim::city::City* city = session.city();

  std::array<std::int32_t, 18> population{};
  // std::copy checks no bounds, so the history may hold at most 18 entries.
  std::copy(state.population_history.begin(), state.population_history.end(), population.begin());
  chart::draw_grid(canvas, at_.x + 158, at_.y + 55, kPopulationSeries);
  chart::draw_chart(canvas, desktop.resources().fonts.asc08s, at_.x + 158, at_.y + 55, kPopulationSeries, population);

  // The distribution diamond with its ticks every 4 pixels, longer every 20.
  const Point c{at_.x + 434, at_.y + 83};
  for (std::int32_t i = 0; i <= 36; i += 4) {
    // Longer ticks fall at 0 and 20 pixels from the centre; the last short one is at 36.
    const std::int32_t t = i % 20 == 0 ? 2 : 1;
    canvas.line(c.x - t, c.y - i, c.x + t, c.y - i, kTick);
    canvas.line(c.x + i, c.y - t, c.x + i, c.y + t, kTick);
    canvas.line(c.x - t, c.y + i, c.x + t, c.y + i, kTick);
    canvas.line(c.x - i, c.y - t, c.x - i, c.y + t, kTick);
  }
  // Zeroed first: without a city the counts taken from it read 0 and the diamond shrinks to a
  // single point.
  sim::city::CityStats stats{};
  if (city != nullptr) stats = city->state.stats;
  std::array<std::int32_t, 4> d{};
  // 0.4 pixels per unit: a value of 50 reaches the long tick at 20, and 90 reaches the last tick
  // at 36.
  for (std::size_t k = 0; k < 4; ++k) d[k] = stats.distribution[k] * 4 / 10;
  // The four values run anticlockwise from the top: 0 up, 1 left, 2 down, 3 right. Each line joins
  // two neighbouring corners.
  canvas.line(c.x, c.y - d[0], c.x + d[3], c.y, kDiamond);
  canvas.line(c.x + d[3], c.y, c.x, c.y + d[2], kDiamond);
  canvas.line(c.x, c.y + d[2], c.x - d[1], c.y, kDiamond);
  canvas.line(c.x - d[1], c.y, c.x, c.y - d[0], kDiamond);

  // Drawn before the font test below, so the grounds of the name fields appear even when the font
  // cannot be loaded; draw_name does its own test.
  draw_name(ctx, kCityField, name_of(state.city_name), false);
  draw_name(ctx, kCompanyField, name_of(state.company_name), false);

  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr) {
    VLK_LOG_ERROR("app", "growth window: ASC16L missing, texts and numbers not drawn");
    return;
  }
  const bool de = ctx.window_language(kWindow) == Language::de;
  const sim::transport::Network* net = session.network();
  // The size class comes from the transport network but needs a city as well; otherwise the first
  // word is shown. It is capped at 4, as is the type below, to stay inside the five-word tables.
  const unsigned size = city != nullptr && net != nullptr ? std::min<unsigned>(net->city.size_class, 4) : 0;
  // Without a city the type falls back to the last word of the table, not the first.
  const unsigned type = city != nullptr ? std::min<unsigned>(stats.type, 4) : 4;
  ui::draw_text16(canvas, *font, (de ? kSizeDe : kSizeEn)[size], at_.x + 88, at_.y + 35, kText, false);
  ui::draw_text16(canvas, *font, (de ? kTypeDe : kTypeEn)[type], at_.x + 48, at_.y + 54, kText, false);
  const ui::NumberFormat plain{};
  // The value is widened to 64 bits before the multiplication; a stored 123 prints as 12300.
  ui::draw_number(canvas, *font, std::int64_t{stats.population} * 100, at_.x + 128, at_.y + 73, 8, plain, kRows);
  // Four rows from y + 92 and six from y + 54, both 19 pixels apart, so the two columns end level
  // at y + 149. The order of each array is the order on screen.
  const std::array<std::uint16_t, 4> left{stats.tunnels, stats.bridges, stats.airport, stats.ports};
  for (std::size_t k = 0; k < left.size(); ++k) {
    ui::draw_number(canvas, *font, left[k], at_.x + 128, at_.y + 92 + 19 * static_cast<std::int32_t>(k), 5, plain,
                    kRows);
  }
  // The track length comes from the game state, not the city's statistics, so it can be shown
  // without a city.
  const std::array<std::uint16_t, 6> right{stats.stations, stats.train_slots,  state.track_length,
                                           stats.bus_stops, stats.bus_slots,    stats.bus_slots_flag};
  for (std::size_t k = 0; k < right.size(); ++k) {
    ui::draw_number(canvas, *font, right[k], at_.x + 376, at_.y + 54 + 19 * static_cast<std::int32_t>(k), 5, plain,
                    kRows);
  }
}

void GrowthWindow::draw_name(WindowContext& ctx, const NameField& field, std::string_view text, bool caret) {
  ui::Desktop& desktop = ctx.desktop();
  ui::Canvas& canvas = desktop.canvas();
  const std::int32_t x = at_.x + field.x;
  const std::int32_t y = at_.y + field.y;
  // The ground is painted first and wipes the old text and caret. Each field cell is 16 pixels
  // wide: 9 cells make 144 for the city, 8 make 128 for the company.
  canvas.box(x, y, x + 16 * field.cells - 1, y + 15, kField);
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr) return;
  std::string shown(text);
  if (caret) shown += '_';
  ui::draw_text16(canvas, *font, shown, x, y + 2, kText, false);
}

void GrowthWindow::redraw_names(WindowContext& ctx) {
  const GameSession* session = ctx.session();
  if (session == nullptr) return;
  const sim::GameState& state = session->state();
  const tools::DrawPause pause(ctx.desktop());
  const bool city = editing_ == Edit::city;
  const bool company = editing_ == Edit::company;
  // name_of returns a temporary string that lives only until this call ends. draw_name copies the
  // text, so the view is not used afterwards; do not store it.
  draw_name(ctx, kCityField, city ? std::string_view(buffer_) : name_of(state.city_name), city);
  draw_name(ctx, kCompanyField, company ? std::string_view(buffer_) : name_of(state.company_name), company);
}

void GrowthWindow::accept(WindowContext& ctx) {
  // An emptied buffer sends no command, so the old name stays.
  if (editing_ != Edit::none && !buffer_.empty()) {
    const sim::cmd::Result r = ctx.issue(sim::cmd::make_set_name(editing_ == Edit::company, buffer_));
    if (r.reason != sim::cmd::Reason::none) {
      VLK_LOG_WARN("app", "set_name '{}' refused: {}", buffer_, sim::cmd::reason_name(r.reason));
    }
  }
  // The edit ends even when the command is refused; the following redraw then shows the name still
  // in the state.
  editing_ = Edit::none;
}

Step GrowthWindow::on_event(WindowContext& ctx, std::uint16_t code) {
  GameSession* session = ctx.session();
  if (session == nullptr) return Step::keep;
  // Clicking the field being edited accepts the text and ends the edit. Clicking the other one
  // accepts the first and starts on the second.
  if (code == kCityCode || code == kCompanyCode) {
    const Edit field = code == kCityCode ? Edit::city : Edit::company;
    if (editing_ == field) {
      accept(ctx);
    } else {
      // Must come before editing_ and buffer_ change, because accept reads both to know which name
      // to set and to what.
      accept(ctx);
      editing_ = field;
      const sim::GameState& state = session->state();
      buffer_ = name_of(field == Edit::city ? state.city_name : state.company_name);
      // The stored field can hold 20 characters, but editing stops at 16, so a longer name is cut
      // as soon as its edit begins.
      if (buffer_.size() > kMaxName) buffer_.resize(kMaxName);
    }
    redraw_names(ctx);
    return Step::keep;
  }
  if (editing_ == Edit::none) return Step::keep;
  if (code == kEscape) {
    // Only the mode is cleared; buffer_ is filled afresh when the next edit starts.
    editing_ = Edit::none;
  } else if (code == kBackspace) {
    if (buffer_.empty()) return Step::keep;
    buffer_.pop_back();
  } else if (code >= 32 && code <= 122) {
    if (buffer_.size() >= kMaxName) return Step::keep;
    char c = static_cast<char>(code);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    buffer_.push_back(c);
  } else {
    return Step::keep;
  }
  redraw_names(ctx);
  return Step::keep;
}

}  // namespace

// Reads up to the first zero byte, or all 20 bytes if there is none, then strips blanks at the end
// but not at the start: "ROM" followed by two blanks and a zero gives "ROM".
std::string name_of(const std::array<std::uint8_t, 20>& field) {
  std::string text;
  for (const std::uint8_t b : field) {
    if (b == 0) break;
    text.push_back(static_cast<char>(b));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

namespace factory {

std::unique_ptr<GameWindow> growth(const WindowEntry& row) { return std::make_unique<GrowthWindow>(row); }

}  // namespace factory
}  // namespace vlk::app
