/*
 * Moves parts of the game state between memory and the sections of VELKOR.JSON: wide money values,
 * ship and plane records past the first few, freight stops, extra buses and rule options. The
 * writers for the first four return a null Json when there is nothing to store, and the matching
 * readers take null as an absent section. The options writer returns an object even when it is
 * empty. Readers check an entry before storing it, and report skipped entries to the log and an
 * optional list. The money, count limit and bus readers compare against state that AV.DAT has
 * already filled, so they have to run after it is loaded.
 */
#include <vlk/save/sidecar_sections.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/network.hpp>

#include "sidecar_text.hpp"

namespace vlk::save {

namespace {

using detail::excerpt;
using sim::transport::ExtraBuses;
using sim::transport::FreightStops;
using sim::transport::Network;

// Lies below the lower bound of the ranges it is tested against, so an item that is no integer
// fails the range check instead of passing as a real value.
constexpr std::int64_t kNoNumber = std::numeric_limits<std::int64_t>::min();
// Records at index 0 to 4 are left to AV.DAT; the count_limits section starts at index 5, and at
// index 2 for planes.
constexpr std::size_t kFileShips = 5;
constexpr std::size_t kFilePlanes = 2;
// The two word counts are the exact array lengths a reader accepts. They have to agree with the
// lists in ship_words and plane_words and with the highest index used in ship_of and plane_of.
constexpr std::size_t kShipWords = 10;
constexpr std::size_t kPlaneWords = 24;
// Both ends are inclusive, so 52 to 61 gives the 10 slots of kExtraBusSlots. The per-stop and
// per-junction tables use the column slot - 52, so slot 57 is column 5. Changing one of the three
// constants means changing the others.
constexpr unsigned kFirstExtraBus = 52;
constexpr unsigned kLastExtraBus = 61;
constexpr unsigned kExtraBusSlots = 10;

// The problems of one section: each is logged with the section's prefix and collected without it.
class Problems {
 public:
  // A null list is allowed: problems are then logged but not collected.
  Problems(std::string_view prefix, std::vector<std::string>* list) : prefix_(prefix), list_(list) {}
  void add(std::string text) const {
    // The log call has to come first, because the push_back below moves the text away.
    VLK_LOG_WARN("save", "{}{}", prefix_, text);
    if (list_ != nullptr) list_->push_back(std::move(text));
  }

 private:
  // A view, not a copy, so the prefix has to outlive the object. The callers here pass string
  // literals, which do.
  std::string_view prefix_;
  std::vector<std::string>* list_;
};

// A number's integer value, or `fallback` for any other kind or a non-integer text.
std::int64_t int_of(const Json& value, std::int64_t fallback) noexcept {
  return value.kind() == Json::Kind::number ? value.as_int(fallback) : fallback;
}

bool within(std::int64_t v, std::int64_t lo, std::int64_t hi) noexcept { return v >= lo && v <= hi; }

// An array of exactly `count` items whose integer values lie within the given ranges (one per
// item), read with `fallback` for items that are no integers; the values when they do.
template <std::size_t N>
std::optional<std::array<std::int64_t, N>> numbers_within(const Json& item,
                                                          const std::array<std::pair<std::int64_t, std::int64_t>, N>& ranges,
                                                          std::int64_t fallback = -1) {
  // The exact length is checked before any item is read, so the loop can index the items freely.
  if (!item.is_array() || item.items().size() != N) return std::nullopt;
  std::array<std::int64_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    out[i] = int_of(item.items()[i], fallback);
    // One bad item rejects the whole array. The default fallback of -1 works because the callers'
    // ranges start at 0 or 52; a range that includes -1 would need another fallback, or a text
    // item would pass as a number.
    if (!within(out[i], ranges[i].first, ranges[i].second)) return std::nullopt;
  }
  return out;
}

// An array of exactly `count` signed 16-bit numbers.
std::optional<std::vector<std::int16_t>> i16_words(const Json& item, std::size_t count) {
  if (!item.is_array() || item.items().size() != count) return std::nullopt;
  std::vector<std::int16_t> words;
  words.reserve(count);
  for (const Json& value : item.items()) {
    // The fallback cannot be -1 here, since -1 is a valid 16-bit word.
    const std::int64_t v = int_of(value, kNoNumber);
    // Checked at 64 bits before the cast: 40000 is above 32767 and is refused, where a cast alone
    // would turn it into -25536.
    if (!within(v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max())) {
      return std::nullopt;
    }
    words.push_back(static_cast<std::int16_t>(v));
  }
  return words;
}

// ---- money64 ----

class Money64Reader {
 public:
  explicit Money64Reader(std::vector<std::string>* problems) : problems_("VELKOR.JSON: ", problems) {}

