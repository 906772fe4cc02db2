/*
 * Moves a map's layers between MapLayers and a save set. What the fixed-size binary files cannot
 * hold goes into two sections of the VELKOR.JSON sidecar: the catalogue section, with the DB rows
 * from kDbRows on and the MX bytes, and the piece layer with the freely placed buildings. Loading
 * goes raw files first, then the catalogue, then the piece layer, because pieces are checked
 * against the sprites that the catalogue yields. Storing compacts a copy and drops a section that
 * is no longer needed. The quick checks read just the row count and scenario, without loading
 * layers.
 */
#include <vlk/core/files.hpp>
#include <vlk/save/catalogue_ext.hpp>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>

#include "folder_io.hpp"

namespace vlk::save {

namespace {

using sim::transport::MapLayers;

constexpr std::size_t kDbRows = MapLayers::kDbRows;
constexpr std::size_t kRowBytes = MapLayers::kDbLevels;
constexpr std::size_t kSide = MapLayers::kSide;
constexpr std::uint16_t kMrTypeBit12 = 0x1000;
constexpr std::uint16_t kMrTypeBit13 = 0x2000;
// Ceiling for the row count that info_of reports. It is apart from the range check in
// load_catalogue, so a refusal message can still show a count outside the loadable range.
constexpr std::int64_t kMaxInfoRows = 1000000;
// Multi-cell building sprites, the only ones a piece may belong to.
constexpr int kFirstBuildingSprite = 0xA8;
constexpr int kLastBuildingSprite = 0xBF;

// Two upper-case digits per byte, high half first: 0xA8 becomes "A8". unhex reverses it.
std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// The -1 for any other character lets unhex reject a pair by testing for a negative half.
int digit_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly 2 x out.size() hexadecimal digits of either case into `out`.
bool unhex(std::string_view text, std::span<std::uint8_t> out) noexcept {
  if (text.size() != out.size() * 2) return false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // "a8" gives 10 and 8, so the byte is 10 * 16 + 8 = 168. A bad digit ends the loop with the
    // earlier bytes already written, so callers decode into a scratch buffer that they drop on
    // failure.
    const int high = digit_value(text[2 * i]);
    const int low = digit_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

// Splits words by arithmetic, low byte first, so the result does not depend on the host's byte
// order: 0x1234 becomes 34 12.
std::vector<std::uint8_t> u16_le(const std::vector<std::uint16_t>& words) {
  std::vector<std::uint8_t> out;
  out.reserve(words.size() * 2);
  for (const std::uint16_t w : words) {
    out.push_back(static_cast<std::uint8_t>(w & 0xFF));
    out.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return out;
}

// Overwrites the start of a file without changing its size. Extra input is cut off, and after a
// short input the rest of the file keeps its old bytes.
void put(SaveSet& set, SaveFile id, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t>& file = set.file(id);
  std::copy_n(bytes.begin(), std::min(bytes.size(), file.size()), file.begin());
}

// Reads the two numbers leniently and checks neither the format nor the rows themselves, so it
// also describes sections that load_catalogue refuses. Values are clamped before the casts: rows
// -5 become 0 and scenario 70000 becomes 65535. A missing member leaves the default of the struct.
CatalogueExtensionInfo info_of(const Json& section) {
  CatalogueExtensionInfo info;
  if (const Json* rows = section.find("rows")) {
    info.rows = static_cast<std::size_t>(std::clamp<std::int64_t>(rows->as_int(0), 0, kMaxInfoRows));
  }
  if (const Json* scenario = section.find("scenario")) {
    info.scenario = static_cast<std::uint32_t>(std::clamp<std::int64_t>(scenario->as_int(0), 0, 65535));
  }
  return info;
}

// The reason a section's "format" is not the one this release reads; none when it is.
std::optional<std::string> format_problem(const Json& section, std::string_view what, std::int64_t known) {
  // A missing format counts as 0 and so ends in the last message, as does a negative one. The kind
  // is tested as well, so that a value which is not a JSON number is never accepted.
  const Json* format = section.find("format");
  const std::int64_t number = format != nullptr ? format->as_int(0) : 0;
  if (format != nullptr && number == known && format->kind() == Json::Kind::number) return std::nullopt;
  if (number >= 2) {
    return fmt::format("VELKOR.JSON: the {} has format {} (this release reads {}); it was written by a newer release",
                       what, number, known);
  }
  return fmt::format("VELKOR.JSON: the {} has no valid format number ({})", what, number);
}

// A section replaced by a new one keeps the scenario that the set hides in it.
void keep_scenario(const Sidecar& sidecar, std::string_view key, Json& section) {
  // Must run before the new section is stored under the same key, since storing replaces the old
  // section from which the scenario is copied.
  const Json* old = sidecar.unknown.find(key);
  if (old == nullptr || !old->is_object()) return;
  if (const Json* scenario = old->find("scenario")) section.set("scenario", *scenario);
}

bool mod_is_remake_only(const Sidecar& sidecar) {
  return std::any_of(sidecar.mods.begin(), sidecar.mods.end(), [](const SidecarMod& mod) { return mod.remake_only; });
}

// Step 1 of loading a catalogue section: the new catalogue and MX layer, or the reason.
std::optional<std::string> load_catalogue(const Json& section, MapLayers& layers, bool unlimited_allowed) {
  if (!section.is_object()) return std::string("VELKOR.JSON: \"catalogue\" is not an object");
  const CatalogueExtensionInfo info = info_of(section);
  // The format is checked before the permission, so a section in an unknown format is reported as
  // such and the user is not told to switch on an option that would not help.
  if (auto problem = format_problem(section, "catalogue extension", kCatalogueFormat)) return problem;
  if (!unlimited_allowed) return unlimited_refusal("the map", info);
  // The range is settled before kDbRows is subtracted below: the arithmetic is unsigned, and the
  // buffer further down is sized from this count.
  if (info.rows < kMinExtendedRows || info.rows > kMaxExtendedRows) {
    return fmt::format("VELKOR.JSON: catalogue rows {} outside {}..{}", info.rows, kMinExtendedRows, kMaxExtendedRows);
  }
  const Json* db = section.find("db");
  // The section lists just the rows after the first kDbRows, which the DB file holds. The list
  // length must agree with "rows" exactly, so that the loop below fills the buffer to its end and
  // not past it.
  if (db == nullptr || !db->is_array() || db->items().size() != info.rows - kDbRows) {
    return fmt::format("VELKOR.JSON: catalogue \"db\" must list the {} rows {}..{}", info.rows - kDbRows, kDbRows,
                       info.rows - 1);
  }
  const Json* mx = section.find("mx");
  if (mx == nullptr || !mx->is_array() || mx->items().size() != kSide) {
    return fmt::format("VELKOR.JSON: catalogue \"mx\" must have {} lines", kSide);
  }
  // Both layers are built in local buffers, so a bad row or line leaves `layers` as it was. The
  // first kDbRows rows are taken from the DB layer loaded before.
  std::vector<std::uint8_t> catalogue(info.rows * kRowBytes, sim::transport::kNoSprite);
  std::copy_n(layers.db.begin(), kDbRows * kRowBytes, catalogue.begin());
  for (std::size_t i = 0; i < db->items().size(); ++i) {
    // Entry i of the list is catalogue row kDbRows + i, the same numbering that catalogue_to_json
    // writes.
    const std::span<std::uint8_t> row(catalogue.data() + (kDbRows + i) * kRowBytes, kRowBytes);
    if (!unhex(db->items()[i].as_string(), row)) {
      return fmt::format("VELKOR.JSON: catalogue row {} is not {} hex digits", kDbRows + i, 2 * kRowBytes);
    }
  }
  std::vector<std::uint8_t> types(MapLayers::kCells, 0);
  for (std::size_t y = 0; y < kSide; ++y) {
    if (!unhex(mx->items()[y].as_string(), std::span<std::uint8_t>(types.data() + y * kSide, kSide))) {
      return fmt::format("VELKOR.JSON: catalogue \"mx\" line {} is not {} hex digits", y, 2 * kSide);
    }
  }
  for (std::size_t y = 0; y < kSide; ++y) {
    for (std::size_t x = 0; x < kSide; ++x) {
      const std::size_t i = y * kSide + x;
      const std::uint16_t word = layers.mr[i];
      // Bit 13 plays no part in the type computed below, where the MX byte supplies everything
      // above 511, so a cell with that bit set is refused.
      if ((word & kMrTypeBit13) != 0) {
        return fmt::format("cell ({}, {}): MR bit 13 is set in a map with the catalogue extension", x, y);
      }
      // The MX byte counts blocks of 512, MR bit 12 adds 256 and MB gives the low byte. MX 1, bit
      // 12 set and MB 5 make 512 + 256 + 5 = 773, which needs at least 774 rows.
      const std::size_t type = std::size_t{types[i]} * 512 + ((word & kMrTypeBit12) != 0 ? 256u : 0u) + layers.mb[i];
      if (type >= info.rows) {
        return fmt::format("cell ({}, {}): cell type {} outside the {} catalogue rows", x, y, type, info.rows);
      }
    }
  }
  // All checks have passed and `layers` changes from here on. The stack counts are taken anew
  // because the cell types now include the MX part.
  layers.db = std::move(catalogue);
  layers.mx = std::move(types);
  layers.unlimited_catalogue = true;
  layers.recount();
  layers.trim_rows();
  VLK_LOG_INFO("save", "unlimited catalogue: {} DB rows, {} stacks in use", layers.cell_types(),
               layers.used_cell_types());
  return std::nullopt;
}

}  // namespace

// Writes the counterpart of load_catalogue: one hex string per row from kDbRows on and one per map
// line of MX. The DB and MX layers must be full size, as their bytes are read by offset without a
// check.
Json catalogue_to_json(const MapLayers& layers) {
  Json out = Json::object();
  out.set("format", Json::number(kCatalogueFormat));
  const std::size_t rows = layers.cell_types();
  out.set("rows", Json::number(static_cast<std::int64_t>(rows)));
  Json db = Json::array();
  // Rows below kDbRows are left out because store_map_layers puts them in the DB file.
  for (std::size_t r = kDbRows; r < rows; ++r) {
    db.push_back(Json::string(hex(std::span<const std::uint8_t>(layers.db.data() + r * kRowBytes, kRowBytes))));
  }
  out.set("db", std::move(db));
  Json mx = Json::array();
  for (std::size_t y = 0; y < kSide; ++y) {
    mx.push_back(Json::string(hex(std::span<const std::uint8_t>(layers.mx.data() + y * kSide, kSide))));
  }
  out.set("mx", std::move(mx));
  return out;
}

// Lists the cells with an entry, line by line, so equal layers give the same text whatever order
// the entries were set in.
Json piece_layer_to_json(const MapLayers& layers) {
  Json out = Json::object();
  out.set("format", Json::number(kPieceLayerFormat));
  Json cells = Json::array();
  for (int y = 0; y < MapLayers::kSide; ++y) {
    for (int x = 0; x < MapLayers::kSide; ++x) {
      const std::uint16_t entry = layers.piece_entry(x, y);
      if (entry == 0) continue;
      Json cell = Json::array();
      // The entry keeps the level in bits 8 to 11, sv in bits 4 to 7 and su in bits 0 to 3. The
      // list order is level, su, sv, hence the low bits before the middle ones: 0x8231 gives level
      // 2, su 1, sv 3.
      for (const int v : {x, y, (entry >> 8) & 15, entry & 15, (entry >> 4) & 15}) cell.push_back(Json::number(v));
      cells.push_back(std::move(cell));
    }
  }
  out.set("cells", std::move(cells));
  return out;
}

// A wrong section as a whole is returned as an error, while a bad cell is skipped with a warning
// and the rest still load. `layers` must already hold its final catalogue, as the sprites are
// looked up in it. Old pieces are cleared first, so after an error none are left.
std::optional<std::string> piece_layer_from_json(const Json& section, MapLayers& layers,
                                                 std::vector<std::string>* problems) {
  layers.pieces.clear();
  if (!section.is_object()) return std::string("VELKOR.JSON: \"piece_layer\" is not an object");
  if (auto problem = format_problem(section, "piece layer", kPieceLayerFormat)) return problem;
  const Json* cells = section.find("cells");
  if (cells == nullptr || !cells->is_array()) return std::string("VELKOR.JSON: the piece layer has no \"cells\" array");
  const auto skip = [&](std::size_t i, const std::string& reason) {
    std::string text = fmt::format("VELKOR.JSON: piece layer cell {} skipped: {}", i, reason);
    VLK_LOG_WARN("save", "{}", text);
    if (problems != nullptr) problems->push_back(std::move(text));
  };
  std::size_t taken = 0;
  for (std::size_t i = 0; i < cells->items().size(); ++i) {
    const Json& item = cells->items()[i];
    if (!item.is_array() || item.items().size() != 5) {
      skip(i, "not [x, y, level, su, sv]");
      continue;
    }
    std::array<std::int64_t, 5> v{};
    for (std::size_t k = 0; k < v.size(); ++k) {
      const Json& value = item.items()[k];
      // Anything but a number becomes -1, which the range test below rejects for all five values.
      v[k] = value.kind() == Json::Kind::number ? value.as_int(-1) : -1;
    }
    const auto [x, y, level, su, sv] = v;
    // Level, su and sv each have four bits in the entry, hence the limit of 15; a larger value
    // would spill into its neighbour. A piece with both su and sv 0 is refused. The test also
    // comes before the casts to int, so no large 64-bit value gets cut to a valid-looking one.
    if (x < 0 || x >= MapLayers::kSide || y < 0 || y >= MapLayers::kSide || level < 0 || level > 15 || su < 0 ||
        su > 15 || sv < 0 || sv > 15 || (su == 0 && sv == 0)) {
      skip(i, fmt::format("values [{}, {}, {}, {}, {}] out of range", x, y, level, su, sv));
      continue;
    }
    // A piece whose level no longer holds a multi-cell building sprite is dropped, for instance
    // when the cell was changed without updating the sidecar.
    const int sprite = layers.cell_sprite(static_cast<int>(x), static_cast<int>(y), static_cast<int>(level));
    if (sprite < kFirstBuildingSprite || sprite > kLastBuildingSprite) {
      skip(i, fmt::format("cell ({}, {}) L{} holds sprite {:#04x}, not a multi-cell building", x, y, level, sprite));
      continue;
    }
    // Bit 15 is set in each stored entry, so none is 0, the value piece_layer_to_json takes as no
    // piece. Level 2, su 1 and sv 3 give 0x8000 + 512 + 48 + 1 = 0x8231.
    layers.set_piece_entry(static_cast<int>(x), static_cast<int>(y),
                           static_cast<std::uint16_t>(0x8000 + level * 256 + sv * 16 + su));
    // Counts accepted items, so two for the same cell count twice.
    ++taken;
  }
  VLK_LOG_INFO("save", "piece layer: {} cell(s) of freely placed buildings", taken);
  return std::nullopt;
}

// Writes the raw files and brings both sidecar sections in line with the layers. Returns true just
// when a catalogue section was written; a piece layer alone gives false.
bool store_map_layers(const MapLayers& layers, SaveSet& set) {
  MapLayers compacted;
  const MapLayers* work = &layers;
  // Trimming and compacting renumber the catalogue, so they work on a copy and the caller's layers
  // stay as they are. The copy may end up small enough to need no extension, which is why
  // extended() is asked again below.
  if (layers.extended()) {
    compacted = layers;
    compacted.trim_rows();
    compacted.compact_catalogue();
    work = &compacted;
  }
  put(set, SaveFile::mb, work->mb);
  put(set, SaveFile::mr, u16_le(work->mr));
  put(set, SaveFile::mh, work->mh);
  put(set, SaveFile::ma, work->ma);
  // The DB file takes the first kDbRows rows; further ones travel in the catalogue section.
  put(set, SaveFile::db, std::span<const std::uint8_t>(work->db.data(), kDbRows * kRowBytes));
  put(set, SaveFile::dr, work->dr);

  bool stored = false;
  if (work->extended()) {
    // `work` is const and the counts must match the compacted catalogue, so a second copy is
    // recounted before DC is written from it.
    MapLayers counted = *work;
    counted.recount();
    put(set, SaveFile::dc, u16_le(counted.dc));
    Sidecar& sidecar = set.sidecar();
    Json section = catalogue_to_json(counted);
    keep_scenario(sidecar, kCatalogueKey, section);
    sidecar.unknown.set(std::string(kCatalogueKey), std::move(section));
    sidecar.vanilla = false;
    sidecar.remake_only = true;
    VLK_LOG_DEBUG("save", "catalogue extension: {} DB rows, {} stacks in use", counted.cell_types(),
                  counted.used_cell_types());
    stored = true;
  } else {
    put(set, SaveFile::dc, u16_le(work->dc));
    // The test for a sidecar comes first, so a set without one is left alone. erase tells whether
    // a section was there, and the flag is recomputed just in that case.
    if (set.has_sidecar() && set.sidecar().unknown.erase(kCatalogueKey)) {
      Sidecar& sidecar = set.sidecar();
      // Only the catalogue's reason goes; a remake-only mod, further extras or freely placed
      // buildings keep the set remake-only.
      const Json* extras = sidecar.unknown.find("remake_extras");
      sidecar.remake_only = mod_is_remake_only(sidecar) ||
                            (extras != nullptr && extras->is_array() && !extras->items().empty()) ||
                            sidecar.unknown.find(kPieceLayerKey) != nullptr;
      VLK_LOG_INFO("save", "the catalogue fits the original's 511 stacks again: extension removed");
    }
  }

  // Uses the caller's layers and not the compacted copy: an entry names a level within its cell
  // and no catalogue row, so renumbering rows does not concern it.
  if (layers.has_piece_entries()) {
    Sidecar& sidecar = set.sidecar();
    Json section = piece_layer_to_json(layers);
    keep_scenario(sidecar, kPieceLayerKey, section);
    sidecar.unknown.set(std::string(kPieceLayerKey), std::move(section));
    const Json* old_extras = sidecar.unknown.find("remake_extras");
    // Starts from a copy of the old list to keep the marks of other extras; a value that is not an
    // array is replaced by a new list.
    Json extras = old_extras != nullptr && old_extras->is_array() ? *old_extras : Json::array();
    const bool marked = std::any_of(extras.items().begin(), extras.items().end(), [](const Json& item) {
      return item.kind() == Json::Kind::string && item.as_string() == kFreePlacementExtra;
    });
    // Added just once, so saving repeatedly does not make the list grow.
    if (!marked) extras.push_back(Json::string(std::string(kFreePlacementExtra)));
    sidecar.unknown.set("remake_extras", std::move(extras));
    sidecar.vanilla = false;
    sidecar.remake_only = true;
  } else if (set.has_sidecar() && set.sidecar().unknown.erase(kPieceLayerKey)) {
    VLK_LOG_INFO("save", "no freely placed building left: piece layer removed (\"remake_extras\" keeps the mark)");
  }
  return stored;
}

// Returns none on success. After an error `layers` may already hold the raw files, so the caller
// must not go on with it.
std::optional<std::string> load_map_layers(const SaveSet& set, MapLayers& layers, bool unlimited_allowed) {
  if (!layers.load_raw(set.file(SaveFile::mb), set.file(SaveFile::mr), set.file(SaveFile::mh),
                       set.file(SaveFile::ma), set.file(SaveFile::db), set.file(SaveFile::dr),
                       set.file(SaveFile::dc))) {
    return std::string("the map layers have the wrong size (see the log)");
  }
  const std::optional<Sidecar>& sidecar = set.sidecar_opt();
  if (!sidecar) return std::nullopt;
  if (const Json* section = sidecar->unknown.find(kCatalogueKey)) {
    if (auto problem = load_catalogue(*section, layers, unlimited_allowed)) return problem;
  }
  // Comes after the catalogue, whose rows decide which sprite a piece's cell holds. Skipped pieces
  // reach the log but not the caller.
  if (const Json* section = sidecar->unknown.find(kPieceLayerKey)) return piece_layer_from_json(*section, layers, nullptr);
  return std::nullopt;
}

// Gives the info even for a section that would not load, since just its being an object is
// checked.
std::optional<CatalogueExtensionInfo> catalogue_extension(const SaveSet& set) {
  if (!set.has_sidecar()) return std::nullopt;
  const Json* section = set.sidecar_opt()->unknown.find(kCatalogueKey);
  if (section == nullptr || !section->is_object()) return std::nullopt;
  return info_of(*section);
}

// The same answer from a folder without building a save set. A sidecar that is missing, unreadable
// or malformed gives none, just like a set without the extension, and the log tells the last two
// apart.
std::optional<CatalogueExtensionInfo> catalogue_extension(const files::FolderRead& read) {
  const std::optional<std::string> name = detail::find_file(read, kSidecarFileName);
  if (!name) return std::nullopt;
  const files::Result<std::vector<std::uint8_t>> bytes = read.try_read(*name, kSidecarSizeLimit);
  if (!bytes) {
    VLK_LOG_DEBUG("save", "{}: VELKOR.JSON not readable for the catalogue check: {}", log::path_str(read.path()),
                  bytes.error().reason());
    return std::nullopt;
  }
  try {
    const Sidecar sidecar =
        Sidecar::from_json_text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    const Json* section = sidecar.unknown.find(kCatalogueKey);
    if (section == nullptr || !section->is_object()) return std::nullopt;
    // The info is returned by value, because `section` points into the sidecar that ends with this
    // block.
    return info_of(*section);
  } catch (const formats::FormatError& e) {
    VLK_LOG_DEBUG("save", "{}: VELKOR.JSON not readable for the catalogue check: {}", log::path_str(read.path()),
                  log::untrusted(e.what(), 200));
    return std::nullopt;
  }
}

// Opens the folder once and leaves the rest to the overload above; a folder that cannot be opened
// also gives none.
std::optional<CatalogueExtensionInfo> catalogue_extension(const std::filesystem::path& folder) {
  const files::Result<files::FolderRead> read = files::FolderRead::try_open(folder);
  if (!read) {
    VLK_LOG_DEBUG("save", "{}: not read for the catalogue check: {}", log::path_str(folder),
                  log::untrusted(read.error().reason(), 200));
    return std::nullopt;
  }
  return catalogue_extension(*read);
}

// Shared wording for a refused map. load_catalogue returns it as its error, and the row count in
// it is the clamped one from info_of.
std::string unlimited_refusal(std::string_view what, const CatalogueExtensionInfo& info) {
  return fmt::format(
      "{} uses the remake-only unlimited cell catalogue ({} DB rows; the original holds 512 incl. the void row). "
      "Switch on the rule option tweak.unlimited_catalogue (Extras > Tweaks: Unlimited catalogue) to load it; the "
      "original game lists it as an empty slot",
      log::untrusted(what, 200), info.rows);
}

}  // namespace vlk::save
