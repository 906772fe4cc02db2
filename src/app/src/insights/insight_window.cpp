// The insight window: vehicle table, station table and history graph.
#include <vlk/app/insights/insight_window.hpp>

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>

#include <vlk/app/keys/help_window.hpp>
#include <vlk/app/windows/modal_window.hpp>
#include <vlk/core/log.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app {
namespace {

using Tr = TextPair;

// One table column: x counts from the window's left edge, x and w are in pixels, and right aligns
// the cells to the column's right edge. The caption is German first, then English.
struct Column {
  std::int32_t x = 0;
  std::int32_t w = 0;
  bool right = false;
  Tr caption;
};

// The order is shared by three places: sort_by casts the index to VehicleColumn, insight_cells
// returns its texts in this order, and the digit keys count along it. A column moved here must
// move there too.
constexpr std::array<Column, 7> kVehicleColumns{{
    {16, 88, false, {"NR", "NO"}},
    {108, 56, false, {"TYP", "TYPE"}},
    {168, 72, false, {"ALTER", "AGE"}},
    {244, 96, true, {"GEWINN", "PROFIT"}},
    {344, 96, true, {"VORJAHR", "LAST YR"}},
    {444, 48, true, {"AUSL.", "LOAD"}},
    {496, 76, false, {"STATUS", "STATUS"}},
}};

// The same rule as for the vehicles holds with StationColumn and the cells of a StationRow. The
// name column's 152 pixels hold 19 characters, more than the 17 bytes a stop name can have.
constexpr std::array<Column, 6> kStationColumns{{
    {16, 152, false, {"NAME", "NAME"}},
    {172, 64, false, {"ART", "TYPE"}},
    {240, 88, true, {"PASSAG.", "PASS."}},
    {332, 88, true, {"FRACHT", "FREIGHT"}},
    {424, 72, true, {"ERTRAG", "REVENUE"}},
    {500, 72, true, {"EINZUG", "DEMAND"}},
}};

// Indexed by HistorySeries; the position is also the button's offset from kSeriesFirst.
constexpr std::array<Tr, 4> kSeriesNames{{{"KASSE", "CASH"}, {"GEWINN", "PROFIT"}, {"EINWOHNER", "POPULATION"},
                                          {"KURS", "SHARE PRICE"}}};
// Indexed by HistoryRange and offset from kRangeFirst in the same way.
constexpr std::array<Tr, 3> kRangeNames{{{"1 JAHR", "1 YEAR"}, {"5 JAHRE", "5 YEARS"}, {"ALLES", "ALL"}}};

// The hint lines by kind, two each.
constexpr std::array<std::array<Tr, 2>, 3> kHints{{
    {{{"KOPFZEILE KLICKEN ODER TASTEN 1-7: SORTIEREN. ZEILE KLICKEN: ZUM FAHRZEUG.",
       "CLICK A HEADING OR PRESS 1-7 TO SORT. CLICK A ROW TO GO TO THE VEHICLE."},
      {"GEWINN: EINNAHMEN MINUS LAUFENDE KOSTEN IM GESCHAEFTSJAHR (AB APRIL), IN DM.",
       "PROFIT: REVENUE LESS RUNNING COSTS OF THE FISCAL YEAR (FROM APRIL), IN DM."}}},
    {{{"KOPFZEILE KLICKEN ODER TASTEN 1-6: SORTIEREN. ZEILE KLICKEN: ZUR STATION.",
       "CLICK A HEADING OR PRESS 1-6 TO SORT. CLICK A ROW TO GO TO THE STATION."},
      {"EINZUG: BEDARF DES STADTBLOCKS UNTER DER STATION ZUR AKTUELLEN STUNDE.",
       "DEMAND: PASSENGER DEMAND OF THE CITY BLOCK UNDER THE STATION THIS HOUR."}}},
    {{{"TASTEN 1-4: KURVE, 5-7: ZEITRAUM. EIN WERT PRO SPIELMONAT, GEWINN = RUECKLAGEN.",
       "KEYS 1-4: CURVE, 5-7: TIME RANGE. ONE VALUE PER GAME MONTH, PROFIT = RETAINED."},
      {"GELD IN DM. DIE ZEIT IST DAS SPIELJAHR / DER SPIELMONAT.", "MONEY IN DM. TIME IS THE GAME YEAR / MONTH."}}},
}};

// Indexed by InsightKind, as are the hints above.
constexpr std::array<Tr, 3> kCaptions{{{"FAHRZEUGE", "VEHICLES"}, {"STATIONEN", "STATIONS"}, {"VERLAUF", "HISTORY"}}};
constexpr Tr kNoVehicles{"KEINE FAHRZEUGE", "NO VEHICLES"};
constexpr Tr kNoStations{"KEINE STATIONEN", "NO STATIONS"};
constexpr Tr kNoSamples{"NOCH KEINE MESSWERTE", "NO SAMPLES YET"};

// These positions count from the window's corner; drawing adds rect_.x and rect_.y, while the hit
// boxes take them as they are.
constexpr std::int32_t kLeft = 16;
constexpr std::int32_t kViewY = 30;
constexpr std::int32_t kPitch = 16;
constexpr std::int32_t kHeadH = 20;
constexpr std::int32_t kScrollX = 587;
// A shorter list still gets a window of six rows if the canvas has room for them.
constexpr std::size_t kMinRows = 6;
constexpr std::int32_t kSeriesY = 32;
constexpr std::int32_t kSeriesW = 136;
constexpr std::int32_t kRangeY = 60;
constexpr std::int32_t kRangeW = 100;
// The headings end at 30 + 20 = 50, which leaves four pixels before the first row.
constexpr std::int32_t kRowsY = 54;
constexpr std::int32_t kRowEnd = 580;

// The plot: the value box and the span of the curve inside it.
constexpr render::Rect kPlot{88, 92, 504, 176};
// The curve keeps four pixels from the value box on each side: the box covers 88 to 591 across and
// 92 to 267 down, the curve 92 to 587 and 96 to 263.
constexpr std::int32_t kCurveLeft = 92;
constexpr std::int32_t kCurveRight = 587;
constexpr std::int32_t kCurveTop = 96;
constexpr std::int32_t kCurveBottom = 263;
constexpr std::int32_t kCurveSpan = kCurveBottom - kCurveTop;  // 167
// The middle of 92 to 587, for a history of one month.
constexpr std::int32_t kSingleX = 340;
// Shown values are limited to this size (above the largest cash of the 64-bit tweak), so that the
// heights' arithmetic cannot overflow.
constexpr std::int64_t kShownLimit = 10'000'000'000'000'000;

constexpr std::uint8_t kRuleColour = 11;
constexpr std::uint8_t kZeroColour = 144;
constexpr std::uint8_t kInk = 187;

bool german(Language language) { return language == Language::de; }

// Any other currency falls to DM, for which with_currency leaves the line as it was.
std::string_view currency_word(sim::Currency currency, Language language) {
  switch (currency) {
    case sim::Currency::usd: return german(language) ? "DOLLAR" : "DOLLARS";
    case sim::Currency::gbp: return german(language) ? "PFUND" : "POUNDS";
    default: return "DM";
  }
}

// Every "DM" after a blank and before the end, a blank, a comma or a full stop becomes the word.
std::string with_currency(std::string_view line, std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // The tests on both sides keep a DM inside a longer word. "MONEY IN DM. TIME" becomes "MONEY
    // IN POUNDS. TIME". At the last character compare sees one character and simply finds no
    // match.
    const bool at_word = line.compare(i, 2, "DM") == 0 && i > 0 && line[i - 1] == ' ' &&
                         (i + 2 == line.size() || line[i + 2] == ' ' || line[i + 2] == ',' || line[i + 2] == '.');
    if (at_word) {
      out += word;
      // Steps over the M; the loop's own increment steps over the D.
      ++i;
    } else {
      out += line[i];
    }
  }
  return out;
}