  // Replaces a field with its wide value only if sat32 of that value equals what the field holds
  // now. The field must therefore still contain AV.DAT's number when this runs. A mismatch is
  // logged as information and does not enter the problem list, while a member of the wrong kind
  // does.
  void value(const Json* member, const std::string& name, std::int64_t bound, std::int64_t& field) {
    // An absent member is no problem; the field simply keeps its value.
    if (member == nullptr) return;
    if (member->kind() != Json::Kind::number) {
      problems_.add(fmt::format("money64.{} is not a number; AV.DAT's value is kept", name));
      return;
    }
    // A number that is no integer reads as 0 and then has to pass the same comparison as any other
    // value. The bound must not be negative, because std::clamp needs its low end to be no higher
    // than its high end.
    const std::int64_t v = std::clamp(member->as_int(0), -bound, bound);
    if (sim::economy::sat32(v) == field) {
      field = v;
      ++taken_;
    } else {
      VLK_LOG_INFO("save", "VELKOR.JSON money64.{} = {} does not match AV.DAT ({}); AV.DAT's value is kept", name, v,
                   field);
    }
  }

  void array(const Json* member, const std::string& name, std::int64_t bound, std::span<std::int64_t, 12> fields) {
    if (member == nullptr) return;
    // A wrong length rejects the array as a whole. Once the length fits, the elements are judged
    // one at a time, so an array can be taken in part.
    if (!member->is_array() || member->items().size() != fields.size()) {
      problems_.add(
          fmt::format("money64.{} is not an array of {} numbers; AV.DAT's values are kept", name, fields.size()));
      return;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // The index is added to the name for messages, so row 2, element 7 of the history shows as
      // cash_hist[2][7].
      value(&member->items()[i], fmt::format("{}[{}]", name, i), bound, fields[i]);
    }
  }

  void add(std::string text) const { problems_.add(std::move(text)); }
  std::size_t taken() const noexcept { return taken_; }

