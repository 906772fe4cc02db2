/*
 * Builds made-up program files and map folders in memory for tests. For program files,
 * default_exe_content fills a reference data segment plus texts, templates and cursor; build_exe
 * lays that content out for one layout and hashes the result, and game_tables feeds the bytes to
 * the real reader through a one-row table of known builds. For maps, blank_map_files gives empty
 * layers, the set_ functions patch single cells, sprites or records in place, and write_map_folder
 * puts them on disk. Offsets in the content are reference offsets; only build_exe turns them into
 * a build's own.
 */
#include <vlk/world/fixtures.hpp>

#include <stdexcept>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/world/exe_tables.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::world::fixtures {

namespace {

namespace fs = std::filesystem;

// The synthetic MZ header: 32 paragraphs (512 bytes); the name templates lie in the load image.
constexpr std::uint16_t kHeaderParagraphs = 0x20;
constexpr std::size_t kTemplateFile = 0x1000;
// Each template is 11 characters plus a zero byte, so 32 bytes keep the three apart.
constexpr std::size_t kTemplateStride = 0x20;
constexpr std::uint8_t kCodeFiller = 0x90;
constexpr std::uint8_t kUnmappedFiller = 0xEE;

// Variant ids with a mode other than keep: k = id - 168, mode, footprint.
struct VariantSpec {
  std::size_t k;
  VariantMode mode;
  std::uint8_t footprint;
};
constexpr std::array<VariantSpec, 7> kVariants{{
    {0, VariantMode::building, 0x22},   // 168: 2 x 2
    {1, VariantMode::building, 0x32},   // 169: width 2, depth 3
    {2, VariantMode::building, 0x13},   // 170: width 3, depth 1
    {11, VariantMode::scatter, 0x11},   // 179: scatter kind 1
    {16, VariantMode::scatter, 0x11},   // 184: scatter kind 6
    {20, VariantMode::scatter, 0x11},   // 188: scatter kind 10
    {21, VariantMode::scatter, 0x11},   // 189: scatter kind 11
}};

void check_cell(int x, int y) {
  if (x < 0 || x > 127 || y < 0 || y > 127) throw std::out_of_range(fmt::format("cell ({}, {}) outside the map", x, y));
}

// Layers are stored row by row. The bounds check matters because several callers index with plain
// [], where x = 128 would quietly reach another row.
std::size_t cell(int x, int y) {
  check_cell(x, y);
  return static_cast<std::size_t>(y) * kMapSide + static_cast<std::size_t>(x);
}

// Low byte first: 0x1234 is stored as 34 12. at() makes a write past the end throw.
void put_u16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
  bytes.at(offset) = static_cast<std::uint8_t>(value & 0xFF);
  bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

// Returns the table's own layout object, so callers may keep its address, as SyntheticExe does.
// The first row with the id wins.
const formats::ExeLayout& layout(std::string_view id) {
  for (const auto& row : formats::known_exes()) {
    if (row.layout->id == id) return *row.layout;
  }
  throw std::invalid_argument(fmt::format("no layout '{}'", id));
}

std::uint16_t ExeContent::u16(std::uint32_t offset) const {
  return static_cast<std::uint16_t>(ds.at(offset) | (ds.at(offset + 1) << 8));
}

void ExeContent::set_u16(std::uint32_t offset, std::uint16_t value) { put_u16(ds, offset, value); }

// Half-open range without checks: begin <= end <= ds.size() must hold.
std::vector<std::uint8_t> ExeContent::bytes(std::uint32_t begin, std::uint32_t end) const {
  return {ds.begin() + begin, ds.begin() + end};
}

ExeContent default_exe_content() {
  ExeContent c;
  c.ds.resize(kDsBytes);
  std::uint32_t seed = 0x2545F491;
  for (auto& b : c.ds) {
    // The fixed start value gives the same filler in every run. Unsigned arithmetic wraps at 32
    // bits, and the top byte is taken because the low bits of such a generator repeat after short
    // periods.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }

  // Variant modes, footprints and their piece words.
  std::size_t pieces = 0;
  for (std::uint32_t k = 0; k < 24; ++k) {
    // Clears all 24 entries first; otherwise the ids missing from kVariants would keep filler as
    // their mode and footprint.
    c.set_u16(0x372C + 2 * k, 0);
    c.set_u8(0x3714 + k, 0);
  }
  for (const auto& v : kVariants) {
    c.set_u16(static_cast<std::uint32_t>(0x372C + 2 * v.k), static_cast<std::uint16_t>(v.mode));
    c.set_u8(static_cast<std::uint32_t>(0x3714 + v.k), v.footprint);
    // Width is the low nibble and depth the high one, so 0x32 needs 2 * 3 = 6 words. The seven
    // variants need 4 + 6 + 3 + 4 * 1 = 17, which gives piece words 0x0100 to 0x0110.
    pieces += static_cast<std::size_t>((v.footprint & 0x0F) * (v.footprint >> 4));
  }
  for (std::uint32_t i = 0; i < pieces; ++i) c.set_u16(0x355C + 2 * i, static_cast<std::uint16_t>(0x0100 + i));

  // Slope shapes 0..8 and slope colour indexes 0..16.
  for (std::uint32_t i = 0; i < 25; ++i) c.set_u16(0x4524 + 2 * i, static_cast<std::uint16_t>(i % 9));
  for (std::uint32_t i = 0; i < 81; ++i) c.set_u16(0x45DE + 2 * i, static_cast<std::uint16_t>(i % 17));

  // Satellite stages 1..3: panel widths 48, 64, 128; thumb steps 1, 2, 4.
  const std::array<std::uint8_t, 3> widths{48, 64, 128};
  const std::array<std::uint8_t, 3> steps{1, 2, 4};
  for (std::uint32_t s = 0; s < 3; ++s) {
    c.set_u8(0x489D + s, widths[s]);
    c.set_u8(0x4899 + s, steps[s]);
  }

  // Name templates behind far pointers into the load image.
  c.train_template = "TRAIN    00";
  c.station_template = "STATION  00";
  c.stop_template = "BUS STOP 00";
  const std::array<std::uint16_t, 3> pointers{kTrainTemplatePointer, kStationTemplatePointer, kStopTemplatePointer};
  for (std::uint16_t i = 0; i < 3; ++i) {
    const std::size_t file = kTemplateFile + i * kTemplateStride;
    // Offset word first, then the segment counted from the end of the header. The first template
    // at file offset 0x1000 gets offset 0 and segment 0x100 - 0x20 = 0xE0; build_exe reverses this
    // as (0x20 + 0xE0) * 16 = 0x1000.
    c.set_u16(pointers[i], static_cast<std::uint16_t>(file % 16));
    c.set_u16(pointers[i] + 2u, static_cast<std::uint16_t>(file / 16 - kHeaderParagraphs));
  }

  // An arrow: pointer pixels where column <= row in the first 12 rows, outlined in 0, filled with 15.
  c.cursor.assign(512, 0);
  for (std::size_t r = 0; r < 16; ++r) {
    for (std::size_t col = 0; col < 16; ++col) {
      const bool on = r < 12 && col <= r;
      c.cursor[r * 16 + col] = on ? 0 : 255;
      // Row 3, for example, has mask 0 in columns 0 to 3 and the colours 0, 15, 15, 0. Row 11 is
      // the closing edge and is all 0.
      c.cursor[256 + r * 16 + col] = on ? (col == 0 || col == r || r == 11 ? 0 : 15) : 0;
    }
  }
  for (int d = 1; d <= 7; ++d) c.weekdays.push_back(fmt::format("DA{}", d));
  for (int m = 1; m <= 12; ++m) c.months.push_back(fmt::format("M{:02}", m));

  // A short text at every moved-text offset (short enough for the closest neighbours).
  for (const auto& move : layout("us-cd").texts) c.texts[move.reference] = fmt::format("TEXT AT {:04X}", move.reference);
  return c;
}

// Needs the layout pointer that build_exe sets; a default-constructed object has none.
formats::KnownExe SyntheticExe::known() const {
  return formats::KnownExe{layout->id, bytes.size(), sha256, layout};
}

// The steps depend on their order: fillers, header, templates and cursor go straight into the
// file, while texts and clock names for the reference segment must be in the local copy before the
// mapping loop. The result keeps a pointer to the given layout, which must outlive it.
SyntheticExe build_exe(const ExeContent& content, const formats::ExeLayout& layout) {
  if (content.ds.size() != kDsBytes) throw std::invalid_argument("the data segment must have kDsBytes bytes");
  SyntheticExe exe;
  exe.layout = &layout;
  auto& b = exe.bytes;
  b.assign(layout.ds_file + kDsBytes, kCodeFiller);
  std::fill(b.begin() + static_cast<std::ptrdiff_t>(layout.ds_file), b.end(), kUnmappedFiller);
  b[0] = 'M';
  b[1] = 'Z';
  // The header size in paragraphs is what turns a load-image segment into a file offset.
  put_u16(b, 8, kHeaderParagraphs);

  const std::array<std::pair<std::uint16_t, const std::string*>, 3> templates{{
      {kTrainTemplatePointer, &content.train_template},
      {kStationTemplatePointer, &content.station_template},
      {kStopTemplatePointer, &content.stop_template},
  }};
  for (const auto& [pointer, text] : templates) {
    // Follows the pointer words in the content, not the constants, so a test that changes them
    // moves the template. A target at or beyond the data segment is skipped.
    const std::size_t file = (kHeaderParagraphs + content.u16(pointer + 2u)) * 16u + content.u16(pointer);
    if (file < b.size() && file < layout.ds_file) {
      std::copy(text->begin(), text->end(), b.begin() + static_cast<std::ptrdiff_t>(file));
      b.at(file + text->size()) = 0;
    }
  }

  // Texts: the reference build keeps them at their reference offsets, the others at their own.
  auto ds = content.ds;
  if (layout.is_reference()) {
    for (const auto& [reference, text] : content.texts) {
      std::copy(text.begin(), text.end(), ds.begin() + reference);
      ds.at(reference + text.size()) = 0;
    }
  } else {
    for (const auto& move : layout.texts) {
      const auto it = content.texts.find(move.reference);
      // An offset of 0 marks a text without a place in this build. Texts absent from the content
      // are skipped too.
      if (move.here == 0 || it == content.texts.end()) continue;
      const std::size_t file = layout.ds_file + move.here;
      std::copy(it->second.begin(), it->second.end(), b.begin() + static_cast<std::ptrdiff_t>(file));
      b.at(file + it->second.size()) = 0;
    }
  }

  // The clock names, with pointer words holding this build's own offsets of the tables.
  const formats::ExeDgroup dg(b, layout);
  const auto put_table = [&](std::uint16_t table, std::uint16_t pointer, const std::vector<std::string>& names) {
    if (names.empty()) return;
    std::uint32_t at = table;
    for (const auto& name : names) {
      // Entries are exactly three bytes with no terminator: longer names are cut, and "AB" becomes
      // "AB" plus a space.
      for (std::size_t i = 0; i < 3; ++i) ds.at(at++) = static_cast<std::uint8_t>(i < name.size() ? name[i] : ' ');
    }
    // The pointer slot is a reference offset, but its value is the table's offset in this build.
    // An unmapped table keeps the reference offset.
    put_u16(ds, pointer, static_cast<std::uint16_t>(dg.map(table).value_or(table)));
  };
  put_table(kWeekdayTable, 0x1ED4, content.weekdays);
  put_table(kMonthTable, 0x1F04, content.months);

  if (!content.cursor.empty()) {
    if (layout.cursor_file + content.cursor.size() > layout.ds_file) throw std::invalid_argument("cursor overlaps the data segment");
    std::copy(content.cursor.begin(), content.cursor.end(), b.begin() + static_cast<std::ptrdiff_t>(layout.cursor_file));
  }

  // Every reference byte that the layout maps goes to its place in this build.
  for (std::uint32_t offset = 0; offset < kDsBytes; ++offset) {
    // Offsets without a mapping are passed over, so untouched places in the file's data segment
    // still show 0xEE.
    if (const auto here = dg.map(offset); here && layout.ds_file + *here < b.size()) {
      b[layout.ds_file + *here] = ds[offset];
    }
  }
  // Must stay last: the digest has to cover the finished bytes for known() to describe them.
  exe.sha256 = sha256_hex(b);
  return exe;
}

// The rows refer to the digests inside the given files, so those must outlive the rows.
std::vector<formats::KnownExe> known_table(std::span<const SyntheticExe> exes) {
  std::vector<formats::KnownExe> rows;
  for (const auto& exe : exes) rows.push_back(exe.known());
  return rows;
}

GameTables game_tables(std::string_view layout_id) { return game_tables(default_exe_content(), layout_id); }

GameTables game_tables(const ExeContent& content, std::string_view layout_id) {
  // The file and its row are named locals, so both live until the reader returns.
  const auto exe = build_exe(content, layout(layout_id));
  const auto row = exe.known();
  return read_exe_tables(exe.bytes, "T.EXE", std::span(&row, 1));
}

// ---- map folders ----

MapFiles blank_map_files(bool with_vehicles) {
  MapFiles f;
  for (const auto& spec : kFiles) (f.*spec.field).assign(spec.size, 0);
  // The loop above zeroed these two, but here 0 would be a sprite id; 255 means empty.
  f.db.assign(f.db.size(), 0xFF);
  f.dr.assign(f.dr.size(), 0xFF);
  if (with_vehicles) f.at.assign(kVehicleFile.size, 0);
  return f;
}

void set_mr_word(MapFiles& files, int x, int y, std::uint16_t word) { put_u16(files.mr, 2 * cell(x, y), word); }

void set_cell_type(MapFiles& files, int x, int y, unsigned type) {
  const std::size_t i = cell(x, y);
  // Without the extra layer only ten bits are available. Adding it filled with zeros leaves the
  // types already stored in other cells unchanged.
  if (type >= 1024 && files.mx.empty()) files.mx.assign(kMapCells, 0);
  // The type is split as high * 512 + low10. Type 700 without the extra layer is stored as low10 =
  // 700: byte 0xBC and bits 2. With the layer it becomes high 1 and low10 188: byte 0xBC and bits
  // 0.
  const unsigned high = files.mx.empty() ? 0 : std::min(type / 512, 255u);
  const unsigned low10 = type - high * 512;
  if (low10 > 1023) throw std::invalid_argument(fmt::format("cell type {} cannot be stored", type));
  if (!files.mx.empty()) files.mx[i] = static_cast<std::uint8_t>(high);
  files.mb[i] = static_cast<std::uint8_t>(low10 & 0xFF);
  const std::uint16_t mr = static_cast<std::uint16_t>(files.mr[2 * i] | (files.mr[2 * i + 1] << 8));
  // Only bits 12 and 13 of the word change, so the track entry in bits 0 to 9 survives.
  // set_track_entry does the reverse, and the two can be called in either order.
  set_mr_word(files, x, y, static_cast<std::uint16_t>((mr & ~0x3000u) | ((low10 >> 8) << 12)));
}

void set_track_entry(MapFiles& files, int x, int y, unsigned entry) {
  const std::size_t i = cell(x, y);
  const std::uint16_t mr = static_cast<std::uint16_t>(files.mr[2 * i] | (files.mr[2 * i + 1] << 8));
  set_mr_word(files, x, y, static_cast<std::uint16_t>((mr & ~0x03FFu) | (entry & 0x03FF)));
}

void set_height(MapFiles& files, int x, int y, std::uint8_t raw) { files.mh[cell(x, y)] = raw; }

// The table grows by whole types, with new entries empty. level must be below kDbLevels, or the
// write lands in a following type's entries.
void set_db_sprite(MapFiles& files, unsigned type, unsigned level, std::uint8_t id) {
  const std::size_t at = std::size_t{type} * kDbLevels + level;
  if (files.db.size() <= at) files.db.resize((std::size_t{type} + 1) * kDbLevels, 0xFF);
  files.db[at] = id;
}

void set_dr_sprite(MapFiles& files, unsigned entry, unsigned level, std::uint8_t id) {
  // Unlike the DB table this one has a fixed size, so an entry beyond it throws.
  files.dr.at(std::size_t{entry} * kDrLevels + level) = id;
}

void set_info(MapFiles& files, std::string_view name, std::uint16_t year, std::uint16_t month, std::uint16_t day,
              std::uint16_t hour) {
  // Clears the 16-byte name field first, so a shorter name leaves no tail of the previous one. A
  // name of 16 or more characters fills the field with no zero after it.
  std::fill(files.av.begin() + 32, files.av.begin() + 48, 0);
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 16), files.av.begin() + 32);
  put_u16(files.av, 6, year);
  put_u16(files.av, 8, month);
  put_u16(files.av, 10, day);
  put_u16(files.av, 12, hour);
}

