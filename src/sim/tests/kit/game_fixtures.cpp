/*
 * Builds a small game in memory: rail and road lines, a town with material below it, a factory, an
 * airport and a port, laid out by fixed formulas. The FixtureGame constructor assembles network,
 * city and world; the first simulation() call wraps them in a Simulation with its own state and
 * random source that works on the game's network and city. run() ticks it, tallies the work and
 * copies state and random source back, so the game's own copies lag until run() returns. The dump
 * functions flatten state, records, map and city to bytes in a fixed order.
 */
#include <vlk/sim/game_fixtures.hpp>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <type_traits>

#include <vlk/sim/city/market.hpp>
#include <vlk/sim/city/planes.hpp>
#include <vlk/sim/city/ships.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::sim::fixtures {
namespace {

namespace wf = world::fixtures;
using transport::Cell;

// ---- the fixture map ----

// The ground lies at level 3 everywhere, so that the town has a level below it for material.
// Lines of 60 cells from row 4 in direction 3, three columns apart; lines 0..7 carry trains (line
// 7 a goods train), lines 8..13 buses. Each line has two stops, at its cells 20 and 45: a station
// platform of station track there, or a bus stop whose building stands beside the road cell, one
// step in direction 5, facing it (direction 1), as the bus-stop tool builds type 0.
constexpr int kGround = 3;
constexpr unsigned kTrainLines = 8;
constexpr unsigned kLines = 14;
constexpr int kLineCells = 60;
constexpr std::array<std::size_t, 2> kStops{20, 45};
constexpr unsigned kBusSlot0 = 30;
constexpr int kBusStopSide = 5;
constexpr int kBusStopFacing = 1;

constexpr Cell kFactory{100, 20};
constexpr Cell kAirport{90, 92};
constexpr int kSeaX = 112;
constexpr Cell kDock{118, 40};
constexpr int kDockSea = 3;
constexpr std::uint8_t kFullPile = 254;  // four units of material

std::vector<Cell> line_cells(unsigned line) { return run(Cell{static_cast<int>(3 * line + 31), 4}, 3, kLineCells); }

transport::Network fixture_network() {
  world::MapFiles files = flat_map_files(kGround);
  Records records;
  TrackPainter paint(files);
  unsigned station = 0;
  unsigned stop = 0;
  for (unsigned line = 0; line < kLines; ++line) {
    const auto cells = line_cells(line);
    const bool bus = line >= kTrainLines;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const bool end = i == 0 || i + 1 == cells.size();
      std::uint8_t t = bus ? (end ? sprite::kRoadEnd : sprite::kRoad) : (end ? sprite::kRailEnd : sprite::kRail);
      if (!bus && (i == kStops[0] || i == kStops[1])) t = station::kTrack[0];
      paint.put(cells[i], kGround, t);
    }
    for (const std::size_t at : kStops) {
      // A bus stop is anchored on its building's cell beside the road, whereas a station is
      // anchored one cell before its platform: cell 19 for the platform at 20.
      if (bus) records.bus_stop(stop++, step(cells[at], kBusStopSide), kGround, kBusStopFacing);
      else records.station(station++, cells[at - 1], kGround, 3, 0x0001);
    }
    const unsigned slot = bus ? kBusSlot0 + (line - kTrainLines) : line;
    const std::uint8_t m = bus ? model::kBus : line + 1 == kTrainLines ? model::kGoods : model::kTrain;
    const unsigned cars = bus ? 1 : 3;
    const std::size_t head = 5 + 4 * line;
    std::vector<Cell> at;
    for (unsigned c = 0; c < cars; ++c) at.push_back(cells[head - c]);
    records.vehicle(slot, m, at, 3, kGround);
    // The flag is added after vehicle(), which replaces the whole at table with its result.
    if (m == model::kGoods) records.at[slot * 64] |= transport::Vehicle::kGoods;
  }
  return make_network(files, records, transport_tables(city_exe_content()));
}

// A refused sprite ends the setup with an exception, so a test can't go on with a partly painted
// map.
void paint(transport::Network& net, int x, int y, int level, std::uint8_t s) {
  if (!net.map.set_cell_sprite(x, y, level, s)) throw std::logic_error("fixture game: the catalogue refused a sprite");
}