 private:
  Problems problems_;
  std::size_t taken_ = 0;
};

Json numbers(std::span<const std::int64_t> values) {
  Json out = Json::array();
  for (const std::int64_t v : values) out.push_back(Json::number(v));
  return out;
}

// ---- count_limits ----

std::array<std::int16_t, kShipWords> ship_words(const sim::ShipRecord& r) {
  // The order of these words is the stored format. ship_of reads them back by position, so both
  // functions have to change together.
  return {r.active, r.dock.x, r.dock.y, r.dir, r.entry.x, r.entry.y, r.in_dir, r.edge.x, r.edge.y, r.cargo};
}

// Indexes without a bounds check, so the vector needs at least 10 words; i16_words called with
// kShipWords guarantees that.
sim::ShipRecord ship_of(const std::vector<std::int16_t>& w) {
  sim::ShipRecord r;
  r.active = w[0];
  r.dock = {w[1], w[2]};
  r.dir = w[3];
  r.entry = {w[4], w[5]};
  r.in_dir = w[6];
  r.edge = {w[7], w[8]};
  r.cargo = w[9];
  return r;
}

std::array<std::int16_t, kPlaneWords> plane_words(const sim::PlaneRecord& r) {
  // Positions matter here too: pos fills words 4 to 6, prev 7 to 9, entry 13 to 15 and the two
  // spare words 22 and 23, which plane_of relies on.
  return {r.active,    r.dir,       r.phase,     r.counter,   r.pos.x,     r.pos.y,   r.pos.level, r.prev.x,
          r.prev.y,    r.prev.level, r.home_x,   r.home_y,    r.ground,    r.entry.x, r.entry.y,   r.entry.level,
          r.approach,  r.liftoff_x, r.liftoff_y, r.descent_x, r.descent_y, r.steps,   r.spare[0],  r.spare[1]};
}

// Needs at least 24 words, which i16_words called with kPlaneWords provides.
sim::PlaneRecord plane_of(const std::vector<std::int16_t>& w) {
  sim::PlaneRecord r;
  r.active = w[0];
  r.dir = w[1];
  r.phase = w[2];
  r.counter = w[3];
  r.pos = {w[4], w[5], w[6]};
  r.prev = {w[7], w[8], w[9]};
  r.home_x = w[10];
  r.home_y = w[11];
  r.ground = w[12];
  r.entry = {w[13], w[14], w[15]};
  r.approach = w[16];
  r.liftoff_x = w[17];
  r.liftoff_y = w[18];
  r.descent_x = w[19];
  r.descent_y = w[20];
  r.steps = w[21];
  r.spare = {w[22], w[23]};
  return r;
}

template <std::size_t N>
Json words_json(const std::array<std::int16_t, N>& words) {
  Json out = Json::array();
  for (const std::int16_t w : words) out.push_back(Json::number(w));
  return out;
}

// The argument order becomes the array order, which the readers take apart as items 0, 1 and 2.
Json triple(std::int64_t a, std::int64_t b, std::int64_t c) {
  Json out = Json::array();
  out.push_back(Json::number(a));
  out.push_back(Json::number(b));
  out.push_back(Json::number(c));
  return out;
}

// ---- options ----

// Ids that older releases wrote without their group.
std::string_view current_id(std::string_view key) noexcept {
  // Keys other than these two come back unchanged. The result views either a literal or the
  // caller's own text, so it must not outlive the key.
  if (key == "no_tax") return "tweak.no_tax";
  if (key == "bank_always_open") return "tweak.bank_always_open";
  return key;
}

// Shared by options_from_json, which skips this id, and options_had_retired_cash_cap, which looks
// for it, so that both mean the same key.
constexpr std::string_view kRetiredCashCap = "tweak.higher_cash_cap";

}  // namespace

Json money64_to_json(const sim::GameState& state) {
  // If the money fits in 32 bits no section is written. Otherwise all the money fields go in,
  // including those that would fit by themselves.
  if (state.money_fits_i32()) return Json();
  Json out = Json::object();
  out.set("cash", Json::number(state.cash));
  out.set("min_cash", Json::number(state.min_cash));
  Json hist = Json::array();
  for (const auto& row : state.cash_hist) hist.push_back(numbers(row));
  out.set("cash_hist", std::move(hist));
  out.set("aktiva", numbers(state.aktiva));
  out.set("capital", numbers(state.capital));
  out.set("profit", Json::number(state.profit));
  return out;
}

// Returns how many single values were taken, not how many members: a full array of 12 counts as
// 12.
std::size_t apply_money64(const Json& section, sim::GameState& state, std::vector<std::string>* problems) {
  if (section.kind() == Json::Kind::null) return 0;
  Money64Reader reader(problems);
  if (!section.is_object()) {
    reader.add("money64 is not an object; ignored");
    return 0;
  }
  reader.value(section.find("cash"), "cash", kMoney64CashBound, state.cash);
  reader.value(section.find("min_cash"), "min_cash", kMoney64CashBound, state.min_cash);
  if (const Json* hist = section.find("cash_hist")) {
    // A wrong number of rows leaves the whole history alone, but the remaining members are still
    // read.
    if (!hist->is_array() || hist->items().size() != state.cash_hist.size()) {
      reader.add(fmt::format("money64.cash_hist is not an array of {} arrays; AV.DAT's values are kept",
                             state.cash_hist.size()));
    } else {
      for (std::size_t r = 0; r < state.cash_hist.size(); ++r) {
        reader.array(&hist->items()[r], fmt::format("cash_hist[{}]", r), kMoney64CashBound, state.cash_hist[r]);
      }
    }
  }
  reader.array(section.find("aktiva"), "aktiva", kMoney64SheetBound, state.aktiva);
  reader.array(section.find("capital"), "capital", kMoney64SheetBound, state.capital);
  reader.value(section.find("profit"), "profit", kMoney64SheetBound, state.profit);
  VLK_LOG_DEBUG("save", "VELKOR.JSON money64: {} value(s) taken, cash {}", reader.taken(), state.cash);
  return reader.taken();
}

