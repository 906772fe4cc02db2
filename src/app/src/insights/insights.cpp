// Gathering the statistics of a running game and their stored form in the sidecar.
#include <vlk/app/insights/insights.hpp>

#include <algorithm>
#include <limits>
#include <optional>

#include <vlk/core/log.hpp>
#include <vlk/sim/transport/movement.hpp>

namespace vlk::app {

namespace {

using sim::transport::kVehicleSlots;
using sim::transport::Vehicle;
using sim::transport::VehicleState;

constexpr std::size_t kSampleFields = 6;
constexpr std::size_t kLedgerFields = 10;

// The highest model that counts its load, and the last model byte of the capacity table read.
constexpr unsigned kLastLoadModel = 54;

bool counts_state(VehicleState state) noexcept {
  return state == VehicleState::running || state == VehicleState::stop_short || state == VehicleState::stop_long ||
         state == VehicleState::blocked;
}

// Division of a load figure (at most 255 x 1000) by a divisor 1..255 as a multiplication: with
// m = floor(2^32 / d) + 1 the product's high part is exact for dividends below 2^18, since the
// error stays below 2^-14 and a quotient's fraction below 1 - 1/255. observe runs after every tick
// and a hardware division per counted vehicle would be the largest part of its cost.
constexpr std::array<std::uint64_t, 256> kReciprocals = [] {
  std::array<std::uint64_t, 256> r{};
  for (std::uint64_t d = 1; d < r.size(); ++d) r[d] = (std::uint64_t{1} << 32) / d + 1;
  return r;
}();
constexpr std::uint64_t kMaxDividend = std::uint64_t{255} * 1000;
static_assert((kMaxDividend * kReciprocals[7]) >> 32 == kMaxDividend / 7);
static_assert((kMaxDividend * kReciprocals[255]) >> 32 == kMaxDividend / 255);

// No load sample: a value above any per mille figure.
constexpr std::uint32_t kNoSample = 0xFFFF;

// The vehicle's load in per mille of its full load when it takes a load sample now, else
// kNoSample. `capacity` is the capacity figure of the vehicle's model.
std::uint32_t load_sample(const Vehicle& v, unsigned capacity) noexcept {
  if (v.model > kLastLoadModel || !v.on_map() || (v.flags & Vehicle::kGoods) != 0 || !counts_state(v.state) ||
      capacity == 0)
    return kNoSample;
  const unsigned full = capacity * v.n();
  std::uint64_t value = std::uint64_t{v.load} * 1000;
  // full / 5 (1..255) is the full load in the units of the load byte.
  if (full > 9) value = (value * kReciprocals[full / 5]) >> 32;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 1000));
}

// Every element of a row when the row is an array of `n` whole 64-bit numbers. The most negative
// 64-bit number is the reader's fallback and so counts as unreadable.
template <std::size_t N>
std::optional<std::array<std::int64_t, N>> number_row(const save::Json& row) {
  if (!row.is_array() || row.items().size() != N) return std::nullopt;
  std::array<std::int64_t, N> values{};
  constexpr std::int64_t kUnreadable = std::numeric_limits<std::int64_t>::min();
  for (std::size_t i = 0; i < N; ++i) {
    const std::int64_t v = row.items()[i].as_int(kUnreadable);
    if (v == kUnreadable) return std::nullopt;
    values[i] = v;
  }
  return values;
}

void warn(std::vector<std::string>* problems, const std::string& message) {
  std::string line = "sidecar '" + std::string(kInsightsKey) + "': " + message;
  VLK_LOG_WARN("app", "{}", line);
  if (problems != nullptr) problems->push_back(std::move(line));
}

}  // namespace

std::int64_t clamp_money(std::int64_t value) noexcept { return std::clamp(value, -kMoneyLimit, kMoneyLimit); }

std::uint32_t date_key(const sim::GameState& state) noexcept {
  return std::uint32_t{state.year} << 9 | std::uint32_t{state.month} << 5 | std::uint32_t{state.day};
}

