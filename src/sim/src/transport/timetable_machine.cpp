/*
 * Drives a private copy of a vehicle over the map to read its timetable back from stop and
 * junction bits, and searches the track for new bits. step() moves the image at_ and leaves its
 * findings in hit_, plat_, look_, junction_ and choices3_, which callers use before stepping
 * again. Tracing obeys the stored bits and logs into route 63; searching forks routes 0 to 62,
 * each with its own snapshot. route_to() starts from the last entry and snapshot of route 63, so
 * trace(), start_here() or drive_to() must come first. The way found goes to out_ and back into
 * route 63 for the next leg.
 */
#include "timetable_machine.hpp"

#include <algorithm>
#include <cstdlib>

#include <vlk/core/log.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::transport::detail {
namespace {

// Limits on time_, which grows by one per step while tracing and by one per round of all live
// routes while searching. Passing one sets error 1, so a vehicle that never meets a stop cannot
// run forever.
constexpr int kFirstStopLimit = 5000;
constexpr int kTraceLimit = 20000;
constexpr int kSearchLimit = 1000;
constexpr int kAttempts = 12;
// The first byte of an entry holds either a stop or a junction: values below the base are stops,
// and base plus record number is a junction. For a train, 63 therefore means junction record 3.
constexpr int kTrainJunctionBase = 60;
constexpr int kBusJunctionBase = 40;
constexpr std::uint8_t kRoadJunctionSprite = 142;
// Stored in byte 2 of an entry during a search to say that this search has been there. A trace
// uses the same byte for the time or a pass count, so route_to() clears it before searching.
constexpr std::uint8_t kMarked = 1;

// Results of follow(). kDrained means that the whole vehicle has been swallowed by a portal piece.
constexpr int kMove = 0;
constexpr int kBlocked = -1;
constexpr int kDrained = -2;

std::uint16_t platform_field(const StopTable& stations, std::size_t station) {
  return static_cast<std::uint16_t>(stations.byte(station, 58) | stations.byte(station, 59) << 8);
}

// Valid for stop entries only: byte 2 of a junction entry counts repeated passes instead of
// holding the low half of a time.
int entry_time(const Machine::Entry& e) noexcept { return e[2] | e[3] << 8; }

}  // namespace

// Four cells share a byte. With the fix, cell 5 reads bits 2-3 of byte 59; without it, the same
// byte is shifted by 1 and left unmasked, so the result can be greater than 3. Callers may rely on
// the test against 0 and 3, not on a range.
unsigned platform_cell_code(const StopTable& stations, std::size_t station, unsigned j, bool fixed) {
  const unsigned byte = stations.byte(station, 58 + j / 4);
  return fixed ? (byte >> (2 * (j % 4))) & 3u : byte >> (j % 4);
}

// Cells 2 and 5 give the same numbers as cells 3 and 6, namely 2 and 4, so every cell from 0 to 6
// has a result within 0..4.
int platform_of_cell(unsigned j) noexcept {
  if (j == 6) return 4;
  return j > 2 ? static_cast<int>(j) - 1 : static_cast<int>(j);
}

// The masks pick the low bit of the two-bit codes of cells 0, 1, 3, 4 and 6, so a cell with code 2
// does not count. Both range checks must stay ahead of the field read.
bool platform_exists(const StopTable& stations, std::size_t station, unsigned p) {
  return p < kPlatformMask.size() && station < stations.count() && (platform_field(stations, station) & kPlatformMask[p]) != 0;
}

// Nibbles below 12 name a fixed hour. With nibble 8, pm 0 at 7:104 the clock is 7*6 + 2 = 44
// sixths and the wait is 48 - 44 = 4. Exactly at the hour the wait is a whole day, 144, not 0.
// Nibble 14 waits one hour; 12, 13 and 15 do not wait.
int wait_sixths(unsigned nibble, unsigned pm, int hour, int sub_tick) noexcept {
  if (nibble < 12) {
    const int h = static_cast<int>(nibble + 12 * pm);
    const int t = sub_tick / 52 + hour * 6;
    int wait = 6 * h - t;
    if (t >= 6 * h) wait += 144;
    return wait;
  }
  return nibble == 14 ? 6 : 0;
}

// Slots below 30 are trains, and a slot outside the vehicle table gets an empty vehicle, which
// trace() rejects through its model. base_ is the starting clock in sixths of an hour, to which
// time_ is added later.
Machine::Machine(const Network& net, Network* out, unsigned slot, int hour, int sub_tick)
    : net_(net),
      out_(out),
      slot_(slot),
      train_(slot < 30),
      extra_(slot >= 52 && slot < kVehicleSlots),
      junction_base_(slot < 30 ? kTrainJunctionBase : kBusJunctionBase),
      at_(slot < kVehicleSlots ? net.vehicles[slot] : Vehicle{}),
      scratch_(at_),
      hour_(hour),
      sub_(sub_tick),
      base_(static_cast<std::int16_t>(sub_tick / 52 + hour * 6)) {
  for (StopRow& row : list_) row = StopRow{};
}

// reach_stop() takes 255 as any platform or any direction, while run_trace() compares the values
// exactly.
void Machine::set_target(int stop, int platform, int dir) noexcept {
  target_st_ = stop;
  target_pl_ = platform;
  target_dir_ = dir;
}

// ---- the vehicle image ----

void Machine::reverse() noexcept {
  // There is one more direction than there are cars, so n + 1 entries are mirrored and then turned
  // by half a circle: {1, 1, 3} for two cars becomes {7, 5, 5}. Calling this twice restores the
  // image, which the stop tests for a turned train depend on.
  const unsigned n = at_.n();
  for (unsigned i = 0; i < n / 2; ++i) std::swap(at_.cars[i], at_.cars[n - 1 - i]);
  std::reverse(at_.dirs.begin(), at_.dirs.begin() + n + 1);
  for (auto& d : at_.dirs) d = static_cast<std::uint8_t>((d + 4) & 7);
  at_.flags ^= Vehicle::kReversed;
}

