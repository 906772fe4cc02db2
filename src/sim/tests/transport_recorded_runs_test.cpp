// Whole runs of the movement code on the busy fixture network, pinned by a hash of everything
// they change: any change to the movement code that is meant to keep its results must keep these.
#include <gtest/gtest.h>

#include <vlk/core/sha256.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::sim::transport {
namespace {

namespace fx = fixtures;

constexpr std::int64_t kDayTicks = 24 * 312;

class Bytes {
 public:
  void add(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  // Wider values little-endian, so that the hash does not depend on the machine.
  void add(std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  template <typename Words>
  void add_words(const Words& words) {
    for (const auto w : words) add(static_cast<std::uint64_t>(w), static_cast<int>(sizeof(w)));
  }
  std::string hash() const { return sha256_hex(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

// The network's records, map layers and statistics and the game state the movement code books
// into, as one SHA-256.
std::string state_hash(const Network& net, const GameState& state) {
  Bytes b;
  for (const Vehicle& v : net.vehicles) b.add(v.to_bytes());
  b.add(net.stations.raw());
  b.add(net.bus_stops.raw());
  b.add(net.ap);
  b.add(net.pb);
  b.add_words(net.map.mr);
  b.add(net.map.dr);
  b.add_words(net.map.dc);
  b.add_words(net.map.dcx);
  for (const FreightStops::Origin& o : net.freight.origin) b.add_words(std::array<unsigned, 3>{o.x, o.y, o.set});
  const Counters& c = net.counters;
  b.add_words(std::array<std::uint64_t, 7>{c.moves, c.arrivals, c.boardings, c.reversals, c.blocked_turns,
                                           c.portal_arrivals, c.freight_transfers});
  b.add_words(std::array<unsigned, 2>{net.news3_shown, net.news3_countdown});
  b.add_words(std::array<unsigned, 6>{state.year, state.month, state.day, state.hour, state.sub_tick, state.weekday});
  b.add(static_cast<std::uint64_t>(state.cash), 8);
  for (const auto* books : {&state.income, &state.expense})
    for (const auto& category : *books)
      for (const auto& period : category) b.add_words(period);
  return b.hash();
}

TEST(TransportRecordedRuns, YearOnTheBusyNetworkEndsInTheRecordedState) {
  Network net = fx::busy_network();
  GameState state;
  fx::run_vehicles(net, state, 365 * kDayTicks);
  EXPECT_EQ(state.year, 2);
  EXPECT_EQ(state.month, 4);
  EXPECT_EQ(state.day, 1);
  EXPECT_GT(net.counters.moves, 2000000u);
  EXPECT_EQ(state_hash(net, state), "cc18641a82b76d488d16b7854b3d316ebe411337fb9cd5772fa995c667d0120e");
}

TEST(TransportRecordedRuns, CrowdedLinesEndInTheRecordedStates) {
  struct Case {
    const char* name;
    bool fixes;
    const char* hash;
  };
  const std::vector<Case> cases{
      {"DOS rules", false, "3855b2e519aeb2ea141e7bcc7ca434f065f5ee0c6997001ea989787adc6ebff6"},
      {"movement fixes", true, "bad4dc89290f37dca0e058affec03df0f804a07a4cd2fc8a27d7a8c83c45a1f7"},
  };
  for (const Case& c : cases) {
    Network net = fx::busy_network(true);
    if (c.fixes) {
      FixOptions& fix = net.rules.fix;
      fix.station_track_field = fix.schedule_12_13 = fix.station_revenue_stat = fix.boarding_cost_category = true;
      fix.freight_income = fix.no_self_block = fix.reversal_sprites = fix.station_stat_cap = fix.signed_demand = true;
      net.rules.tweak.freight_stop_control = true;
    }
    GameState state;
    fx::run_vehicles(net, state, 20 * kDayTicks);
    // The run must really make vehicles meet, wait and stop.
    EXPECT_GT(net.counters.blocked_turns, 1000u) << c.name;
    EXPECT_GT(net.counters.arrivals, 1000u) << c.name;
    EXPECT_EQ(state_hash(net, state), c.hash) << c.name;
  }
}

}  // namespace
}  // namespace vlk::sim::transport