// The cell gets its plain sprite first, then the pile goes in as track sprite on the same level.
void pile(transport::Network& net, int x, int y, int level) {
  paint(net, x, y, level, city_sprite::kPlain);
  if (!net.map.set_track_sprite(x, y, level, kFullPile)) throw std::logic_error("fixture game: the catalogue refused a pile");
}

// Town blocks around the lines: houses, shops and offices, and open ground where the town grows,
// with a pile of material under every cell; the factory with ground for its piles beside it.
void paint_town(transport::Network& net) {
  // The zero entries leave open ground. Even rows repeat this list by column and odd rows are
  // shifted by three entries: (0, 0) gets a house, (1, 0) stays open, and (1, 1) gives 10 % 6 = 4,
  // an office.
  constexpr std::array<std::uint8_t, 6> kMix{city_sprite::kHouse, 0, city_sprite::kShop, 0, city_sprite::kOffice, 0};
  for (int y = 0; y < 68; ++y) {
    for (int x = 0; x < 76; ++x) {
      // Cells with a line's track are passed over and get neither a town sprite nor a pile below.
      if (net.map.track_sprite(x, y, kGround) != transport::kNoSprite) continue;
      paint(net, x, y, kGround, kMix[static_cast<std::size_t>((x * 7 + y * 3) % 6)]);
      pile(net, x, y, kGround - 1);
    }
  }
  // This ground covers columns 96 to 104 and rows 16 to 28, clear of the town's 76 columns. The
  // factory is painted after the loop, which covers its cell too.
  for (int y = kFactory.y - 4; y <= kFactory.y + 8; ++y)
    for (int x = kFactory.x - 4; x <= kFactory.x + 4; ++x) paint(net, x, y, kGround, city_sprite::kPileGround);
  paint(net, kFactory.x, kFactory.y, kGround, city_sprite::kFactoryA);
}

// The bus stops' buildings on their cells, over the town ground painted there: the sprite of
// bus-stop type 0.
void paint_bus_stops(transport::Network& net) {
  // The loop ends at the first inactive record, so it relies on the stops being numbered from 0
  // without a gap. It has to run after paint_town(), which finds no track on these cells and would
  // paint over the buildings.
  for (std::size_t i = 0; i < net.bus_stops.count() && net.bus_stops.active(i); ++i)
    paint(net, net.bus_stops.x(i), net.bus_stops.y(i), net.bus_stops.level(i), station::kBusStop);
}

// Open water east of kSeaX, with the port building beside the dock.
void paint_sea(transport::Network& net) {
  // One cell is painted to obtain a cell type that shows the sea; that type is then stored in the
  // 16 columns from 112 to 127 over 128 rows.
  paint(net, kSeaX, 0, 3, city::kSeaSprite);
  const unsigned type = net.map.cell_type(kSeaX, 0);
  for (int y = 0; y < 128; ++y)
    for (int x = kSeaX; x < 128; ++x) net.map.store_cell_type(x, y, type);
  // The stores above go past paint(), so the map recounts before another cell is painted.
  net.map.recount();
  // Two cells from the dock in direction 7 end one step away, at (118, 39) for the dock at (118,
  // 40). The cell is cleared after the sea is filled in, because the fill would put the water
  // back.
  const Cell building = run(kDock, 7, 2).back();
  paint(net, building.x, building.y, 3, transport::kNoSprite);
}

// Growth types as the kit's tables give them, with even chances, so that the draws choose.
void growth_chances(city::City& city) {
  // Writes 3, 4, 5, 6, 7, 3 and so on over 64 bytes. fixture_game_tables() puts the same pattern
  // into the program content, so the two formulas have to change together.
  for (unsigned i = 0; i < 64; ++i) city.tables.set_u8(14744 + i, static_cast<std::uint8_t>(3 + i % 5));
}

// ---- byte dumps ----

