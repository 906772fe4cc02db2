#pragma once
// The insight window of the Modern presentation: the vehicle table, the station table or the
// graph of the monthly history, drawn into the 8-bit canvas over a saved background slot. The
// tables sort by any column and scroll; the graph shows one series over a time range. A click on
// a table row closes the window and gives the row's map site to the caller. The window works on
// copies taken when it opens and does not follow the running game.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vlk/app/insights/insights.hpp>
#include <vlk/app/windows/program_window.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/texts/keymap.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::ui {
class Desktop;
}  // namespace vlk::ui

namespace vlk::app {

enum class InsightKind : std::uint8_t { vehicles = 0, stations = 1, history = 2 };

// Where the map goes after a row click.
struct InsightJump {
  enum class Target : std::uint8_t { vehicle = 0, station = 1, bus_stop = 2 };
  Target target = Target::vehicle;
  std::size_t index = 0;  // vehicle slot, or the record in the station or bus-stop table
  int x = 0;
  int y = 0;
  int level = 0;
  bool operator==(const InsightJump&) const = default;
};

// The key that opens a kind and closes its open window.
KeyAction insight_key_action(InsightKind kind) noexcept;
// The two hint lines of a kind in small-font text, with the currency's word for money.
std::vector<std::string> insight_hint_lines(InsightKind kind, Language language, sim::Currency currency);
// A money cell: the short number of ten times the stored units (the game keeps money in tens),
// in game text.
std::string insight_money_cell(std::int64_t units, Language language);
// "3J 1M" / "3Y 1M" of an age in months, in game text.
std::string insight_age_cell(std::int32_t months, Language language);
// The cells of a table row as the window shows them, uncut, in game text.
std::vector<std::string> insight_cells(const VehicleRow& row, Language language);
std::vector<std::string> insight_cells(const StationRow& row, Language language);

class InsightWindow : public ProgramWindow {
 public:
  static constexpr std::int32_t kSaveId = 2264;
  static constexpr std::int32_t kWidth = 616;
  static constexpr std::uint16_t kScrollUp = 1100;
  static constexpr std::uint16_t kScrollDown = 1101;
  static constexpr std::uint16_t kOk = 1102;
  static constexpr std::uint16_t kHeaderFirst = 3000;
  static constexpr std::uint16_t kRowFirst = 3100;
  static constexpr std::uint16_t kSeriesFirst = 3300;
  static constexpr std::uint16_t kRangeFirst = 3310;
  static constexpr std::int32_t kGraphHeight = 344;

  InsightWindow() : ProgramWindow(kSaveId, "insight window") {}

  // Takes the rows (with a network) or the history of the kind and draws the window, sorted by
  // the first column, with the cash curve over the whole history. An open window is closed first.
  // False when no background slot is free.
  bool open(ui::Desktop& desktop, Language language, InsightKind kind, const sim::GameState& state,
            const sim::transport::Network* net, const Insights& insights, sim::Currency currency);
  // Puts the screen back; nothing when closed.
  void close(ui::Desktop& desktop) override;
  // One frame of input; the jump of a clicked row, after the window has closed.
  std::optional<InsightJump> update(ui::Desktop& desktop);
  // Acts on a hit id as a click on it does; only a row gives a jump.
  std::optional<InsightJump> activate(ui::Desktop& desktop, std::uint16_t id);
  // Sorts the table by a column (the sorted column again flips the order) from the first row;
  // ignored for the graph and for a column past the table. Does not draw.
  void sort_by(std::size_t column);
  void draw(ui::Desktop& desktop) override;
  void draw_table(ui::Desktop& desktop);
  void draw_graph(ui::Desktop& desktop);

  InsightKind kind() const noexcept { return kind_; }
  const std::vector<VehicleRow>& vehicles() const noexcept { return vehicles_; }
  const std::vector<StationRow>& stations() const noexcept { return stations_; }
  std::size_t sort_column() const noexcept { return sort_column_; }
  bool sort_descending() const noexcept { return descending_; }
  HistorySeries series() const noexcept { return series_; }
  HistoryRange range() const noexcept { return range_; }
  std::size_t row_count() const noexcept;
  std::size_t column_count() const noexcept;

 private:
  std::size_t item_count() const override { return row_count(); }
  // The typed digit of a table or the graph, as the header, series or range it stands for.
  void digit(ui::Desktop& desktop, std::uint8_t ch);

  Language language_ = Language::de;
  sim::Currency currency_ = sim::Currency::dm;
  InsightKind kind_ = InsightKind::vehicles;
  std::vector<VehicleRow> vehicles_;
  std::vector<StationRow> stations_;
  std::vector<HistorySample> samples_;
  std::size_t sort_column_ = 0;
  bool descending_ = false;
  HistorySeries series_ = HistorySeries::cash;
  HistoryRange range_ = HistoryRange::all;
};

}  // namespace vlk::app