// Moves p one cell along the track and reports the exits of a junction entered on the way. The
// level byte packs the level in the low nibble and the height within a slope, 0 to 4, in the high
// one. p changes only when the move succeeds, and its direction is the straight exit; the caller
// picks a branch afterwards.
int Machine::follow(Pos& p) {
  choices3_ = {-1, -1, -1};
  junction_ = 0;
  const Tables& tb = net_.tables;
  const MapLayers& map = net_.map;
  const int level = p.level & 15;
  int phase = p.level >> 4;
  const int d = p.d & 7;
  const std::uint8_t t = map.track_sprite(p.x, p.y, level);
  const int k = track_kind(tb, t);
  // On a portal piece the front stays where it is: kMove with p unchanged lets step() pull the
  // other cars into the same cell. Once the last car equals the first, the vehicle is drained. The
  // flag switches this test off so that the vehicle can drive out again.
  if (k == -1 && (at_.flags & Vehicle::kInPortal) == 0) {
    const Car& tail = at_.cars[at_.n() - 1];
    return at_.cars[0] == tail ? kDrained : kMove;
  }

  const Cell next = neighbour(tb, p.x, p.y, d);
  std::uint8_t t2 = 0;
  int new_level = level;
  bool slope = false;
  // Leaving the top of a climb continues one level higher.
  if (is_slope_kind(k) && slope_sign(tb, k, t, d) > 0 && phase == 4) {
    new_level = level + 1;
    phase = 0;
    t2 = map.track_sprite(next.x, next.y, new_level);
    slope = is_slope_kind(track_kind(tb, t2));
  } else {
    const std::uint8_t same = map.track_sprite(next.x, next.y, level);
    // Track on the same level wins. Only when that cell is empty, and there is a level below, does
    // the vehicle go down, entering at height 4; slope stays false there, so the height is not
    // changed a second time for this move.
    if (level == 0 || track_kind(tb, same) != 0) {
      t2 = same;
      slope = is_slope_kind(track_kind(tb, t2));
      if (!slope) {
        new_level = std::min(phase >= 2 ? level + 1 : level, 11);
        phase = 0;
      }
    } else {
      new_level = level - 1;
      phase = 4;
      t2 = map.track_sprite(next.x, next.y, new_level);
    }
  }
  const int k2 = track_kind(tb, t2);
  // Height runs over into the neighbouring level: a sum of 5 becomes height 1 one level up, and a
  // sum of 0 becomes height 4 one level down.
  if (slope) {
    phase += slope_sign(tb, k2, t2, d);
    if (phase <= 0) {
      --new_level;
      phase = 4;
    } else if (phase > 4) {
      ++new_level;
      phase = 1;
    }
    new_level = std::clamp(new_level, 0, 11);
  } else {
    // A portal piece is entered with the heading unchanged and needs no route lookup.
    if (k2 == -1) {
      p = Pos{next.x, next.y, static_cast<std::uint8_t>(new_level + 16 * phase), d};
      return kMove;
    }
    if (k2 <= 0) return kBlocked;
  }

  const int vclass = vehicle_class(at_.model);
  const int route = route_next(tb, vclass, t2, d);
  if (route == -1) return kBlocked;
  // Results 32 to 47 mark a junction approached from the side where there is a choice, with the
  // exit in the low three bits: 37 is a junction with straight exit 5.
  const bool at_junction = route >= 32 && route <= 47;
  const int straight = route & 7;
  if (train_) {
    // junction_ is set for the piece itself, even when approached from a side without a choice.
    // choices3_ then stays at -1 and the pass is still noticed.
    if (t2 >= 80 && t2 <= 95) junction_ = 1;
    if (at_junction) {
      choices3_[0] = straight;
      // Sprites 80 to 87 branch one direction up and 88 to 95 one down, modulo 8: sprite 90 with
      // straight 0 branches to 7.
      choices3_[1] = (t2 <= 87 ? straight + 1 : straight - 1) & 7;
    }
  } else {
    if (t2 == kRoadJunctionSprite) junction_ = 1;
    if (at_junction) {
      // The index in this array is the value kept in the two-bit junction field: 0 straight, 1 for
      // plus two, 2 for minus two. Exits the vehicle cannot enter stay -1, so the positions must
      // not be closed up.
      const std::array<int, 3> exits{straight, (straight + 2) & 7, (straight - 2) & 7};
      for (std::size_t i = 0; i < exits.size(); ++i)
        if (road_can_enter(net_, next.x, next.y, new_level, exits[i], vclass)) choices3_[i] = exits[i];
    }
  }
  p = Pos{next.x, next.y, static_cast<std::uint8_t>(new_level + 16 * phase), straight};
  return kMove;
}

// Waits first, then moves. hit_ is cleared before the countdowns, so a stop is reported once, on
// the step that reaches it, and not again while the vehicle stands there.
void Machine::step() {
  hit_ = -1;
  junction_ = 0;
  if (at_.countdown > 0) {
    --at_.countdown;
    return;
  }
  if (at_.speed_countdown > 0) {
    --at_.speed_countdown;
    return;
  }
  at_.speed_countdown = at_.speed_delay;

  Pos p{at_.cars[0].x, at_.cars[0].y, at_.cars[0].level, at_.dirs[0]};
  const int r = follow(p);
  // Blocked track turns the vehicle on the spot; it moves off on a later step.
  if (r != kMove && r != kDrained) {
    reverse();
    return;
  }
  // The ranges overlap and shift towards higher indices, so they are copied from the back. The old
  // front car and direction survive in index 1 while index 0 is filled anew.
  std::copy_backward(at_.cars.begin(), at_.cars.end() - 1, at_.cars.end());
  std::copy_backward(at_.sprite_codes.begin(), at_.sprite_codes.end() - 1, at_.sprite_codes.end());
  std::copy_backward(at_.dirs.begin(), at_.dirs.end() - 1, at_.dirs.end());
  at_.dirs[0] = static_cast<std::uint8_t>(p.d & 7);
  at_.cars[0] = Car{static_cast<std::uint8_t>(p.x), static_cast<std::uint8_t>(p.y), p.level};
  if (r == kDrained) {
    // The vehicle leaves the portal with its former tail in front. Without the flag the next
    // follow() would find it drained again; the first real move clears it.
    reverse();
    at_.countdown = 12;
    at_.flags |= Vehicle::kInPortal;
    return;
  }
  at_.flags &= static_cast<std::uint8_t>(~Vehicle::kInPortal);
  stop_len_ = stop_test();
  if (stop_len_ < 0) return;

  // Looks past the stop for the end of the track, skipping one or two cells first for short
  // trains. A dead end turns the vehicle at once and is remembered as look_ 0, so that run_trace()
  // does not turn it a second time.
  Pos ahead{at_.cars[0].x, at_.cars[0].y, at_.cars[0].level, at_.dirs[0]};
  const int hops = (at_.cars_n == 2 || at_.cars_n == 0) ? 2 : (at_.cars_n == 3 || at_.cars_n == 4) ? 1 : 0;
  for (int i = 0; i < hops; ++i) {
    const Cell c = neighbour(net_.tables, ahead.x, ahead.y, ahead.d);
    ahead.x = c.x;
    ahead.y = c.y;
  }
  if (follow(ahead) == kBlocked) {
    reverse();
    look_ = 0;
  } else {
    look_ = -1;
  }
  // The look ahead goes through follow() and may have found a junction the vehicle has not
  // reached, which must not be handled as entered.
  junction_ = 0;
  at_.countdown = static_cast<std::uint8_t>(stop_len_);
}