std::string cut(std::string text, std::int32_t width) {
  // A character is 8 pixels wide, so a column of 72 pixels keeps 9 characters and the rest is
  // dropped without a mark.
  const auto columns = static_cast<std::size_t>(width / 8);
  if (text.size() > columns) text.resize(columns);
  return text;
}

// The spans refer to the constant tables above and do not expire. The history has no columns, so
// column_count is 0 for it.
std::span<const Column> columns_of(InsightKind kind) {
  if (kind == InsightKind::vehicles) return kVehicleColumns;
  if (kind == InsightKind::stations) return kStationColumns;
  return {};
}

}  // namespace

// update passes this action to take_keys along with the typed keys. The history, and a value
// outside the enum, reach the last return.
KeyAction insight_key_action(InsightKind kind) noexcept {
  switch (kind) {
    case InsightKind::vehicles: return KeyAction::vehicle_list;
    case InsightKind::stations: return KeyAction::station_list;
    case InsightKind::history: break;
  }
  return KeyAction::history_graph;
}

std::vector<std::string> insight_hint_lines(InsightKind kind, Language language, sim::Currency currency) {
  // A kind past the end takes the last entry, the hints of the history.
  const auto k = std::min<std::size_t>(static_cast<std::size_t>(kind), kHints.size() - 1);
  std::vector<std::string> out;
  for (const Tr& line : kHints[k]) {
    // The currency word goes in first, while the line is still the plain text in which
    // with_currency looks for "DM".
    out.push_back(small_game_text(with_currency(line(language), currency_word(currency, language))));
  }
  return out;
}

