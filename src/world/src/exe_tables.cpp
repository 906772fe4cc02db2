/*
 * Turns a program file into a GameTables value and answers later lookups in the copied windows.
 * The file is first matched against the known builds; the layout found then translates every
 * reference offset, so the same table addresses serve each build. Tables are read in sequence,
 * with footprints before the piece words they size and range checks straight after the view and
 * satellite reads. An unusable table throws FormatError, whereas a name template that fails its
 * check merely becomes empty. The dgroup functions need no program file, only windows copied
 * earlier.
 */
#include <vlk/world/exe_tables.hpp>

#include <algorithm>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/formats/error.hpp>

#include "footprint.hpp"

namespace vlk::world {

namespace {

using formats::ExeDgroup;
using formats::FormatError;

// The three tables lie back to back: piece words from 0x355C, 24 footprint bytes from 0x3714, then
// the mode words from 0x372C. The start of the footprints therefore bounds the pieces.
constexpr std::uint32_t kPiecesDs = 0x355C;
constexpr std::uint32_t kFootprintsDs = 0x3714;
constexpr std::uint32_t kModesDs = 0x372C;
constexpr std::size_t kMaxPieceWords = (kFootprintsDs - kPiecesDs) / 2;  // 220
// Counts the closing NUL, so a text has at most 255 characters. Both the copying of text windows
// and dgroup_text rely on it.
constexpr std::size_t kMaxTextBytes = 256;
constexpr std::size_t kMaxTemplateBytes = 17;
constexpr std::size_t kMinTemplateChars = 8;

[[noreturn]] void fail(std::string message) { throw FormatError(message); }

[[noreturn]] void fail_unknown_build(std::string_view name, std::uint64_t size, const std::string& digest,
                                     std::span<const formats::KnownExe> known) {
  std::string list;
  for (const auto& row : known) {
    if (!list.empty()) list += ", ";
    if (row.recorded()) {
      list += fmt::format("{} (size {}, SHA-256 {})", row.edition, row.size, row.sha256);
    } else {
      list += fmt::format("{} (size not recorded, SHA-256 not recorded)", row.edition);
    }
  }
  fail(fmt::format("{}: unknown _.EXE build (size {}, SHA-256 {}); the tables are known for the unpatched builds {}",
                   name, size, digest, list));
}

// The cast gives signed tables their sign: a stored 0xFFFF becomes -1 in an int16_t array. Each
// element is looked up by its own reference offset, unlike in read_range.
template <typename T, std::size_t N>
void read_words(const ExeDgroup& dg, std::uint32_t ds, std::array<T, N>& out) {
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<T>(dg.u16(ds + 2 * static_cast<std::uint32_t>(i)));
}

template <typename T, std::size_t N>
void read_bytes(const ExeDgroup& dg, std::uint32_t ds, std::array<T, N>& out) {
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<T>(dg.u8(ds + static_cast<std::uint32_t>(i)));
}

// A table read as one range: the whole range must lie in one block of the layout.
template <std::size_t N>
void read_range(const ExeDgroup& dg, std::uint32_t ds, std::array<std::uint8_t, N>& out) {
  const std::size_t file = dg.at(ds, N);
  std::copy_n(dg.bytes().begin() + static_cast<std::ptrdiff_t>(file), N, out.begin());
}

// A window copied byte by byte, each reference offset translated on its own.
DgroupWindow read_window(const ExeDgroup& dg, DsRange range) {
  DgroupWindow window;
  window.ds = range.begin;
  window.bytes.reserve(range.end - range.begin);
  // The end is exclusive: the range 0x0070 to 0x0310 gives 672 bytes, the last from 0x030F.
  for (std::uint32_t ds = range.begin; ds < range.end; ++ds) window.bytes.push_back(dg.u8(ds));
  return window;
}

template <std::size_t N>
std::vector<DgroupWindow> read_windows(const ExeDgroup& dg, const std::array<DsRange, N>& ranges) {
  std::vector<DgroupWindow> windows;
  windows.reserve(N);
  for (const auto range : ranges) windows.push_back(read_window(dg, range));
  return windows;
}

// A name template behind the far pointer (offset word, segment word) at reference DS `ds`.
std::string read_template(const ExeDgroup& dg, std::uint32_t ds) {
  const std::uint16_t off = dg.u16(ds);
  const std::uint16_t seg = dg.u16(ds + 2);
  const auto exe = dg.bytes();
  // Only the first byte is requested from the layout, as the length is not known yet; the loop
  // below therefore checks every position against the end of the file itself.
  std::size_t pos = dg.far(seg, off, 1);
  std::string text;
  while (pos < exe.size() && exe[pos] != 0 && text.size() < kMaxTemplateBytes) text += static_cast<char>(exe[pos++]);
  const bool printable =
      std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u <= 0x7E;
      });
  // An empty text passes the printable test, so the minimum length is what rejects it. A text
  // without a NUL among its first 17 characters is cut there and can still be accepted.
  if (text.size() >= kMinTemplateChars && printable) return text;
  VLK_LOG_WARN("world", "name template at the far pointer DS:{:#06x} ({:04X}:{:04X}) is not text; ignored", ds, seg,
               off);
  return {};
}