// Walks up to seven cells from the station along its orientation. Code 0 ends the station, while a
// cell with code 3 is passed over without matching. The whole level byte is compared, slope height
// included. The outputs stay untouched when nothing matches, so the caller presets them to -1.
void Machine::station_platform(const Car& car, int& stop, int& platform) const {
  const StopTable& st = net_.stations;
  const bool fixed = net_.rules.fix.station_track_field;
  for (std::size_t i = 0; i < st.count() && st.active(i); ++i) {
    Cell c{st.x(i), st.y(i)};
    const int o = static_cast<int>(st.orientation(i));
    for (unsigned j = 0; j < 7; ++j) {
      c = neighbour(net_.tables, c.x, c.y, o);
      const unsigned code = platform_cell_code(st, i, j, fixed);
      if (code == 0) break;
      if (code != 3 && c.x == car.x && c.y == car.y && st.level(i) == car.level) {
        stop = static_cast<int>(i);
        platform = platform_of_cell(j);
        return;
      }
    }
  }
}

// Returns the wait, or -1 for no stop; 0 is a valid stop without a wait. A train counts as stopped
// when its middle car is on a platform cell and all its cars point the same odd direction. A bus
// is tested by its front car alone. The wait depends on hour_ and sub_, which run_trace() sets to
// simulated time.
int Machine::stop_test() {
  hit_ = -1;
  int stop = -1;
  int platform = -1;
  if (train_) {
    plat_ = -1;
    const unsigned n = at_.n();
    const unsigned m = (n - 1) / 2;
    if ((at_.dirs[m] & 1u) == 0) return -1;
    for (unsigned i = 1; i < n; ++i)
      if (at_.dirs[i] != at_.dirs[0]) return -1;
    station_platform(at_.cars[m], stop, platform);
  } else {
    if ((at_.dirs[0] & 1u) == 0) return -1;
    stop = bus_stop_at(net_, at_.cars[0]);
  }
  if (stop < 0) return -1;
  const StopFields f = stop_fields(net_, slot_, static_cast<unsigned>(stop));
  const int wait = wait_sixths(f.nibble, f.pm, hour_, sub_);
  hit_ = stop;
  if (train_) plat_ = platform;
  return wait;
}

unsigned Machine::turn_bit(int stop) const {
  if (stop < 0 || stop == kNoStop) return 0;
  return stop_fields(net_, slot_, static_cast<unsigned>(stop)).turn;
}

// ---- routes ----

bool Machine::append(int route, int b0, int b1, int b2, int b3, std::uint8_t c) {
  // A route takes at most 63 entries; the next one sets error 2 and changes nothing.
  const int k = count(route);
  if (k >= kEntries - 1) {
    error_ = 2;
    return false;
  }
  entry(route, k) = Entry{static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1), static_cast<std::uint8_t>(b2),
                          static_cast<std::uint8_t>(b3)};
  choice(route, k) = c;
  count(route) = static_cast<std::uint8_t>(k + 1);
  return true;
}

// The first record with a zero x ends the table. The slope height in the level byte is ignored, so
// records match by level alone.
int Machine::find_ap(const Car& car) const {
  for (std::size_t rec = 0; rec < kApRecords; ++rec) {
    const std::uint8_t* r = &net_.ap[rec * kApStride];
    if (r[0] == 0) break;
    if (r[0] == car.x && r[1] == car.y && r[2] == (car.level & 15)) return static_cast<int>(rec);
  }
  return -1;
}

int Machine::find_pb(const Car& car) const {
  for (std::size_t rec = 0; rec < kPbRecords; ++rec) {
    const std::uint8_t* r = &net_.pb[rec * kPbStride];
    if (r[0] == 0) break;
    if (r[0] == car.x && r[1] == car.y && r[2] == (car.level & 15)) return static_cast<int>(rec);
  }
  return -1;
}

// Looks for a route with no entries. Killed routes keep theirs, so they are not handed out again
// within an attempt, and their marks go on blocking other routes.
int Machine::free_route(bool need_live) const {
  for (int r = 0; r < kTraceRoute; ++r)
    if (counts_[static_cast<std::size_t>(r)] == 0 && (!need_live || live(r))) return r;
  return -1;
}

// Copies the history but not the snapshot: the caller has to set snaps_ for the new route,
// otherwise it would run from a stale position.
void Machine::fork_copy(int from, int to) {
  const int n = count(from);
  for (int k = 0; k < n; ++k) {
    entry(to, k) = entry(from, k);
    choice(to, k) = choice(from, k);
  }
  count(to) = static_cast<std::uint8_t>(n);
  live_[static_cast<std::size_t>(to)] = 0;
}

// ---- tracing ----