class Dump;
// The records' fields in declaration order (defined below the writer).
void fields(Dump& d, const Station& s);
void fields(Dump& d, const BusStop& s);
void fields(Dump& d, const VehicleSlot& s);
void fields(Dump& d, const Loan& s);
void fields(Dump& d, const MoneyLimits& s);
void fields(Dump& d, const SuperProject& s);
void fields(Dump& d, const ShipCell& s);
void fields(Dump& d, const ShipRecord& s);
void fields(Dump& d, const Ships& s);
void fields(Dump& d, const PlaneCell& s);
void fields(Dump& d, const PlaneRecord& s);
void fields(Dump& d, const Planes& s);
void fields(Dump& d, const Event& s);
void fields(Dump& d, const transport::Cell& s);
void fields(Dump& d, const city::CityStats& s);
void fields(Dump& d, const city::Subsidiaries& s);
void fields(Dump& d, const city::MarketOffer& s);
void fields(Dump& d, const city::SubsidiaryMarket& s);
void fields(Dump& d, const city::Market& s);
void fields(Dump& d, const city::News& s);
void fields(Dump& d, const city::Counters& s);
void fields(Dump& d, const city::Reservation& s);
void fields(Dump& d, const city::CityState& s);

// Collects values as one byte string. put() picks the encoding by type and hands records to their
// fields() overload, so a new record type needs an overload before it compiles. The output has no
// field names or type marks, which makes two dumps comparable only if the same field order wrote
// both.
class Dump {
 public:
  std::vector<std::uint8_t> bytes;

  template <typename T>
  void put(const T& v) {
    // An enum is written as its underlying integer, so its width in the dump follows its
    // declaration.
    if constexpr (std::is_enum_v<T>) {
      put(static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_same_v<T, bool>) {
      bytes.push_back(v ? 1 : 0);
    } else if constexpr (std::is_integral_v<T>) {
      // The low byte goes first, whatever the host's byte order. The cast to unsigned keeps the
      // bit pattern: a 16-bit -2 becomes FE FF.
      const auto u = static_cast<std::make_unsigned_t<T>>(v);
      for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    } else {
      fields(*this, v);
    }
  }
  template <typename T, std::size_t N>
  void put(const std::array<T, N>& a) {
    // No length is written, because an array's size is fixed by its type.
    for (const T& v : a) put(v);
  }
  template <typename T>
  void put(const std::vector<T>& a) {
    // The eight-byte count keeps neighbouring vectors apart: without it {1}, {2, 3} and {1, 2},
    // {3} would give the same bytes.
    put(static_cast<std::uint64_t>(a.size()));
    for (const T& v : a) put(v);
  }
  // std::vector<bool> hands out proxies instead of bool references, so this overload turns each
  // element into a real bool, one byte in the dump.
  void put(const std::vector<bool>& a) {
    put(static_cast<std::uint64_t>(a.size()));
    for (const bool v : a) put(v);
  }
  // Gives the same bytes as a std::vector<std::uint8_t> of equal content, a count and then the
  // data, but copies the data in one block.
  void put(std::span<const std::uint8_t> a) {
    put(static_cast<std::uint64_t>(a.size()));
    bytes.insert(bytes.end(), a.begin(), a.end());
  }
  // The comma fold runs from left to right, so the order of the arguments is the order in the
  // dump.
  template <typename... T>
  void all(const T&... v) {
    (put(v), ...);
  }
};

// The records' fields in declaration order.
void fields(Dump& d, const Station& s) { d.all(s.active, s.byte3, s.word3a); }
// A member that isn't named in its list doesn't reach the dump, so a new field has to be added
// here before a difference in it can show.
void fields(Dump& d, const BusStop& s) { d.all(s.active, s.byte3); }
void fields(Dump& d, const VehicleSlot& s) { d.all(s.model, s.b); }
void fields(Dump& d, const Loan& s) { d.all(s.amount, s.due, s.rate); }
void fields(Dump& d, const MoneyLimits& s) { d.all(s.cash_min, s.cash_max, s.saturate_all); }
void fields(Dump& d, const SuperProject& s) { d.all(s.state, s.flag, s.level, s.px, s.py, s.hx, s.hy, s.lines); }
void fields(Dump& d, const ShipCell& s) { d.all(s.x, s.y); }
void fields(Dump& d, const ShipRecord& s) { d.all(s.active, s.dock, s.dir, s.entry, s.in_dir, s.edge, s.cargo); }
void fields(Dump& d, const Ships& s) {
  d.all(s.phase, s.mid, s.dir, s.cargo, s.hours, s.head, s.tail, s.prev_mid, s.prev_head, s.prev_tail, s.current,
        s.spare, s.records);
}
void fields(Dump& d, const PlaneCell& s) { d.all(s.x, s.y, s.level); }
void fields(Dump& d, const PlaneRecord& s) {
  d.all(s.active, s.dir, s.phase, s.counter, s.pos, s.prev, s.home_x, s.home_y, s.ground, s.entry, s.approach,
        s.liftoff_x, s.liftoff_y, s.descent_x, s.descent_y, s.steps, s.spare);
}
void fields(Dump& d, const Planes& s) { d.all(s.records, s.countdown, s.last); }
void fields(Dump& d, const Event& s) { d.all(s.kind, s.a, s.b); }
void fields(Dump& d, const transport::Cell& s) { d.all(s.x, s.y); }
void fields(Dump& d, const city::CityStats& s) {
  d.all(s.type, s.population, s.tunnels, s.bridges, s.airport, s.ports, s.stations, s.train_slots, s.bus_stops,
        s.bus_slots, s.bus_slots_flag, s.distribution);
}
void fields(Dump& d, const city::Subsidiaries& s) { d.all(s.count, s.x, s.y, s.counter, s.last); }
void fields(Dump& d, const city::MarketOffer& s) { d.all(s.counter, s.last, s.x, s.y, s.rating); }
void fields(Dump& d, const city::SubsidiaryMarket& s) { d.all(s.count, s.offers, s.owned_rating); }
void fields(Dump& d, const city::Market& s) {
  d.all(s.trend, s.ref_index, s.volume, s.outside_holder, s.majority_a, s.majority_b);
}
void fields(Dump& d, const city::News& s) { d.all(s.mem, s.group, s.flag, s.june_year); }
void fields(Dump& d, const city::Counters& s) {
  d.all(s.sites, s.passages, s.passages_filled, s.growth_steps, s.declines, s.towers_started, s.towers_removed,
        s.storeys, s.business, s.stage_ups, s.material_failures, s.factory_units, s.news);
}
void fields(Dump& d, const city::Reservation& s) {
  d.all(s.tool, s.variant, s.group, s.storeys, s.x, s.ys, s.view_level, s.level, s.cells);
}
void fields(Dump& d, const city::CityState& s) {
  d.all(s.growth_index, s.block_index, s.scan_index, s.stage_index, s.factory_phase, s.scenario, s.stats, s.subs,
        s.offers, s.market, s.news, s.building_prices, s.tool_area_w, s.tool_area_h, s.counters, s.build_over_used,
        s.sp_build_over_used, s.demolish_used, s.demolish_town_used, s.reservations, s.reservations_used);
}

}  // namespace

