#pragma once
// The city half of a running game: town statistics, the player's subsidiaries, the subsidiary
// market, the share market, the news memory and the reserved building sites. The city keeps no
// map of its own; it reads and writes the transport network's map layers through `net`.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <vlk/sim/city/city_tables.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rng.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::city {

// The inputs of the share base prices (filled by the market set-up).
struct BasePriceSource {
  std::uint16_t pointer_offset = 0;
  std::uint16_t pointer_segment = 0;
  std::array<std::array<std::array<std::uint8_t, 68>, 8>, 3> palette{};
  bool day_night = false;
  std::array<std::uint16_t, 36> base_dat{};
  bool operator==(const BasePriceSource&) const = default;
};

struct CityStats {
  std::uint16_t type = 0;
  std::uint16_t population = 0;
  std::uint16_t tunnels = 0;
  std::uint16_t bridges = 0;
  std::uint16_t airport = 0;
  std::uint16_t ports = 0;
  std::uint16_t stations = 0;
  std::uint16_t train_slots = 0;
  std::uint16_t bus_stops = 0;
  std::uint16_t bus_slots = 0;
  std::uint16_t bus_slots_flag = 0;
  std::array<std::uint16_t, 4> distribution{};
  bool operator==(const CityStats&) const = default;
};

// The player's subsidiaries: 512 entries grouped by category 0..20 in category order. The counts
// come from saved words, so every walk over the entries stays below 512 whatever they hold.
struct Subsidiaries {
  static constexpr std::size_t kCategories = 21;
  static constexpr std::size_t kEntries = 512;

  std::array<std::uint16_t, kCategories> count{};
  std::array<std::uint8_t, kEntries> x{};
  std::array<std::uint8_t, kEntries> y{};
  std::array<std::uint16_t, kEntries> counter{};
  std::array<std::uint16_t, kEntries> last{};

  // The sum of the 21 counts (may exceed 512 for a damaged table; see `counts_fit`).
  unsigned total() const noexcept;
  // The index of category c's first entry: the counts of the categories before c, at most 512.
  unsigned first(unsigned c) const noexcept;
  // Whether the counts sum to at most 512: the check for the code that loads them.
  bool counts_fit() const noexcept;
  // Appends an entry for category c at (x, y); its index, or -1 (logged) when refused.
  int alloc(unsigned c, std::uint8_t cell_x, std::uint8_t cell_y);
  // Removes entry k of category c (k counted within the category); false (logged) when there is
  // none. Categories 18..20 clear the subsidiary mark (bit 3) of the entry's MA byte.
  bool remove(unsigned c, unsigned k, transport::MapLayers& map);

  bool operator==(const Subsidiaries&) const = default;
};

struct MarketOffer {
  std::int16_t counter = 0;
  std::int16_t last = 0;
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint8_t rating = 0;
  bool operator==(const MarketOffer&) const = default;
};

struct SubsidiaryMarket {
  std::array<std::uint16_t, 21> count{};
  std::array<std::array<MarketOffer, 64>, 21> offers{};
  std::array<std::uint8_t, 512> owned_rating{};
  bool operator==(const SubsidiaryMarket&) const = default;
};

struct Market {
  std::uint16_t trend = 0;
  std::int16_t ref_index = 0;
  std::array<std::uint16_t, 36> volume{};
  std::uint16_t outside_holder = 0;
  std::uint16_t majority_a = 0;
  std::uint16_t majority_b = 0;
  bool operator==(const Market&) const = default;
};

// The news memory: a copy of the data segment DS 21536..22471 with its named windows.
struct News {
  static constexpr std::size_t kMemBytes = 936;
  static constexpr unsigned kMemDs = 21536;

  std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(kMemBytes, 0);
  std::array<std::int8_t, 3> group{};
  std::array<std::uint8_t, 29> flag{};
  std::uint16_t june_year = 0;