int Machine::pass_junction(int route, bool record) {
  // Steers the image by the stored bits. With record set it returns 1 when the pass counter wraps
  // and -2 when the route is full.
  const Car& car = at_.cars[0];
  int rec = -1;
  int dir = at_.dirs[0];
  if (train_) {
    rec = find_ap(car);
    if (choices3_[0] != -1) {
      if (rec >= 0) {
        const int bit = ap_choice(net_, car.x, car.y, car.level & 15, slot_);
        const int to = choices3_[static_cast<std::size_t>(bit == 1 ? 1 : 0)];
        if (to >= 0) dir = to;
      } else {
        VLK_LOG_WARN("transport", "route trace: junction piece without AP record at ({}, {})", car.x, car.y);
      }
    }
  } else {
    rec = find_pb(car);
    const unsigned byte = rec >= 0 ? pb_field_byte(net_, static_cast<unsigned>(rec), slot_) : 0u;
    // Each odd heading has its own two bits: heading 5 uses bits 4-5. Value 3 tries exits 1 and 2
    // and never goes straight; value 2 tries 2, 0, 1. The first open exit is taken.
    const int c = static_cast<int>((byte >> (static_cast<unsigned>(dir) & 6u)) & 3u);
    const int start = c == 3 ? 1 : c;
    const int tries = c == 3 ? 2 : 3;
    bool found = false;
    for (int i = 0; i < tries && !found; ++i) {
      const int e = choices3_[static_cast<std::size_t>((start + i) % 3)];
      if (e >= 0) {
        dir = e;
        found = true;
      }
    }
    if (!found) error_ = 3;
  }
  at_.dirs[0] = static_cast<std::uint8_t>(dir & 7);
  if (!record) return 0;

  // A junction without a record gets the index just past the last one, which apply_route()
  // recognises and does not write.
  const int idx = junction_base_ + (rec >= 0 ? rec : static_cast<int>(train_ ? kApRecords : kPbRecords));
  // Repeated passes with the same exit share one entry. Its counter starts at 0 and is back there
  // after 256 repeats, which ends a round that goes through junctions without closing at a stop.
  for (int k = 0; k < count(route); ++k) {
    Entry& e = entry(route, k);
    if (e[0] == idx && (e[1] & 15) == (dir & 7)) {
      ++e[2];
      return e[2] == 0 ? 1 : 0;
    }
  }
  const std::uint8_t c = train_ ? static_cast<std::uint8_t>(rec >= 0 ? ap_choice(net_, car.x, car.y, car.level & 15, slot_) : 0) : 0;
  if (!append(route, idx, dir & 7, 0, 0, c)) return -2;
  return 0;
}

int Machine::run_trace(int route) {
  for (;;) {
    // One step stands for a sixth of an hour. The clock is replaced while stepping so that waits
    // are computed for the time of arrival: base_ 45 and time_ 5 give 50, that is hour 8 and
    // sub-tick 104. The real clock is put back afterwards.
    const int saved_hour = hour_;
    const int saved_sub = sub_;
    const int t = time_ + base_;
    hour_ = (t / 6) % 24;
    sub_ = (t % 6) * 52;
    step();
    hour_ = saved_hour;
    sub_ = saved_sub;
    ++time_;
    if (time_ > kTraceLimit) {
      error_ = 1;
      return -2;
    }
    if (junction_ != 0) {
      const int j = pass_junction(route, true);
      if (j == 1) return 0;
      if (j == -2) return -2;
    }
    if (hit_ < 0) continue;
    // Obeys the turn bit unless step() has already turned the vehicle at a dead end.
    if (turn_bit(hit_) == 1 && look_ != 0) reverse();
    const int dir = at_.dirs[0] & 7;
    const int pl = train_ ? std::max(plat_, 0) : 0;
    const int b1 = dir + 16 * pl;
    bool closed = false;
    for (int k = 0; k < count(route) && !closed; ++k) {
      const Entry& e = entry(route, k);
      // The round closes on a stop and platform seen before. The direction must match too, except
      // at a dead end.
      closed = e[0] == hit_ && (e[1] >> 4) == pl && (look_ != -1 || (e[1] & 15) == dir);
    }
    // Back at the target (the first stop of a trace) right after another stop.
    if (!closed && hit_ == target_st_ && count(route) > 0) {
      int prev = -1;
      for (int k = count(route) - 1; k >= 0 && prev < 0; --k)
        if (is_stop(entry(route, k)[0])) prev = entry(route, k)[0];
      closed = prev >= 0 && prev != hit_ && (!train_ || (pl == target_pl_ && dir == target_dir_)) &&
               (train_ || dir == target_dir_);
    }
    // The closing stop is appended as well. build_list() finds the start of the loop through this
    // duplicate, and drive_to() takes it as the place of arrival.
    if (!append(route, hit_, b1, time_ & 0xFF, time_ >> 8, static_cast<std::uint8_t>(turn_bit(hit_)))) return -2;
    if (closed) return 0;
  }
}

// Finds the first stop, traces the round from there and builds the rows. Returns 1 when the
// remembered start stop is not on the round, which makes trace() run another pass.
int Machine::trace_list() {
  const Vehicle start = at_;
  // A countdown normally means that the vehicle stands at a stop, but it also runs inside a
  // portal. Under this rule such a vehicle is driven on to its first stop instead.
  const bool modern_wait = net_.rules.modern_construction && (at_.flags & Vehicle::kInPortal) != 0;
  if (at_.countdown == 0 || modern_wait) {
    // Countdowns can keep the vehicle at its start for several steps. Being there counts as a
    // completed round only after it has left once.
    bool left = false;
    for (;;) {
      step();
      ++time_;
      if (time_ > kFirstStopLimit) {
        error_ = 1;
        return -2;
      }
      if (junction_ != 0) pass_junction(kTraceRoute, false);
      if (hit_ >= 0) break;
      const bool home = at_.cars[0] == start.cars[0] && at_.dirs[0] == start.dirs[0];
      if (!home) {
        left = true;
      } else if (left) {
        for (StopRow& row : list_) row = StopRow{};
        list_n_ = 0;
        return -1;
      }
    }
    if (turn_bit(hit_) == 1) reverse();
  } else {
    stop_test();
    if (hit_ < 0 && train_) {
      // step() may have turned the train after the stop test, which shifts the middle car when the
      // number is even: with four cars index 1 becomes the former index 2. Testing the mirrored
      // image finds the platform again.
      reverse();
      stop_test();
      reverse();
    }
    if (hit_ < 0) {
      error_ = 3;
      return -2;
    }
  }

  const int pl = train_ ? std::max(plat_, 0) : 0;
  const int dir = at_.dirs[0] & 7;
  if (!append(kTraceRoute, hit_, dir + 16 * pl, time_ & 0xFF, time_ >> 8, static_cast<std::uint8_t>(turn_bit(hit_))))
    return -2;
  // The first stop becomes the target, by which run_trace() recognises the end of the round.
  set_target(hit_, pl, dir);
  hit_ = -1;
  stop_len_ = 0;
  junction_ = 0;
  choices3_ = {-1, -1, -1};
  if (run_trace(kTraceRoute) == -2) return -2;
  snaps_[kTraceRoute] = at_;  // a routing may start where the trace ended

  int start_entry = -1;
  if (at_.diagram_id != kNoStop) {
    for (int k = 0; k < count(kTraceRoute) && start_entry < 0; ++k) {
      const Entry& e = entry(kTraceRoute, k);
      if (e[0] == at_.diagram_id && (e[1] & 15) == at_.diagram_link) start_entry = k;
    }
    if (start_entry < 0) {
      // With the start cleared the next pass skips this search, so a further pass cannot ask for
      // yet another.
      at_.diagram_id = kNoStop;
      scratch_.diagram_id = kNoStop;
      return 1;
    }
  }
  build_list(start_entry);
  return error_ == 2 ? -2 : 0;
}

