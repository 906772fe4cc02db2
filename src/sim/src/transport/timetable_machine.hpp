#pragma once
// The timetable machine: recovers a vehicle's timetable from the stop and junction bits by
// driving a private image of the vehicle round its track, and writes new bits for an edited
// timetable by searching the track for a way between two stops. It follows the DOS game's
// timetable router step for step (step rules, stop test, search order and limits), so an edited
// timetable gets the bytes the DOS game would write.
//
// The machine is one fixed-size object meant for the caller's stack; nothing in it allocates.
#include <array>
#include <cstdint>

#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/timetable.hpp>

namespace vlk::sim::transport::detail {

inline constexpr std::array<std::uint16_t, 5> kPlatformMask{0x0001, 0x0004, 0x0040, 0x0100, 0x1000};

// The 2-bit code of platform cell j (0..6) of a station; without the fix the DOS game shifts the
// field byte by j mod 4 only and does not mask it.
unsigned platform_cell_code(const StopTable& stations, std::size_t station, unsigned j, bool fixed);
// The platform of platform cell j: cells 0, 1, 3, 4, 6 hold platforms 0..4.
int platform_of_cell(unsigned j) noexcept;
// Whether platform p exists in the station's platform field.
bool platform_exists(const StopTable& stations, std::size_t station, unsigned p);
// The wait in sixths of an hour at a stop with this departure nibble and pm bit, at hour:sub_tick.
int wait_sixths(unsigned nibble, unsigned pm, int hour, int sub_tick) noexcept;

class Machine {
 public:
  static constexpr int kRoutes = 64;
  static constexpr int kEntries = 64;
  static constexpr int kTraceRoute = 63;
  using Entry = std::array<std::uint8_t, 4>;

  // `out` is the network routing writes go to; null for listing.
  Machine(const Network& net, Network* out, unsigned slot, int hour, int sub_tick);

  // Builds the list; 0 closed, -1 no stop on the round, -2 failed (see `error`).
  int trace();
  // Finds and writes a way from the last entry of route 63 to the stop: the route index 0..62,
  // -1 when there is no way on any allowed platform, -2 on an error.
  int route_to(int stop, int platform, int dir, int mode);
  // Records reaching a stop in a route: 0 go on, 1 dead, 2 error, 128 + route when the target is
  // reached.
  int reach_stop(int route, int stop, int dir, int platform);
  // Runs the image along its present timetable, recording stops in `route`; 0 closed, -2 error.
  int run_trace(int route);

  // Runs the vehicle along its timetable to the stop (platform, dir) and makes the stop where it
  // arrived the routing start (route 63); false (error 4) when it does not get there.
  bool drive_to(int stop, int platform, int dir);
  void set_target(int stop, int platform, int dir) noexcept;
  // Makes route 63 hold the start marker at the vehicle as it stands.
  int start_here();

  const std::array<StopRow, kStopRows>& rows() const noexcept { return list_; }
  int rows_n() const noexcept { return list_n_; }
  int error() const noexcept { return error_; }
  void set_error(int e) noexcept { error_ = e; }
  std::uint8_t image_diagram_id() const noexcept { return at_.diagram_id; }
  std::uint16_t time() const noexcept { return time_; }
  // The image after the last operation (for tests).
  const Vehicle& image() const noexcept { return at_; }
  // One step of the image and its stop test (exposed for tests).
  void step();
  int stop_test();
  int hit() const noexcept { return hit_; }
  int hit_platform() const noexcept { return plat_; }

 private:
  struct Pos {
    int x = 0;
    int y = 0;
    std::uint8_t level = 0;
    int d = 0;
  };

  void reverse() noexcept;
  int follow(Pos& p);
  void station_platform(const Car& car, int& stop, int& platform) const;
  unsigned turn_bit(int stop) const;
  int trace_list();
  void build_list(int start);
  int first_stop_pass_junction();
  int pass_junction(int route, bool record);
  int find_ap(const Car& car) const;
  int find_pb(const Car& car) const;
  bool append(int route, int b0, int b1, int b2, int b3, std::uint8_t choice);
  int free_route(bool need_live) const;
  void fork_copy(int from, int to);
  bool search_junction(int route);  // false fails the attempt
  bool train_junction(int route);
  bool bus_junction(int route);
  void kill(int route) noexcept { live_[static_cast<std::size_t>(route)] = 0xFFFF; }
  bool live(int route) const noexcept { return live_[static_cast<std::size_t>(route)] != 0xFFFF; }
  Entry& entry(int route, int k) noexcept { return entries_[static_cast<std::size_t>(route)][static_cast<std::size_t>(k)]; }
  std::uint8_t& choice(int route, int k) noexcept { return choices_[static_cast<std::size_t>(route)][static_cast<std::size_t>(k)]; }
  std::uint8_t& count(int route) noexcept { return counts_[static_cast<std::size_t>(route)]; }
  int search();  // the search rounds of one attempt: the route found, -1 failed
  void apply_route(int route, int start, int n);
  void write_stop(int stop, int turn, int nibble);
  bool is_stop(int b0) const noexcept { return b0 < junction_base_; }

  const Network& net_;
  Network* out_;
  unsigned slot_;
  bool train_;
  bool extra_;
  int junction_base_;
  Vehicle at_;
  Vehicle scratch_;
  int hour_;
  int sub_;
  std::int16_t base_;
  std::uint16_t time_ = 0;
  int error_ = 0;
  int hit_ = -1;
  int plat_ = -1;
  int stop_len_ = 0;
  int junction_ = 0;
  int look_ = 0;
  std::array<int, 3> choices3_{-1, -1, -1};
  int target_st_ = 255;
  int target_pl_ = 255;
  int target_dir_ = 255;
  std::array<std::uint8_t, 4> ends_{255, 255, 255, 0};
  std::array<std::array<Entry, kEntries>, kRoutes> entries_{};
  std::array<std::uint8_t, kRoutes> counts_{};
  std::array<std::uint16_t, kRoutes> live_{};
  std::array<std::array<std::uint8_t, kEntries>, kRoutes> choices_{};
  std::array<Vehicle, kRoutes> snaps_{};
  std::array<StopRow, kStopRows> list_{};
  int list_n_ = 0;
};

}  // namespace vlk::sim::transport::detail
