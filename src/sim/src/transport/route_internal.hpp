#pragma once
// Helpers of the route code that the movement code shares: the neighbour offsets of one
// direction read once per scan, and a map of the cells that vehicles stand on near a moving
// vehicle, built once per move so that the occupancy tests of the look-ahead and the move skip
// the full scan of every vehicle where no car can stand.
#include <array>
#include <cstdint>

#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::transport::detail {

// The neighbour offsets of the directions used so far, read from the tables on first use.
class Steps {
 public:
  explicit Steps(const Tables& tables) : tables_(tables) {}
  Cell step(Cell c, unsigned d) {
    d &= 7u;
    if (((known_ >> d) & 1u) == 0) read(d);
    return Cell{c.x + dx_[static_cast<unsigned>(c.y) & 1u][d], c.y + dy_[d]};
  }
  // The largest |dx| (either row parity) and |dy| of one step in direction d.
  int reach_x(unsigned d) {
    d &= 7u;
    if (((known_ >> d) & 1u) == 0) read(d);
    return reach_x_[d];
  }
  int reach_y(unsigned d) {
    d &= 7u;
    if (((known_ >> d) & 1u) == 0) read(d);
    return reach_y_[d];
  }

 private:
  void read(unsigned d);
  const Tables& tables_;
  std::array<std::array<int, 8>, 2> dx_{};
  std::array<int, 8> dy_{};
  std::array<int, 8> reach_x_{};
  std::array<int, 8> reach_y_{};
  std::uint32_t known_ = 0;
};

// The cells with a car on them within a 32 x 32 box around a vehicle's head, where its look-ahead
// and its move look. Inside the box a clear cell is certain; outside it every cell counts as
// perhaps occupied, so the caller scans the vehicles as usual.
class Occupancy {
 public:
  Occupancy(const Network& net, Cell centre) noexcept : x0_(centre.x - 16), y0_(centre.y - 16) {
    for (const Vehicle& v : net.vehicles) {
      if (!v.on_map()) continue;
      const Car* c = v.cars.data();
      switch (v.n()) {  // unrolled: this runs over every vehicle on every move
        case 5: add(c[4].x, c[4].y); [[fallthrough]];
        case 4: add(c[3].x, c[3].y); [[fallthrough]];
        case 3: add(c[2].x, c[2].y); [[fallthrough]];
        case 2: add(c[1].x, c[1].y); [[fallthrough]];
        default: add(c[0].x, c[0].y);
      }
    }
  }
  void add(int x, int y) noexcept {
    const auto dx = static_cast<unsigned>(x - x0_);
    const auto dy = static_cast<unsigned>(y - y0_);
    if (dx < 32 && dy < 32) rows_[dy] |= 1u << dx;
  }
  bool maybe(int x, int y) const noexcept {
    const auto dx = static_cast<unsigned>(x - x0_);
    const auto dy = static_cast<unsigned>(y - y0_);
    return dx >= 32 || dy >= 32 || ((rows_[dy] >> dx) & 1u) != 0;
  }

 private:
  int x0_;
  int y0_;
  std::array<std::uint32_t, 32> rows_{};
};

// `follow`, testing occupied cells through the filter when one is given.
int follow_with(const Network& net, unsigned slot, Position& pos, FollowMode mode, const Occupancy* occupied);

}  // namespace vlk::sim::transport::detail