// Turns the stops of route 63 into rows, beginning at entry start, or at 0 when start is negative.
// At most n entries are visited, which bounds the walk across the wrap.
void Machine::build_list(int start) {
  const bool with_start = start >= 0;
  const int n = count(kTraceRoute);
  int k = with_start ? start : 0;
  int shift = 0;
  int last_stop = -1;
  list_n_ = 0;
  for (int processed = 0; processed < n; ++processed) {
    if (k >= n) {
      if (!with_start || last_stop < 0) break;
      // The last stop repeats an earlier entry, where the loop begins. The walk goes on behind
      // that entry, and shift keeps the times growing: with the duplicate at 200 and its partner
      // at 50, shift grows by 150, and an entry at 60 counts as 210. Without an earlier partner
      // the list ends.
      const Entry& last = entry(kTraceRoute, last_stop);
      int same = -1;
      for (int j = 0; j < n && same < 0; ++j) {
        const Entry& e = entry(kTraceRoute, j);
        if (e[0] == last[0] && e[1] == last[1]) same = j;
      }
      if (same == last_stop) break;
      shift += entry_time(last) - entry_time(entry(kTraceRoute, same));
      k = same + 1;
      if (k >= n) break;
    }
    const Entry& e = entry(kTraceRoute, k);
    if (is_stop(e[0])) {
      if (list_n_ >= static_cast<int>(kStopRows)) {
        error_ = 2;
        return;
      }
      StopRow& row = list_[static_cast<std::size_t>(list_n_)];
      const StopFields f = stop_fields(net_, slot_, e[0]);
      // Arrival hour: entry time 20 with base_ 44 and no shift gives 64 / 6, hour 10.
      const int hour = ((entry_time(e) + shift + base_) / 6) % 24;
      row.station = e[0];
      row.hour = static_cast<std::uint8_t>(hour);
      // Flag 1 is a fixed departure hour, 2 a one-hour wait, 0 no wait with 15 as departure.
      // Turning adds 4, and 8 marks the first row of a list with a given start.
      if (f.nibble == 14) {
        row.flags = 2;
        row.departure = static_cast<std::uint8_t>((hour + 1) % 24);
      } else if (f.nibble == 15) {
        row.flags = 0;
        row.departure = 15;
      } else {
        row.flags = 1;
        row.departure = static_cast<std::uint8_t>((f.nibble + 12 * f.pm) % 24);
        // A fixed hour brings the vehicle back to the same time of day on every round, so the
        // recorded times after it hold without an offset.
        shift = 0;
      }
      if (f.turn == 1) row.flags = row.flags == 0 ? 6 : static_cast<std::uint8_t>(row.flags | 4);
      if (list_n_ == 0 && with_start) row.flags |= 8;
      row.platform = static_cast<std::uint8_t>(e[1] >> 4);
      row.dir = static_cast<std::uint8_t>(e[1] & 15);
      ++list_n_;
      last_stop = k;
    }
    ++k;
  }
}

// An empty model or a vehicle off the map fails at once with error 6 or 7. The second pass exists
// for the result 1 of trace_list().
int Machine::trace() {
  if (at_.model == 0) {
    error_ = 6;
    return -2;
  }
  if (!at_.on_map()) {
    error_ = 7;
    return -2;
  }
  int result = 0;
  for (int pass = 0; pass < 2; ++pass) {
    live_.fill(0xFFFF);
    counts_.fill(0);
    time_ = 0;
    scratch_ = at_;
    result = trace_list();
    if (result != 1) break;
  }
  return result;
}

// ---- routing ----

int Machine::start_here() {
  // The marker is not a stop: reach_stop() neither turns the vehicle for it nor forks a second
  // route.
  count(kTraceRoute) = 0;
  live_[kTraceRoute] = 0;
  return reach_stop(kTraceRoute, kNoStop, 0, 0);
}

bool Machine::drive_to(int stop, int platform, int dir) {
  set_target(stop, platform, dir);
  // Route 0 serves as scratch space for the drive. Its last entry, with the image, becomes the
  // sole entry of route 63, and route 0 is emptied again.
  count(0) = 0;
  live_[0] = 0;
  hit_ = -1;
  stop_len_ = 0;
  junction_ = 0;
  choices3_ = {-1, -1, -1};
  const int r = run_trace(0);
  if (r == -2 || count(0) == 0) {
    error_ = 4;
    return false;
  }
  const int last = count(0) - 1;
  entry(kTraceRoute, 0) = entry(0, last);
  choice(kTraceRoute, 0) = choice(0, last);
  count(kTraceRoute) = 1;
  live_[kTraceRoute] = 0;
  snaps_[kTraceRoute] = at_;
  count(0) = 0;
  return true;
}

