/*
 * Turns a save set into an editable model and back into bytes. The constructor takes over the set
 * and load_model fills the network, the AV image and the city from it, in that order.
 * refresh_image then encodes the model into the slots of image_ and hashes them, and that hash is
 * the document's identity for saving, the journal and the log. The factories differ in where the
 * set comes from and which provenance and map info they attach. sync_set carries image_, the map
 * layers and the sidecar sections back into set_, so image_ has to be current before it runs.
 */
#include <vlk/editor/document.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <utility>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/core/version.hpp>
#include <vlk/editor/template.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/folder_write.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/city/blocks.hpp>
#include <vlk/sim/transport/movement.hpp>

namespace vlk::editor {

namespace {

using save::Json;
using save::SaveFile;
using Bytes = std::vector<std::uint8_t>;

// Longest outside text (map names, sources, summaries) that a log line or message carries.
constexpr std::size_t kLogText = 256;

// The game's cell catalogue rows usable by cells (row 0 is the void row).
constexpr std::size_t kOriginalStacks = 511;

// AV.DAT offsets of the subsidiary table.
constexpr std::size_t kSubsCounter = 404;
// Offsets are in bytes and entries are two bytes wide: from 404 to 1428 there are 1024 bytes, room
// for 512 counters.
constexpr std::size_t kSubsLast = 1428;
// Each entry here is a pair of single bytes, y first and then x, not a word.
constexpr std::size_t kSubsCell = 2452;
// Holds one word per category, unlike the three tables before it, which have one entry per
// subsidiary.
constexpr std::size_t kSubsCount = 3604;

// Words are stored low byte first: the bytes 0x34, 0x12 read as 0x1234. The offset is not checked,
// so offset + 1 must lie inside av.raw.
std::uint16_t raw_word(const save::AvImage& av, std::size_t offset) {
  return static_cast<std::uint16_t>(av.raw[offset] | av.raw[offset + 1] << 8);
}

// The inverse of raw_word, with the same unchecked offset: 0x1234 is stored as 0x34, 0x12.
void put_raw_word(save::AvImage& av, std::size_t offset, std::uint16_t value) {
  av.raw[offset] = static_cast<std::uint8_t>(value & 0xFFu);
  av.raw[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::string shown(std::string_view text) { return log::untrusted(text, kLogText); }

std::string_view on_off(bool on) noexcept { return on ? "on" : "off"; }

// Text that matches no known name reads as original, so a damaged or unknown record is never taken
// for a blank map.
Origin origin_from_text(std::string_view text) noexcept {
  if (text == origin_name(Origin::blank)) return Origin::blank;
  if (text == origin_name(Origin::cleared_copy)) return Origin::cleared_copy;
  return Origin::original;
}

// A new set of kind map that is no save, holding the blank map's files and the marker "MAP".
save::SaveSet blank_set() {
  save::SaveSet set(save::SetKind::map);
  set.set_save(false);
  detail::write_blank_map(set);
  set.set_marker(std::string(save::kMapMarker), {});
  return set;
}

}  // namespace

// These strings are stored in the sidecar by sync_set and matched by origin_from_text. Changing
// one makes records already written with it read back as original.
std::string_view origin_name(Origin origin) noexcept {
  switch (origin) {
    case Origin::blank:
      return "blank";
    case Origin::original:
      return "original";
    case Origin::cleared_copy:
      return "cleared_copy";
  }
  return "?";
}

// The slots go into one hash in index order, without separators, so an empty slot adds nothing. A
// document without extension data or extra buses therefore hashes like its plain map files alone.
std::string hash_of(const FileImage& image) {
  Sha256 hasher;
  for (const Bytes& slot : image) hasher.update(slot);
  return to_hex(hasher.finish());
}

Tables tables_from_game(const world::GameTables& game) {
  Tables tables;
  sim::transport::load_game_tables(tables.transport, game);
  sim::city::load_game_tables(tables.city, game);
  const bool transport_complete = tables.transport.fully_loaded();
  const bool city_complete = tables.city.fully_loaded();
  // Incomplete tables only cause a warning, because a document can be opened and looked at without
  // them. copy_to_dosbox, for one, opens its source with empty tables.
  if (!transport_complete || !city_complete) {
    VLK_LOG_WARN("editor",
                 "the executable's tables are incomplete (transport {}, city {}); construction and vehicle commands "
                 "work on zeros",
                 transport_complete ? "complete" : "incomplete", city_complete ? "complete" : "incomplete");
  }
  return tables;
}

// ---- construction ----

Document::Document(const Tables& tables, save::SaveSet set)
    : net_(std::make_unique<sim::transport::Network>()), set_(std::move(set)) {
  // The network gets its tables and rules before the city is built on it and before load_model
  // reads records into it.
  net_->tables = tables.transport;
  net_->rules.tweak.more_buses = true;
  rules_.tweak.more_buses = true;
  city_ = std::make_unique<sim::city::City>(*net_);
  city_->tables = tables.city;
  city_->init_from_tables();
  load_model();
}

Document::~Document() = default;

// Each step relies on the ones before it: the economy sync and the city need the decoded AV.DAT,
// and the image needs all of them. A failure throws EditorError out of the constructor, so no
// half-loaded document exists.
void Document::load_model() {
  if (const std::optional<std::string> problem = save::load_map_layers(set_, net_->map, true)) throw EditorError(*problem);
  if (!set_.read_network(*net_)) throw EditorError("the transport records have the wrong size (see the log)");
  // The flag lives both in the map and in rules_, and the two must agree; set_unlimited_catalogue
  // keeps them equal later on.
  rules_.tweak.unlimited_catalogue = net_->map.unlimited_catalogue;
  try {
    av_ = set_.av();
  } catch (const std::exception& e) {
    throw EditorError(fmt::format("AV.DAT cannot be decoded: {}", e.what()));
  }
  sim::transport::sync_economy(*net_, av_.state);
  load_city_from_av();
  rebuild_derived();
  refresh_image();
  // The image was just encoded from an unedited model, so a difference from the set's own bytes
  // means the model cannot reproduce that file. It is logged and not thrown, so the map can still
  // be opened.
  for (std::size_t slot = 0; slot < save::kMapFileCount; ++slot) {
    if (image_[slot] != set_.file(static_cast<SaveFile>(slot))) {
      VLK_LOG_ERROR("editor.io", "{} does not round-trip through the model; saving will change it",
                    save::file_spec(static_cast<SaveFile>(slot)).name);
    }
  }
}

// Has to run after a change to the model, or image_ and hash_ describe the earlier state. Slots 0
// to 12 follow the order of SaveFile, 13 and 14 hold the layers' extension and piece bytes, and 15
// the extra buses as JSON text.
void Document::refresh_image() {
  // The city's subsidiary tables must be in av_ before it is encoded into slot 12 below.
  sync_city_to_av();
  const sim::transport::MapLayers& map = net_->map;
  image_[0] = map.mb;
  image_[1] = map.mr_bytes();
  image_[2] = map.mh;
  image_[3] = map.ma;
  image_[4] = map.dc_bytes();
  // An unlimited catalogue can make db longer than DB.DAT may be, so this slot is cut at the
  // file's fixed size. The minimum also keeps a shorter db from being read past its end.
  const std::size_t db_file = std::min(map.db.size(), save::file_spec(SaveFile::db).size);
  image_[5].assign(map.db.begin(), map.db.begin() + static_cast<std::ptrdiff_t>(db_file));
  image_[6] = map.dr;
  image_[7] = net_->ap;
  image_[8] = net_->pb;
  const auto stations = net_->stations.raw();
  image_[9].assign(stations.begin(), stations.end());
  const auto stops = net_->bus_stops.raw();
  image_[10].assign(stops.begin(), stops.end());
  image_[11] = net_->at_bytes();
  image_[12] = save::encode_av(av_, save::AvWriteMode::preserve);
  image_[13] = map.extension_bytes();
  image_[14] = map.piece_bytes();
  // Anything but an object means that there are no extra buses. The slot is then left empty, which
  // store_extra_buses takes as the order to erase the sidecar key.
  const Json extra = save::extra_buses_to_json(*net_);
  if (extra.is_object()) {
    const std::string text = extra.dump(false);
    image_[15].assign(text.begin(), text.end());
  } else {
    image_[15].clear();
  }
  hash_ = hash_of(image_);
}

// Writes the tables that load_city_from_av reads, at the same offsets; change both together. For
// entry 3 the counter goes to byte 404 + 6 = 410, y to 2458 and x to 2459. The scenario word at
// offset 0 is only read, never written back here.
void Document::sync_city_to_av() {
  const sim::city::Subsidiaries& subs = city_->state.subs;
  for (std::size_t i = 0; i < sim::city::Subsidiaries::kEntries; ++i) {
    put_raw_word(av_, kSubsCounter + 2 * i, subs.counter[i]);
    put_raw_word(av_, kSubsLast + 2 * i, subs.last[i]);
    av_.raw[kSubsCell + 2 * i] = subs.y[i];
    av_.raw[kSubsCell + 2 * i + 1] = subs.x[i];
  }
  for (std::size_t c = 0; c < sim::city::Subsidiaries::kCategories; ++c)
    put_raw_word(av_, kSubsCount + 2 * c, subs.count[c]);
}

void Document::load_city_from_av() {
  sim::city::Subsidiaries& subs = city_->state.subs;
  for (std::size_t i = 0; i < sim::city::Subsidiaries::kEntries; ++i) {
    subs.counter[i] = raw_word(av_, kSubsCounter + 2 * i);
    subs.last[i] = raw_word(av_, kSubsLast + 2 * i);
    subs.y[i] = av_.raw[kSubsCell + 2 * i];
    subs.x[i] = av_.raw[kSubsCell + 2 * i + 1];
  }
  for (std::size_t c = 0; c < sim::city::Subsidiaries::kCategories; ++c)
    subs.count[c] = raw_word(av_, kSubsCount + 2 * c);
  // The scenario is the first word of AV.DAT, ahead of the subsidiary tables.
  city_->state.scenario = raw_word(av_, 0);
}

// The rebuild gets a copy of the game state, so whatever it changes there is dropped and av_ keeps
// the values it was loaded with.
void Document::rebuild_derived() {
  sim::GameState copy = av_.state;
  sim::city::rebuild_on_load(*city_, copy);
}

// ---- factories ----

std::unique_ptr<Document> Document::open(const std::filesystem::path& folder, const Tables& tables,
                                         save::IoReport& report) {
  const files::Result<files::FolderRead> read = files::FolderRead::try_open(folder);
  if (!read) {
    // A path that leads to a file instead of a folder gives ENOTDIR and gets the same message as a
    // missing folder.
    if (read.missing() || read.error().code() == ENOTDIR) {
      throw EditorError(fmt::format("{} cannot be opened: save folder '{}' does not exist or is not a directory",
                                    log::path_str(folder), folder.string()));
    }
    // The read's line names the folder: the reason alone follows the folder here.
    throw EditorError(fmt::format("{} cannot be opened: {}", log::path_str(folder), read.error().reason()));
  }
  return open(*read, tables, report);
}

std::unique_ptr<Document> Document::open(const files::FolderRead& read, const Tables& tables, save::IoReport& report) {
  const std::filesystem::path& folder = read.path();
  const std::string folder_text = log::path_str(folder);
  VLK_LOG_SCOPE("Document::open", "folder={}", folder_text);
  save::SaveSet set;
  try {
    set = save::SaveSet::read(read, save::SetKind::detect, report);
  } catch (const std::exception& e) {
    throw EditorError(fmt::format("{} cannot be opened: {}", folder_text, e.what()));
  }
  // Only a failure of the original files stops the opening; other problems in the report are
  // logged and the document opens.
  if (report.original_failed) throw EditorError(fmt::format("{} cannot be opened: {}", folder_text, shown(report.summary())));
  if (!report.ok()) VLK_LOG_WARN("editor.io", "{}: {}", folder_text, shown(report.summary()));

  std::unique_ptr<Document> doc(new Document(tables, std::move(set)));
  Provenance& provenance = doc->provenance_;
  // The default for a folder without a provenance record: it counts as an original, with its own
  // hash and name as the base. A record found below replaces these fields one by one.
  provenance = Provenance{Origin::original, doc->hash_, doc->name()};
  if (doc->set_.has_sidecar()) {
    const Json* section = doc->set_.sidecar_opt()->unknown.find("map");
    if (section != nullptr && section->is_object()) {
      const std::vector<std::string>& keys = section->keys();
      const std::vector<Json>& items = section->items();
      for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i) {
        // These two keys are written anew by sync_set, so they are kept out of the user's map
        // info.
        if (keys[i] != "editor" && keys[i] != "provenance") doc->map_info_.set(keys[i], items[i]);
      }
      const Json* record = section->find("provenance");
      if (record != nullptr && record->is_object()) {
        // Gives null for a missing key and for a value that is not a string, so that such a field
        // keeps its default.
        const auto text_of = [record](std::string_view key) -> const std::string* {
          const Json* value = record->find(key);
          return value != nullptr && value->kind() == Json::Kind::string ? &value->as_string() : nullptr;
        };
        if (const std::string* origin = text_of("origin")) provenance.origin = origin_from_text(*origin);
        if (const std::string* base = text_of("base_sha256")) provenance.base_sha256 = *base;
        if (const std::string* base = text_of("base_name")) provenance.base_name = *base;
      }
    }
  }
  // With the saved, opened and journal hashes all equal to the current one, the document starts
  // out unchanged.
  doc->saved_hash_ = doc->hash_;
  doc->opened_hash_ = doc->hash_;
  doc->source_ = folder;
  doc->journal_.set_base(doc->hash_);
  VLK_LOG_INFO("editor.io", "opened {} '{}' from {} ({}, {}): hash {}", doc->is_save() ? "save" : "map",
               shown(doc->display_name()), folder_text, origin_name(provenance.origin),
               provenance.derived_from_original() ? "local only" : "shareable", doc->hash_);
  return doc;
}

// Opens a set that is already in memory. The map info comes from the caller and must be an object
// to be used; source serves only for messages and the log.
std::unique_ptr<Document> Document::open_set(save::SaveSet set, const Tables& tables, std::string_view source,
                                             const save::Json& info) {
  const std::string source_text = shown(source);
  VLK_LOG_SCOPE("Document::open_set", "source={}", source_text);
  for (std::size_t slot = 0; slot < save::kMapFileCount; ++slot) {
    const save::FileSpec& spec = save::file_spec(static_cast<SaveFile>(slot));
    const std::size_t size = set.file(spec.id).size();
    // A size that is off by even one byte is refused here, before the model is built.
    if (size != spec.size) {
      throw EditorError(
          fmt::format("{}: {} has {} bytes, the game needs exactly {}", source_text, spec.name, size, spec.size));
    }
  }
  // Done before the document is built, so nothing from a sidecar in the set reaches the model or
  // its provenance.
  set.clear_sidecar();
  std::unique_ptr<Document> doc(new Document(tables, std::move(set)));
  if (info.is_object()) doc->map_info_ = info;
  doc->saved_hash_ = doc->hash_;
  doc->opened_hash_ = doc->hash_;
  doc->journal_.set_base(doc->hash_);
  VLK_LOG_INFO("editor.io", "opened '{}' from {}: hash {}", shown(doc->display_name()), source_text, doc->hash_);
  return doc;
}

std::unique_ptr<Document> Document::create_blank(const Tables& tables, unsigned profile, std::string_view name) {
  const std::string name_text = shown(name);
  VLK_LOG_SCOPE("Document::create_blank", "profile={} name={}", profile, name_text);
  if (profile < 1 || profile > 10)
    throw EditorError(fmt::format("new map: profile {} outside 1..10 (it is the MAPnn slot number)", profile));
  // The name goes into AV.DAT as the game's name input would store it: capitals, and only what
  // the game's font can show.
  const detail::StorableName stored = detail::storable_map_name(name);
  if (!stored.problem.empty()) throw EditorError(fmt::format("new map: name \"{}\": {}", name_text, stored.problem));
  save::SaveSet set = blank_set();
  // blank_set knows neither the profile nor the name, so AV.DAT is filled in here, before the
  // constructor decodes it.
  set.file(SaveFile::av) = detail::blank_av(profile, stored.text);
  std::unique_ptr<Document> doc(new Document(tables, std::move(set)));
  doc->saved_hash_ = doc->hash_;
  doc->journal_.set_base(doc->hash_);
  VLK_LOG_INFO("editor", "new blank map '{}' (profile {}): hash {}", shown(doc->display_name()), profile, doc->hash_);
  return doc;
}

// Keeps the source's AV.DAT, less the content that clear_av_content removes, and its map info; the
// other files come from a blank map.
std::unique_ptr<Document> Document::create_cleared_copy(const Document& source) {
  const std::string source_name = shown(source.name());
  VLK_LOG_SCOPE("Document::create_cleared_copy", "source={} hash={}", source_name, source.hash_);
  save::SaveSet set = blank_set();
  // Taken from the image and not from the source's set_, which sync_set may not have brought up to
  // date with the latest edits.
  Bytes av = source.image_[static_cast<std::size_t>(SaveFile::av)];
  detail::clear_av_content(av);
  set.file(SaveFile::av) = std::move(av);
  const Tables tables{source.net_->tables, source.city_->tables};
  std::unique_ptr<Document> doc(new Document(tables, std::move(set)));
  const Provenance& from = source.provenance_;
  // The base is passed on unchanged, so a cleared copy of a cleared copy still names the first
  // original. A source not derived from an original leaves the new document's provenance at its
  // default.
  if (from.derived_from_original()) {
    doc->provenance_ = Provenance{Origin::cleared_copy, from.base_sha256,
                                  from.base_name.empty() ? source.name() : from.base_name};
  }
  doc->map_info_ = source.map_info_;
  doc->saved_hash_ = doc->hash_;
  doc->journal_.set_base(doc->hash_);
  VLK_LOG_INFO("editor", "new map from '{}' with the content cleared ({}): hash {}", source_name,
               origin_name(doc->provenance_.origin), doc->hash_);
  return doc;
}

// ---- names, map info, catalogue ----

std::string Document::name() const { return av_.name(); }

// name() returns the text as the game stores it; this one is converted to UTF-8 for messages and
// display.
std::string Document::display_name() const { return formats::game_name_to_utf8(av_.name()); }

void Document::set_map_info(save::Json info) {
  if (!info.is_object()) {
    VLK_LOG_ERROR("editor", "map info must be a JSON object; ignored");
    return;
  }
  if (info == map_info_) return;
  map_info_ = std::move(info);
  // Map info is not part of image_, so hash_ does not show this change and a flag has to.
  info_dirty_ = true;
}

// Turning the catalogue on only sets flags. Turning it off must first fit an extended map into the
// original's rows, and is refused if that fails.
Result Document::set_unlimited_catalogue(bool on) {
  sim::transport::MapLayers& map = net_->map;
  if (on == map.unlimited_catalogue) return Result{};
  // Compacting pushes its own history step and replaces the map, which must not happen in the
  // middle of an open transaction. Asking for the current state has already returned success
  // above, even inside one.
  if (depth_ > 0) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("unlimited catalogue {}: refused inside the transaction '{}'", on_off(on), txn_.label));
  }
  if (!on && map.extended()) {
    // The work is done on a copy, so a refusal leaves the document's map as it was.
    sim::transport::MapLayers compacted = map;
    compacted.trim_rows();
    if (!compacted.compact_catalogue()) {
      const std::size_t used = map.used_cell_types();
      return refuse(Refusal::catalogue_full,
                    fmt::format("unlimited catalogue off: {} stacks are in use, the original holds {}; remove at "
                                "least {} first",
                                used, kOriginalStacks, used - kOriginalStacks));
    }
    // The old image has to be kept before the map is replaced, because the history step is the
    // difference between the two.
    const FileImage before = image_;
    map = std::move(compacted);
    refresh_image();
    history_.push(Step{"compact catalogue", {"unlimited catalogue off"}, diff(before, image_, 8)});
  }
  // Set after the compaction, since the compacted copy still carries the old flag.
  map.unlimited_catalogue = on;
  rules_.tweak.unlimited_catalogue = on;
  VLK_LOG_INFO("editor", "unlimited catalogue {}: {} stacks in use, hash {}", on_off(on),
               map.used_cell_types(), hash_);
  return Result{};
}

