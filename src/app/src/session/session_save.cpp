// Writing a running game back into its save set and sidecar, saving it to a folder, and the
// state hash over the synchronised set.
#include <vlk/app/session/game_session.hpp>

#include <algorithm>

#include <vlk/app/gamedata/session_mods.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/core/version.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/city_values.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/city/building_tool.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::app {
namespace {

constexpr std::size_t kCityNameAt = 0x20;
constexpr std::size_t kCompanyNameAt = 0xE3E;
// load looks up "rng" and "reservations" by these literal names, so renaming a key here needs the
// same change there.
constexpr std::string_view kRngKey = "rng";
constexpr std::string_view kReservationsKey = "reservations";
constexpr std::string_view kRemakeExtrasKey = "remake_extras";

// The view words of AV.DAT that the state hash leaves out (inclusive byte ranges). The city's
// scan position at 0x60..0x61 lies between the camera and map-window words and stays hashed.
struct HashGap {
  std::size_t first;
  std::size_t last;
};
// Covers the camera, window, tool and diagram words that session_view.cpp writes: the ten tool
// variants, for example, take 20 bytes from 0x106 to 0x119. A new view word needs a range here, or
// looking around the map would change the hash.
constexpr std::array<HashGap, 5> kViewRanges{{
    {0x3E, 0x5F}, {0x62, 0x83}, {0xC8, 0xC9}, {0x106, 0x119}, {0x131E, 0x131F}}};

// Adds the name once, to a copy of the stored list that then replaces it. A stored value that is
// not a list gives way to a new one. Names are not removed here, so a mark from an earlier save
// stays with the game.
void add_remake_extra(save::Sidecar& sidecar, std::string_view name) {
  const save::Json* found = sidecar.unknown.find(kRemakeExtrasKey);
  save::Json list = found != nullptr && found->is_array() ? *found : save::Json::array();
  const bool present = std::any_of(list.items().begin(), list.items().end(), [&](const save::Json& item) {
    return item.kind() == save::Json::Kind::string && item.as_string() == name;
  });
  if (!present) list.push_back(save::Json::string(std::string(name)));
  sidecar.unknown.set(std::string(kRemakeExtrasKey), std::move(list));
}

// Writes the keys that reservation_of in session_load.cpp requires. Each cell becomes a pair, so x
// 5 and y 9 give [5, 9].
save::Json reservation_json(const sim::city::Reservation& r) {
  save::Json o = save::Json::object();
  o.set("tool", save::Json::number(r.tool));
  o.set("variant", save::Json::number(r.variant));
  o.set("group", save::Json::number(r.group));
  o.set("storeys", save::Json::number(r.storeys));
  o.set("x", save::Json::number(r.x));
  o.set("ys", save::Json::number(r.ys));
  o.set("view_level", save::Json::number(r.view_level));
  o.set("level", save::Json::number(r.level));
  save::Json cells = save::Json::array();
  for (const sim::transport::Cell& c : r.cells) {
    save::Json cell = save::Json::array();
    cell.push_back(save::Json::number(c.x));
    cell.push_back(save::Json::number(c.y));
    cells.push_back(std::move(cell));
  }
  o.set("cells", std::move(cells));
  return o;
}

}  // namespace

