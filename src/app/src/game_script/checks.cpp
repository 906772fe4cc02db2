// What a game script reads of the running game: cell and pixel positions, the "expect" checks and
// the "query" log lines. Nothing here changes the game.
#include <span>
#include <vector>

#include <vlk/app/session/game_session.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/picking.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/timetable.hpp>

#include "game_script/script_game.hpp"

namespace vlk::app::game_script {

using save::Json;
namespace transport = sim::transport;

namespace {

// Valid slots are 0..61. The messages in check_vehicle, run_expect and run_query spell out that
// range by hand, so they have to change together with this number.
constexpr std::int64_t kVehicleSlots = 62;

// Both texts answer a null network: this one goes to the expect checks, the next one to run_query.
constexpr std::string_view kNoTransportText = "the game has no transport model (no executable tables)";
constexpr std::string_view kNoTransportQueryText = "no game with a transport model is running";

// The second number is a count, not the highest index: with one view shown, view 1 is already
// refused and gives "view 1: only 1 map view(s) are shown".
std::string view_text(std::int64_t view, int views) {
  return fmt::format("view {}: only {} map view(s) are shown", view, views);
}

// Takes 64-bit numbers so that a script's coordinates are tested before they are narrowed to int.
// The map has 128 cells each way, so 127 is on it and 128 is not.
bool on_map(std::int64_t x, std::int64_t y) { return x >= 0 && x <= 127 && y >= 0 && y <= 127; }

std::string outside_map_text(std::int64_t x, std::int64_t y) {
  return fmt::format("cell ({}, {}) is outside the map", x, y);
}

// An empty result means the values agree, the convention of the checks here: callers return the
// first non-empty text. Wanted 5 and actual 7 for "zoom" give "expected zoom 5, it is 7".
std::string check_int(std::string_view what, std::int64_t wanted, std::int64_t actual) {
  if (wanted == actual) return {};
  return fmt::format("expected {} {}, it is {}", what, wanted, actual);
}

std::string_view bool_text(bool b) { return b ? "true" : "false"; }

// The subject and the flag's name are passed separately, giving for example "expected vehicle 3
// reversed true, it is false".
std::string check_flag(std::string_view subject, std::string_view name, bool wanted, bool actual) {
  if (wanted == actual) return {};
  return fmt::format("expected {} {} {}, it is {}", subject, name, bool_text(wanted), bool_text(actual));
}

// The view picked for clicks and tools: only a split map has more than one to choose from.
int picked_view(const GameApp& app) { return app.map_views() > 1 ? app.pick_window() : 0; }

// The stations of the slot's timetable now; empty for a slot that runs no timetable (the super
// projects' trains in slots 50 and 51 have none).
std::vector<std::int64_t> vehicle_stops(const transport::Network& net, const sim::GameState& state, std::int64_t slot) {
  std::vector<std::int64_t> stops;
  if (slot == 50 || slot == 51) return stops;
  // The diagram depends on the clock, so the same slot can give other stops at another hour or
  // sub_tick. The rows keep their order, which the "stops" check relies on.
  const transport::Diagram diagram =
      transport::schedule_diagram(net, state.hour, state.sub_tick, static_cast<unsigned>(slot));
  for (const transport::DiagramRow& row : diagram.rows) stops.push_back(row.station);
  return stops;
}

// Indexes the vehicles without a range check, so the caller must have tested the slot against
// kVehicleSlots, as check_vehicle and run_query do. Model 0 marks an empty slot, whose other
// fields are left out of the text.
std::string vehicle_text(const transport::Network& net, const sim::GameState& state, std::int64_t slot) {
  const transport::Vehicle& v = net.vehicles[static_cast<std::size_t>(slot)];
  if (v.model == 0) return fmt::format("vehicle {}: empty slot", slot);
  // The leading space pads the brackets: stops 3 and 7 print as "[ 3 7 ]", and a vehicle without
  // stops prints "[ ]".
  std::string stops = " ";
  for (const std::int64_t s : vehicle_stops(net, state, slot)) stops += fmt::format("{} ", s);
  const transport::Car& head = v.cars[0];
  // The flags appear both as the hex byte and decoded: 0x21 reads as on_map true, outside false,
  // reversed false, freight true. Just the low four bits of the head car's level are shown, the
  // same mask that check_vehicle applies.
  return fmt::format(
      "vehicle {}: model {} flags {:#04x} (on_map {} outside {} reversed {} freight {}) head ({}, {}, level {}) cars {} "
      "load {} countdown {} last stop ({}, {}) state {} station {} stops [{}]",
      slot, v.model, v.flags, bool_text((v.flags & 0x01) != 0), bool_text((v.flags & 0x08) != 0),
      bool_text((v.flags & 0x10) != 0), bool_text((v.flags & 0x20) != 0), head.x, head.y, head.level & 0x0F, v.cars_n,
      v.load, v.countdown, v.last_x, v.last_y, static_cast<int>(v.state), v.station, stops);
}

// Counts the track pieces in the w by h cells from (x, y) and appends a note on each to list,
// which is not cleared first. A negative level means levels 0..11 together; a level above 11
// matches nothing and gives 0.
std::int64_t count_pieces(const transport::MapLayers& map, std::int64_t x, std::int64_t y, std::int64_t w,
                          std::int64_t h, std::int64_t level, std::string& list) {
  std::int64_t count = 0;
  for (std::int64_t cy = y; cy < y + h; ++cy) {
    for (std::int64_t cx = x; cx < x + w; ++cx) {
      // Cells off the map are skipped, so an area may hang over the edge: 2x1 cells from (127, 5)
      // count what lies on (127, 5) alone.
      if (!on_map(cx, cy)) continue;
      for (int l = 0; l <= 11; ++l) {
        if (level >= 0 && level != l) continue;
        const std::uint8_t sprite = map.track_sprite(static_cast<int>(cx), static_cast<int>(cy), l);
        // 255 stands for no piece on this level.
        if (sprite == 255) continue;
        ++count;
        list += fmt::format(" ({}, {}) level {} piece {};", cx, cy, l, sprite);
      }
    }
  }
  return count;
}

// A cell is water as soon as one of its levels 0..15 holds sprite 52 or 53, whatever lies on the
// other levels. The coordinates must be on the map already.
bool cell_is_water(const transport::MapLayers& map, int x, int y) {
  for (int l = 0; l <= 15; ++l) {
    const std::uint8_t sprite = map.cell_sprite(x, y, l);
    if (sprite == 52 || sprite == 53) return true;
  }
  return false;
}

// Null has two causes that callers cannot tell apart here: no game is running, or the game has no
// transport model. A non-null result also proves that there is a session.
const transport::Network* network_of(const GameApp& app) {
  const GameSession* session = app.session();
  return session != nullptr ? session->network() : nullptr;
}

// The fields of "expect" in the order the step reads them.
struct Expect {
  std::optional<std::int64_t> cash;
  std::string cash_change;
  // A pointer to the raw value, not owned here, because the field may be a number or an object;
  // check_cash_delta sorts that out. Null means the step did not ask for it.
  const Json* cash_delta = nullptr;
  std::optional<std::int64_t> camera_x, camera_y, zoom, magnify, picked_view;
  // Shared by the camera and pixel checks. Its default 0 goes through the range check in
  // run_expect too.
  std::int64_t view = 0;
  std::optional<std::int64_t> cell_x, cell_y, pixel_x, pixel_y;
  std::optional<bool> visible, water;
  // The fields x, y and level serve several checks: check_cell needs x and y, check_piece needs
  // level as well, and check_pieces treats level as an optional filter. The pixel check takes its
  // cell from cell_x and cell_y but shares level.
  std::optional<std::int64_t> height, ground_level, ground, x, y, level, piece, piece_not, sprite, sprite_not;
  std::optional<std::string> window;
  std::string rule;
  const Json* value = nullptr;
  std::optional<std::int64_t> speed, views;
  std::optional<bool> fast_forward;
  std::optional<std::int64_t> turbo;
  std::string screen;
  std::optional<std::int64_t> year, month, day;
  std::optional<bool> message_open;
  std::optional<bool> overview_current;
  std::optional<std::int64_t> vehicle, model;
  std::optional<bool> on_map, outside, reversed;
  std::optional<std::int64_t> head_x, head_y, head_level, cars, load, countdown, last_x, last_y, vehicle_state,
      vehicle_station, income, income_min;
  const Json* stops = nullptr;
  std::optional<std::int64_t> pieces, pieces_min;
  // With the default size of 1x1, a pieces check that names no area looks at the single cell (x,
  // y).
  std::int64_t w = 1;
  std::int64_t h = 1;