  // Byte i of the memory; throws std::out_of_range from 936 on.
  std::uint8_t& at(std::size_t i) { return mem.at(i); }
  std::uint8_t at(std::size_t i) const { return mem.at(i); }
  // Random-news pool record r (0..62), byte k: record 62 shares its bytes with a (1..3).
  std::uint8_t& pool(std::size_t r, std::size_t k) { return at(3 * r + k); }
  std::uint8_t pool(std::size_t r, std::size_t k) const { return at(3 * r + k); }
  std::uint8_t a(std::size_t n) const { return at(185 + n); }
  std::uint8_t ce_init(std::size_t n) const { return at(335 + n); }
  std::uint8_t& cj(std::size_t n) { return at(485 + n); }
  std::uint8_t cj(std::size_t n) const { return at(485 + n); }
  std::uint8_t& ci(std::size_t n) { return at(635 + n); }
  std::uint8_t ci(std::size_t n) const { return at(635 + n); }
  std::uint8_t& ce(std::size_t n) { return at(785 + n); }
  std::uint8_t ce(std::size_t n) const { return at(785 + n); }

  bool operator==(const News&) const = default;
};

// Diagnostic counters; they only grow and are not saved.
struct Counters {
  std::uint64_t sites = 0;
  std::uint64_t passages = 0;
  std::uint64_t passages_filled = 0;
  std::uint64_t growth_steps = 0;
  std::uint64_t declines = 0;
  std::uint64_t towers_started = 0;
  std::uint64_t towers_removed = 0;
  std::uint64_t storeys = 0;
  std::uint64_t business = 0;
  std::uint64_t stage_ups = 0;
  std::uint64_t material_failures = 0;
  std::uint64_t factory_units = 0;
  std::uint64_t news = 0;
  bool operator==(const Counters&) const = default;
};

// A building site reserved by the player.
struct Reservation {
  std::int32_t tool = 0;
  std::int32_t variant = 0;
  std::int32_t group = 0;
  std::int32_t storeys = 0;
  std::int32_t x = 0;
  std::int32_t ys = 0;
  std::int32_t view_level = 0;
  std::int32_t level = 0;
  std::vector<transport::Cell> cells;
  bool operator==(const Reservation&) const = default;
};

struct CityState {
  std::int16_t growth_index = 0;
  std::int16_t block_index = 0;
  std::uint16_t scan_index = 0;
  std::uint16_t stage_index = 0;
  std::uint16_t factory_phase = 0;
  std::uint16_t scenario = 1;
  CityStats stats{.type = 4};
  Subsidiaries subs;
  SubsidiaryMarket offers;
  Market market{.ref_index = 100};
  News news;
  std::array<std::int16_t, 82> building_prices{};
  std::int16_t tool_area_w = 1;
  std::int16_t tool_area_h = 1;
  Counters counters;
  bool build_over_used = false;
  bool sp_build_over_used = false;
  bool demolish_used = false;
  bool demolish_town_used = false;
  std::vector<Reservation> reservations;
  bool reservations_used = false;
  bool operator==(const CityState&) const = default;
};

class City {
 public:
  static constexpr std::uint16_t kDefaultPointerSegment = 30249;
  static constexpr unsigned kBuildingPricesDs = 3842;

  // Every field at its start value; `net` is the network the city lives on (never null).
  explicit City(transport::Network& network);
  // A copy keeps `net` and `rng`; trials that must not touch the live game use `Trial`.
  City(const City&) = default;
  City& operator=(const City&) = default;

  transport::Network* net;
  CityTables tables;
  CityState state;
  BasePriceSource bases{.pointer_segment = kDefaultPointerSegment};
  int view_level = 3;
  Rng* rng = nullptr;
  Events events;

  // The news memory and the building prices from `tables`, once the windows are loaded and the
  // rule set has written its table-backed values.
  void init_from_tables();
  // Moves the pending events out.
  Events take_events();
};

// Whether a reservation holds the map cell (x, y).
bool reserved(const City& city, int x, int y);

// A private copy of the network, the city and the game state for a trial run (sketches, previews,
// build over, demolish): the copied city points at the copied network and at a generator of its
// own (a copy of the live one, or none when the live city has none), so nothing the trial does
// reaches the live game. Held by pointer: the city points into the object.
class Trial {
 public:
  Trial(const City& city, const GameState& state);
  Trial(const Trial&) = delete;
  Trial& operator=(const Trial&) = delete;

  transport::Network net;
  std::optional<Rng> rng;
  City city;
  GameState state;
};

std::unique_ptr<Trial> make_trial(const City& city, const GameState& state);

}  // namespace vlk::sim::city