Json count_limits_to_json(const sim::GameState& state) {
  const auto& ships = state.ships.records;
  const auto& planes = state.planes.records;
  // The section is needed if any one of the three goes past what the file covers. With 7 ships,
  // current 2 and 2 planes, only "ships" is written, holding records 5 and 6.
  if (state.ships.current < 5 && ships.size() <= kFileShips && planes.size() <= kFilePlanes) return Json();
  Json out = Json::object();
  if (ships.size() > kFileShips) {
    Json list = Json::array();
    // No index is stored with a record. Its place in the list stands for it, the first one being
    // record 5.
    for (std::size_t i = kFileShips; i < ships.size(); ++i) list.push_back(words_json(ship_words(ships[i])));
    out.set("ships", std::move(list));
  }
  if (state.ships.current >= 5) out.set("ship_current", Json::number(state.ships.current));
  if (planes.size() > kFilePlanes) {
    Json list = Json::array();
    for (std::size_t i = kFilePlanes; i < planes.size(); ++i) list.push_back(words_json(plane_words(planes[i])));
    out.set("planes", std::move(list));
  }
  return out;
}

// Appends to the record lists, so they must already hold AV.DAT's records, and a second call on
// the same state would append the records again.
std::size_t apply_count_limits(const Json& section, std::uint16_t ports, std::uint16_t airport,
                               sim::GameState& state, std::vector<std::string>* problems) {
  if (section.kind() == Json::Kind::null) return 0;
  const Problems note("VELKOR.JSON count_limits: ", problems);
  if (!section.is_object()) {
    note.add("not an object; ignored");
    return 0;
  }
  std::size_t taken = 0;
  auto& ships = state.ships.records;
  auto& planes = state.planes.records;
  if (const Json* list = section.find("ships")) {
    // With five ports or fewer the further ships are passed over with an information message and
    // are not listed as a problem.
    if (ports <= 5) {
      VLK_LOG_INFO("save", "VELKOR.JSON count_limits: AV.DAT counts {} ports; the further ship records are not taken",
                   ports);
    } else if (!list->is_array()) {
      note.add("\"ships\" is not an array; ignored");
    } else {
      for (const Json& item : list->items()) {
        const auto words = i16_words(item, kShipWords);
        if (words && ships.size() < kMaxShipRecords) {
          ships.push_back(ship_of(*words));
          ++taken;
        } else {
          note.add(fmt::format("ship record {} is not 10 i16 numbers (or too many); skipped", excerpt(item)));
        }
      }
    }
  }
  // Has to follow the ship list, because the upper bound is the record count after the further
  // ships were appended. With 7 records, 5 and 6 are accepted and 7 is refused.
  if (const Json* current = section.find("ship_current")) {
    const std::int64_t v = int_of(*current, -1);
    // Index 4 is the last of the five file records. The wider index is applied only on top of that
    // value; with any other, the section is treated as stale and AV.DAT's choice stands.
    if (state.ships.current == 4) {
      if (v >= 5 && v < static_cast<std::int64_t>(ships.size())) {
        state.ships.current = static_cast<std::int16_t>(v);
      } else {
        note.add(fmt::format("ship_current {} is not one of the further records; AV.DAT's value is kept", v));
      }
    } else {
      VLK_LOG_INFO("save", "VELKOR.JSON count_limits: ship_current {} is stale (AV.DAT says {})", v,
                   state.ships.current);
    }
  }
  if (const Json* list = section.find("planes")) {
    if (airport == 0) {
      VLK_LOG_INFO("save", "VELKOR.JSON count_limits: no airport in AV.DAT; the further planes are not taken");
    } else if (!list->is_array() || list->items().size() % 2 != 0) {
      note.add("\"planes\" is not an array of plane pairs; ignored");
    } else {
      // Planes are stored in pairs, and an odd count was refused above. Items 4 and 5 form pair 2,
      // the number the message shows.
      for (std::size_t i = 0; i + 1 < list->items().size(); i += 2) {
        const auto first = i16_words(list->items()[i], kPlaneWords);
        const auto second = i16_words(list->items()[i + 1], kPlaneWords);
        // Both halves must be valid and there must be room for two, so a pair is appended whole or
        // not at all.
        if (first && second && planes.size() + 2 <= kMaxPlaneRecords) {
          planes.push_back(plane_of(*first));
          planes.push_back(plane_of(*second));
          taken += 2;
        } else {
          note.add(fmt::format("plane pair {} is not two records of 24 i16 numbers (or too many); skipped", i / 2));
        }
      }
    }
  }
  VLK_LOG_DEBUG("save", "VELKOR.JSON count_limits: {} record(s) taken, {} ship / {} plane records", taken,
                ships.size(), planes.size());
  return taken;
}