// ---- model repairs and the save set ----

void Document::sync_set() {
  // Only the game's own files are copied slot by slot; the extension data and the extra buses go
  // through the two calls that follow.
  for (std::size_t slot = 0; slot < save::kMapFileCount; ++slot) set_.file(static_cast<SaveFile>(slot)) = image_[slot];
  save::store_map_layers(net_->map, set_);
  store_extra_buses(set_, image_);
  save::Sidecar& sidecar = set_.sidecar();
  sidecar.release = std::string(version_string());
  Json section = map_info_;
  Json record = Json::object();
  record.set("origin", Json::string(std::string(origin_name(provenance_.origin))));
  record.set("base_sha256", Json::string(provenance_.base_sha256));
  record.set("base_name", Json::string(provenance_.base_name));
  // Provenance and editor are set after the copy of map_info_, so they replace entries of the same
  // name that came in through set_map_info.
  section.set("provenance", std::move(record));
  Json editor = Json::object();
  editor.set("release", Json::string(std::string(version_string())));
  section.set("editor", std::move(editor));
  sidecar.unknown.set("map", std::move(section));
}

// Runs the update for all 256 blocks and tells whether any land class word changed. It leaves
// image_ and hash_ alone, so a caller that gets true still has to refresh them.
bool Document::recompute_landclass() {
  const std::vector<std::uint16_t> before = net_->map.mr;
  for (int block = 0; block < 256; ++block) sim::city::landclass_update(*city_, block);
  return net_->map.mr != before;
}