// A unit is ten of the currency, so 1250 units are shown as 12500. The limit is applied to the
// units, before the multiplication.
std::string insight_money_cell(std::int64_t units, Language language) {
  return to_game_text(short_number(clamp_money(units) * 10, german(language)));
}

// 29 months give "2J 5M" in German and "2Y 5M" in English.
std::string insight_age_cell(std::int32_t months, Language language) {
  return to_game_text(fmt::format("{}{} {}M", months / 12, german(language) ? "J" : "Y", months % 12));
}

std::vector<std::string> insight_cells(const VehicleRow& row, Language language) {
  const bool de = german(language);
  // A vehicle without a name shows its slot counted from 1. A negative load stands for no samples
  // and gives "-"; otherwise the tenths are cut off, so 756 permille gives "75%".
  return {row.name.empty() ? fmt::format("{}", row.slot + 1) : row.name,
          row.bus ? std::string("BUS") : std::string(de ? "ZUG" : "TRAIN"),
          insight_age_cell(row.age_months, language),
          insight_money_cell(row.profit_year, language),
          insight_money_cell(row.profit_last, language),
          row.load_permille < 0 ? std::string("-") : fmt::format("{}%", row.load_permille / 10),
          to_game_text(vehicle_status_text(row, de))};
}

std::vector<std::string> insight_cells(const StationRow& row, Language language) {
  const bool de = german(language);
  // A bus stop shows "-" for freight rather than its stored 0. Revenue is in money units and goes
  // through insight_money_cell, while passengers, freight and demand are plain counts.
  return {row.name,
          to_game_text(row.bus ? (de ? "HALTE" : "STOP") : (de ? "BAHNHOF" : "STATION")),
          to_game_text(short_number(row.passengers, de)),
          row.bus ? std::string("-") : to_game_text(short_number(row.freight, de)),
          insight_money_cell(row.revenue, language),
          to_game_text(short_number(row.catchment, de))};
}

// The history counts as 0 rows, since its samples are drawn as a curve and not listed.
std::size_t InsightWindow::row_count() const noexcept {
  if (kind_ == InsightKind::vehicles) return vehicles_.size();
  if (kind_ == InsightKind::stations) return stations_.size();
  return 0;
}

std::size_t InsightWindow::column_count() const noexcept { return columns_of(kind_).size(); }