Json freight_stops_to_json(const FreightStops& stops) {
  if (stops.empty()) return Json();
  Json out = Json::object();
  Json blocked = Json::array();
  for (std::size_t slot = 0; slot < stops.blocked.size(); ++slot) {
    for (std::size_t station = 0; station < stops.blocked[slot].size(); ++station) {
      const std::uint8_t bits = stops.blocked[slot][station];
      // Zero entries are left out, which works because apply_freight_stops starts from a fresh
      // FreightStops.
      if (bits != 0) {
        blocked.push_back(triple(static_cast<std::int64_t>(slot), static_cast<std::int64_t>(station), bits));
      }
    }
  }
  out.set("stops", std::move(blocked));
  Json origins = Json::array();
  for (std::size_t slot = 0; slot < stops.origin.size(); ++slot) {
    const FreightStops::Origin& o = stops.origin[slot];
    // Presence is decided by the flag and not by the coordinates, since 0, 0 is within the range
    // the reader accepts.
    if (o.set) origins.push_back(triple(static_cast<std::int64_t>(slot), o.x, o.y));
  }
  out.set("origins", std::move(origins));
  return out;
}

std::size_t apply_freight_stops(const Json& section, FreightStops& stops, std::vector<std::string>* problems) {
  // The reset comes before the null check, so an absent section also clears whatever the stops
  // held before.
  stops = FreightStops{};
  if (section.kind() == Json::Kind::null) return 0;
  const Problems note("VELKOR.JSON freight_stops: ", problems);
  if (!section.is_object()) {
    note.add("not an object; ignored");
    return 0;
  }
  std::size_t taken = 0;
  // A list that is missing or is not an array is passed over without a message.
  if (const Json* list = section.find("stops"); list != nullptr && list->is_array()) {
    for (const Json& item : list->items()) {
      // These ranges also protect the indexing below, which has no check of its own. If two
      // entries name the same slot and station, the later one wins and both are counted.
      const auto v = numbers_within<3>(item, {{{0, 29}, {0, 59}, {0, FreightStops::kMask}}});
      if (!v) {
        note.add(fmt::format("stop entry {} is not [train slot 0..29, station 0..59, bits 0..3]; skipped",
                             excerpt(item)));
        continue;
      }
      stops.blocked[static_cast<std::size_t>((*v)[0])][static_cast<std::size_t>((*v)[1])] =
          static_cast<std::uint8_t>((*v)[2]);
      ++taken;
    }
  }
  if (const Json* list = section.find("origins"); list != nullptr && list->is_array()) {
    for (const Json& item : list->items()) {
      const auto v = numbers_within<3>(item, {{{0, 29}, {0, 127}, {0, 127}}});
      if (!v) {
        note.add(fmt::format("origin entry {} is not [train slot 0..29, x 0..127, y 0..127]; skipped", excerpt(item)));
        continue;
      }
      stops.origin[static_cast<std::size_t>((*v)[0])] = {static_cast<std::uint8_t>((*v)[1]),
                                                         static_cast<std::uint8_t>((*v)[2]), true};
      ++taken;
    }
  }
  VLK_LOG_DEBUG("save", "VELKOR.JSON freight_stops: {} entries taken", taken);
  return taken;
}

