// The bridges between a save set's bytes and the live game: AV.DAT with the sidecar sections that
// hold what it cannot, the record files with the network's sections, the record summaries of the
// game state, and the DOS game's rules of a load.
#include <algorithm>
#include <span>

#include <vlk/core/log.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/clock.hpp>
#include <vlk/sim/economy.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/world.hpp>

namespace vlk::save {

namespace {

// Sizes of one record in AS.DAT, SB.DAT and AT.DAT. The loops below step through the files by
// them, so record 2 of AS.DAT starts at byte 120.
constexpr std::size_t kStationRecord = 60;
constexpr std::size_t kBusStopRecord = 52;
constexpr std::size_t kVehicleRecord = 64;
// Only the first 50 records of AT.DAT are mirrored in the game state. The last byte touched there
// is 49 * 64 + 23 = 3159.
constexpr std::size_t kSummaryVehicles = 50;
// AV.DAT words that tell whether the further ship and plane records may be taken.
constexpr std::size_t kPortCountOffset = 3716;
constexpr std::size_t kAirportOffset = 3714;

// Stores a section into the sidecar (created when needed), or erases it when it is null.
void keep_section(SaveSet& set, std::string_view key, Json section) {
  // A null section means there is nothing to keep. Erasing it matters because a section left from
  // an earlier write would be applied again by av(). Without a sidecar there is nothing to erase,
  // and none is created just for that.
  if (section.kind() != Json::Kind::null) {
    set.sidecar().unknown.set(std::string(key), std::move(section));
  } else if (set.has_sidecar()) {
    set.sidecar().unknown.erase(key);
  }
}

// A record's first byte says whether it is in use; a non-zero value other than 1 survives while
// the record stays in use.
void write_active(std::uint8_t& byte, bool active) noexcept {
  // Writes only when the truth value changes. A byte of 5 stays 5 while active and becomes 0 when
  // inactive, and a 0 becomes 1 when the record is taken into use.
  if ((byte != 0) != active) byte = active ? 1 : 0;
}

void copy_records(std::vector<std::uint8_t>& file, std::string_view name, std::span<const std::uint8_t> image) {
  // The buffer keeps its size, and std::copy does not grow its target, so a longer image would run
  // past the end. On a mismatch the old bytes stay and only the log tells of it.
  if (image.size() != file.size()) {
    VLK_LOG_ERROR("save", "{}: buffer has {} bytes, the network record table {}; not written", name, file.size(),
                  image.size());
    return;
  }
  std::copy(image.begin(), image.end(), file.begin());
}

}  // namespace

// Decodes AV.DAT first and then lays the sidecar sections over the decoded state, because the file
// alone holds clamped money and not the further ship and plane records. The result is a fresh
// image, and the set itself is not changed.
AvImage SaveSet::av() const {
  AvImage image = decode_av(file(SaveFile::av));
  if (sidecar_) {
    if (const Json* money = sidecar_->unknown.find(kMoney64Key)) apply_money64(*money, image.state, nullptr);
    if (const Json* limits = sidecar_->unknown.find(kCountLimitsKey)) {
      // The two words come from the raw image just decoded, so the further records are judged
      // against this AV.DAT.
      apply_count_limits(*limits, image.word(kPortCountOffset), image.word(kAirportOffset), image.state, nullptr);
    }
  }
  return image;
}

// The counterpart of av(). Both sections are built anew from the same state on every call, so once
// the money fits again, or no further records remain, the old section is erased and the file and
// the sidecar agree.
void SaveSet::set_av(const AvImage& image, AvWriteMode mode) {
  file(SaveFile::av) = encode_av(image, mode);
  Json money = money64_to_json(image.state);
  if (money.kind() != Json::Kind::null) {
    VLK_LOG_DEBUG("save", "money beyond the i32 range: AV.DAT clamped, cash {} in the sidecar", image.state.cash);
  }
  keep_section(*this, kMoney64Key, std::move(money));
  Json limits = count_limits_to_json(image.state);
  if (limits.kind() != Json::Kind::null) {
    VLK_LOG_DEBUG("save", "{} ship / {} plane records: the further ones in the sidecar",
                  image.state.ships.records.size(), image.state.planes.records.size());
  }
  keep_section(*this, kCountLimitsKey, std::move(limits));
}

// Copies only a few bytes of each record into the game state. The station and bus stop counts come
// from the state's arrays, so the files must hold at least that many records.
void SaveSet::read_network(sim::GameState& state) const {
  const auto& as = file(SaveFile::as);
  for (std::size_t i = 0; i < state.stations.size(); ++i) {
    const std::size_t at = i * kStationRecord;
    state.stations[i].active = as[at] != 0;
    state.stations[i].byte3 = as[at + 3];
    // The last two bytes of the station record form a word with the low byte first: 0x34, 0x12
    // gives 0x1234.
    state.stations[i].word3a = static_cast<std::uint16_t>(as[at + 58] | (as[at + 59] << 8));
  }
  const auto& sb = file(SaveFile::sb);
  for (std::size_t i = 0; i < state.bus_stops.size(); ++i) {
    const std::size_t at = i * kBusStopRecord;
    state.bus_stops[i].active = sb[at] != 0;
    state.bus_stops[i].byte3 = sb[at + 3];
  }
  const auto& vehicles = file(SaveFile::at);
  for (std::size_t i = 0; i < kSummaryVehicles; ++i) {
    state.vehicle_records[i].model = vehicles[i * kVehicleRecord + 1];
    state.vehicle_records[i].b = vehicles[i * kVehicleRecord + 23];
  }
}

// Patches the same bytes that the reader takes and leaves the rest of each record as it was. The
// overload for the network replaces these three files whole, so when both run, the later call
// decides the shared bytes.
void SaveSet::write_network(const sim::GameState& state) {
  auto& as = file(SaveFile::as);
  for (std::size_t i = 0; i < state.stations.size(); ++i) {
    const std::size_t at = i * kStationRecord;
    write_active(as[at], state.stations[i].active);
    as[at + 3] = state.stations[i].byte3;
    as[at + 58] = static_cast<std::uint8_t>(state.stations[i].word3a & 0xFF);
    as[at + 59] = static_cast<std::uint8_t>(state.stations[i].word3a >> 8);
  }
  auto& sb = file(SaveFile::sb);
  for (std::size_t i = 0; i < state.bus_stops.size(); ++i) {
    const std::size_t at = i * kBusStopRecord;
    write_active(sb[at], state.bus_stops[i].active);
    sb[at + 3] = state.bus_stops[i].byte3;
  }
  auto& vehicles = file(SaveFile::at);
  for (std::size_t i = 0; i < kSummaryVehicles; ++i) {
    vehicles[i * kVehicleRecord + 1] = state.vehicle_records[i].model;
    vehicles[i * kVehicleRecord + 23] = state.vehicle_records[i].b;
  }
}

bool SaveSet::read_network(sim::transport::Network& net) const {
  // When the records are refused, the function returns before it touches the freight stops or the
  // extra buses.
  if (!net.load_records(file(SaveFile::at), file(SaveFile::as), file(SaveFile::sb), file(SaveFile::ap),
                        file(SaveFile::pb))) {
    return false;
  }
  // Starts from empty stops, so a network that is used again does not keep those of the previous
  // game when the sidecar has no section for them.
  net.freight = sim::transport::FreightStops{};
  if (sidecar_) {
    if (const Json* stops = sidecar_->unknown.find(kFreightStopsKey)) apply_freight_stops(*stops, net.freight, nullptr);
    if (const Json* buses = sidecar_->unknown.find(kExtraBusesKey)) apply_extra_buses(*buses, net, nullptr);
  }
  return true;
}

void SaveSet::write_network(const sim::transport::Network& net) {
  copy_records(file(SaveFile::at), "AT.DAT", net.at_bytes());
  copy_records(file(SaveFile::as), "AS.DAT", net.stations.raw());
  copy_records(file(SaveFile::sb), "SB.DAT", net.bus_stops.raw());
  copy_records(file(SaveFile::ap), "AP.DAT", net.ap);
  copy_records(file(SaveFile::pb), "PB.DAT", net.pb);
  keep_section(*this, kFreightStopsKey, freight_stops_to_json(net.freight));
  keep_section(*this, kExtraBusesKey, extra_buses_to_json(net));
}

void apply_load_rules(AvImage& image, const LoadHooks& hooks, bool vanilla_quirks, sim::World& world,
                      const sim::RuleOptions& rules) {
  sim::GameState& state = image.state;
  VLK_LOG_SCOPE("apply_load_rules", "date={}-{:02}-{:02} {:02}:{:03} vanilla={}", state.year, state.month, state.day,
                state.hour, state.sub_tick, vanilla_quirks);
  sim::economy::apply_rule_limits(state, rules);
  if (vanilla_quirks) {
    // Clears bytes of the raw image only, and the decoded state is not touched here. Each range
    // must lie inside the raw image.
    for (const ByteRange& range : av_lost_on_load_ranges()) {
      std::fill_n(image.raw.begin() + static_cast<std::ptrdiff_t>(range.offset), range.size, std::uint8_t{0});
    }
  }
  // A sub-tick past the hour's last makes the clock start the next hour, with whatever a new
  // hour, day, week or month brings.
  sim::Events events;
  state.sub_tick = 10000;
  sim::clock::advance(state, world, events, rules);
  // Worked out after the clock step, which may have moved the game into another day.
  state.day_type = sim::clock::calendar_day_type(state, rules);
  // These are reset after the clock step, so a value set during that step does not outlast the
  // load, and on_game_loaded already sees them cleared.
  state.new_game_setup = false;
  state.flag_bank_closed = false;
  state.flag_loan_surcharge = false;
  state.fast_forward = false;
  state.land_row = 0;
  sim::economy::on_game_loaded(state, rules);
  // Tests the time after the clock step, so this catches a save made in the hour before 09:00 on 1
  // June.
  if (rules.fix.keep_tax_on_load && state.month == 6 && state.day == 1 && state.hour == 9 && state.sub_tick == 0) {
    VLK_LOG_DEBUG("save", "fix.economy.keep_tax_on_load: load landed on 1 June 09:00, paying the skipped tax {}",
                  state.tax_due);
    sim::economy::tax_payment_9h(state, events, rules);
  }
  // Both hooks are optional. after_load comes last and sees the state with all the rules of the
  // load applied.
  if (hooks.rebuild_city_blocks) hooks.rebuild_city_blocks();
  if (hooks.after_load) hooks.after_load(state);
}

}  // namespace vlk::save