void set_vehicle(MapFiles& files, std::size_t slot, std::uint8_t model, const std::vector<Car>& cars,
                 int claimed_cars) {
  if (cars.size() > 5) throw std::invalid_argument("a vehicle record holds five cars at most");
  std::vector<std::uint8_t>* bytes = &files.at;
  std::size_t record = slot;
  if (slot >= kVehicleSlots) {
    bytes = &files.at_extra;
    record = slot - kVehicleSlots;
    // Extra records are created up to the requested one; those in between stay zero, meaning not
    // in use.
    if (files.at_extra.size() < (record + 1) * kVehicleRecordSize) files.at_extra.resize((record + 1) * kVehicleRecordSize, 0);
  }
  // Taken after the resize, which may move the storage. For a normal slot at() throws when the map
  // was made without vehicles.
  std::uint8_t* r = &bytes->at(record * kVehicleRecordSize);
  std::fill(r, r + kVehicleRecordSize, 0);
  r[0] = 1;
  r[1] = model;
  // A claimed count is stored as given, even if it differs from the cars written, so tests can
  // build inconsistent records.
  r[23] = static_cast<std::uint8_t>(claimed_cars >= 0 ? claimed_cars : static_cast<int>(cars.size()));
  for (std::size_t j = 0; j < cars.size(); ++j) {
    // Positions are packed in threes from byte 2, sprites singly from byte 39: car 1 uses bytes 5,
    // 6, 7 and 40.
    r[2 + 3 * j] = cars[j].x;
    r[3 + 3 * j] = cars[j].y;
    r[4 + 3 * j] = cars[j].level;
    r[39 + j] = cars[j].sprite;
  }
  for (std::size_t j = cars.size(); j < 5; ++j) r[39 + j] = 0xFF;
}

void write_map_folder(const fs::path& folder, const MapFiles& files) {
  fs::create_directories(folder);
  for (const auto& spec : kFiles) testing::write_file(folder / spec.name, files.*spec.field);
  // An empty vehicle layer writes nothing, and a vehicle file already in the folder stays there.
  if (!files.at.empty()) testing::write_file(folder / kVehicleFile.name, files.at);
}

}  // namespace vlk::world::fixtures