// The order of the body matters: the tables are set before init_from_tables(), the town before the
// bus stops that are painted onto it, and the state is bound before planes and ship are placed in
// it. City and world point at this object's own members until make_simulation() redirects them.
FixtureGame::FixtureGame(std::uint32_t seed)
    : net(fixture_network()),
      rng(seed, TermSource::game_clock),
      city(net),
      transport_world(net, null_world()),
      world(city, &transport_world) {
  city.tables = city_tables();
  city.init_from_tables();
  city.rng = &rng;
  // Has to follow the assignment of city.tables, which would replace these bytes.
  growth_chances(city);
  paint_town(net);
  paint_bus_stops(net);
  paint_sea(net);
  world.bind_state(state);
  // A factory the player owns, an airport with its planes and a port with its ship.
  if (city.state.subs.alloc(0, static_cast<std::uint8_t>(kFactory.x), static_cast<std::uint8_t>(kFactory.y)) < 0)
    throw std::logic_error("fixture game: the factory was refused");
  // The airport and port counts are set directly; planes_place() and ship_add() then fill in the
  // moving parts.
  city.state.stats.airport = 1;
  city::planes_place(city, state, kAirport.x, kAirport.y);
  city.state.stats.ports = 1;
  if (city::ship_add(city, state, kDock.x, kDock.y, kDockSea) < 0) throw std::logic_error("fixture game: no ship");
}