  // Reads the fields whichever checks the step asks for and reports no error itself; run_expect
  // gets errors from f.finish() afterwards. A new field has to be read here, before that call.
  explicit Expect(Fields& f) {
    cash = f.opt_int("cash");
    cash_change = f.text("cash_change", "", false);
    cash_delta = f.raw("cash_delta");
    camera_x = f.opt_int("camera_x");
    camera_y = f.opt_int("camera_y");
    zoom = f.opt_int("zoom");
    magnify = f.opt_int("magnify");
    picked_view = f.opt_int("picked_view");
    view = f.integer("view", 0, false);
    cell_x = f.opt_int("cell_x");
    cell_y = f.opt_int("cell_y");
    pixel_x = f.opt_int("pixel_x");
    pixel_y = f.opt_int("pixel_y");
    visible = f.opt_flag("visible");
    water = f.opt_flag("water");
    height = f.opt_int("height");
    ground_level = f.opt_int("ground_level");
    ground = f.opt_int("ground");
    x = f.opt_int("x");
    y = f.opt_int("y");
    level = f.opt_int("level");
    piece = f.opt_int("piece");
    piece_not = f.opt_int("piece_not");
    sprite = f.opt_int("sprite");
    sprite_not = f.opt_int("sprite_not");
    // Fetched as a value and not through f.text, so that an absent name stays unset and is told
    // apart from a name that was given.
    if (const Json* name = f.get("window", Json::Kind::string, false)) window = name->as_string();
    rule = f.text("rule", "", false);
    value = f.raw("value");
    speed = f.opt_int("speed");
    views = f.opt_int("views");
    fast_forward = f.opt_flag("fast_forward");
    turbo = f.opt_int("turbo");
    screen = f.text("screen", "", false);
    year = f.opt_int("year");
    month = f.opt_int("month");
    day = f.opt_int("day");
    message_open = f.opt_flag("message_open");
    overview_current = f.opt_flag("overview_current");
    vehicle = f.opt_int("vehicle");
    model = f.opt_int("model");
    on_map = f.opt_flag("on_map");
    outside = f.opt_flag("outside");
    reversed = f.opt_flag("reversed");
    head_x = f.opt_int("head_x");
    head_y = f.opt_int("head_y");
    head_level = f.opt_int("head_level");
    cars = f.opt_int("cars");
    load = f.opt_int("load");
    countdown = f.opt_int("countdown");
    last_x = f.opt_int("last_x");
    last_y = f.opt_int("last_y");
    vehicle_state = f.opt_int("vehicle_state");
    vehicle_station = f.opt_int("vehicle_station");
    income = f.opt_int("income");
    income_min = f.opt_int("income_min");
    stops = f.raw("stops");
    pieces = f.opt_int("pieces");
    pieces_min = f.opt_int("pieces_min");
    w = f.integer("w", 1, false);
    h = f.integer("h", 1, false);
  }

