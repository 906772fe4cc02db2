#pragma once
// A world for tests: records which callbacks ran (with the month they saw) and answers the
// queries with set values.
#include <cstdint>
#include <string>
#include <vector>

#include <vlk/sim/world.hpp>

namespace vlk::sim::testing {

// Operations not overridden here, such as on_hour and on_planes, fall to World and leave no entry
// in calls.
class RecordingWorld : public World {
 public:
  std::vector<std::string> calls;
  std::int32_t land_value = 0;
  std::uint16_t price = 0;
  std::int32_t subsidiary_value = 0;
  std::vector<SubsidiaryMonth> months;
  bool learning = false;

  // Counts entries that begin with the given text, so a bare name matches whatever month and
  // season follow it. A short prefix matches more: "new_game" takes in the list, prices and shares
  // entries, and "weekly month=1" also takes in months 10 to 12 unless a space ends it.
  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls)
      if (c.rfind(call, 0) == 0) ++n;
    return n;
  }

  // The queries answer from the fields and are not recorded, so calls holds callbacks only.
  std::int32_t land_row_value(unsigned) override { return land_value; }
  std::uint16_t vehicle_price(std::uint8_t) override { return price; }
  std::int32_t subsidiary_value_total() override { return subsidiary_value; }
  // Replaces what out held instead of adding to it; with months empty, out ends up empty.
  void subsidiary_month_results(std::vector<SubsidiaryMonth>& out) override { out = months; }
  bool learning_mode() const override { return learning; }
  void on_weekly(GameState& s) override { note("weekly", s); }
  void on_new_month(GameState& s) override { note("new_month", s); }
  void on_season_changed(GameState& s) override { note("season_changed", s); }
  void on_year_frozen(GameState& s) override { note("year_frozen", s); }
  void on_win_news(GameState& s) override { note("win_news", s); }
  void on_market_event(GameState& s) override { note("market_event", s); }
  void on_weekday5(GameState& s) override { note("weekday5", s); }
  void on_month_start(GameState& s) override { note("month_start", s); }
  void on_fiscal_year_close(GameState& s) override { note("fiscal_year_close", s); }
  void on_new_game_list(GameState& s) override { note("new_game_list", s); }
  void on_new_game_prices(GameState& s) override { note("new_game_prices", s); }
  void on_new_game_shares(GameState& s) override { note("new_game_shares", s); }

 private:
  // The date is turned into text at the time of the call, so later changes to the state don't
  // alter the entry. Month 4 in season 1 gives "weekly month=4 season=1".
  void note(const char* name, const GameState& s) {
    calls.push_back(std::string(name) + " month=" + std::to_string(s.month) + " season=" + std::to_string(s.season));
  }
};

}  // namespace vlk::sim::testing

namespace vlk::sim::testing {

// A world for chain tests: records every one of the 24 operations by name (with the slot or row
// where it has one) and answers the queries with set values.
class TracingWorld : public World {
 public:
  // Entries are full texts with no date. Those with a slot, row or model end in its number, as in
  // "on_vehicle_step 3", so a comparison must include it.
  std::vector<std::string> calls;
  std::int32_t land_value = 0;
  std::uint16_t price = 0;
  std::int32_t subsidiary_value = 0;
  std::vector<SubsidiaryMonth> months;
  bool learning = false;

  // Queries are recorded too, which lets a test check where they fall between the callbacks.
  std::int32_t land_row_value(unsigned row) override {
    calls.push_back("land_row_value " + std::to_string(row));
    return land_value;
  }
  std::uint16_t vehicle_price(std::uint8_t model) override {
    // std::to_string takes the 8-bit model as an int, so the entry holds digits and not a
    // character.
    calls.push_back("vehicle_price " + std::to_string(model));
    return price;
  }
  std::int32_t subsidiary_value_total() override {
    calls.push_back("subsidiary_value_total");
    return subsidiary_value;
  }
  void subsidiary_month_results(std::vector<SubsidiaryMonth>& out) override {
    calls.push_back("subsidiary_month_results");
    out = months;
  }
  void on_weekly(GameState&) override { calls.push_back("on_weekly"); }
  void on_new_month(GameState&) override { calls.push_back("on_new_month"); }
  void on_season_changed(GameState&) override { calls.push_back("on_season_changed"); }
  void on_year_frozen(GameState&) override { calls.push_back("on_year_frozen"); }
  void on_win_news(GameState&) override { calls.push_back("on_win_news"); }
  bool learning_mode() const override {
    // Counted apart and kept out of calls, so a test that compares the whole list doesn't depend
    // on how often the mode is asked.
    ++learning_queries;
    return learning;
  }
  void on_hour(GameState&) override { calls.push_back("on_hour"); }
  void on_market_event(GameState&) override { calls.push_back("on_market_event"); }
  void on_daily_start(GameState&) override { calls.push_back("on_daily_start"); }
  void on_weekday5(GameState&) override { calls.push_back("on_weekday5"); }
  void on_month_start(GameState&) override { calls.push_back("on_month_start"); }
  void on_fiscal_year_close(GameState&) override { calls.push_back("on_fiscal_year_close"); }
  void on_vehicle_step(GameState&, unsigned slot) override { calls.push_back("on_vehicle_step " + std::to_string(slot)); }
  void on_planes(GameState&) override { calls.push_back("on_planes"); }
  void on_ships(GameState&) override { calls.push_back("on_ships"); }
  void on_super_projects(GameState&) override { calls.push_back("on_super_projects"); }
  void on_town_growth(GameState&) override { calls.push_back("on_town_growth"); }
  void on_new_game_list(GameState&) override { calls.push_back("on_new_game_list"); }
  void on_new_game_prices(GameState&) override { calls.push_back("on_new_game_prices"); }
  void on_new_game_shares(GameState&) override { calls.push_back("on_new_game_shares"); }

  // learning_mode is const: its calls are counted here.
  mutable int learning_queries = 0;
};

}  // namespace vlk::sim::testing
