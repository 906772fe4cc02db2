/*
 * Keeps the shared table of cell stacks: a map cell stores only a row number, the DB row holds one
 * sprite byte per level, and a count word tells how many cells use the row. The writer is
 * set_cell_stack; it asks plan_row for a row, moves one use from the old row to the new one and
 * then stores the number in the cell. The other functions list, check or load rows, or turn stacks
 * into text. Counts and cell numbers must change together, or catalogue_problems reports a
 * difference.
 */
#include <vlk/editor/catalogue.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/save/catalogue_ext.hpp>

namespace vlk::editor {

namespace {

using sim::transport::MapLayers;

constexpr std::size_t kLevels = MapLayers::kDbLevels;
constexpr std::size_t kTrackRows = MapLayers::kDrEntries;
constexpr std::size_t kMaxProblems = 20;
constexpr std::uint16_t kMrTypeBit13 = 0x2000;

// The count word of a DB row: DC for the game's 512 rows, DCX above; null beyond DCX.
std::uint16_t* count_of(MapLayers& layers, std::size_t row) {
  if (row < MapLayers::kDbRows) return row < layers.dc.size() ? &layers.dc[row] : nullptr;
  // The DC words from kDbRows on hold the DR counts (see catalogue_usage), so a higher DB row must
  // not index DC. With 512 game rows, row 515 is word 3 of DCX.
  const std::size_t extra = row - MapLayers::kDbRows;
  return extra < layers.dcx.size() ? &layers.dcx[extra] : nullptr;
}

bool row_holds(const MapLayers& layers, std::size_t row, const Stack& stack) {
  // DB is one flat byte array: with 16 levels, row 3 covers bytes 48 to 63. The row isn't checked
  // here, so callers keep it below cell_types().
  return std::equal(stack.begin(), stack.end(), layers.db.begin() + static_cast<std::ptrdiff_t>(row * kLevels));
}

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string stack_to_hex(const Stack& stack) {
  std::string out;
  out.reserve(2 * stack.size());
  for (const std::uint8_t b : stack) fmt::format_to(std::back_inserter(out), "{:02X}", b);
  return out;
}

std::optional<Stack> stack_from_hex(std::string_view text) {
  Stack stack{};
  if (text.size() != 2 * stack.size()) return std::nullopt;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    const int high = hex_value(text[2 * i]);
    const int low = hex_value(text[2 * i + 1]);
    // hex_value gives -1 for a character that is no hex digit. Both cases are accepted: "3f" and
    // "3F" give 3 * 16 + 15 = 63.
    if (high < 0 || low < 0) return std::nullopt;
    stack[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return stack;
}

// A row past the table gives kNoSprite at every level instead of a read beyond DB.
Stack row_stack(const MapLayers& layers, std::size_t row) {
  Stack stack;
  stack.fill(MapLayers::kNoSprite);
  if (row < layers.cell_types())
    std::copy_n(layers.db.begin() + static_cast<std::ptrdiff_t>(row * kLevels), kLevels, stack.begin());
  return stack;
}

Stack cell_stack(const MapLayers& layers, int x, int y) { return row_stack(layers, layers.cell_type(x, y)); }

CatalogueUsage catalogue_usage(const MapLayers& layers) {
  CatalogueUsage usage;
  usage.db_used = static_cast<std::uint32_t>(layers.used_cell_types());
  for (std::size_t row = 1; row < kTrackRows; ++row) {
    // The DR counts sit in DC behind the DB counts, so with 512 DB rows the count of track row 5
    // is word 517.
    const std::size_t word = MapLayers::kDbRows + row;
    if (word < layers.dc.size() && layers.dc[word] != 0) ++usage.dr_used;
  }
  return usage;
}

// Scans the whole map, because a row holds only a count and no list of its users.
std::vector<CellPos> cells_using(const MapLayers& layers, std::uint16_t row) {
  std::vector<CellPos> cells;
  for (int y = 0; y < MapLayers::kSide; ++y) {
    for (int x = 0; x < MapLayers::kSide; ++x) {
      if (layers.cell_type(x, y) == row) cells.push_back({x, y});
    }
  }
  return cells;
}

// Picks a row without changing the layers, in this order: row 0 if it matches, a matching row in
// use, the lowest unused row from 1 up, and last a new row past the end. `fresh` tells the caller
// that the content has still to be written; nullopt means that no row is left.
std::optional<std::size_t> plan_row(const MapLayers& layers, const Stack& stack, bool* fresh) {
  if (fresh != nullptr) *fresh = false;
  const std::size_t rows = layers.cell_types();
  if (rows > 0) {
    if (row_holds(layers, 0, stack)) return 0;
    for (std::size_t row = 1; row < rows; ++row) {
      // A matching row with count 0 is passed over here; it can still come back below as a fresh
      // row.
      if (layers.type_count(static_cast<unsigned>(row)) != 0 && row_holds(layers, row, stack)) return row;
    }
  }
  for (std::size_t row = 1; row < rows; ++row) {
    if (layers.type_count(static_cast<unsigned>(row)) == 0) {
      if (fresh != nullptr) *fresh = true;
      return row;
    }
  }
  if (layers.unlimited_catalogue && rows < kMaxCatalogueRows) {
    if (fresh != nullptr) *fresh = true;
    // This index is one past the last row. The caller recognises it by row == cell_types() and
    // must grow the tables before using it.
    return rows;
  }
  return std::nullopt;
}

// Returns false with the layers untouched when the cell is off the map, its stored type is outside
// the table or no row can be had.
bool set_cell_stack(MapLayers& layers, int x, int y, const Stack& stack) {
  if (!MapLayers::inside(x, y)) return false;
  const std::size_t old_row = layers.cell_type(x, y);
  if (old_row >= layers.cell_types()) {
    VLK_LOG_ERROR("editor.cmd", "set_cell_stack: cell ({}, {}) has type {} outside the catalogue", x, y, old_row);
    return false;
  }
  bool fresh = false;
  // The row is planned before the old one is released, so a refusal needs no undo. The old row
  // still counts as used here, even if this cell is its last user.
  const std::optional<std::size_t> planned = plan_row(layers, stack, &fresh);
  if (!planned) return false;
  const std::size_t row = *planned;
  if (row == old_row) return true;
  if (row == layers.cell_types()) {
    // Both tables grow before count_of is asked for the new row; it returns null for a row outside
    // DCX, and the stack and its count would then be skipped.
    layers.db.resize(layers.db.size() + kLevels, MapLayers::kNoSprite);
    layers.dcx.resize(layers.cell_types() - MapLayers::kDbRows, 0);
  }
  if (std::uint16_t* count = count_of(layers, old_row)) {
    if (*count > 0) --*count;
    if (*count == 0) {
      std::fill_n(layers.db.begin() + static_cast<std::ptrdiff_t>(old_row * kLevels), 12, MapLayers::kNoSprite);
    }
  }
  if (std::uint16_t* count = count_of(layers, row)) {
    // A fresh row gets its content and its first user; a shared row already holds the same bytes
    // and only gains a user.
    if (fresh) {
      std::copy(stack.begin(), stack.end(), layers.db.begin() + static_cast<std::ptrdiff_t>(row * kLevels));
      *count = 1;
    } else {
      ++*count;
    }
  }
  layers.store_cell_type(x, y, static_cast<unsigned>(row));
  layers.trim_rows();
  VLK_LOG_TRACE("editor.cmd", "set_cell_stack ({}, {}): type {} -> {}{}", x, y, old_row, row, fresh ? " (new row)" : "");
  return true;
}

std::vector<CatalogueEntry> catalogue_entries(const MapLayers& layers) {
  std::vector<CatalogueEntry> entries;
  for (std::size_t row = 1; row < layers.cell_types(); ++row) {
    const std::uint16_t count = layers.type_count(static_cast<unsigned>(row));
    if (count != 0) entries.push_back({static_cast<std::uint16_t>(row), row_stack(layers, row), count});
  }
  return entries;
}

// A load problem is logged and gives an empty list, so the list alone doesn't tell a failed load
// from a catalogue without stacks.
std::vector<CatalogueEntry> read_catalogue(const std::filesystem::path& folder, save::IoReport& report) {
  const std::string folder_text = log::path_str(folder);
  VLK_LOG_SCOPE("read_catalogue", "folder={}", folder_text);
  const save::SaveSet set = save::SaveSet::read(folder, save::SetKind::detect, report);
  MapLayers layers;
  if (const std::optional<std::string> problem = save::load_map_layers(set, layers, true)) {
    VLK_LOG_WARN("editor.io", "catalogue of {}: {}", folder_text, log::untrusted(*problem, 256));
    return {};
  }
  std::vector<CatalogueEntry> entries = catalogue_entries(layers);
  VLK_LOG_DEBUG("editor.io", "catalogue of {}: {} stacks", folder_text, entries.size());
  return entries;
}

std::string describe_stack(const Stack& stack) {
  std::string out;
  // Goes from the top level down and skips empty levels: 0x01 at level 0 and 0x38 at level 1 give
  // "L1 38  L0 01".
  for (int level = static_cast<int>(kLevels) - 1; level >= 0; --level) {
    const std::uint8_t sprite = stack[static_cast<std::size_t>(level)];
    if (sprite == MapLayers::kNoSprite) continue;
    fmt::format_to(std::back_inserter(out), "{}L{} {:02X}", out.empty() ? "" : "  ", level, sprite);
  }
  return out.empty() ? std::string("empty") : out;
}

// Recounts the users of the DB and DR rows from the cells and compares them with the stored
// counts. The list stops at kMaxProblems texts while the scan goes on, so a full list may stand
// for more differences.
std::vector<std::string> catalogue_problems(const MapLayers& layers) {
  std::vector<std::string> problems;
  const auto record = [&problems](std::string text) {
    if (problems.size() < kMaxProblems) problems.push_back(std::move(text));
  };
  const std::size_t rows = layers.cell_types();
  std::vector<std::uint32_t> db_counts(rows, 0);
  std::vector<std::uint32_t> dr_counts(kTrackRows, 0);
  for (int y = 0; y < MapLayers::kSide; ++y) {
    for (int x = 0; x < MapLayers::kSide; ++x) {
      const std::size_t row = layers.cell_type(x, y);
      const std::uint16_t mr = layers.mr[MapLayers::index(x, y)];
      if ((mr & kMrTypeBit13) != 0 || row >= rows) {
        record(fmt::format("cell ({}, {}): type {} outside the {} DB rows (MR 0x{:04x})", x, y, row, rows, mr));
        // A bad cell is counted for neither table, so the DR row named in its MR word can show up
        // as a mismatch as well.
        continue;
      }
      ++db_counts[row];
      ++dr_counts[mr & 0x3FFu];
    }
  }
  const auto compare = [&record](std::string_view table, std::size_t row, std::uint32_t stored, std::uint32_t counted) {
    if (stored == 0 && counted != 0) {
      record(fmt::format("{} row {}: used by {} cells but DC = 0", table, row, counted));
    } else if (stored != counted) {
      record(fmt::format("{} row {}: DC = {}, recount = {}", table, row, stored, counted));
    }
  };
  for (std::size_t row = 0; row < rows; ++row)
    compare("DB", row, layers.type_count(static_cast<unsigned>(row)), db_counts[row]);
  for (std::size_t row = 0; row < kTrackRows; ++row) {
    const std::size_t word = MapLayers::kDbRows + row;
    compare("DR", row, word < layers.dc.size() ? layers.dc[word] : 0u, dr_counts[row]);
  }
  return problems;
}

std::string catalogue_full_message(const MapLayers& layers, std::string_view what) {
  const CatalogueUsage usage = catalogue_usage(layers);
  if (layers.unlimited_catalogue) {
    return fmt::format("{}: the unlimited cell catalogue reached its cap ({} of {} rows; DR {} of {})", what,
                       layers.cell_types(), kMaxCatalogueRows, usage.dr_used, kUsableTrackRows);
  }
  return fmt::format(
      "{}: the cell catalogue is full ({} of {} stacks in use, DB {} rows incl. the void row; DR {} of {})", what,
      usage.db_used, kUsableStacks, MapLayers::kDbRows, usage.dr_used, kUsableTrackRows);
}

SpriteVariant sprite_variant(std::uint8_t sprite) noexcept {
  switch (sprite) {
    case 48:
    case 49:
    case 50:
      return SpriteVariant::scatter;
    case 179:
    case 188:
    case 189:
      return SpriteVariant::coordinate;
    case 184:
      return SpriteVariant::crop;
    case 170:
    case 171:
    case 172:
    case 174:
    case 175:
    case 178:
    case 190:
    case 191:
      return SpriteVariant::multi_cell;
    default:
      return SpriteVariant::none;
  }
}

std::string_view variant_name(SpriteVariant variant) noexcept {
  switch (variant) {
    case SpriteVariant::scatter:
      return "scatter";
    case SpriteVariant::coordinate:
      return "by coordinates";
    case SpriteVariant::crop:
      return "forest stage";
    case SpriteVariant::multi_cell:
      return "multi-cell";
    default:
      return "";
  }
}

}  // namespace vlk::editor