  // Tests whether a field was given, not its value: "on_map": false counts as asked. check_vehicle
  // runs just when "vehicle" is set, so a vehicle field missing from this list would be silently
  // ignored in a step without a slot.
  bool any_vehicle_field() const {
    return model || on_map || outside || reversed || head_x || head_y || head_level || cars || load || countdown ||
           last_x || last_y || vehicle_state || vehicle_station || income || income_min || stops != nullptr;
  }
  // Guards the session pointer in run_expect: a check that reads the session without testing it
  // must have its field listed here, or it would dereference null on the title screen. The vehicle
  // fields need no entry of their own, since they require "vehicle". Fields answered by the app
  // itself, such as zoom, speed or screen, work without a game.
  bool needs_game() const {
    return cash || !cash_change.empty() || cash_delta != nullptr || !rule.empty() || year || month || day || piece ||
           piece_not || sprite || sprite_not || water || height || ground_level || ground || vehicle || pieces ||
           pieces_min || pixel_x || pixel_y || visible || overview_current;
  }
};

// Compares the change since the marked cash with bounds that are both inclusive. A missing bound
// stays unset and does not limit that side.
std::string check_cash_delta(const Expect& e, std::optional<std::int64_t> marked, std::int64_t cash) {
  if (!marked) return "\"cash_delta\" needs a {\"do\":\"mark\"} step before";
  std::optional<std::int64_t> low;
  std::optional<std::int64_t> high;
  const Json& delta = *e.cash_delta;
  if (delta.kind() == Json::Kind::number) {
    // A plain number is an exact change: -500 sets both bounds to -500.
    low = high = delta.as_int(0);
  } else if (delta.kind() == Json::Kind::object) {
    // Unknown keys are refused, so that a mistyped bound fails the step and does not quietly leave
    // that side open.
    for (const std::string& key : delta.keys()) {
      if (key != "min" && key != "max") return fmt::format("\"cash_delta\": unknown field \"{}\" (min, max)", key);
    }
    const Json* min = delta.find("min");
    const Json* max = delta.find("max");
    if (min == nullptr && max == nullptr) return "\"cash_delta\" needs \"min\" and/or \"max\"";
    if ((min != nullptr && min->kind() != Json::Kind::number) || (max != nullptr && max->kind() != Json::Kind::number)) {
      return "\"cash_delta\": min and max are numbers";
    }
    if (min != nullptr) low = min->as_int(0);
    if (max != nullptr) high = max->as_int(0);
  } else {
    return "\"cash_delta\" is a number (exact) or {\"min\":..,\"max\":..}";
  }
  // Cash is far below the 64-bit limits, so the difference cannot overflow.
  const std::int64_t change = cash - *marked;
  // With {"min": -500}, a mark of 10000 and cash of 9400, the change of -600 is below the bound
  // and the text reads "expected a cash change of -500..-, it was -600 (10000 -> 9400)". The lone
  // "-" stands for the open side.
  if ((low && change < *low) || (high && change > *high)) {
    const auto bound = [](const std::optional<std::int64_t>& b) { return b ? std::to_string(*b) : std::string("-"); };
    return fmt::format("expected a cash change of {}..{}, it was {} ({} -> {})", bound(low), bound(high), change,
                       *marked, cash);
  }
  return {};
}

std::string check_cash_change(const Expect& e, std::optional<std::int64_t> marked, std::int64_t cash) {
  // The word is checked before the mark, so a misspelt one is reported even when no mark was set.
  if (e.cash_change != "decrease" && e.cash_change != "increase" && e.cash_change != "none") {
    return fmt::format("\"cash_change\" is decrease, increase or none, not \"{}\"", e.cash_change);
  }
  if (!marked) return "\"cash_change\" needs a {\"do\":\"mark\"} step before";
  // Gives the same words the script uses, so that the comparison is one of text. A mark of 1000
  // and cash of 1000 is "none".
  const std::string_view actual = cash < *marked ? "decrease" : (cash == *marked ? "none" : "increase");
  if (actual == e.cash_change) return {};
  return fmt::format("expected cash to {}, it went {} -> {} ({})", e.cash_change, *marked, cash, actual);
}

// Returns the first difference in the order water, height, ground_level, ground. The map test
// comes before the narrowing to int, so that a huge coordinate cannot wrap round to a valid cell.
std::string check_cell(const Expect& e, const transport::Network* net) {
  if (!e.x || !e.y) return "a cell check needs \"x\" and \"y\"";
  if (net == nullptr) return std::string(kNoTransportText);
  if (!on_map(*e.x, *e.y)) return outside_map_text(*e.x, *e.y);
  const int x = static_cast<int>(*e.x);
  const int y = static_cast<int>(*e.y);
  const std::string subject = fmt::format("cell ({}, {})", x, y);
  const transport::MapLayers& map = net->map;
  if (e.water) {
    const bool actual = cell_is_water(map, x, y);
    if (actual != *e.water) {
      return fmt::format("{}: expected water {}, it is {}", subject, bool_text(*e.water), bool_text(actual));
    }
  }
  if (e.height) {
    // The height compared is the highest of the cell's corners, so on a slope it can differ from
    // the other corners.
    if (std::string d = check_int(subject + " height", *e.height, map.max_corner(x, y)); !d.empty()) return d;
  }
  if (e.ground_level) {
    if (std::string d = check_int(subject + " ground_level", *e.ground_level, map.ground_level(x, y)); !d.empty()) {
      return d;
    }
  }
  if (e.ground) {
    if (std::string d = check_int(subject + " ground", *e.ground, map.cell_type(x, y)); !d.empty()) return d;
  }
  return {};
}

// Covers piece, piece_not, sprite and sprite_not at one level of one cell. Track pieces exist on
// levels 0..11 and sprites on 0..15, so the two lookups have separate limits.
std::string check_piece(const Expect& e, const transport::Network* net) {
  if (!e.x || !e.y || !e.level) return "a cell check needs \"x\", \"y\" and \"level\"";
  if (net == nullptr) return std::string(kNoTransportText);
  if (!on_map(*e.x, *e.y)) return outside_map_text(*e.x, *e.y);
  const int x = static_cast<int>(*e.x);
  const int y = static_cast<int>(*e.y);
  // Levels beyond the layers' range hold nothing.
  const bool track_level = *e.level >= 0 && *e.level <= 11;
  // At level 13 the piece reads as 255 while the sprite is still looked up; at level 16 both read
  // as 255. Such a level is therefore no error, and "piece": 255 holds there.
  const bool cell_level = *e.level >= 0 && *e.level <= 15;
  // The narrowed level is used just in the lookups behind the range flags; the messages print the
  // script's own number.
  const int level = static_cast<int>(*e.level);
  const std::int64_t piece = track_level ? net->map.track_sprite(x, y, level) : 255;
  const std::int64_t sprite = cell_level ? net->map.cell_sprite(x, y, level) : 255;
  const std::string subject = fmt::format("cell ({}, {}) level {}", x, y, *e.level);
  if (e.piece && *e.piece != piece) return fmt::format("{}: expected piece {}, it is {}", subject, *e.piece, piece);
  if (e.piece_not && *e.piece_not == piece) {
    return fmt::format("{}: the piece is {}, which was not expected", subject, piece);
  }
  if (e.sprite && *e.sprite != sprite) return fmt::format("{}: expected sprite {}, it is {}", subject, *e.sprite, sprite);
  if (e.sprite_not && *e.sprite_not == sprite) {
    return fmt::format("{}: the sprite is {}, which was not expected", subject, sprite);
  }
  return {};
}

// Needs e.vehicle to be set, which run_expect tests before the call. An empty slot is not refused,
// so "model": 0 can be used to expect one.
std::string check_vehicle(const Expect& e, const transport::Network* net, const sim::GameState& state) {
  if (net == nullptr) return std::string(kNoTransportText);
  const std::int64_t slot = *e.vehicle;
  if (slot < 0 || slot >= kVehicleSlots) return fmt::format("vehicle slot {} is outside 0..61", slot);
  const transport::Vehicle& v = net->vehicles[static_cast<std::size_t>(slot)];
  const std::string subject = fmt::format("vehicle {}", slot);
  // A field that was not given yields an empty text, which counts as no difference. This lets the
  // table below list the fields without a condition around each.
  const auto number = [&](const std::optional<std::int64_t>& wanted, std::string_view name, std::int64_t actual) {
    return wanted ? check_int(fmt::format("{} {}", subject, name), *wanted, actual) : std::string();
  };
  // Tests one bit of the flags byte: with flags 0x11, bits 0x01 and 0x10 are set and 0x08 is
  // clear, so on_map and reversed are true and outside is false.
  const auto flag = [&](const std::optional<bool>& wanted, std::string_view name, std::uint8_t bit) {
    return wanted ? check_flag(subject, name, *wanted, (v.flags & bit) != 0) : std::string();
  };
  // The texts are all built before one is looked at, and their order here decides which difference
  // is reported when several fields are off.
  const std::string differences[] = {
      number(e.model, "model", v.model),
      flag(e.on_map, "on_map", 0x01),
      flag(e.outside, "outside", 0x08),
      flag(e.reversed, "reversed", 0x10),
      number(e.head_x, "head_x", v.cars[0].x),
      number(e.head_y, "head_y", v.cars[0].y),
      number(e.head_level, "head_level", v.cars[0].level & 0x0F),
      number(e.cars, "cars", v.cars_n),
      number(e.load, "load", v.load),
      number(e.countdown, "countdown", v.countdown),
      number(e.last_x, "last_x", v.last_x),
      number(e.last_y, "last_y", v.last_y),
      number(e.vehicle_state, "state", static_cast<std::int64_t>(v.state)),
      number(e.vehicle_station, "station", v.station),
      number(e.income, "income", v.income_today),
      // The fares of the day so far, which the vehicle panel's takings line shows.
      e.income_min && v.income_today < *e.income_min
          ? fmt::format("expected {} income of at least {}, it is {}", subject, *e.income_min, v.income_today)
          : std::string(),
  };
  // The whole state of the vehicle is added to the first difference, so that a failed step shows
  // the other fields without a separate query.
  for (const std::string& d : differences) {
    if (!d.empty()) return fmt::format("{} [{}]", d, vehicle_text(*net, state, slot));
  }
  if (e.stops != nullptr) {
    if (!e.stops->is_array()) return "\"stops\" is an array of station numbers";
    std::vector<std::int64_t> wanted;
    for (const Json& item : e.stops->items()) wanted.push_back(item.as_int(0));
    // Compares length and order as well as the numbers: [3, 7] does not match a timetable of [7,
    // 3]. For slots 50 and 51, which give no stops, an empty array is what matches.
    if (wanted != vehicle_stops(*net, state, slot)) {
      return fmt::format("{}: the schedule's stops differ [{}]", subject, vehicle_text(*net, state, slot));
    }
  }
  return {};
}

// The starting cell may lie off the map, unlike in check_cell, because count_pieces skips such
// cells. The size is limited to 128 each way, the width of the map.
std::string check_pieces(const Expect& e, const transport::Network* net) {
  if (!e.x || !e.y) {
    return "a pieces check needs \"x\" and \"y\" (the first map cell; \"w\", \"h\" size the area)";
  }
  if (net == nullptr) return std::string(kNoTransportText);
  if (e.w < 1 || e.w > 128 || e.h < 1 || e.h > 128) return std::string(kAreaRangeText);
  std::string list;
  // Without a level the filter is -1, which count_pieces takes as all its levels.
  const std::int64_t count = count_pieces(net->map, *e.x, *e.y, e.w, e.h, e.level.value_or(-1), list);
  const std::string subject = fmt::format("pieces in {}x{} cells from ({}, {})", e.w, e.h, *e.x, *e.y);
  // The exact count is tested before the minimum if a step gives both. The list of pieces found
  // follows the number in the text, so the failure shows where they lie.
  if (e.pieces && *e.pieces != count) {
    return fmt::format("expected {} {}, there are {}:{}", subject, *e.pieces, count, list);
  }
  if (e.pieces_min && *e.pieces_min > count) {
    return fmt::format("expected at least {} {}, there are {}:{}", *e.pieces_min, subject, count, list);
  }
  return {};
}

// Reads the rule from the running simulation, so the caller must have a session; run_expect
// ensures this because needs_game includes the rule.
std::string check_rule(const Expect& e, const GameSession& session) {
  const sim::OptionInfo* option = sim::find_option(e.rule);
  if (option == nullptr) return fmt::format("unknown rule \"{}\"", e.rule);
  if (e.value == nullptr) return "a rule check needs \"value\"";
  const sim::RuleOptions& rules = session.simulation().rules();
  // An option with a flag member is turned into 0 or 1, others keep their number. The wanted value
  // is converted the same way, so both true and 1 match a flag that is on.
  const std::int64_t actual =
      option->flag != nullptr ? (sim::option_flag(rules, *option) ? 1 : 0) : sim::option_number(rules, *option);
  std::int64_t wanted = 0;
  if (e.value->kind() == Json::Kind::boolean) {
    wanted = e.value->as_bool(false) ? 1 : 0;
  } else if (e.value->kind() == Json::Kind::number) {
    wanted = e.value->as_int(0);
  }
  if (wanted == actual) return {};
  return fmt::format("expected rule {} = {}, it is {}", e.rule, wanted, actual);
}

}  // namespace

// Finds the canvas pixel at the middle of a map cell. The visible argument decides what a cell
// outside the view means: with a pointer it is reported there and the call succeeds, with null it
// is an error. In both cases pixel has been set by then; the earlier errors leave it untouched.
std::string cell_to_canvas(const GameApp& app, std::int64_t x, std::int64_t y, std::optional<std::int64_t> level,
                           std::int64_t view, render::Point& pixel, bool* visible) {
  const GameSession* session = app.session();
  if (session == nullptr) return std::string(kNoGameText);
  if (!on_map(x, y)) return outside_map_text(x, y);
  const int views = app.map_views();
  if (view < 0 || view >= views) return view_text(view, views);
  // The computation below applies no magnification factor, so a magnified map is refused and not
  // answered with a wrong pixel.
  if (app.map_magnify() != 1) return "cell positions need the map at magnification 1";
  if (level && (*level < 0 || *level > 15)) return fmt::format("level {} is outside 0..15", *level);
  const int v = static_cast<int>(view);
  const render::MapViewport viewport = app.map_window_viewport(v);
  const render::Point cell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
  // Without a level an empty optional is passed on, which leaves the cell's height to cell_diamond
  // and the map's mh data.
  const std::optional<std::int32_t> flat =
      level ? std::optional<std::int32_t>(static_cast<std::int32_t>(*level)) : std::nullopt;
  render::Diamond diamond;
  // The network's map is preferred; a game without a transport model falls back to the session's
  // map data, so cell positions work there too.
  if (const transport::Network* net = session->network()) {
    diamond = render::cell_diamond(viewport, net->map.mh, cell, flat);
  } else {
    const world::MapData map = session->map_data();
    diamond = render::cell_diamond(viewport, map.files().mh, cell, flat);
  }
  const render::Point top = diamond.corner[0];
  const render::Point bottom = diamond.corner[3];
  // Takes x from the top corner and y halfway between top and bottom: corners at y 100 and 116
  // give 108. The sum is made in 64 bits so that it cannot overflow before the halving.
  pixel = {top.x, static_cast<std::int32_t>((std::int64_t{top.y} + bottom.y) / 2)};
  const render::Rect r = app.map_window_rect(v);
  // The far edges are exclusive: in a view at x 0 with width 640, pixel 639 is inside and 640 is
  // not.
  const bool inside = pixel.x - r.x >= 0 && pixel.x - r.x < r.w && pixel.y - r.y >= 0 && pixel.y - r.y < r.h;
  if (visible != nullptr) {
    *visible = inside;
    return {};
  }
  if (!inside) {
    return fmt::format("cell ({}, {}) is not in view {} (camera {}, {})", x, y, view, viewport.cell_x, viewport.cell_y);
  }
  return {};
}

// Turns a canvas pixel into the window point that shows it. out is written on success alone;
// otherwise the returned text says why the pixel has no place in the window.
std::string to_window(const PointerMapping& mapping, render::Point pixel, WindowPoint& out) {
  // While a full-screen picture or video is up the window shows only its area of the canvas,
  // enlarged: a point inside that area is mapped through the picture's own presentation.
  if (mapping.focus_view) {
    const render::Rect area = mapping.focus_view->area;
    if (pixel.x < area.x || pixel.x >= area.x + area.w || pixel.y < area.y || pixel.y >= area.y + area.h) {
      return fmt::format("a full-screen picture or video is up and canvas pixel ({}, {}) lies outside its area "
                         "{}x{} at ({}, {})",
                         pixel.x, pixel.y, area.w, area.h, area.x, area.y);
    }
    // From here on pixel is relative to the picture's area, matching the logical size of the
    // presentation chosen next. Messages below therefore print the shifted position while a
    // picture is up.
    pixel = {pixel.x - area.x, pixel.y - area.y};
  }
  const render::Presentation& p = mapping.focus_view ? mapping.focus.mouse : mapping.where;
  // Also keeps the divisions below from dividing by zero.
  if (p.dest.w <= 0 || p.dest.h <= 0 || p.logical.w <= 0 || p.logical.h <= 0) return "the window has no canvas area";
  if (pixel.x < 0 || pixel.x >= p.logical.w || pixel.y < 0 || pixel.y >= p.logical.h) {
    return fmt::format("canvas pixel ({}, {}) is outside the {}x{} canvas", pixel.x, pixel.y, p.logical.w, p.logical.h);
  }
  // Aims at the middle of the enlarged pixel, not its edge, so that rounding does not land on a
  // neighbour. With 640 canvas pixels shown over 1280 window pixels from x 0, pixel 10 gives (2 *
  // 10 + 1) * 1280 / (2 * 640) = 21. The products are made in 64 bits.
  out.x = static_cast<std::int32_t>(p.dest.x + (2 * std::int64_t{pixel.x} + 1) * p.dest.w / (2 * std::int64_t{p.logical.w}));
  out.y = static_cast<std::int32_t>(p.dest.y + (2 * std::int64_t{pixel.y} + 1) * p.dest.h / (2 * std::int64_t{p.logical.h}));
  return {};
}

// Runs the checks the step asks for and returns the first failure, or an empty text when they
// hold. Cash comparisons use marked_cash, which stays empty until a mark has been made.
std::string run_expect(Fields& f, const GameApp& app, std::optional<std::int64_t> marked_cash) {
  const Expect e(f);
  // Comes before the first comparison, so that a malformed step is reported as such and not as a
  // difference in the game.
  if (std::string error = f.finish(); !error.empty()) return error;
  if (e.any_vehicle_field() && !e.vehicle) return "a vehicle check needs \"vehicle\" (the slot 0..61)";
  const GameSession* session = app.session();
  // The checks below use session without testing it again; this line is what makes that possible.
  if (session == nullptr && e.needs_game()) return std::string(kNoGameText);
  const int views = app.map_views();
  // Applies to steps without a "view" field too, since view is then 0.
  if (e.view < 0 || e.view >= views) return view_text(e.view, views);
  const int view = static_cast<int>(e.view);

  // The camera belongs to the chosen view, while zoom and magnify below are asked of the app
  // without a view.
  if (e.camera_x || e.camera_y) {
    const render::MapViewport viewport = app.map_window_viewport(view);
    if (e.camera_x) {
      if (std::string d = check_int("camera_x", *e.camera_x, viewport.cell_x); !d.empty()) return d;
    }
    if (e.camera_y) {
      if (std::string d = check_int("camera_y", *e.camera_y, viewport.cell_y); !d.empty()) return d;
    }
  }
  if (e.zoom) {
    if (std::string d = check_int("zoom", *e.zoom, app.map_zoom()); !d.empty()) return d;
  }
  if (e.magnify) {
    if (std::string d = check_int("magnify", *e.magnify, app.map_magnify()); !d.empty()) return d;
  }
  if (e.picked_view) {
    if (std::string d = check_int("picked_view", *e.picked_view, picked_view(app)); !d.empty()) return d;
  }
  if (e.pixel_x || e.pixel_y || e.visible) {
    if (!e.cell_x || !e.cell_y) return "a pixel check needs \"cell_x\" and \"cell_y\" (and optional \"level\", \"view\")";
    render::Point pixel;
    bool visible = false;
    // Passing &visible keeps a cell outside the view from being an error, so that a step can
    // expect "visible": false or check the pixel of such a cell.
    if (std::string error = cell_to_canvas(app, *e.cell_x, *e.cell_y, e.level, e.view, pixel, &visible);
        !error.empty()) {
      return error;
    }
    const std::string subject = fmt::format("cell ({}, {}) in view {}", *e.cell_x, *e.cell_y, e.view);
    if (e.pixel_x) {
      if (std::string d = check_int(subject + " pixel_x", *e.pixel_x, pixel.x); !d.empty()) return d;
    }
    if (e.pixel_y) {
      if (std::string d = check_int(subject + " pixel_y", *e.pixel_y, pixel.y); !d.empty()) return d;
    }
    if (e.visible && *e.visible != visible) {
      return fmt::format("expected {} visible {}, it is {} (pixel {}, {})", subject, bool_text(*e.visible),
                         bool_text(visible), pixel.x, pixel.y);
    }
  }
  // May still be null when a session exists; check_cell, check_piece, check_vehicle and
  // check_pieces answer that case themselves.
  const transport::Network* net = network_of(app);
  if (e.cash_delta != nullptr) {
    if (std::string d = check_cash_delta(e, marked_cash, session->state().cash); !d.empty()) return d;
  }
  if (e.cash) {
    if (std::string d = check_int("cash", *e.cash, session->state().cash); !d.empty()) return d;
  }
  if (!e.cash_change.empty()) {
    if (std::string d = check_cash_change(e, marked_cash, session->state().cash); !d.empty()) return d;
  }
  if (e.water || e.height || e.ground_level || e.ground) {
    if (std::string d = check_cell(e, net); !d.empty()) return d;
  }
  if (e.piece || e.piece_not || e.sprite || e.sprite_not) {
    if (std::string d = check_piece(e, net); !d.empty()) return d;
  }
  if (e.vehicle) {
    if (std::string d = check_vehicle(e, net, session->state()); !d.empty()) return d;
  }
  if (e.pieces || e.pieces_min) {
    if (std::string d = check_pieces(e, net); !d.empty()) return d;
  }
  if (e.window && *e.window != app.window_name()) {
    return fmt::format("expected window \"{}\", the open window is \"{}\"", *e.window, app.window_name());
  }
  if (!e.rule.empty()) {
    if (std::string d = check_rule(e, *session); !d.empty()) return d;
  }
  if (e.speed) {
    if (std::string d = check_int("speed", *e.speed, app.settings().speed); !d.empty()) return d;
  }
  if (e.views) {
    if (std::string d = check_int("views", *e.views, views); !d.empty()) return d;
  }
  if (e.fast_forward && *e.fast_forward != app.fast_forward()) {
    return fmt::format("expected fast_forward {}, it is {}", bool_text(*e.fast_forward), bool_text(app.fast_forward()));
  }
  if (e.turbo) {
    if (std::string d = check_int("turbo", *e.turbo, app.turbo_step()); !d.empty()) return d;
  }
  if (!e.screen.empty()) {
    // There are two answers here: a screen other than the title counts as the map.
    const bool title = app.screen() == Screen::title;
    if (e.screen == "title") {
      if (!title) return "expected the title screen, it is the map screen";
    } else if (e.screen == "map") {
      if (title) return "expected the map screen, it is the title screen";
    } else {
      return "\"screen\" is title or map";
    }
  }
  if (e.year || e.month || e.day) {
    const sim::GameState& s = session->state();
    if (e.year) {
      if (std::string d = check_int("year", *e.year, s.year); !d.empty()) return d;
    }
    if (e.month) {
      if (std::string d = check_int("month", *e.month, s.month); !d.empty()) return d;
    }
    if (e.day) {
      if (std::string d = check_int("day", *e.day, s.day); !d.empty()) return d;
    }
  }
  if (e.message_open && *e.message_open != app.title_message_open()) {
    return fmt::format("expected message_open {}, it is {}", bool_text(*e.message_open),
                       bool_text(app.title_message_open()));
  }
  if (e.overview_current && *e.overview_current != app.overviews_current()) {
    return fmt::format("expected overview_current {}, it is {}", bool_text(*e.overview_current),
                       bool_text(app.overviews_current()));
  }
  return {};
}

// Writes the answer to the log and returns an empty text; a non-empty result is an error. The
// fields are read before "of" is looked at, so finish() sees the same set for every kind of query.
std::string run_query(Fields& f, const GameApp& app) {
  const std::string of = f.text("of", "", true);
  const std::int64_t view = f.integer("view", 0, false);
  const std::optional<std::int64_t> cell_x = f.opt_int("cell_x");
  const std::optional<std::int64_t> cell_y = f.opt_int("cell_y");
  const std::optional<std::int64_t> level = f.opt_int("level");
  const std::optional<std::int64_t> slot = f.opt_int("slot");
  const std::int64_t w = f.integer("w", 1, false);
  const std::int64_t h = f.integer("h", 1, false);
  if (std::string error = f.finish(); !error.empty()) return error;
  // The size and the view are tested for the other queries too: a camera query with "w": 0 is
  // refused.
  if (w < 1 || w > 128 || h < 1 || h > 128) return std::string(kAreaRangeText);
  const int views = app.map_views();
  if (view < 0 || view >= views) return view_text(view, views);
  const int v = static_cast<int>(view);

  if (of == "camera") {
    const render::MapViewport viewport = app.map_window_viewport(v);
    VLK_LOG_INFO("game_script", "camera view {}: cell ({}, {}) offset ({}, {}) zoom {} magnify {} views {} picked {}", v,
                 viewport.cell_x, viewport.cell_y, viewport.scroll.x, viewport.scroll.y, app.map_zoom(),
                 app.map_magnify(), views, picked_view(app));
    return {};
  }
  if (of == "vehicle" || of == "pieces") {
    const transport::Network* net = network_of(app);
    // Passing this test also means there is a session, which the vehicle branch then uses without
    // a test of its own.
    if (net == nullptr) return std::string(kNoTransportQueryText);
    if (of == "vehicle") {
      // vehicle_text indexes by the slot without checking it, so the range has to be settled here.
      if (!slot || *slot < 0 || *slot >= kVehicleSlots) return "a vehicle query needs \"slot\" 0..61";
      VLK_LOG_INFO("game_script", "{}", vehicle_text(*net, app.session()->state(), *slot));
      return {};
    }
    if (!cell_x || !cell_y) return "a pieces query needs \"cell_x\" and \"cell_y\" (the first map cell)";
    std::string list;
    const std::int64_t count = count_pieces(net->map, *cell_x, *cell_y, w, h, level.value_or(-1), list);
    // The list follows the count directly because its entries begin with a space: ": 1 (10, 20)
    // level 0 piece 7;".
    VLK_LOG_INFO("game_script", "pieces in {}x{} cells from ({}, {}): {}{}", w, h, *cell_x, *cell_y, count, list);
    return {};
  }
  if (of == "cell") {
    if (!cell_x || !cell_y) return "a cell query needs \"cell_x\" and \"cell_y\"";
    render::Point pixel;
    bool visible = false;
    // With &visible a cell outside the view is still logged, marked as such. Success also proves
    // that the cell is on the map, which the narrowing and the map lookups below depend on.
    if (std::string error = cell_to_canvas(app, *cell_x, *cell_y, level, view, pixel, &visible); !error.empty()) {
      return error;
    }
    std::string detail;
    // Without a transport model the line gives the position alone.
    if (const transport::Network* net = network_of(app)) {
      const int x = static_cast<int>(*cell_x);
      const int y = static_cast<int>(*cell_y);
      detail = fmt::format(" water {} height {} ground_level {} ground {} flags {}", bool_text(cell_is_water(net->map, x, y)),
                           net->map.max_corner(x, y), net->map.ground_level(x, y), net->map.cell_type(x, y),
                           net->map.height_flags(x, y));
    }
    VLK_LOG_INFO("game_script", "cell ({}, {}) in view {}: canvas pixel ({}, {}) {}{}", *cell_x, *cell_y, view, pixel.x,
                 pixel.y, visible ? "visible" : "outside the view", detail);
    return {};
  }
  // Reached just when the shared fields were valid, so a bad view or size is reported ahead of an
  // unknown "of".
  return unknown_query_text(of);
}

}  // namespace vlk::app::game_script