// The rows are built here once, and sorting only reorders them, so the table shows the state at
// the moment of opening until it is opened again. Without a network the table is empty and
// draw_table writes its "no vehicles" or "no stations" line.
bool InsightWindow::open(ui::Desktop& desktop, Language language, InsightKind kind, const sim::GameState& state,
                         const sim::transport::Network* net, const Insights& insights, sim::Currency currency) {
  // This must come before the fields change: close restores the background of the old window and
  // logs the old kind.
  if (open_) close(desktop);
  language_ = language;
  currency_ = currency;
  kind_ = kind;
  vehicles_.clear();
  stations_.clear();
  samples_.clear();
  // Column 0 ascending must agree with the first sorts below, or the arrow in the heading would
  // not match the rows.
  sort_column_ = 0;
  descending_ = false;
  series_ = HistorySeries::cash;
  range_ = HistoryRange::all;
  const render::Size canvas = desktop.canvas().framebuffer().size();
  std::int32_t height = kGraphHeight;
  if (kind == InsightKind::history) {
    samples_ = insights.samples();
    visible_ = 0;
  } else {
    if (net != nullptr && kind == InsightKind::vehicles) {
      vehicles_ = vehicle_rows(insights, state, *net);
      sort_vehicle_rows(vehicles_, VehicleColumn::number, false);
    } else if (net != nullptr) {
      stations_ = station_rows(state, *net);
      // Name is column 0 of the station table, as number is of the vehicle table.
      sort_station_rows(stations_, StationColumn::name, false);
    }
    const std::size_t wanted = std::max(row_count(), kMinRows);
    // The rows that fit the canvas: a height of 480 gives (480 - 130) / 16 = 21. Up to 161 the
    // result is fixed at 1, which also keeps a negative difference from becoming a huge unsigned
    // count.
    const std::size_t fitting = canvas.h <= 161 ? 1 : static_cast<std::size_t>((canvas.h - 130) / kPitch);
    visible_ = std::min(wanted, fitting);
    // Six rows give 96 + 98 = 194. The rows then end at 54 + 96 = 150 and the footer, placed at
    // height - 41, starts at 153.
    height = kPitch * static_cast<std::int32_t>(visible_) + 98;
  }
  // The window is placed last because its height depends on the number of visible rows.
  rect_ = centred_window(canvas, kWidth, height);
  top_ = 0;
  drag_ = {};
  VLK_LOG_SCOPE("InsightWindow::open", "kind={} vehicles={} stations={} samples={} visible={} rect={},{} {}x{}",
                static_cast<int>(kind), vehicles_.size(), stations_.size(), samples_.size(), visible_, rect_.x,
                rect_.y, rect_.w, rect_.h);
  if (!show(desktop)) return false;
  VLK_LOG_INFO("app", "insight window {} opened", static_cast<int>(kind));
  return true;
}

void InsightWindow::close(ui::Desktop& desktop) {
  // A second close does nothing, so callers need not check first.
  if (!open_) return;
  restore_background(desktop);
  VLK_LOG_INFO("app", "insight window {} closed", static_cast<int>(kind_));
}

void InsightWindow::draw(ui::Desktop& desktop) {
  if (!open_) return;
  // Held until draw returns, so it spans the whole repaint.
  const ui::CursorPause pause(desktop);
  ui::Canvas& canvas = desktop.canvas();
  // The hover is cleared while the old picture still stands, before the frame is drawn over it and
  // the hit boxes are replaced.
  desktop.hover().clear(canvas);
  const ui::FmtFonts& fonts = desktop.resources().fonts;
  const auto k = std::min<std::size_t>(static_cast<std::size_t>(kind_), kCaptions.size() - 1);
  draw_window_frame(canvas, fonts, rect_, to_game_text(kCaptions[k](language_)));
  // The hit boxes are rebuilt on each draw, because their ids depend on the kind and on the rows
  // in view. A change of sorting, curve or range must therefore be followed by a draw.
  hits_.clear();
  if (kind_ == InsightKind::history) {
    draw_graph(desktop);
  } else {
    draw_table(desktop);
  }
  // Reached also when the table or graph is empty, as their early returns leave just the helper.
  draw_footer(desktop, language_, rect_.h - 41, insight_hint_lines(kind_, language_, currency_), kOk, {kScrollX, kRowsY},
              kScrollUp, kScrollDown);
}