Json extra_buses_to_json(const Network& net) {
  const ExtraBuses& extra = net.extra_buses;
  Json vehicles = Json::array();
  for (unsigned slot = kFirstExtraBus; slot <= kLastExtraBus; ++slot) {
    const sim::transport::Vehicle& vehicle = net.vehicles[slot];
    // Model 0 marks a slot with nothing to write.
    if (vehicle.model == 0) continue;
    Json bytes = Json::array();
    for (const std::uint8_t b : vehicle.to_bytes()) bytes.push_back(Json::number(b));
    Json entry = Json::array();
    entry.push_back(Json::number(slot));
    entry.push_back(std::move(bytes));
    vehicles.push_back(std::move(entry));
  }
  Json stops = Json::array();
  for (std::size_t stop = 0; stop < extra.turn.size(); ++stop) {
    for (unsigned k = 0; k < kExtraBusSlots; ++k) {
      const std::uint8_t turn = extra.turn[stop][k];
      const std::uint8_t pm = extra.pm[stop][k];
      const std::uint8_t nibble = extra.nibble[stop][k];
      // An entry is dropped only if all three values are at their starting state; a changed nibble
      // alone is enough to keep it.
      if (turn == 0 && pm == 0 && nibble == ExtraBuses::kFreshNibble) continue;
      Json entry = Json::array();
      for (const std::int64_t v : {static_cast<std::int64_t>(stop), static_cast<std::int64_t>(kFirstExtraBus + k),
                                   static_cast<std::int64_t>(turn), static_cast<std::int64_t>(pm),
                                   static_cast<std::int64_t>(nibble)}) {
        entry.push_back(Json::number(v));
      }
      stops.push_back(std::move(entry));
    }
  }
  Json junctions = Json::array();
  for (std::size_t junction = 0; junction < extra.pb.size(); ++junction) {
    for (unsigned k = 0; k < kExtraBusSlots; ++k) {
      if (extra.pb[junction][k] != 0) {
        junctions.push_back(triple(static_cast<std::int64_t>(junction), kFirstExtraBus + k, extra.pb[junction][k]));
      }
    }
  }
  // A diagram_vehicle by itself still produces a section. Once there is one, the three lists are
  // written even when empty, while diagram_vehicle is left out at 0.
  if (vehicles.items().empty() && stops.items().empty() && junctions.items().empty() && extra.diagram_vehicle == 0) {
    return Json();
  }
  Json out = Json::object();
  out.set("vehicles", std::move(vehicles));
  out.set("stops", std::move(stops));
  out.set("junctions", std::move(junctions));
  if (extra.diagram_vehicle != 0) out.set("diagram_vehicle", Json::number(extra.diagram_vehicle));
  return out;
}