std::vector<DgroupWindow> read_text_windows(const ExeDgroup& dg) {
  const auto& layout = dg.layout();
  // The reference build's areas are copied whole, so one window can hold many texts. Other builds
  // get one window per text, labelled with the reference offset although the bytes come from the
  // build's own place.
  if (layout.is_reference()) return read_windows(dg, kTextRanges);
  std::vector<DgroupWindow> windows;
  const auto exe = dg.bytes();
  for (const auto& move : layout.texts) {
    // Zero marks a text this build lacks. It gets no window of its own.
    if (move.here == 0) {
      VLK_LOG_INFO("world", "the {} build has no text for DS:{:#06x}", layout.name, move.reference);
      continue;
    }
    DgroupWindow window;
    window.ds = move.reference;
    std::size_t pos = dg.own(move.here, 1);
    while (pos < exe.size() && window.bytes.size() < kMaxTextBytes) {
      window.bytes.push_back(exe[pos]);
      // The NUL is stored before the loop ends, because dgroup_text accepts a text only when it
      // finds the NUL inside the window.
      if (exe[pos++] == 0) break;
    }
    windows.push_back(std::move(window));
  }
  return windows;
}

}  // namespace

GameTables read_exe_tables(std::span<const std::uint8_t> exe, std::string_view name,
                           std::span<const formats::KnownExe> known) {
  VLK_LOG_SCOPE("read_exe_tables", "file={} size={}", log::untrusted(name, 1024), exe.size());
  // The size test must come first, since the two signature bytes are indexed directly.
  if (exe.size() < 2 || exe[0] != 'M' || exe[1] != 'Z') fail(fmt::format("{}: not a DOS executable (no MZ signature)", name));
  const formats::ExeLayout* layout = formats::find_exe_layout(exe, known);
  if (layout == nullptr) fail_unknown_build(name, exe.size(), sha256_hex(exe), known);
  VLK_LOG_DEBUG("world", "{}: {} build", log::untrusted(name, 1024), layout->name);

  const ExeDgroup dg(exe, *layout);
  GameTables t;
  t.layout_id = std::string(layout->id);

  for (std::uint32_t i = 0; i < 24; ++i) {
    t.modes[i] = dg.u16(kModesDs + 2 * i);
    t.footprints[i] = dg.u8(kFootprintsDs + i);
  }
  std::size_t piece_count = 0;
  // A footprint of 0x32 is 2 wide and 3 deep and adds 6 words; 0xFF means 16 by 16 and adds 256,
  // too many on its own.
  for (const auto fp : t.footprints) piece_count += static_cast<std::size_t>(detail::footprint_width(fp) * detail::footprint_depth(fp));
  // Word 220 would sit at 0x355C + 440 = 0x3714, so a larger count would read footprint bytes as
  // pieces.
  if (piece_count > kMaxPieceWords) {
    fail(fmt::format("{}: footprint table needs {} piece words but only {} fit before the footprint table", name,
                     piece_count, kMaxPieceWords));
  }
  t.pieces.resize(piece_count);
  for (std::size_t i = 0; i < piece_count; ++i) t.pieces[i] = dg.u16(kPiecesDs + 2 * static_cast<std::uint32_t>(i));

  auto& v = t.view;
  read_bytes(dg, 0x1D32, v.track_kind);
  read_bytes(dg, 0x32F4, v.kind_continues);
  read_words(dg, 0x3382, v.terrain_ids);
  read_words(dg, 0x3414, v.water_rows);
  // Each tower takes 9 bytes, the variant followed by eight storeys. Tower 17 starts at 0x01FE +
  // 153 = 0x0297.
  for (std::uint32_t k = 0; k < v.towers.size(); ++k) {
    const std::uint32_t base = 0x01FE + 9 * k;
    v.towers[k].variant = dg.u8(base);
    for (std::uint32_t s = 0; s < 8; ++s) v.towers[k].storey[s] = dg.u8(base + 1 + s);
  }
  read_words(dg, 0x3328, v.roof_growing);
  read_words(dg, 0x334C, v.roof_done);
  read_words(dg, 0x4524, v.slope_shape);
  read_words(dg, 0x44DC, v.shape_y);
  read_words(dg, 0x441E, v.shape_height);
  read_words(dg, 0x444C, v.wall_left);
  read_words(dg, 0x4456, v.wall_right);
  read_words(dg, 0x4460, v.wall_bottom);
  read_words(dg, 0x4556, v.slope_colours);
  read_words(dg, 0x45DE, v.slope_colour_index);
  read_range(dg, 0x0042, v.car_colour);
  read_range(dg, 0x4680, v.recolour_low);
  read_range(dg, 0x46B0, v.recolour_high);
  v.season_shift = dg.u16(0x0EE2);
  read_words(dg, 0x4500, v.half_shape_y);
  read_range(dg, 0x3454, v.rotate_remap);

  // The limit of 8 matches the nine entries of shape_y, shape_height and half_shape_y.
  for (std::size_t i = 0; i < v.slope_shape.size(); ++i) {
    if (v.slope_shape[i] > 8) {
      fail(fmt::format("{}: slope shape entry {} is {}, expected 0..{}", name, i, v.slope_shape[i], 8));
    }
  }
  for (std::size_t i = 0; i < v.slope_colour_index.size(); ++i) {
    const int value = v.slope_colour_index[i];
    if (value < 0 || value > 16) {
      // Array position 0 stands for entry -40 and position 80 for entry 40, so the message shows
      // the entry number, not the position.
      fail(fmt::format("{}: slope colour index {} is {}, expected 0..16", name, static_cast<int>(i) - 40, value));
    }
  }

  auto& sat = t.satellite;
  read_range(dg, 0x499E, sat.colour);
  for (std::uint32_t stage = 0; stage < 3; ++stage) {
    sat.panel_width[stage] = dg.u8(0x489D + stage);
    sat.thumb_step[stage] = dg.u8(0x4899 + stage);
    sat.thumb_left[stage] = dg.u8(0x4891 + stage);
    sat.thumb_right[stage] = dg.u8(0x4895 + stage);
    if (sat.thumb_step[stage] == 0 || sat.panel_width[stage] < 48) {
      fail(fmt::format("{}: satellite stage {} has panel width {} and thumb step {} (expected a width >= 48, a step > 0)",
                       name, stage + 1, sat.panel_width[stage], sat.thumb_step[stage]));
    }
  }

  // Some ranges, such as 0x0F02 to 0x0FA6, occur in both the transport and the city list. Each
  // list gets its own copy, so either can be searched alone.
  t.transport.windows = read_windows(dg, kTransportRanges);
  t.transport.train_name_template = read_template(dg, kTrainTemplatePointer);
  t.transport.station_name_template = read_template(dg, kStationTemplatePointer);
  t.transport.stop_name_template = read_template(dg, kStopTemplatePointer);

  t.city_windows = read_windows(dg, kCityRanges);
  t.picture_windows = read_windows(dg, kPictureRanges);
  t.text_windows = read_text_windows(dg);
  return t;
}