namespace {

// One tick of the fixture game's simulation: the player's share trades before it, the work
// counters after it.
Outcome play_tick(FixtureGame& game, Simulation& sim) {
  // Trades go to the simulation's state, since the game's copy isn't refreshed until run() ends.
  GameState& state = sim.state();
  // On weekday 2 the player buys 20 shares and on weekday 4 sells 10, at sub-tick 0 of hour 10.
  // The company follows the day within 1 to 35: day 40 gives 1 + 5 = 6. A trade that isn't ok
  // leaves the count alone.
  if (state.hour == 10 && state.sub_tick == 0 && (state.weekday == 2 || state.weekday == 4)) {
    const unsigned company = 1u + state.day % 35u;
    const auto result = state.weekday == 2 ? city::buy_shares(game.city, state, company, 20)
                                           : city::sell_shares(game.city, state, company, 10);
    if (result == city::TradeResult::ok) ++game.work.trades;
  }
  // Phases are noted before the tick so that a change during it can be seen. A plane counts as
  // landed when it goes from another phase to parked, and a voyage counts when the ship's phase
  // becomes 3; remaining there adds nothing. The first two planes are watched.
  std::array<std::int16_t, 2> phases{};
  for (std::size_t i = 0; i < 2 && i < state.planes.records.size(); ++i) phases[i] = state.planes.records[i].phase;
  const std::int16_t ship_phase = state.ships.phase;
  const Outcome outcome = sim.tick();
  for (std::size_t i = 0; i < 2 && i < state.planes.records.size(); ++i)
    if (phases[i] != city::plane_phase::parked && state.planes.records[i].phase == city::plane_phase::parked)
      ++game.work.landings;
  if (ship_phase != 3 && state.ships.phase == 3) ++game.work.ship_voyages;
  return outcome;
}

// These totals are assigned, not added, so repeated runs don't count work twice; trades, landings
// and voyages are summed tick by tick in play_tick(). The event total joins those taken from the
// simulation with those the city holds.
void count_work(FixtureGame& game, std::size_t events) {
  game.work.moves = game.net.counters.moves;
  game.work.growth_steps = game.city.state.counters.growth_steps;
  game.work.news = game.city.state.counters.news;
  game.work.events = events + game.city.events.size();
}

}  // namespace

// Made on first use and kept, so successive run() calls continue the same play. Changes to the
// game's state or rng belong before that first call, as run() later overwrites both with the
// driver's.
Simulation& FixtureGame::simulation() {
  if (!sim) sim = make_simulation(*this);
  return *sim;
}

Outcome FixtureGame::run(std::int64_t ticks) {
  Simulation& driver = simulation();
  // Starting from the driver's present outcome means that a game which has ended gets no further
  // tick. With zero ticks the loop is skipped too, but events, state and counters are still
  // brought up to date.
  Outcome outcome = driver.outcome();
  for (std::int64_t t = 0; t < ticks && outcome == Outcome::running; ++t) outcome = play_tick(*this, driver);
  Events raised = driver.take_events();
  events.insert(events.end(), raised.begin(), raised.end());
  state = driver.state();
  rng = driver.rng();
  count_work(*this, events.size());
  return outcome;
}

std::unique_ptr<FixtureGame> make_fixture_game(std::uint32_t seed) { return std::make_unique<FixtureGame>(seed); }

// Takes the map layers and records back out of the network in the form make_network() accepts. The
// result holds its own copies, so the game can play on without changing it.
FixtureMap fixture_map(const FixtureGame& game) {
  const transport::MapLayers& map = game.net.map;
  FixtureMap out;
  out.files.mb = map.mb;
  out.files.mr = map.mr_bytes();
  out.files.mh = map.mh;
  out.files.ma = map.ma;
  out.files.db = map.db;
  out.files.dr = map.dr;
  out.files.dc = map.dc_bytes();
  out.records.at = game.net.at_bytes();
  const auto as = game.net.stations.raw();
  const auto sb = game.net.bus_stops.raw();
  out.records.as.assign(as.begin(), as.end());
  out.records.sb.assign(sb.begin(), sb.end());
  out.records.ap = game.net.ap;
  out.records.pb = game.net.pb;
  return out;
}

// Installs the same tables as the FixtureGame constructor, with the growth chances last because
// assigning city.tables replaces them.
void use_fixture_tables(transport::Network& net, city::City& city) {
  net.tables = transport_tables(city_exe_content());
  city.tables = city_tables();
  city.init_from_tables();
  growth_chances(city);
}