// Counts afresh on a copy and takes over only the counts, so nothing else that recount touches
// reaches the caller's layers.
std::vector<DcRepair> Document::repair_catalogue_counts(sim::transport::MapLayers& layers) {
  sim::transport::MapLayers fresh = layers;
  fresh.recount();
  // With an extended catalogue both count tables are replaced without a list, so an empty result
  // does not mean that nothing changed.
  if (layers.extended()) {
    layers.dc = fresh.dc;
    layers.dcx = fresh.dcx;
    return {};
  }
  std::vector<DcRepair> repairs;
  for (std::size_t i = 0; i < layers.dc.size() && i < fresh.dc.size(); ++i) {
    // Records the index, the old count and the new one, before the old counts are overwritten
    // below.
    if (layers.dc[i] != fresh.dc[i]) repairs.push_back(DcRepair{i, layers.dc[i], fresh.dc[i]});
  }
  if (!repairs.empty()) layers.dc = fresh.dc;
  return repairs;
}

// Slot 15 holds the JSON text that refresh_image wrote, and it is parsed back into a sidecar value
// here. An empty slot removes the key, so buses that are gone from the model do not stay in the
// sidecar.
void store_extra_buses(save::SaveSet& set, const FileImage& image) {
  const Bytes& slot = image[15];
  if (!slot.empty()) {
    set.sidecar().unknown.set(std::string(save::kExtraBusesKey),
                              Json::parse(std::string_view(reinterpret_cast<const char*>(slot.data()), slot.size())));
  } else if (set.has_sidecar()) {
    set.sidecar().unknown.erase(save::kExtraBusesKey);
  }
}

}  // namespace vlk::editor