// Draws the headings and then the rows from top_ on, adding a hit box for each. The sorted column
// is a value box with an arrow, the others are buttons.
void InsightWindow::draw_table(ui::Desktop& desktop) {
  ui::Canvas& canvas = desktop.canvas();
  const ui::FmtFonts& fonts = desktop.resources().fonts;
  const std::int32_t x = rect_.x;
  const std::int32_t y = rect_.y;
  const std::span<const Column> columns = columns_of(kind_);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& col = columns[i];
    const render::Rect head{x + col.x, y + kViewY, col.w, kHeadH};
    const std::string caption = to_game_text(col.caption(language_));
    if (i == sort_column_) {
      draw_value_box(canvas, head);
      draw_label(canvas, fonts, {x + col.x + 4, y + 32}, caption);
      const std::int32_t cx = x + col.x + col.w - 9;
      for (std::int32_t r = 0; r < 4; ++r) {
        // The arrow is four lines: half widths 0, 1, 2, 3 downwards make it point up for
        // ascending, and 3, 2, 1, 0 make it point down.
        const std::int32_t half = descending_ ? 3 - r : r;
        canvas.line(cx - half, y + 38 + r, cx + half, y + 38 + r, kInk);
      }
    } else {
      draw_button(canvas, fonts, head, caption);
    }
    // The corners are inclusive, hence the - 1. The sorted heading gets a box too, since clicking
    // it again turns the order round.
    hits_.push_back(ui::make_box(2, kHeaderFirst + static_cast<std::int32_t>(i), col.x, kViewY, col.x + col.w - 1,
                                 kViewY + kHeadH - 1, ui::kHoverSwap));
  }
  const std::size_t count = row_count();
  if (count == 0) {
    const Tr& empty = kind_ == InsightKind::vehicles ? kNoVehicles : kNoStations;
    draw_label(canvas, fonts, {x + kLeft, y + 56}, to_game_text(empty(language_)));
    // The headings have been drawn by now and stay clickable; there are no row boxes to hit.
    return;
  }
  // visible_ can exceed the number of rows in a short list, so the second test ends the loop at
  // the last row.
  for (std::size_t i = 0; i < visible_ && top_ + i < count; ++i) {
    const std::int32_t ry = kRowsY + kPitch * static_cast<std::int32_t>(i);
    const std::vector<std::string> cells = kind_ == InsightKind::vehicles
                                               ? insight_cells(vehicles_[top_ + i], language_)
                                               : insight_cells(stations_[top_ + i], language_);
    for (std::size_t c = 0; c < columns.size() && c < cells.size(); ++c) {
      const Column& col = columns[c];
      const std::string cell = cut(cells[c], col.w);
      if (col.right) {
        // A right-aligned cell is given the column's right edge, a left-aligned one its left edge.
        draw_label_right(canvas, fonts, x + col.x + col.w, y + ry + 1, cell);
      } else {
        draw_label(canvas, fonts, {x + col.x, y + ry + 1}, cell);
      }
    }
    // The id counts from the first row in view, not from the start of the list; activate adds top_
    // to find the row.
    hits_.push_back(ui::make_box(2, kRowFirst + static_cast<std::int32_t>(i), kLeft, ry, kRowEnd, ry + kPitch - 1,
                                 ui::kHoverSwap));
  }
}