// Writes into the network in place without a reset, so slots and entries the section does not
// mention keep their contents. The bus stops and PB records must be loaded first, because entries
// are checked against them.
std::size_t apply_extra_buses(const Json& section, Network& net, std::vector<std::string>* problems) {
  if (section.kind() == Json::Kind::null) return 0;
  const Problems note("VELKOR.JSON extra_buses: ", problems);
  if (!section.is_object()) {
    note.add("not an object; ignored");
    return 0;
  }
  ExtraBuses& extra = net.extra_buses;
  std::size_t taken = 0;
  if (const Json* list = section.find("vehicles"); list != nullptr && list->is_array()) {
    for (const Json& item : list->items()) {
      // Stays empty until the slot, the length, the bytes and the model have all passed, so the
      // one test after the block covers each way to fail.
      std::optional<std::array<std::uint8_t, sim::transport::kAtRecord>> record;
      std::int64_t slot = kNoNumber;
      if (item.is_array() && item.items().size() == 2) {
        slot = int_of(item.items()[0], kNoNumber);
        const Json& bytes = item.items()[1];
        if (within(slot, kFirstExtraBus, kLastExtraBus) && bytes.is_array() &&
            bytes.items().size() == sim::transport::kAtRecord) {
          std::array<std::uint8_t, sim::transport::kAtRecord> raw{};
          bool ok = true;
          // Stops at the first value outside 0 to 255, and only values in range are cast to a
          // byte.
          for (std::size_t i = 0; i < raw.size() && ok; ++i) {
            const std::int64_t v = int_of(bytes.items()[i], kNoNumber);
            ok = within(v, 0, 255);
            if (ok) raw[i] = static_cast<std::uint8_t>(v);
          }
          // Byte 1 is the model: only bus models belong in these slots.
          if (ok && within(raw[1], 43, 52)) record = raw;
        }
      }
      if (!record) {
        note.add(fmt::format("vehicle {} is not [slot 52..61, [64 bytes of a bus record]]; skipped", excerpt(item)));
        continue;
      }
      net.vehicles[static_cast<std::size_t>(slot)] = sim::transport::Vehicle::from_bytes(*record);
      ++taken;
    }
  }
  if (const Json* list = section.find("stops"); list != nullptr && list->is_array()) {
    for (const Json& item : list->items()) {
      const auto v = numbers_within<5>(
          item, {{{0, sim::transport::kBusStops - 1}, {kFirstExtraBus, kLastExtraBus}, {0, 1}, {0, 1}, {0, 15}}});
      // The test for an empty result must come first, since the right side reads the stop number
      // from it. A first byte of 0 means the stop is not in use, and the entry is skipped.
      if (!v || net.bus_stops.byte(static_cast<std::size_t>((*v)[0]), 0) == 0) {
        note.add(fmt::format("stop entry {} is not [bus stop in use, slot 52..61, turn, pm, nibble]; skipped",
                             excerpt(item)));
        continue;
      }
      const auto stop = static_cast<std::size_t>((*v)[0]);
      const auto k = static_cast<std::size_t>((*v)[1] - kFirstExtraBus);
      extra.turn[stop][k] = static_cast<std::uint8_t>((*v)[2]);
      extra.pm[stop][k] = static_cast<std::uint8_t>((*v)[3]);
      extra.nibble[stop][k] = static_cast<std::uint8_t>((*v)[4]);
      ++taken;
    }
  }
  if (const Json* list = section.find("junctions"); list != nullptr && list->is_array()) {
    for (const Json& item : list->items()) {
      const auto v =
          numbers_within<3>(item, {{{0, sim::transport::kPbRecords - 1}, {kFirstExtraBus, kLastExtraBus}, {0, 255}}});
      // The PB table is flat: record n begins at n * kPbStride, and a zero in its first byte marks
      // it as unused.
      if (!v || net.pb[static_cast<std::size_t>((*v)[0]) * sim::transport::kPbStride] == 0) {
        note.add(
            fmt::format("junction entry {} is not [PB record in use, slot 52..61, byte]; skipped", excerpt(item)));
        continue;
      }
      extra.pb[static_cast<std::size_t>((*v)[0])][static_cast<std::size_t>((*v)[1] - kFirstExtraBus)] =
          static_cast<std::uint8_t>((*v)[2]);
      ++taken;
    }
  }
  if (const Json* diagram = section.find("diagram_vehicle")) {
    const std::int64_t v = int_of(*diagram, kNoNumber);
    // The value 0 fails this range, which fits the writer leaving the member out at 0.
    if (within(v, kFirstExtraBus, kLastExtraBus)) {
      extra.diagram_vehicle = static_cast<std::uint8_t>(v);
      ++taken;
    } else {
      note.add(fmt::format("diagram_vehicle {} is not a slot 52..61; ignored", excerpt(*diagram)));
    }
  }
  VLK_LOG_DEBUG("save", "VELKOR.JSON extra_buses: {} entries taken", taken);
  return taken;
}