int Machine::reach_stop(int route, int stop, int dir, int platform) {
  int looped = 0;
  // Marks earlier visits to this stop and platform in any route, dead ones included. An entry
  // marked before means a loop; unmarked ones come from the history copied by route_to() and may
  // be met once. Direction is ignored because the fork below covers the opposite way.
  for (int r = 0; r < kTraceRoute; ++r) {
    for (int k = 0; k < count(r); ++k) {
      Entry& e = entry(r, k);
      if (e[0] == stop && (e[1] >> 4) == platform) {
        if (e[2] == kMarked) looped = 1;
        e[2] = kMarked;
      }
    }
  }
  const auto c = static_cast<std::uint8_t>(turn_bit(stop));
  int d = dir & 7;
  if (c == 1 && stop != kNoStop) {
    reverse();
    d = (d + 4) & 7;
  }
  if (!append(route, stop, d + 16 * platform, kMarked, 0, c)) return 2;
  snaps_[static_cast<std::size_t>(route)] = at_;

  // Tested ahead of the loop result, so reaching the target counts even on a stop already marked.
  // At a dead end either direction will do.
  if (stop == target_st_ && (target_pl_ == 255 || platform == target_pl_) &&
      (target_dir_ == 255 || d == target_dir_ || look_ == 0))
    return 128 + route;
  if (looped != 0 || stop == kNoStop) return looped;

  const int f = free_route(true);
  if (f < 0) {
    error_ = 2;
    return 2;
  }
  // A twin route leaves the stop the other way with the turn bit flipped. Arriving in direction 1
  // on platform 2 without a turn gives entry bytes 33 and 37 with choices 0 and 1. The twin starts
  // two steps later, which favours the present setting when both ways are equally long.
  fork_copy(route, f);
  const Vehicle here = at_;
  reverse();
  at_.countdown = static_cast<std::uint8_t>(at_.countdown + 2);
  snaps_[static_cast<std::size_t>(f)] = at_;
  at_ = here;
  Entry& last = entry(f, count(f) - 1);
  last[1] = static_cast<std::uint8_t>(((d + 4) & 7) + 16 * platform);
  choice(f, count(f) - 1) = static_cast<std::uint8_t>(c ^ 1u);
  return 0;
}

// Killing the route still returns true; false is kept for errors that end the attempt.
bool Machine::train_junction(int route) {
  if (choices3_[0] == -1) choices3_[0] = at_.dirs[0];
  const Car& car = at_.cars[0];
  const int rec = find_ap(car);
  const int bit = rec >= 0 ? std::max(ap_choice(net_, car.x, car.y, car.level & 15, slot_), 0) : 0;
  int primary = choices3_[0];
  int secondary = -1;
  // The exit set at present goes first and the other one is left for a fork. With no choice at
  // this junction there is no secondary.
  if (choices3_[1] != -1) {
    primary = choices3_[static_cast<std::size_t>(bit)];
    secondary = choices3_[static_cast<std::size_t>(1 - bit)];
  }
  at_.dirs[0] = static_cast<std::uint8_t>(primary & 7);
  const int idx = kTrainJunctionBase + (rec >= 0 ? rec : static_cast<int>(kApRecords));
  for (int r = 0; r < kTraceRoute; ++r) {
    for (int k = 0; k < count(r); ++k) {
      Entry& e = entry(r, k);
      const int d = e[1] & 15;
      if (e[0] != idx || (d != primary && d != secondary)) continue;
      // A marked entry means that this search already explored the junction, so the route ends. An
      // unmarked one belongs to an earlier leg: its setting is kept by dropping the fork, since
      // changing it would redirect that leg.
      if (e[2] == kMarked) {
        kill(route);
        return true;
      }
      e[2] = kMarked;
      secondary = -1;
    }
  }
  // Bit 0 is the exit and 0x80 says that nothing was decided here, which makes apply_route() leave
  // the record alone.
  const auto c = static_cast<std::uint8_t>(bit | (secondary < 0 ? 0x80 : 0));
  if (!append(route, idx, primary & 7, kMarked, 0, c)) return false;
  snaps_[static_cast<std::size_t>(route)] = at_;
  if (secondary < 0) return true;
  const int f = free_route(true);
  if (f < 0) {
    error_ = 2;
    return false;
  }
  fork_copy(route, f);
  Vehicle snap = at_;
  snap.dirs[0] = static_cast<std::uint8_t>(secondary & 7);
  snap.countdown = static_cast<std::uint8_t>(snap.countdown + 2);
  snaps_[static_cast<std::size_t>(f)] = snap;
  Entry& last = entry(f, count(f) - 1);
  last[1] = static_cast<std::uint8_t>((last[1] & 0xF0) | (secondary & 7));
  choice(f, count(f) - 1) = static_cast<std::uint8_t>(c ^ 1u);
  return true;
}