// Draws the curve and range buttons, the plot box, and then the chosen series within the chosen
// range. Values pass through shown_value to height, months through point, and lines join the
// points.
void InsightWindow::draw_graph(ui::Desktop& desktop) {
  ui::Canvas& canvas = desktop.canvas();
  const ui::FmtFonts& fonts = desktop.resources().fonts;
  const std::int32_t x = rect_.x;
  const std::int32_t y = rect_.y;
  // A row of choice buttons: the chosen one a value box with its name centred.
  const auto choices = [&](std::span<const Tr> names, std::size_t chosen, std::int32_t top, std::int32_t width,
                           std::int32_t step, std::uint16_t first_id) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::int32_t bx = kLeft + step * static_cast<std::int32_t>(i);
      const std::string name = to_game_text(names[i](language_));
      const render::Rect r{x + bx, y + top, width, kHeadH};
      if (i == chosen) {
        draw_value_box(canvas, r);
        const auto c = static_cast<std::int32_t>(name.size());
        // At 8 pixels a character, "CASH" in a button of 136 pixels starts (136 - 32) / 2 = 52
        // pixels in.
        draw_label(canvas, fonts, {x + bx + (width - 8 * c) / 2, y + top + 2}, name);
      } else {
        draw_button(canvas, fonts, r, name);
      }
      hits_.push_back(ui::make_box(2, first_id + static_cast<std::int32_t>(i), bx, top, bx + width - 1,
                                   top + kHeadH - 1, ui::kHoverSwap));
    }
  };
  // The steps leave gaps of 8 pixels: the curves start at 16, 160, 304 and 448, the ranges at 16,
  // 124 and 232.
  choices(kSeriesNames, static_cast<std::size_t>(series_), kSeriesY, kSeriesW, kSeriesW + 8, kSeriesFirst);
  choices(kRangeNames, static_cast<std::size_t>(range_), kRangeY, kRangeW, kRangeW + 8, kRangeFirst);
  draw_value_box(canvas, {x + kPlot.x, y + kPlot.y, kPlot.w, kPlot.h});

  const std::span<const HistorySample> shown = history_window(samples_, range_);
  // The buttons come before this return, so another range can still be chosen when this one has no
  // samples.
  if (shown.empty()) {
    draw_label(canvas, fonts, {x + 100, y + 172}, to_game_text(kNoSamples(language_)));
    return;
  }
  // Money counts in tens of the currency shown; the axis and the curve work in shown values.
  const std::int64_t unit = series_ == HistorySeries::cash || series_ == HistorySeries::profit ? 10 : 1;
  const auto shown_value = [&](const HistorySample& s) {
    // The limit is divided by the unit first, so the product stays within kShownLimit. A span from
    // -10^16 to 10^16 times the 167 pixels is about 3.3 * 10^18, below the 9.2 * 10^18 that 64
    // bits hold.
    return std::clamp(history_value(s, series_), -kShownLimit / unit, kShownLimit / unit) * unit;
  };
  std::int64_t lo = shown_value(shown.front());
  std::int64_t hi = lo;
  for (const HistorySample& s : shown) {
    lo = std::min(lo, shown_value(s));
    hi = std::max(hi, shown_value(s));
  }
  // height divides by axis.hi - axis.lo, so the axis needs a span above zero even when the values
  // are equal.
  const AxisRange axis = history_axis(lo, hi);
  for (std::int32_t g = 1; g <= 3; ++g) {
    // Rules at the quarters of the height, with the division last: 167 / 4 gives 41, 167 * 2 / 4
    // gives 83 and 167 * 3 / 4 gives 125.
    const std::int32_t gy = y + kCurveTop + kCurveSpan * g / 4;
    canvas.line(x + kCurveLeft, gy, x + kCurveRight, gy, kRuleColour);
  }
  const auto height = [&](std::int64_t v) {
    // axis.lo lands on 263 and axis.hi on 96, as y grows downwards. On an axis from 0 to 1000 the
    // value 250 is 41 pixels up, at 222.
    return static_cast<std::int32_t>(kCurveBottom - ((v - axis.lo) * kCurveSpan) / (axis.hi - axis.lo));
  };
  // The zero line is drawn when zero lies strictly inside the axis; at either end it would run
  // along the edge of the curve's area.
  if (axis.lo < 0 && axis.hi > 0) canvas.line(x + kCurveLeft, y + height(0), x + kCurveRight, y + height(0), kZeroColour);
  const auto n = static_cast<std::int64_t>(shown.size());
  const auto point = [&](std::int64_t i) {
    // The first month is at 92 and the last at 587, with 12 months putting the second at 92 + 495
    // / 11 = 137. A single month takes the middle, which also avoids dividing by n - 1 = 0.
    const std::int64_t px = n == 1 ? kSingleX : kCurveLeft + (std::int64_t{kCurveRight - kCurveLeft} * i) / (n - 1);
    return render::Point{x + static_cast<std::int32_t>(px), y + height(shown_value(shown[static_cast<std::size_t>(i)]))};
  };
  render::Point last = point(0);
  if (n == 1) {
    // One month so far: its level across the plot, as a curve of equal values would run.
    canvas.line(x + kCurveLeft, last.y, x + kCurveRight, last.y, kInk);
    canvas.line(x + kCurveLeft, last.y + 1, x + kCurveRight, last.y + 1, kInk);
  }
  // Marks the first point, one pixel out to each side; the loop below then draws from it.
  canvas.box(last.x - 1, last.y - 1, last.x + 1, last.y + 1, kInk);
  for (std::int64_t i = 1; i < n; ++i) {
    const render::Point p = point(i);
    canvas.line(last.x, last.y, p.x, p.y, kInk);
    // The same line one pixel lower makes the curve two pixels thick.
    canvas.line(last.x, last.y + 1, p.x, p.y + 1, kInk);
    last = p;
  }
  // Without the small font the graph stays without axis labels and dates, but the curve is already
  // drawn.
  if (fonts.asc08s == nullptr) return;
  const bool de = german(language_);
  const auto value_label = [&](std::int64_t value, std::int32_t ly) {
    const std::string label = to_small_text(to_game_text(short_number(value, de)));
    // The label ends at 84, four pixels left of the plot, whatever its length.
    ui::draw_text8(canvas, *fonts.asc08s, label, x + 84 - small_text_width(label), y + ly, kInk, false);
  };
  value_label(axis.hi, 92);
  // Half the span is added to the lower end, so the two ends are never summed.
  value_label(axis.lo + (axis.hi - axis.lo) / 2, 176);
  value_label(axis.lo, 260);
  const auto date_label = [&](const HistorySample& s) {
    // The month has two digits: year 3, month 7 gives "Y3/07", or "J3/07" in German.
    return to_small_text(to_game_text(fmt::format("{}{}/{:02}", de ? "J" : "Y", s.year, s.month)));
  };
  const std::string first = date_label(shown.front());
  ui::draw_text8(canvas, *fonts.asc08s, first, x + 88, y + 272, kInk, false);
  // With one month the end date would repeat the first.
  if (n == 1) return;
  const std::string end = date_label(shown.back());
  // Ends at 592, the right edge of the plot (88 + 504).
  ui::draw_text8(canvas, *fonts.asc08s, end, x + 592 - small_text_width(end), y + 272, kInk, false);
}