Json options_to_json(const sim::RuleOptions& options) {
  Json out = Json::object();
  // Each text is either a bare id, stored as true, or an id followed by '=' and a value. In the
  // second case only the id is taken from the text, and the number is read from the options
  // themselves.
  for (const std::string& text : sim::active_options(options)) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) {
      out.set(text, Json::boolean(true));
      continue;
    }
    std::string key = text.substr(0, eq);
    // The lookup has to be done before the next line, which moves the key away.
    const sim::OptionInfo* row = sim::find_option(key);
    out.set(std::move(key), Json::number(row != nullptr ? sim::option_number(options, *row) : 0));
  }
  return out;
}

// Starts from default options and applies members one by one, so a bad member leaves its own
// option alone and does not stop the others.
sim::RuleOptions options_from_json(const Json& value, std::vector<std::string>* problems) {
  sim::RuleOptions options;
  if (value.kind() == Json::Kind::null) return options;
  const Problems note("VELKOR.JSON options: ", problems);
  if (!value.is_object()) {
    note.add("\"options\" is not an object; no rule options are used");
    return options;
  }
  for (std::size_t i = 0; i < value.keys().size(); ++i) {
    // Translated before any comparison, so "no_tax" is looked up as "tweak.no_tax". The key at
    // index i belongs to the item at the same index.
    const std::string_view id = current_id(value.keys()[i]);
    const Json& member = value.items()[i];
    const std::string shown = log::untrusted(id, 200);
    // Retired ids are logged and skipped ahead of the lookup, so they do not get reported as
    // unknown options or enter the problem list.
    if (id == "tweak.cash_floor" || id == "tweak.cash_floor.amount") {
      VLK_LOG_INFO("save", "VELKOR.JSON options: the retired rule option '{}' is dropped", shown);
      continue;
    }
    if (id == kRetiredCashCap) {
      VLK_LOG_DEBUG("save", "VELKOR.JSON options: the retired rule option '{}' is not read", shown);
      continue;
    }
    const sim::OptionInfo* row = sim::find_option(id);
    if (row == nullptr) {
      note.add(fmt::format("unknown rule option '{}' (written by a newer release?) is ignored", shown));
      continue;
    }
    std::string error;
    // Switches accept only true or false, so a 1 is refused; other options accept only numbers.
    // For those, as_int falls back to one below the row's minimum: with a minimum of 0, a number
    // that is no integer becomes -1 and does not pass for a legal setting.
    if (row->is_switch()) {
      if (member.kind() != Json::Kind::boolean) {
        note.add(fmt::format("rule option '{}' must be true or false; ignored", shown));
      } else if (!sim::set_option(options, id, member.as_bool(false), &error)) {
        note.add(std::move(error));
      }
    } else if (member.kind() != Json::Kind::number) {
      note.add(fmt::format("rule option '{}' must be a number; ignored", shown));
    } else if (!sim::set_option_number(options, id, member.as_int(static_cast<std::int64_t>(row->min) - 1), &error)) {
      note.add(std::move(error));
    }
  }
  return options;
}

// Tells the caller about a setting that options_from_json only mentions in the debug log. The
// result is true only for a boolean true under the retired id; a value that is no object, a
// missing key or another kind gives false.
bool options_had_retired_cash_cap(const Json& value) {
  const Json* member = value.is_object() ? value.find(kRetiredCashCap) : nullptr;
  return member != nullptr && member->kind() == Json::Kind::boolean && member->as_bool(false);
}

}  // namespace vlk::save