void Insights::observe(const sim::GameState& state, const sim::transport::Network* net) {
  if (state.month < 1 || state.month > 12 || state.year == 0) return;
  const auto year = state.year;
  const auto month = static_cast<std::uint8_t>(state.month);
  const bool new_month = year != last_year_ || month != last_month_;

  // The fiscal year runs from April to March: it rolls over at the first observation in an April.
  if (last_month_ != 0 && new_month && month == 4) {
    for (VehicleLedger& l : ledgers_) {
      l.income_last = l.income_year;
      l.cost_last = l.cost_year;
      l.income_year = 0;
      l.cost_year = 0;
    }
    VLK_LOG_DEBUG("app", "insights: fiscal year rolled over at {}/{}", year, month);
  }

  if (samples_.empty() ||
      ((samples_.back().year != year || samples_.back().month != month) && samples_.size() < kHistoryLimit)) {
    samples_.push_back({year, month, state.cash, state.profit, state.population_history[0], state.share_price[0]});
    const HistorySample& s = samples_.back();
    VLK_LOG_DEBUG("app", "insights: sample {} at {}/{}: cash {} profit {} population {} price {}", samples_.size(),
                  year, month, s.cash, s.profit, s.population, s.share_price);
  }

  const std::uint32_t previous_day = last_day_;
  last_day_ = date_key(state);
  last_year_ = year;
  last_month_ = month;
  if (net == nullptr) return;
  const bool new_day = last_day_ != previous_day;

  // The capacity table in one piece when one window of the tables holds it; else byte by byte.
  const auto capacities = net->tables.run(sim::transport::kCapacity, sim::transport::kCapacity + kLastLoadModel + 1);
  for (std::size_t slot = 0; slot < kVehicleSlots; ++slot) {
    const Vehicle& v = net->vehicles[slot];
    VehicleLedger& l = ledgers_[slot];
    Seen& seen = seen_[slot];
    if (v.model == 0) {
      // An unused ledger and an invalid entry are all zero already.
      if (l.used) l = {};
      if (seen.valid) seen = {};
      continue;
    }
    if (!l.used || l.model != v.model) {
      l = {};
      l.used = true;
      l.model = v.model;
      l.born_year = year;
      l.born_month = month;
      seen = {};
    }
    if (seen.valid) {
      // Growth within the day, taken in the counters' 16 bits; a new day's counters start from zero.
      const std::uint16_t earned = new_day ? v.income_today : static_cast<std::uint16_t>(v.income_today - seen.income);
      const std::uint16_t spent = new_day ? v.cost_today : static_cast<std::uint16_t>(v.cost_today - seen.cost);
      l.income_year += earned;
      l.cost_year += spent;
      if (earned != 0) {
        VLK_LOG_DEBUG("app", "insights: vehicle {} earned {} on {:03}-{:02}-{:02}, cash {}", slot, earned, year, month,
                      state.day, state.cash);
      }
    }
    seen = {true, v.income_today, v.cost_today};
    if (v.model <= kLastLoadModel) {
      const unsigned capacity = capacities.empty() ? net->tables.u8(sim::transport::kCapacity + v.model)
                                                   : capacities[v.model];
      if (const std::uint32_t sample = load_sample(v, capacity); sample != kNoSample) {
        l.load_sum += sample;
        ++l.load_samples;
      }
    }
  }
}

bool Insights::empty() const noexcept {
  return samples_.empty() && std::none_of(ledgers_.begin(), ledgers_.end(), [](const VehicleLedger& l) { return l.used; });
}