// Forks a route for every open exit. Unlike the train case, entries are keyed by the heading on
// arrival, because each heading has its own field in the record.
bool Machine::bus_junction(int route) {
  const Car& car = at_.cars[0];
  const int entry_dir = at_.dirs[0] & 7;
  const int rec = find_pb(car);
  // Open exits in the order straight on, then branch 2, then branch 1.
  std::array<int, 3> open{};
  int n_open = 0;
  for (const int i : {0, 2, 1})
    if (choices3_[static_cast<std::size_t>(i)] != -1) open[static_cast<std::size_t>(n_open++)] = i;
  int stored = 0;
  if ((entry_dir & 1) != 0 && rec >= 0)
    stored = static_cast<int>((unsigned{pb_field_byte(net_, static_cast<unsigned>(rec), slot_)} >> (entry_dir & 6)) & 3u);
  // Same exit rule as in pass_junction(), so the setting kept here is the way the vehicle really
  // takes.
  const int start = stored == 3 ? 1 : stored;
  const int tries = stored == 3 ? 2 : 3;
  int chosen = -1;
  for (int i = 0; i < tries && chosen < 0; ++i) {
    const int e = (start + i) % 3;
    if (choices3_[static_cast<std::size_t>(e)] != -1) chosen = e;
  }
  if (chosen < 0) {
    error_ = 3;
    return false;
  }
  at_.dirs[0] = static_cast<std::uint8_t>(choices3_[static_cast<std::size_t>(chosen)] & 7);
  // A single open exit is no decision, so no entry is made.
  if (n_open < 2) {
    snaps_[static_cast<std::size_t>(route)] = at_;
    return true;
  }

  int empty = 0;
  for (int r = 0; r < kTraceRoute; ++r)
    if (count(r) == 0 && live(r)) ++empty;
  if (empty == 0) {
    error_ = 2;
    return false;
  }
  // Once fewer than 49 routes are free, routes that stray from the target are dropped. least is
  // the smallest grid distance from the target to a junction that ends some route; if it is 5, a
  // bus at distance 8 is dropped and one at 7 goes on.
  if (empty < 49 && target_st_ >= 0 && static_cast<std::size_t>(target_st_) < net_.bus_stops.count()) {
    const int tx = net_.bus_stops.x(static_cast<std::size_t>(target_st_));
    const int ty = net_.bus_stops.y(static_cast<std::size_t>(target_st_));
    int least = 1 << 30;
    for (int r = 0; r < kTraceRoute; ++r) {
      if (count(r) == 0) continue;
      const int b0 = entry(r, count(r) - 1)[0];
      const int j = b0 - kBusJunctionBase;
      if (b0 == kNoStop || j < 0 || j >= static_cast<int>(kPbRecords)) continue;
      const std::uint8_t* pr = &net_.pb[static_cast<std::size_t>(j) * kPbStride];
      least = std::min(least, std::abs(ty - pr[1]) + std::abs(tx - pr[0]));
    }
    if (least != (1 << 30) && std::abs(ty - car.y) + std::abs(tx - car.x) > least + 2) {
      kill(route);
      return true;
    }
  }
  const int idx = kBusJunctionBase + (rec >= 0 ? rec : static_cast<int>(kPbRecords));
  bool forbidden = false;
  for (int r = 0; r < kTraceRoute; ++r) {
    for (int k = 0; k < count(r); ++k) {
      Entry& e = entry(r, k);
      if (e[0] != idx || (e[1] & 15) != entry_dir) continue;
      if (e[2] == kMarked) {
        kill(route);
        return true;
      }
      e[2] = kMarked;
      forbidden = true;
    }
  }
  // An earlier leg pins the junction to its stored exit; otherwise the first open exit is taken
  // here and the rest by forks.
  const int first = forbidden ? chosen : open[0];
  at_.dirs[0] = static_cast<std::uint8_t>(choices3_[static_cast<std::size_t>(first)] & 7);
  if (!append(route, idx, entry_dir, kMarked, 0, static_cast<std::uint8_t>(first))) return false;
  snaps_[static_cast<std::size_t>(route)] = at_;
  if (forbidden) return true;
  for (int i = 1; i < n_open; ++i) {
    const int way = open[static_cast<std::size_t>(i)];
    const int f = free_route(false);
    if (f < 0) {
      error_ = 2;
      return false;
    }
    fork_copy(route, f);
    Vehicle snap = at_;
    snap.dirs[0] = static_cast<std::uint8_t>(choices3_[static_cast<std::size_t>(way)] & 7);
    snap.countdown = static_cast<std::uint8_t>(snap.countdown + 2);
    snaps_[static_cast<std::size_t>(f)] = snap;
    // The exit index itself is the value apply_route() later writes into the two-bit field.
    choice(f, count(f) - 1) = static_cast<std::uint8_t>(way);
  }
  return true;
}

bool Machine::search_junction(int route) { return train_ ? train_junction(route) : bus_junction(route); }

// Moves each live route one step per round, so the first to arrive needs the fewest steps, fork
// delays included. Returns -1 when no route is left alive, when a step fails or when the round
// limit is reached.
int Machine::search() {
  for (;;) {
    if (time_ + 1 >= kSearchLimit) {
      error_ = 1;
      return -1;
    }
    bool stepped = false;
    for (int r = 0; r < kTraceRoute; ++r) {
      if (!live(r) || count(r) == 0) continue;
      // The machine has one image, so each route is loaded into at_, stepped and stored back. A
      // junction or stop handler may replace the snapshot afterwards.
      at_ = snaps_[static_cast<std::size_t>(r)];
      step();
      snaps_[static_cast<std::size_t>(r)] = at_;
      stepped = true;
      const int hit = hit_;
      const int plat = plat_;
      if (junction_ != 0 && !search_junction(r)) return -1;
      if (!live(r) || hit < 0) continue;
      const int x = reach_stop(r, hit, at_.dirs[0], train_ ? std::max(plat, 0) : 0);
      if (x == 1) kill(r);
      if (x == 2) return -1;
      if (x >= 128) return x - 128;
    }
    if (!stepped) return -1;
    ++time_;
  }
}

