/*
 * Keeps the table of subsidiary entries, loads start values, hands over events and makes trial
 * copies of the game. Entries lie packed in parallel arrays in category order, so a category's
 * place follows from the counts before it, and alloc and remove shift what lies behind. A Trial
 * copies network, city and game state and points the copy at its own members.
 */
#include <vlk/sim/city/city.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>

namespace vlk::sim::city {
namespace {

constexpr unsigned kMaxEntries = static_cast<unsigned>(Subsidiaries::kEntries);
constexpr std::uint8_t kSubsidiaryMark = 0x08;

}  // namespace

// ---- subsidiaries ----

unsigned Subsidiaries::total() const noexcept {
  unsigned sum = 0;
  for (const std::uint16_t n : count) sum += n;
  return sum;
}

// With counts 2, 3 and 1, category 2 starts at entry 5.
unsigned Subsidiaries::first(unsigned c) const noexcept {
  unsigned sum = 0;
  for (unsigned k = 0; k < c && k < kCategories; ++k) sum += count[k];
  return std::min(sum, kMaxEntries);
}

bool Subsidiaries::counts_fit() const noexcept { return total() <= kMaxEntries; }

bool Subsidiaries::can_alloc(unsigned c) const noexcept {
  // A damaged count table can place the end of the category past the arrays: refused as full.
  return c < kCategories && total() < kMaxEntries && first(c) + count[c] < kMaxEntries;
}

int Subsidiaries::alloc(unsigned c, std::uint8_t cell_x, std::uint8_t cell_y) {
  if (!can_alloc(c)) {
    VLK_LOG_WARN("city", "subsidiary_alloc: category {} refused ({} entries in use)", c, total());
    return -1;
  }
  const unsigned at = first(c) + count[c];
  // Runs from the end down so that each entry is copied before it is overwritten. Array indices at
  // or behind the new entry are out of date afterwards.
  for (unsigned i = kMaxEntries - 1; i > at; --i) {
    x[i] = x[i - 1];
    y[i] = y[i - 1];
    counter[i] = counter[i - 1];
    last[i] = last[i - 1];
  }
  x[at] = cell_x;
  y[at] = cell_y;
  counter[at] = 0;
  last[at] = 0;
  ++count[c];
  VLK_LOG_DEBUG("city", "subsidiary_alloc: category {} at ({}, {}) -> entry {}", c, cell_x, cell_y, at);
  return static_cast<int>(at);
}

// Returns the place within the category, while alloc returns the place in the arrays; first(c) is
// the difference.
int Subsidiaries::find(unsigned c, std::uint8_t cell_x, std::uint8_t cell_y) const noexcept {
  if (c >= kCategories) return -1;
  const unsigned start = first(c);
  for (unsigned k = 0; k < count[c] && start + k < kMaxEntries; ++k)
    if (x[start + k] == cell_x && y[start + k] == cell_y) return static_cast<int>(k);
  return -1;
}

bool Subsidiaries::remove(unsigned c, unsigned k, transport::MapLayers& map) {
  const unsigned in_category = c < kCategories ? count[c] : 0u;
  const unsigned i = c < kCategories ? first(c) + k : kMaxEntries;
  if (c >= kCategories || k >= in_category || i >= kMaxEntries) {
    VLK_LOG_ERROR("city", "subsidiary_free: category {} has no entry {} ({} entries)", c, k, in_category);
    return false;
  }
  // Done before the shift, which overwrites x[i] and y[i]. x 5 and y 3 give cell 389; y 200 reads
  // as -56 and clears nothing.
  if (c >= 18) {
    // The cell as the DOS game forms it, from signed bytes; a negative index marks nothing.
    const int sx = static_cast<std::int8_t>(x[i]);
    const int sy = static_cast<std::int8_t>(y[i]);
    const int linear = sy * 128 + sx;
    if (linear >= 0 && static_cast<std::size_t>(linear) < map.ma.size()) {
      auto& byte = map.ma[static_cast<std::size_t>(linear)];
      byte = static_cast<std::uint8_t>(byte & ~kSubsidiaryMark);
    }
  }
  // Capped so that j + 1 stays inside the arrays when the table is full.
  const unsigned end = std::min(total(), kMaxEntries - 1);
  for (unsigned j = i; j < end; ++j) {
    x[j] = x[j + 1];
    y[j] = y[j + 1];
    counter[j] = counter[j + 1];
    last[j] = last[j + 1];
  }
  --count[c];
  return true;
}

// ---- city ----

City::City(transport::Network& network) : net(&network) {}

void City::init_from_tables() {
  const std::vector<std::uint8_t> mem = tables.bytes(News::kMemDs, News::kMemDs + News::kMemBytes);
  state.news.mem = mem;
  for (unsigned i = 0; i < state.building_prices.size(); ++i)
    state.building_prices[i] = static_cast<std::int16_t>(tables.u16(kBuildingPricesDs + 2 * i));
}

Events City::take_events() {
  Events out = std::move(events);
  // A moved-from container has no guaranteed content; clearing it keeps events from being
  // delivered twice.
  events.clear();
  return out;
}

bool reserved(const City& city, int x, int y) {
  // Levels are not compared: a plan at any level reserves the cell.
  for (const Reservation& r : city.state.reservations)
    for (const transport::Cell& c : r.cells)
      if (c.x == x && c.y == y) return true;
  return false;
}

// ---- trials ----

Trial::Trial(const City& live, const GameState& live_state) : net(*live.net), city(live), state(live_state) {
  if (live.rng != nullptr) {
    rng.emplace(*live.rng);
    rng->set_trace(nullptr);  // the live trace records the live game's draws only
  }
  // The copied city still points at the live network and generator; without these two lines a
  // trial would work on the live ones.
  city.net = &net;
  city.rng = rng ? &*rng : nullptr;
}

std::unique_ptr<Trial> make_trial(const City& city, const GameState& state) {
  // Held on the heap because city.net and city.rng point into the Trial itself, so its address
  // must not change.
  return std::make_unique<Trial>(city, state);
}

}  // namespace vlk::sim::city