save::Json Insights::to_json() const {
  save::Json samples = save::Json::array();
  for (const HistorySample& s : samples_) {
    save::Json row = save::Json::array();
    for (const std::int64_t v : {std::int64_t{s.year}, std::int64_t{s.month}, s.cash, s.profit,
                                 std::int64_t{s.population}, std::int64_t{s.share_price}})
      row.push_back(save::Json::number(v));
    samples.push_back(std::move(row));
  }
  save::Json vehicles = save::Json::array();
  for (std::size_t slot = 0; slot < kVehicleSlots; ++slot) {
    const VehicleLedger& l = ledgers_[slot];
    if (!l.used) continue;
    save::Json row = save::Json::array();
    for (const std::int64_t v :
         {static_cast<std::int64_t>(slot), std::int64_t{l.model}, std::int64_t{l.born_year}, std::int64_t{l.born_month},
          l.income_year, l.cost_year, l.income_last, l.cost_last, static_cast<std::int64_t>(l.load_sum),
          static_cast<std::int64_t>(l.load_samples)})
      row.push_back(save::Json::number(v));
    vehicles.push_back(std::move(row));
  }
  save::Json out = save::Json::object();
  out.set("version", save::Json::number(1));
  out.set("samples", std::move(samples));
  out.set("vehicles", std::move(vehicles));
  return out;
}

Insights Insights::from_json(const save::Json& json, std::vector<std::string>* problems) {
  Insights out;
  if (!json.is_object()) {
    warn(problems, "not an object; ignored");
    return out;
  }
  if (const save::Json* samples = json.find("samples"); samples != nullptr && samples->is_array()) {
    std::size_t dropped = 0;
    for (const save::Json& item : samples->items()) {
      const auto row = number_row<kSampleFields>(item);
      if (!row || (*row)[0] < 1 || (*row)[0] > 999 || (*row)[1] < 1 || (*row)[1] > 12 ||
          out.samples_.size() >= kHistoryLimit) {
        ++dropped;
        continue;
      }
      const auto& r = *row;
      out.samples_.push_back({static_cast<std::uint16_t>(r[0]), static_cast<std::uint8_t>(r[1]), clamp_money(r[2]),
                              clamp_money(r[3]), static_cast<std::int32_t>(std::clamp<std::int64_t>(r[4], 0, kCountLimit)),
                              static_cast<std::int32_t>(std::clamp<std::int64_t>(r[5], 0, kCountLimit))});
    }
    if (dropped > 0) warn(problems, std::to_string(dropped) + " sample(s) dropped (malformed or too many)");
  }
  if (const save::Json* vehicles = json.find("vehicles"); vehicles != nullptr && vehicles->is_array()) {
    std::size_t dropped = 0;
    for (const save::Json& item : vehicles->items()) {
      const auto row = number_row<kLedgerFields>(item);
      if (!row) {
        ++dropped;
        continue;
      }
      const auto& r = *row;
      if (r[0] < 0 || r[0] >= static_cast<std::int64_t>(kVehicleSlots) || r[1] < 1 || r[1] > kLastLoadModel ||
          r[2] < 0 || r[2] > 999 || r[3] < 0 || r[3] > 12 || r[8] < 0 || r[9] < 0) {
        ++dropped;
        continue;
      }
      VehicleLedger& l = out.ledgers_[static_cast<std::size_t>(r[0])];
      l.used = true;
      l.model = static_cast<std::uint8_t>(r[1]);
      l.born_year = static_cast<std::uint16_t>(r[2]);
      l.born_month = static_cast<std::uint8_t>(r[3]);
      l.income_year = clamp_money(r[4]);
      l.cost_year = clamp_money(r[5]);
      l.income_last = clamp_money(r[6]);
      l.cost_last = clamp_money(r[7]);
      l.load_sum = static_cast<std::uint64_t>(r[8]);
      l.load_samples = static_cast<std::uint64_t>(r[9]);
    }
    if (dropped > 0) warn(problems, std::to_string(dropped) + " vehicle record(s) dropped (malformed)");
  }
  // The next observation neither repeats the last stored month's sample nor rolls the fiscal year
  // over again within it; every vehicle's first observation only sets its baseline.
  if (!out.samples_.empty()) {
    out.last_year_ = out.samples_.back().year;
    out.last_month_ = out.samples_.back().month;
  }
  return out;
}

std::span<const HistorySample> history_window(const std::vector<HistorySample>& samples, HistoryRange range) noexcept {
  const std::span<const HistorySample> all(samples);
  if (range == HistoryRange::year_1 && all.size() > 12) return all.last(12);
  if (range == HistoryRange::years_5 && all.size() > 60) return all.last(60);
  return all;
}