// Repeats the search with wider platform and direction demands until a way is found. Buses have no
// platforms and accept any direction from the start.
int Machine::route_to(int stop, int platform, int dir, int mode) {
  int pl = platform;
  int d = dir;
  if (!train_) {
    pl = 0;
    d = 255;
  } else if (mode == 0 && pl != 255) {
    pl = 0;
  }
  for (int attempt = 1;; ++attempt) {
    if (attempt > kAttempts) {
      error_ = 4;
      return -2;
    }
    for (int r = 0; r < kTraceRoute; ++r) {
      live_[static_cast<std::size_t>(r)] = 0;
      count(r) = 0;
    }
    if (count(kTraceRoute) > kEntries - 1 || count(kTraceRoute) == 0) {
      error_ = 2;
      return -2;
    }
    fork_copy(kTraceRoute, 0);
    // Clearing the marks lets the new leg cross stops and junctions of earlier legs once.
    for (int k = 0; k < count(0); ++k) entry(0, k)[2] = 0;
    const int start_index = count(0) - 1;
    const Entry start = entry(0, start_index);
    const std::uint8_t start_choice = choice(0, start_index);
    // The start entry is taken off and added again through reach_stop(), which marks it and opens
    // the route leaving the other way.
    count(0) = static_cast<std::uint8_t>(start_index);
    snaps_[0] = snaps_[kTraceRoute];
    at_ = snaps_[0];
    set_target(stop, pl, d);

    int found = -1;
    bool failed = false;
    if (start[0] > 59) {
      if (!append(0, start[0], start[1], 0, start[3], start_choice)) {
        error_ = 3;
        return -2;
      }
    } else {
      int sdir = start[1] & 15;
      const int spl = train_ ? start[1] >> 4 : 0;
      stop_test();
      if (hit_ < 0 && train_) {
        reverse();
        stop_test();
        reverse();
      }
      if (hit_ >= 0 && turn_bit(hit_) == 1) {
        // The snapshot was taken after the turn at this stop. Undoing it restores the heading on
        // arrival, and reach_stop() then turns the vehicle again.
        reverse();
        sdir = at_.dirs[0] & 7;
        snaps_[0] = at_;
      }
      const int x = reach_stop(0, start[0], sdir, spl);
      if (x == 2) return -2;
      if (x == 1) {
        error_ = 3;
        return -2;
      }
      if (x >= 128) found = x - 128;
    }
    if (found < 0) {
      found = search();
      failed = found < 0;
    }
    if (!failed) {
      const int n = count(found);
      const int cnt = ends_[3];
      const std::uint8_t first_stop = entry(found, start_index)[0];
      const std::uint8_t last_stop = entry(found, n - 1)[0];
      // Remembers the two ends of this leg, so that apply_route() does not treat them as stops
      // merely passed through.
      ends_[static_cast<std::size_t>(cnt % 4)] = first_stop;
      if (last_stop != first_stop) ends_[static_cast<std::size_t>((cnt + 1) % 4)] = last_stop;
      ends_[3] = static_cast<std::uint8_t>(cnt + 1);
      fork_copy(found, kTraceRoute);
      snaps_[kTraceRoute] = snaps_[static_cast<std::size_t>(found)];
      VLK_LOG_TRACE("transport", "router: stop {} pl {} dir {} found in route {} entries {}..{} ends {} {} {} n {}", stop,
                    pl, d, found, start_index, n, ends_[0], ends_[1], ends_[2], ends_[3]);
      apply_route(found, start_index, n);
      at_ = snaps_[kTraceRoute];
      return found;
    }

    // Widen the platform and direction for the next attempt.
    const std::size_t station = static_cast<std::size_t>(stop) % kStations;
    auto exists = [&](int p) { return p >= 0 && platform_exists(net_.stations, station, static_cast<unsigned>(p)); };
    // Mode 1 goes up to the next existing platform and gives up after platform 4.
    if (train_ && mode == 1) {
      int p = (pl + 1) & 0xFF;
      while (p <= 4 && !exists(p)) ++p;
      if (p > 4) return -1;
      pl = p;
    } else if (train_ && mode == 2) {
      // Mode 2 goes down. Below platform 0 the mask yields 255, which accepts any platform.
      int p = (pl - 1) & 0xFF;
      for (;;) {
        if (p > 5 || exists(p)) break;
        if (p == 0) return -1;
        --p;
      }
      pl = p;
    } else if (train_ && pl != 255) {
      int p = pl + 1;
      while (p <= 4 && !exists(p)) ++p;
      if (p <= 4) {
        pl = p;
      } else {
        // After the last platform the search starts over at 0, this time accepting any direction;
        // when that also runs out there is no way.
        pl = 0;
        if (d == 255) return -1;
        d = 255;
      }
    } else {
      if (d == 255) {
        error_ = 4;
        return -2;
      }
      d = 255;
    }
  }
}

// ---- writing ----

void Machine::write_stop(int stop, int turn, int nibble) {
  // Without an output network nothing is written.
  if (out_ == nullptr) return;
  if (extra_) {
    if (!set_stop_fields(*out_, slot_, static_cast<unsigned>(stop), turn, nibble, -1))
      VLK_LOG_WARN("transport", "schedule router: bus stop {} outside the table, write skipped", stop);
    return;
  }
  const StopTable& table = train_ ? out_->stations : out_->bus_stops;
  if (static_cast<std::size_t>(stop) >= table.count()) {
    VLK_LOG_WARN("transport", "schedule router: station {} outside the table, write skipped", stop);
    return;
  }
  set_stop_fields(*out_, slot_, static_cast<unsigned>(stop), turn, nibble, -1);
}

void Machine::apply_route(int route, int start, int n) {
  // The last entry is left out: it is the start of the next leg, whose search decides whether to
  // turn there.
  for (int k = start; k < n - 1; ++k) {
    const Entry e = entry(route, k);
    const std::uint8_t c = choice(route, k);
    VLK_LOG_TRACE("transport", "router: apply entry {} st {} b1 {} choice {}", k, e[0], e[1], c);
    if (e[0] == kNoStop) continue;
    if (!is_stop(e[0])) {
      if ((c & 0x80) != 0) continue;
      const int rec = e[0] - junction_base_;
      bool written = false;
      if (out_ != nullptr && train_ && rec < static_cast<int>(kApRecords)) {
        // After three position bytes a record has one bit per slot: slot 13 is bit 5 of byte 4.
        // The slot's byte must lie within the record, or the write would land in the next one.
        const std::size_t at = static_cast<std::size_t>(rec) * kApStride + 3 + slot_ / 8;
        if (slot_ / 8 < kApStride - 3) {
          const auto bit = static_cast<std::uint8_t>(1u << (slot_ % 8));
          out_->ap[at] = static_cast<std::uint8_t>((c & 1u) != 0 ? out_->ap[at] | bit : out_->ap[at] & ~bit);
          written = true;
        }
      } else if (out_ != nullptr && !train_ && rec < static_cast<int>(kPbRecords)) {
        const int entry_dir = e[1] & 15;
        if ((entry_dir & 1) == 0) continue;
        // Replaces two of the eight bits and keeps those of the other headings: heading 3 with
        // choice 2 puts binary 10 into bits 2-3.
        const unsigned shift = static_cast<unsigned>(entry_dir) & 6u;
        const auto byte = pb_field_byte(*out_, static_cast<unsigned>(rec), slot_);
        set_pb_field_byte(*out_, static_cast<unsigned>(rec), slot_,
                          static_cast<std::uint8_t>((byte & ~(3u << shift)) | ((c & 3u) << shift)));
        written = true;
      }
      if (!written) VLK_LOG_WARN("transport", "schedule router: junction record {} not written", rec);
      continue;
    }
    const bool end = e[0] == ends_[0] || e[0] == ends_[1] || e[0] == ends_[2];
    if (end) {
      write_stop(e[0], c & 1, -1);
    } else if (c == 0) {
      // A stop passed between the ends gets nibble 15, no wait. The vehicle's own start stop is
      // left as it is.
      if (e[0] != at_.diagram_id) write_stop(e[0], 0, 15);
    } else if (c == 1) {
      write_stop(e[0], 1, -1);
    }
  }
}

}  // namespace vlk::sim::transport::detail