world::GameTables fixture_game_tables() {
  // The growth bytes are changed in the content before the tables are made from it, so they carry
  // the values of growth_chances().
  world::fixtures::ExeContent content = city_exe_content();
  for (unsigned i = 0; i < 64; ++i) content.set_u8(14744 + i, static_cast<std::uint8_t>(3 + i % 5));
  return world::fixtures::game_tables(content);
}

// City and world are redirected from the game's rng and state to the simulation's own; otherwise
// they would keep working on copies that the ticks don't advance. The pointers lead into the new
// simulation, so a second one made for the same game takes them over from the first, and the city
// mustn't draw numbers once its simulation is gone.
std::unique_ptr<Simulation> make_simulation(FixtureGame& game) {
  auto sim = std::make_unique<Simulation>(game.state, game.world, game.rng, game.net.rules);
  sim->attach(&game.net, &game.city);
  game.city.rng = &sim->rng();
  game.world.bind_state(sim->state());
  return sim;
}

std::vector<std::uint8_t> dump_state(const GameState& s) {
  Dump d;
  // The groups run on without separators, so a field added in the middle shifts what follows it,
  // and dumps made before and after such a change don't compare.
  d.all(s.year, s.month, s.day, s.hour, s.sub_tick, s.weekday, s.season, s.year_overflow, s.day_type, s.office_hours,
        s.vehicle_slot, s.fast_forward);
  d.all(s.cash, s.min_cash, s.cash_hist, s.income, s.expense, s.sales_gain, s.interest_income, s.expense_misc,
        s.expense_fees, s.expense_loan_interest);
  d.all(s.subsidiary_sales, s.subsidiary_category, s.subsidiary_row, s.subsidiary_list, s.subsidiary_view);
  d.all(s.aktiva, s.expenses_col, s.liabilities, s.capital, s.revenue_col, s.land, s.buildings, s.vehicles,
        s.subsidiaries, s.shares, s.ytd_profit, s.loans, s.income_tax, s.wealth_tax, s.stammkapital, s.profit,
        s.tax_due, s.land_valuation_active, s.land_sum, s.land_row);
  d.all(s.stations, s.bus_stops, s.vehicle_records, s.vehicle_value_discount);
  d.all(s.shares_held, s.share_price, s.share_price2, s.share_history, s.shares_total);
  d.all(s.loan_slots, s.bank_rate, s.economy_index, s.economy_phase, s.flag_bank_closed, s.flag_loan_surcharge,
        s.milestone_level, s.milestone2_level, s.track_length, s.takeover, s.new_game_setup, s.city_name,
        s.company_name, s.population_history, s.limits, s.super_projects, s.ships, s.planes);
  return d.bytes;
}

std::vector<std::uint8_t> dump_records(const transport::Network& net) {
  Dump d;
  d.put(std::span<const std::uint8_t>(net.at_bytes()));
  // Slots from 52 up follow the at bytes one record at a time; with 52 vehicles or fewer the loop
  // adds nothing. The span makes put() write a length before each record.
  for (std::size_t slot = 52; slot < net.vehicles.size(); ++slot) {
    const auto record = net.vehicles[slot].to_bytes();
    d.put(std::span<const std::uint8_t>(record));
  }
  d.put(net.stations.raw());
  d.put(net.bus_stops.raw());
  d.all(net.ap, net.pb, net.city.a, net.city.b, net.city.c, net.city.size_class, net.news, net.news3_shown,
        net.news3_countdown);
  return d.bytes;
}

// Takes the layers as the map holds them, unlike fixture_map(), which asks for mr and dc as bytes.
std::vector<std::uint8_t> dump_map(const transport::MapLayers& map) {
  Dump d;
  d.all(map.mb, map.mr, map.mh, map.ma, map.db, map.dr, map.dc, map.mx, map.dcx);
  d.put(std::span<const std::uint8_t>(map.piece_bytes()));
  return d.bytes;
}

// Events still held by the city are part of the dump, so two cities with equal state but different
// events differ here.
std::vector<std::uint8_t> dump_city(const city::City& city) {
  Dump d;
  fields(d, city.state);
  d.all(city.events);
  return d.bytes;
}

}  // namespace vlk::sim::fixtures