// Reorders the rows and goes back to the top of the list. It does not draw; activate does that
// afterwards.
void InsightWindow::sort_by(std::size_t column) {
  if (kind_ == InsightKind::history || column >= column_count()) return;
  // Must run before sort_column_ is overwritten: the same column turns the order round, another
  // one starts ascending.
  descending_ = column == sort_column_ ? !descending_ : false;
  sort_column_ = column;
  if (kind_ == InsightKind::vehicles) {
    sort_vehicle_rows(vehicles_, static_cast<VehicleColumn>(column), descending_);
  } else {
    sort_station_rows(stations_, static_cast<StationColumn>(column), descending_);
  }
  top_ = 0;
  VLK_LOG_DEBUG("app", "insight list sorted by column {} {}", column, descending_ ? "descending" : "ascending");
}

// Carries out the action of one hit id, from a click or from digit. A jump is returned for a table
// row alone; the other actions give nullopt.
std::optional<InsightJump> InsightWindow::activate(ui::Desktop& desktop, std::uint16_t id) {
  if (!open_) return std::nullopt;
  if (id == kOk) {
    close(desktop);
  } else if (id == kScrollUp || id == kScrollDown) {
    // OK and the scroll ids are tested before the kind, so the ids of headings, rows and graph
    // buttons must differ from them.
    scroll(desktop, id == kScrollUp ? -1 : 1);
  } else if (kind_ == InsightKind::history) {
    if (id >= kSeriesFirst && id < kSeriesFirst + kSeriesNames.size()) {
      // The id's offset is the enum value, which is why kSeriesNames must keep the order of
      // HistorySeries.
      series_ = static_cast<HistorySeries>(id - kSeriesFirst);
      draw(desktop);
    } else if (id >= kRangeFirst && id < kRangeFirst + kRangeNames.size()) {
      range_ = static_cast<HistoryRange>(id - kRangeFirst);
      draw(desktop);
    }
  } else if (id >= kHeaderFirst && id < kHeaderFirst + column_count()) {
    sort_by(id - kHeaderFirst);
    draw(desktop);
  } else if (id >= kRowFirst && id < kRowFirst + visible_ && top_ + (id - kRowFirst) < row_count()) {
    // With top_ at 5, the third row in view (offset 2) is row 7. The test above rejects an offset
    // beyond the rows in view or past the end of the list.
    const std::size_t row = top_ + (id - kRowFirst);
    InsightJump jump;
    if (kind_ == InsightKind::vehicles) {
      const VehicleRow& r = vehicles_[row];
      jump = {InsightJump::Target::vehicle, r.slot, r.x, r.y, r.level};
    } else {
      const StationRow& r = stations_[row];
      jump = {r.bus ? InsightJump::Target::bus_stop : InsightJump::Target::station, r.index, r.x, r.y, r.level};
    }
    VLK_LOG_INFO("app", "insight list: jump to {} {} at ({}, {}) level {}", static_cast<int>(jump.target), jump.index,
                 jump.x, jump.y, jump.level);
    // The jump holds its target and position by now, so the caller can use it after the window has
    // closed.
    close(desktop);
    return jump;
  }
  return std::nullopt;
}