// Brings av_, set_ and the sidecar up to date with the running simulation. Both encode_save and
// state_hash begin with it. Sidecar sections are set key by key, which leaves other unknown keys
// in place.
void GameSession::sync_set() {
  const sim::GameState& state = sim_->state();
  av_.state = state;
  // load reads the names from the raw bytes, so they must be written there as well as held in
  // av_.state.
  std::copy(state.city_name.begin(), state.city_name.end(), av_.raw.begin() + kCityNameAt);
  std::copy(state.company_name.begin(), state.company_name.end(), av_.raw.begin() + kCompanyNameAt);
  if (city_) {
    // The scenario word is not the city's to write: a remake-only save keeps the 0 it holds.
    const std::uint16_t scenario_word = av_.word(0);
    save::write_city(*city_, av_, set_);
    av_.set_word(0, scenario_word);
  }
  // Comes after the names and the city have been written into av_, because the set receives av_ as
  // it stands at this moment.
  set_.set_av(av_, save::AvWriteMode::canonical);
  if (net_)
    set_.write_network(*net_);
  else
    set_.write_network(state);

  save::Sidecar& sidecar = set_.sidecar();
  sidecar.release = std::string(version_string());
  sidecar.options = save::options_to_json(sim_->rules());
  sidecar.rules_hash = rules_hash_;
  const sim::Rng& rng = sim_->rng();
  save::Json clock = save::Json::object();
  clock.set("state", save::Json::number(rng.state()));
  clock.set("actions", save::Json::number(rng.action_counter()));
  clock.set("ticks", save::Json::number(static_cast<std::int64_t>(rng.session_ticks())));
  sidecar.unknown.set(std::string(kRngKey), std::move(clock));
  if (!insights_.empty()) sidecar.unknown.set(std::string(kInsightsKey), insights_.to_json());
  // The version is only ever raised: a sidecar that already carries a higher number than
  // kSidecarVersion keeps it.
  sidecar.version = std::max(sidecar.version, save::kSidecarVersion);
  // When the log gives no list, the section is erased, so that an older log does not remain in the
  // save.
  const save::Json log = message_log_.to_json();
  if (log.is_array())
    sidecar.unknown.set(std::string(kMessageLogKey), log);
  else
    sidecar.unknown.erase(kMessageLogKey);
  // Has to run before the vanilla flag is worked out below, since that flag looks at sidecar.mods.
  if (mods_) mods_->write(sidecar, state);

  if (city_) {
    const sim::city::CityState& cs = city_->state;
    if (cs.build_over_used) add_remake_extra(sidecar, "build_over");
    if (cs.sp_build_over_used) add_remake_extra(sidecar, "sp_build_over");
    if (cs.demolish_used) add_remake_extra(sidecar, "demolish");
    // An empty list is still written if the key exists; otherwise reservations that have since
    // gone would come back on the next load.
    if (!cs.reservations.empty() || sidecar.unknown.find(kReservationsKey) != nullptr) {
      save::Json list = save::Json::array();
      for (const sim::city::Reservation& r : cs.reservations) list.push_back(reservation_json(r));
      sidecar.unknown.set(std::string(kReservationsKey), std::move(list));
    }
    // Marks the save when reservations were used at some time, even if none is left now.
    if (cs.reservations_used || !cs.reservations.empty()) add_remake_extra(sidecar, "reservations");
    if (cs.demolish_town_used) add_remake_extra(sidecar, "demolish_town");
    if (sim::city::ports_over_limit(*city_, state)) add_remake_extra(sidecar, "more_ports");
    if (sim::city::airports_over_limit(*city_)) add_remake_extra(sidecar, "more_airports");
  }
  if (net_) {
    if (net_->extra_buses_used()) add_remake_extra(sidecar, "more_buses");
    if (net_->player_portals_used) add_remake_extra(sidecar, "player_portals");
    if (net_->monorail_station_track_used) add_remake_extra(sidecar, "monorail_station_track");
  }
  // Looked up only after every mark above has been added. It also finds names kept from earlier
  // saves, so one such name is enough to make the game remake_only and not vanilla.
  const save::Json* extras = sidecar.unknown.find(kRemakeExtrasKey);
  const bool has_extras = extras != nullptr && extras->is_array() && !extras->items().empty();
  if (has_extras) sidecar.remake_only = true;
  sidecar.vanilla = sim_->rules().vanilla() && sidecar.mods.empty() && !has_extras;
  if (net_) save::store_map_layers(net_->map, set_);
}

save::IoReport GameSession::save(const std::filesystem::path& folder) {
  VLK_LOG_SCOPE("GameSession::save", "folder={} ticks={}", log::path_str(folder), ticks_);
  return write_save(encode_save(), folder);
}

// Gathers all that write_save needs, including the name and the game time for its log line.
// write_save works from its arguments alone and does not look at the simulation.
GameSession::EncodedSave GameSession::encode_save() {
  sync_set();
  EncodedSave out;
  out.files = set_.encode(save::WriteKind::save_folder);
  const sim::GameState& s = sim_->state();
  out.name = formats::game_name_to_utf8(name_);
  out.when = fmt::format("{:03}-{:02}-{:02} {:02}:00, cash {} units", s.year, s.month, s.day, s.hour, s.cash);
  return out;
}

// A failed write is logged and handed back in the report, so the caller has to check report.ok().
save::IoReport GameSession::write_save(const EncodedSave& game, const std::filesystem::path& folder) {
  save::IoReport report;
  save::SaveSet::write_encoded(folder, game.files, report);
  if (report.ok()) {
    VLK_LOG_INFO("app", "saved '{}' to {}: {}", log::untrusted(game.name, 64), log::path_str(folder), game.when);
  } else {
    VLK_LOG_ERROR("app", "saving to {} failed: {}", log::path_str(folder), report.summary());
  }
  return report;
}

// Two games that differ only in their view words get the same hash. The call is not read-only: it
// synchronises the set first. Of the sidecar, only the two sections named below count, together
// with the state of the random generator and the tick counts.
std::string GameSession::state_hash() {
  sync_set();
  // The view words are blanked in a copy, so the player's camera and windows in av_ survive.
  save::AvImage copy = av_;
  // last is inclusive, hence the + 1: the range 0xC8..0xC9 clears two bytes.
  for (const HashGap& gap : kViewRanges) std::fill(copy.raw.begin() + gap.first, copy.raw.begin() + gap.last + 1, 0);
  Sha256 sha;
  sha.update(encode_av(copy, save::AvWriteMode::canonical));
  for (const save::FileSpec& spec : save::file_specs()) {
    // The AV file of the set still contains the view words; its blanked copy has been hashed
    // already.
    if (spec.id == save::SaveFile::av) continue;
    sha.update(set_.file(spec.id));
  }
  const save::Sidecar& sidecar = set_.sidecar();
  // The order of the keys is part of the hash. A section that is absent adds nothing.
  for (const std::string_view key : {save::kCountLimitsKey, save::kExtraBusesKey}) {
    if (const save::Json* section = sidecar.unknown.find(key)) sha.update(section->dump(false));
  }
  const sim::Rng& rng = sim_->rng();
  sha.update(fmt::format("rng {} {} {} ticks {}", rng.state(), rng.action_counter(), rng.session_ticks(),
                         sim_->ticks()));
  return to_hex(sha.finish());
}

}  // namespace vlk::app