GameTables read_exe_tables(const formats::ByteSource& source, std::span<const formats::KnownExe> known) {
  const std::uint64_t size = source.size();
  // A file of a size no known build has is refused without holding all of it in memory: its
  // MZ signature is checked and its digest computed piece by piece for the message.
  const bool size_known =
      std::any_of(known.begin(), known.end(), [&](const auto& row) { return row.recorded() && row.size == size; });
  if (!size_known) {
    // Asking for at most two bytes lets an empty or one-byte file reach the signature message
    // instead of reading past its end.
    const auto head = source.read_vector(0, static_cast<std::size_t>(std::min<std::uint64_t>(size, 2)));
    if (head.size() < 2 || head[0] != 'M' || head[1] != 'Z') {
      fail(fmt::format("{}: not a DOS executable (no MZ signature)", source.name()));
    }
    Sha256 hash;
    std::vector<std::uint8_t> chunk;
    // A file of 2.5 MiB is hashed as 1, 1 and 0.5 MiB. The chunk is resized each time so that the
    // last update covers only the bytes left.
    for (std::uint64_t offset = 0; offset < size;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, 1 << 20));
      chunk.resize(n);
      source.read(offset, chunk);
      hash.update(chunk);
      offset += n;
    }
    fail_unknown_build(source.name(), size, Sha256::to_hex(hash.finish()), known);
  }
  const auto exe = source.read_vector(0, static_cast<std::size_t>(size));
  // A matching size alone proves nothing; the other overload still identifies the build from the
  // contents.
  return read_exe_tables(exe, source.name(), known);
}