// Turns a digit into the id of the matching button and lets activate do the work. Other characters
// are ignored, and so are digits beyond the last column or range.
void InsightWindow::digit(ui::Desktop& desktop, std::uint8_t ch) {
  if (ch < '1' || ch > '9') return;
  const int d = ch - '0';
  if (kind_ == InsightKind::history) {
    // '3' chooses the third curve; '6' gives kRangeFirst + 1, the five years.
    if (d <= 4) {
      (void)activate(desktop, static_cast<std::uint16_t>(kSeriesFirst + d - 1));
    } else if (d <= 7) {
      (void)activate(desktop, static_cast<std::uint16_t>(kRangeFirst + d - 5));
    }
  } else if (static_cast<std::size_t>(d) <= column_count()) {
    (void)activate(desktop, static_cast<std::uint16_t>(kHeaderFirst + d - 1));
  }
}

std::optional<InsightJump> InsightWindow::update(ui::Desktop& desktop) {
  if (!open_) return std::nullopt;
  // Keys come before the mouse. A digit may redraw the window and rebuild the hit boxes, so
  // poll_hits below works on the current ones.
  const bool open = take_keys(desktop, insight_key_action(kind_), [&](const ui::KeyInput& key) {
    if (key.key == ui::Key::character) digit(desktop, key.ch);
  });
  // The window may have closed while the keys were handled; tracking and hits are then skipped.
  if (!open) return std::nullopt;
  follow_track(desktop);
  const std::uint16_t code = poll_hits(desktop);
  // Escape closes without a jump, and code 0 means that nothing was hit.
  if (code == ui::kCodeEsc) {
    close(desktop);
    return std::nullopt;
  }
  if (code == 0) return std::nullopt;
  return activate(desktop, code);
}

}  // namespace vlk::app
