/*
 * Places and removes five-cell train stations and one-cell bus stops, booking the cost and keeping
 * the station and stop tables. A request enters at station_tool and goes to station_click, which
 * finds the level, checks the site, prices it and, when applying, books the money, changes the
 * table and draws the building. When rails are requested and suitable track is lacking, the same
 * click runs on copies of the network and game state after the rails have been laid there. Both
 * tables must stay packed, with the records in use at the front, because the searches stop at the
 * first unused one.
 */
#include <vlk/sim/transport/station_tool.hpp>

#include <algorithm>
#include <optional>
#include <string>

#include <vlk/core/log.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport/station_stages.hpp>
#include <vlk/sim/transport/track_drag.hpp>
#include <vlk/sim/transport/vehicles.hpp>

namespace vlk::sim::transport {
namespace {

// Offsets into the tables' data, where v is the low two bits of the request's type. The entries
// stepped by v are bytes and those stepped by 2 v are 16-bit words, so for v = 3 the rail piece is
// read at 18378 + 6 = 18384.
constexpr unsigned kTrackSide = 18370;      // + v: D2, the direction from the cursor to the track row
constexpr unsigned kAlong = 18374;          // + v: D1, the direction along the station
constexpr unsigned kRailPiece = 18378;      // + 2 v: P1
constexpr unsigned kMonorailPiece = 18394;  // + 2 v: P2
constexpr unsigned kBusStopSprite = 18402;  // + type

constexpr int kStationTool = 3;
constexpr int kBusStopTool = 8;
constexpr int kStationCells = 5;
constexpr int kNameMax = 15;  // characters of a record name; a zero follows
constexpr std::size_t kNameAt = 16;
constexpr int kLastNameNumber = 99;
constexpr Message kCatalogueNearlyFull{35, 209};

// The kind of the piece at a level, 0 for an empty level.
int kind_at(const Network& net, Cell c, int level) {
  const std::uint8_t piece = net.map.track_sprite(c.x, c.y, level);
  return piece == kNoSprite ? 0 : track_kind(net.tables, piece);
}

// Walks n neighbours in direction d. Two steps from the cursor give the middle of a five-cell
// station.
Cell steps(const Tables& tables, Cell c, int d, int n) {
  for (int i = 0; i < n; ++i) c = neighbour(tables, c.x, c.y, d);
  return c;
}

StopTable& table_of(Network& net, bool bus) { return bus ? net.bus_stops : net.stations; }

// The first record, up to the first one not in use, at the cell and level.
int find_record(const StopTable& table, int x, int y, int level) {
  // Stopping at the first unused record works because the records in use have no gaps: free_record
  // hands out the first unused slot and delete_record closes the hole it makes.
  for (std::size_t i = 0; i < table.count() && table.active(i); ++i)
    if (table.x(i) == x && table.y(i) == y && table.level(i) == level) return static_cast<int>(i);
  return -1;
}

std::string record_name(const StopTable& table, std::size_t i) {
  std::string name;
  for (std::size_t k = 0; k < 16; ++k) {
    const auto c = static_cast<char>(table.byte(i, kNameAt + k));
    if (c == '\0') break;
    name.push_back(c);
  }
  return name;
}

// The template with the number k in its two digit positions (characters 9 and 10), cut to the
// record's 15 characters.
std::string numbered_name(const std::string& pattern, int k) {
  std::string name = pattern;
  if (name.size() > 10) {
    // The digits are added to the template's own characters, so with '0' in both places k = 37
    // gives "37". A k up to 99 adds at most 9 to either character. A template of 10 characters or
    // fewer is not numbered, and every k then gives the same name.
    name[9] = static_cast<char>(name[9] + k / 10);
    name[10] = static_cast<char>(name[10] + k % 10);
  }
  if (name.size() > kNameMax) name.resize(kNameMax);
  return name;
}

// The first numbered name that no record in use carries; the name for 99 when all are taken.
std::string free_name(const StopTable& table, const std::string& pattern) {
  for (int k = 1; k <= kLastNameNumber; ++k) {
    // The name is compared in its cut form, which is the form write_record stores.
    const std::string name = numbered_name(pattern, k);
    bool taken = false;
    for (std::size_t i = 0; i < table.count() && table.active(i) && !taken; ++i) taken = record_name(table, i) == name;
    if (!taken) return name;
  }
  return numbered_name(pattern, kLastNameNumber);
}

// The first record not in use, or -2 when one exists at the cell already; -1 when the table is full.
int free_record(const StopTable& table, int x, int y, int level) {
  // Tested first, so that one cell and level cannot get a second record.
  if (find_record(table, x, y, level) >= 0) return -2;
  for (std::size_t i = 0; i < table.count(); ++i)
    if (!table.active(i)) return static_cast<int>(i);
  return -1;
}

void write_record(Network& net, bool bus, std::size_t i, const StationRequest& req, int x, int y, int level, int d2) {
  StopTable& table = table_of(net, bus);
  const std::string name = free_name(table, bus ? net.tables.stop_name_template : net.tables.station_name_template);
  // Clearing the slot first leaves zeros behind the name. With at most 15 characters in bytes 16
  // to 30, byte 31 stays zero, and record_name stops there at the latest.
  for (std::size_t k = 0; k < table.stride(); ++k) table.set_byte(i, k, 0);
  table.set_byte(i, 0, static_cast<std::uint8_t>(x));
  table.set_byte(i, 1, static_cast<std::uint8_t>(y));
  table.set_byte(i, 2, static_cast<std::uint8_t>(level));
  // The type sits in bits 4 to 6 and the track side below it: type 5 with d2 = 1 gives 5 * 16 + 1
  // = 81. A d2 of 16 or more would run into the type bits.
  table.set_byte(i, 3, static_cast<std::uint8_t>((req.type & 7) * 16 + d2));
  for (std::size_t k = 0; k < name.size(); ++k) table.set_byte(i, kNameAt + k, static_cast<std::uint8_t>(name[k]));
  const std::size_t nibbles = bus ? 10 : 16;
  for (std::size_t k = 0; k < nibbles; ++k) table.set_byte(i, 42 + k, 0xEE);
  // The notice comes last, when the record behind index i is complete.
  if (bus)
    net.extra_buses.stop_created(static_cast<unsigned>(i));
  else
    net.freight.station_created(static_cast<unsigned>(i));
}

// Removes record i and closes the gap, so the index of each later record drops by one. With i = 2
// and last = 5, records 3 to 5 move to slots 2 to 4 and slot 5 is zeroed. An index kept from
// before the call may therefore name another record afterwards.
void delete_record(Network& net, bool bus, std::size_t i) {
  StopTable& table = table_of(net, bus);
  std::size_t last = i;
  while (last + 1 < table.count() && table.active(last + 1)) ++last;
  auto raw = table.raw();
  const std::size_t stride = table.stride();
  // The two ranges may overlap; a forward copy is right because the destination starts before the
  // source. When i is the last record in use the range is empty, and the clearing below does the
  // whole job.
  std::copy(raw.begin() + static_cast<std::ptrdiff_t>((i + 1) * stride),
            raw.begin() + static_cast<std::ptrdiff_t>((last + 1) * stride),
            raw.begin() + static_cast<std::ptrdiff_t>(i * stride));
  std::fill(raw.begin() + static_cast<std::ptrdiff_t>(last * stride),
            raw.begin() + static_cast<std::ptrdiff_t>((last + 1) * stride), std::uint8_t{0});
  if (bus)
    net.extra_buses.stop_deleted(static_cast<unsigned>(i), static_cast<unsigned>(last));
  else
    net.freight.station_deleted(static_cast<unsigned>(i));
}

// The level of a bus stop to remove: the highest level at or below the view with a track piece, a
// cell sprite or the ground above it.
int bus_stop_level(const Network& net, int x, int ys, int view_level) {
  // ys is the row at level 0 and each level adds 2 rows, so ys = 40 at level 3 is row 46. A level
  // whose row lies outside the map is skipped rather than ending the search, since a lower one may
  // be inside. A negative view level gives -1.
  for (int l = std::min(view_level, 15); l >= 0; --l) {
    const int y = ys + 2 * l;
    if (!MapLayers::inside(x, y)) continue;
    if (net.map.track_sprite(x, y, l) != kNoSprite || net.map.cell_sprite(x, y, l) != kNoSprite ||
        l < net.map.ground_level(x, y))
      return l;
  }
  return -1;
}

// The checks of a placement before pricing: 0 or a refusal code.
int placement_checks(const Network& net, const StationRequest& req, StationResult& r, Cell anchor, int d1, int d2) {
  const int level = r.level;
  const auto v = static_cast<unsigned>(req.type & 3);
  const bool large = (req.type & 4) != 0;
  const Cell cursor{req.x, req.ys + 2 * level};
  // Outside the map the ground counts as level 0.
  const int g = MapLayers::inside(cursor.x, cursor.y) ? net.map.ground_level(cursor.x, cursor.y) : 0;
  // Large stations may stand above the ground; every bus stop stands on it or below.
  if (level > g && (req.bus || !large)) return kStationAboveGround;
  if (level < g && !large) return kStationBelowGround;
  if (level < g) {
    // A large building below ground needs its anchor free from its own level up to the ground,
    // both included: level 1 under ground level 3 tests levels 1, 2 and 3, with x and y unchanged.
    for (int l = level; l <= g; ++l)
      if (cell_free(net, anchor.x, anchor.y + 2 * level, l, 1, 1, kFreeNoTrack, req.view_level) == 0)
        return kStationShaftBlocked;
  }
  const int n = req.bus ? 1 : kStationCells;
  const auto p1 = static_cast<std::uint8_t>(net.tables.u16(kRailPiece + 2 * v));
  const auto p2 = static_cast<std::uint8_t>(net.tables.u16(kMonorailPiece + 2 * v));
  // The track row starts beside the cursor on side d2 and runs n cells along d1, parallel to the
  // building row tested at the end.
  Cell c = neighbour(net.tables, cursor.x, cursor.y, d2);
  int monorail = 0;
  for (int i = 0; i < n; ++i, c = neighbour(net.tables, c.x, c.y, d1)) {
    const int kind = kind_at(net, c, level);
    if (req.bus) {
      if (kind != 6) return kStationNoTrack;
      continue;
    }
    const std::uint8_t piece = net.map.track_sprite(c.x, c.y, level);
    if (kind == 2) {
      // Track of kind 2 counts when it is exactly the monorail piece for v and modern construction
      // is on. The other kinds have to show one of the two pieces for v, or the track is refused
      // as wrong rather than missing.
      if (piece != p2 || !net.rules.modern_construction) return kStationNoTrack;
      ++monorail;
    } else if (kind < 1) {
      return kStationNoTrack;
    } else if (piece != p1 && piece != p2) {
      return kStationWrongTrack;
    }
  }
  // The row must be monorail throughout or not at all: 3 monorail cells and 2 others are refused.
  // For a bus stop the count stays 0 and passes.
  if (monorail != 0 && monorail != n) return kStationWrongTrack;
  r.on_monorail = !req.bus && monorail == n;
  c = cursor;
  // A building cell must have no track at the station's level and must be free at ground level g.
  // That g was read once, under the cursor, and serves for the whole row.
  for (int i = 0; i < n; ++i, c = neighbour(net.tables, c.x, c.y, d1)) {
    if (kind_at(net, c, level) != 0 || cell_free(net, c.x, c.y, g, 1, 1, kFreeNoTrack, req.view_level) == 0)
      return kStationBuildingRow;
  }
  return 0;
}

// Works in a fixed order: level, site, price, cash, catalogue, then the changes. Booking, table
// writes and drawing come after the `apply` test, so a call with apply false returns the price or
// the refusal without them.
StationResult station_click(Network& net, GameState& state, const StationRequest& req, bool free, bool apply) {
  StationResult r;
  if (apply) net.tool_variant = static_cast<std::int16_t>(req.type & 7);
  const auto v = static_cast<unsigned>(req.type & 3);
  const int d2 = net.tables.u8(kTrackSide + v);
  const int d1 = net.tables.u8(kAlong + v);
  const Cell cursor{req.x, req.ys};
  Cell anchor = cursor;
  // The cursor marks one end of the station, while the record holds the middle cell. Removal makes
  // the same two steps, so a station is found by clicking the cell it was built from.
  if (!req.bus) anchor = steps(net.tables, cursor, d1, 2);
  if (req.bus && req.remove) {
    r.level = bus_stop_level(net, req.x, req.ys, req.view_level);
  } else {
    const Cell side = neighbour(net.tables, anchor.x, anchor.y, d2);
    r.level = detail::top_track_level(net, side.x, side.y, req.view_level);
  }
  r.anchor_x = anchor.x;
  r.anchor_y = anchor.y + 2 * r.level;

  int code = 0;
  if (req.remove) {
    if (r.level < 0) {
      code = kStationNothingHere;
    } else {
      r.record = find_record(table_of(net, req.bus), r.anchor_x, r.anchor_y, r.level);
      if (r.record < 0) code = req.bus ? kStationNoBusStop : kStationNoStation;
    }
  } else {
    code = r.level < 0 ? kStationNoLevel : placement_checks(net, req, r, anchor, d1, d2);
  }
  if (code != 0) {
    r.code = code;
    VLK_LOG_DEBUG("transport", "{} tool: cursor ({}, {}) refused with code {} (level {})",
                  req.bus ? "bus-stop" : "station", req.x, req.ys, code, r.level);
    return r;
  }

  // Pricing.
  const bool along = v == 0 || v == 3;
  // The footprint follows the orientation: v = 0 and 3 lie along the width, 1 and 2 along the
  // height.
  const int w = along ? 5 : 1;
  const int h = along ? 1 : 5;
  const int tool = req.bus ? kBusStopTool : kStationTool;
  const RuleParams& params = net.rules.params;
  // Kept at 1 or more because it is a divisor below.
  const std::int64_t md = std::max(money_divisor(params), 1);
  const std::int32_t tool_price = net.tables.tool_price(tool, req.type & 7, req.prices);
  const std::int32_t land_raw = req.remove ? 0 : land_price(net, r.anchor_x, r.anchor_y, w, h);
  r.land = static_cast<std::int32_t>(land_raw / md);
  const std::int32_t total = filtered_price(net, state, tool, w * h, r.level, req.remove,
                                            station_build_price(tool_price, land_raw, req.remove, params));
  // The price is what remains of the total after the land share, so price and land add up to the
  // total unless the subtraction saturates.
  r.price = economy::sat32(std::int64_t{total} - r.land);
  if (!free) {
    // With the fix the cash is tested against the full total, without it against total / md: a
    // total of 5000 with md = 10 is tested as 500. The booking further down takes the total in
    // both cases.
    const bool exact = net.rules.fix.station_price;
    if (!can_afford(state, exact ? std::int64_t{total} : total / md)) {
      r.refused_cash = true;
      VLK_LOG_DEBUG("transport", "{} tool: cash {} short of {}", req.bus ? "bus-stop" : "station", state.cash, total);
      return r;
    }
  }
  // Comes before the booking, so a click stopped here costs nothing, and a preview reports it too.
  if (net.map.catalogue_nearly_full(w, h)) {
    r.message = kCatalogueNearlyFull;
    return r;
  }
  if (!apply) return r;

  const Category category = req.bus ? Category::buses : Category::trains;
  int slot = 0;
  // The slot is looked up before the booking, because whether money is booked can depend on it.
  if (!req.remove) slot = free_record(table_of(net, req.bus), r.anchor_x, r.anchor_y, r.level);
  // Without the fix the money of a record that cannot be created is lost, as in the DOS game;
  // with it nothing is booked, which is the booking refunded.
  const bool record_fails = !req.remove && slot < 0;
  if (!free && !(record_fails && net.rules.fix.station_price)) {
    economy::book_expense(state, category, total);
    r.booked = total;
  }

  if (req.remove) {
    const auto i = static_cast<std::size_t>(r.record);
    if (req.bus) {
      // The bus stop's building stands on its anchor, beside the road cell where buses stop.
      if (MapLayers::inside(r.anchor_x, r.anchor_y)) {
        net.map.set_cell_sprite(r.anchor_x, r.anchor_y, r.level, 1);
        // The level limit matches the one used when the stop is built, with the last argument
        // reversed. Changing one without the other would leave the two calls unpaired.
        if (r.level < 3) shaft(net, r.anchor_x, r.anchor_y, r.level, true);
      }
    } else {
      // Must run before delete_record, while i still names this station; afterwards the next
      // record may have moved into slot i.
      r.stage = station_stage(net, i, StageCode::erase, req.view_level);
    }
    delete_record(net, req.bus, i);
  } else if (record_fails) {
    r.record = slot;
    r.message = kStationRecordFailed;
    VLK_LOG_DEBUG("transport", "{} record for ({}, {}) L{} not created: {}", req.bus ? "SB" : "AS", r.anchor_x,
                  r.anchor_y, r.level, slot);
  } else {
    r.record = slot;
    const auto i = static_cast<std::size_t>(slot);
    // Written before station_stage, which is handed just the index of the record.
    write_record(net, req.bus, i, req, r.anchor_x, r.anchor_y, r.level, d2);
    if (req.bus) {
      if (MapLayers::inside(r.anchor_x, r.anchor_y)) {
        const std::uint8_t sprite = net.tables.u8(kBusStopSprite + static_cast<unsigned>(req.type & 7));
        net.map.set_cell_sprite(r.anchor_x, r.anchor_y, r.level, sprite);
        if (r.level < 3) shaft(net, r.anchor_x, r.anchor_y, r.level, false);
      }
    } else {
      r.stage = station_stage(net, i, StageCode::create, req.view_level);
      if (r.on_monorail) net.monorail_station_track_used = true;
    }
  }
  // Removals, builds and failed records all arrive here, since each of them may have booked money.
  sync_economy(net, state);
  VLK_LOG_DEBUG("transport", "{} tool {} at ({}, {}) L{} type {}: record {}, stage {}, price {} + {}, booked {}",
                req.bus ? "bus-stop" : "station", req.remove ? "remove" : "build", r.anchor_x, r.anchor_y, r.level,
                req.type, r.record, r.stage, r.price, r.land, r.booked);
  return r;
}

// Lays the track row's rail on copies, then builds the station there; no result when the rails
// cannot be laid.
std::optional<StationResult> station_with_rails(Network& net, GameState& state, const StationRequest& req, bool free,
                                                bool apply) {
  const auto v = static_cast<unsigned>(req.type & 3);
  const int d2 = net.tables.u8(kTrackSide + v);
  const int d1 = net.tables.u8(kAlong + v);
  const Cell from = neighbour(net.tables, req.x, req.ys, d2);
  DragRequest drag;
  drag.tool = TrackTool::rail;
  drag.x = from.x;
  drag.ys = from.y;
  drag.view_level = req.view_level;
  drag.dir = d1;
  // Steps are counted beyond the starting cell, so 4 of them cover the 5 cells of the track row.
  drag.steps = kStationCells - 1;
  // The drag changes the map and books money, so it runs on copies: dropping them undoes rails and
  // payment together if the station is then refused. A preview applies it to the copies as well,
  // because the station's checks need the rails in place.
  Network trial = net;
  GameState trial_state = state;
  const DragResult laid = track_drag(trial, trial_state, drag, free, true);
  if (laid.refused_cash) {
    VLK_LOG_DEBUG("transport", "station rails: the drag from ({}, {}) dir {} cannot be paid", from.x, from.y, d1);
    StationResult r;
    r.refused_cash = true;
    r.level = laid.level;
    return r;
  }
  if (!laid.refusal.none() || laid.level < 0) {
    VLK_LOG_DEBUG("transport", "station rails: the drag from ({}, {}) dir {} is refused ({:#x}, {:#x})", from.x, from.y,
                  d1, laid.refusal.a, laid.refusal.b);
    // Without a result, station_tool answers with the refusal its own preview found.
    return std::nullopt;
  }
  StationRequest plain = req;
  plain.rails = false;
  // The cash in trial_state has already paid for the rails, so the player must be able to afford
  // rails and station together.
  StationResult r = station_click(trial, trial_state, plain, free, true);
  // The station takes its level from the top track beside the anchor, which need not be the rails
  // just laid. The two levels have to agree, or the new rails would serve no station.
  if (r.ok() && r.level == laid.level) {
    // Committed by assignment into the same objects, so pointers to them stay valid.
    if (apply) {
      net = std::move(trial);
      state = std::move(trial_state);
    }
    r.booked = economy::sat32(std::int64_t{r.booked} + laid.booked);
    r.rails_built = laid.built;
    r.rails_cost = laid.booked;
    VLK_LOG_DEBUG("transport", "station rails: {} cells laid at L{} for {}, station record {}, total {}", laid.built,
                  laid.level, laid.booked, r.record, r.booked);
    return r;
  }
  VLK_LOG_DEBUG("transport",
                "station rails: station refused after the drag at L{} (code {}, message ({:#x}, {:#x}), cash {})",
                laid.level, r.code, r.message.a, r.message.b, r.refused_cash);
  // A station that would stand on another level counts as refused too. The record index is cleared
  // because its slot was filled on the dropped copy.
  if (r.level != laid.level) r.code = kStationNoLevel;
  r.record = -1;
  return r;
}

}  // namespace

int station_track_side(const Tables& tables, int type) {
  return tables.u8(kTrackSide + static_cast<unsigned>(type & 3));
}

// Tries the click as it stands and turns to rails when the preview fails for want of suitable
// track. Laying rails would not cure other refusals, such as a blocked building row, so those are
// reported as they are.
StationResult station_tool(Network& net, GameState& state, const StationRequest& req, bool free, bool apply) {
  VLK_LOG_SCOPE("station_tool", "bus={} type={} remove={} cursor=({}, {}) view={} rails={} free={} apply={}", req.bus,
                req.type, req.remove, req.x, req.ys, req.view_level, req.rails, free, apply);
  if (!req.rails || req.bus || req.remove) return station_click(net, state, req, free, apply);
  const StationResult preview = station_click(net, state, req, free, false);
  if (preview.code == kStationNoLevel || preview.code == kStationNoTrack || preview.code == kStationWrongTrack) {
    // The rails path sets the variant on a copy that may be dropped, so it is also set here on the
    // real network.
    if (apply) net.tool_variant = static_cast<std::int16_t>(req.type & 7);
    if (std::optional<StationResult> r = station_with_rails(net, state, req, free, apply)) return *r;
    return preview;
  }
  if (!apply) return preview;
  return station_click(net, state, req, free, true);
}

}  // namespace vlk::sim::transport