// Tests only the build. read_exe_tables can still throw for such a file when a table fails its
// range check.
bool is_supported_exe(std::span<const std::uint8_t> exe, std::span<const formats::KnownExe> known) {
  return formats::find_exe_layout(exe, known) != nullptr;
}

std::optional<std::uint8_t> dgroup_u8(std::span<const DgroupWindow> windows, std::uint32_t ds) {
  for (const auto& w : windows) {
    // The lower bound is tested first because the unsigned subtraction would wrap for an offset
    // before the window.
    if (ds >= w.ds && ds - w.ds < w.bytes.size()) return w.bytes[ds - w.ds];
  }
  return std::nullopt;
}

std::optional<std::int16_t> dgroup_i16(std::span<const DgroupWindow> windows, std::uint32_t ds) {
  const auto low = dgroup_u8(windows, ds);
  const auto high = dgroup_u8(windows, ds + 1);
  if (!low || !high) return std::nullopt;
  // Bytes 0xFE and 0xFF combine to 0xFFFE, which is returned as -2.
  return static_cast<std::int16_t>(*low | (*high << 8));
}

std::optional<std::string> dgroup_text(std::span<const DgroupWindow> windows, std::uint32_t ds) {
  const DgroupWindow* found = nullptr;
  for (const auto& w : windows) {
    if (w.ds == ds) {
      found = &w;
      break;
    }
  }
  // Windows of separately listed texts can overlap in reference offsets when a text is longer than
  // the gap to the next, so merely holding the offset is the second choice.
  if (found == nullptr) {
    for (const auto& w : windows) {
      if (ds >= w.ds && ds - w.ds < w.bytes.size()) {
        found = &w;
        break;
      }
    }
  }
  if (found == nullptr) return std::nullopt;
  std::string text;
  for (std::size_t i = ds - found->ds; i < found->bytes.size(); ++i) {
    if (found->bytes[i] == 0) return text;
    // The NUL test comes first, so 255 characters followed by a NUL are returned, while a 256th
    // character gives no text.
    if (text.size() == kMaxTextBytes - 1) return std::nullopt;
    text += static_cast<char>(found->bytes[i]);
  }
  // The window ended before a NUL. The search does not continue in another window, and no partial
  // text is returned.
  return std::nullopt;
}

}  // namespace vlk::world