std::int64_t history_value(const HistorySample& sample, HistorySeries series) noexcept {
  switch (series) {
    case HistorySeries::cash: return sample.cash;
    case HistorySeries::profit: return sample.profit;
    case HistorySeries::population: return sample.population;
    case HistorySeries::share_price: return sample.share_price;
  }
  return 0;
}

std::string short_number(std::int64_t value, bool german) {
  struct Step {
    std::uint64_t divisor;
    std::string_view german;
    std::string_view english;
    bool decimal;
  };
  static constexpr std::array<Step, 4> kSteps{{
      {1'000'000'000'000, "BIO", "TN", true},
      {1'000'000'000, "MRD", "BN", true},
      {1'000'000, "MIO", "M", true},
      {10'000, "T", "K", false},
  }};
  // The magnitude in unsigned 64 bits, where the one of -2^63 fits.
  const std::uint64_t magnitude =
      value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string out = value < 0 ? "-" : "";
  for (const Step& step : kSteps) {
    if (step.divisor > magnitude) continue;
    if (step.decimal) {
      out += std::to_string(magnitude / step.divisor);
      out += german ? ',' : '.';
      out += std::to_string(magnitude % step.divisor / (step.divisor / 10));
    } else {
      out += std::to_string(magnitude / 1000);
    }
    out += german ? step.german : step.english;
    return out;
  }
  out += std::to_string(magnitude);
  return out;
}

namespace {

constexpr std::int64_t kAxisLimit = 100'000'000'000'000'000;

std::uint64_t magnitude_of(std::int64_t v) noexcept {
  return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// The smallest difference that `short_number` shows for values up to the magnitude.
std::int64_t label_step(std::uint64_t magnitude) noexcept {
  if (magnitude >= 1'000'000) {
    std::int64_t divisor = 1'000'000;
    for (const std::int64_t d : {std::int64_t{1'000'000'000'000}, std::int64_t{1'000'000'000}}) {
      if (magnitude >= static_cast<std::uint64_t>(d)) {
        divisor = d;
        break;
      }
    }
    return divisor / 10;
  }
  return magnitude >= 10'000 ? 1000 : 1;
}

// The smallest number of 1, 2 or 5 times a power of ten that is at least `x` (at least 1).
std::int64_t nice_step(std::int64_t x) noexcept {
  for (std::int64_t power = 1;; power *= 10) {
    for (const std::int64_t m : {1, 2, 5}) {
      if (m * power >= x) return m * power;
    }
  }
}

std::int64_t floor_to(std::int64_t v, std::int64_t step) noexcept {
  const std::int64_t q = v / step;
  return (v % step != 0 && v < 0 ? q - 1 : q) * step;
}

std::int64_t ceil_to(std::int64_t v, std::int64_t step) noexcept {
  const std::int64_t q = v / step;
  return (v % step != 0 && v > 0 ? q + 1 : q) * step;
}

}  // namespace

AxisRange history_axis(std::int64_t lo, std::int64_t hi) noexcept {
  const std::int64_t low = std::min(lo, hi);
  const std::int64_t high = std::max(lo, hi);
  lo = std::clamp(low, -kAxisLimit, kAxisLimit);
  hi = std::clamp(high, -kAxisLimit, kAxisLimit);
  if (lo == hi) {
    const std::int64_t pad =
        std::max(label_step(magnitude_of(lo)), static_cast<std::int64_t>(magnitude_of(lo) / 10));
    lo -= pad;
    hi += pad;
  }
  // About eight steps over the range, none finer than the labels show at the ends.
  std::int64_t step = nice_step((hi - lo + 7) / 8);
  while (true) {
    const std::int64_t shown = label_step(std::max(magnitude_of(lo), magnitude_of(hi)) + 2 * magnitude_of(step));
    if (step >= shown) break;
    step = nice_step(shown);
  }
  AxisRange r{floor_to(lo, step), ceil_to(hi, step)};
  // An even number of steps puts the middle on a step too.
  if ((r.hi - r.lo) / step % 2 != 0) r.hi += step;
  return r;
}

}  // namespace vlk::app
