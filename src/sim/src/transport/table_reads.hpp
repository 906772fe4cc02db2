#pragma once
// Reads of the program-file tables and of the transport data segment whose offsets come from
// saved bytes (sprites, models, directions). An offset outside the loaded windows reads 0 and is
// logged once per kind of read for the whole run, so a damaged save cannot flood the log on
// every tick. The reads sit on the vehicles' hot path, so they locate the window inline.
#include <cstdint>

#include <vlk/sim/transport/tables.hpp>

namespace vlk::sim::transport::detail {

enum class ReadKind : unsigned {
  route = 0,
  slope_sign,
  sprite_code,
  fare,
  far_byte,
  track_piece,
  count_,
};

const char* read_kind_name(ReadKind kind) noexcept;

// True the first time a kind is reported (since the start or the last reset).
bool first_warning(ReadKind kind) noexcept;
void reset_read_warnings() noexcept;
// Logs an offset outside the windows (once per kind) and returns 0.
std::uint8_t outside_tables(unsigned ds, ReadKind kind);

inline const std::uint8_t* locate(const Tables& tables, unsigned ds) noexcept {
  for (std::size_t w = 0; w < kDsRanges.size(); ++w) {
    if (ds >= kDsRanges[w].begin && ds < kDsRanges[w].end) return tables.window(w).data() + (ds - kDsRanges[w].begin);
  }
  return nullptr;
}

inline bool in_windows(unsigned ds) noexcept {
  for (const DsRange& range : kDsRanges)
    if (ds >= range.begin && ds < range.end) return true;
  return false;
}

inline std::uint8_t ds_u8(const Tables& tables, unsigned ds, ReadKind kind) {
  if (const std::uint8_t* byte = locate(tables, ds)) return *byte;
  return outside_tables(ds, kind);
}

inline std::uint16_t ds_u16(const Tables& tables, unsigned ds, ReadKind kind) {
  return static_cast<std::uint16_t>(ds_u8(tables, ds, kind) | (ds_u8(tables, ds + 1, kind) << 8));
}

inline std::int8_t ds_i8(const Tables& tables, unsigned ds, ReadKind kind) {
  return static_cast<std::int8_t>(ds_u8(tables, ds, kind));
}

// Tables that lie inside window W whatever their index (a sprite, a model, a direction, an hour):
// read without a search. `first` and `last` bound the offsets the caller can form.
template <std::size_t W, unsigned first, unsigned last>
struct FixedTable {
  static_assert(first >= kDsRanges[W].begin && last < kDsRanges[W].end, "table outside its window");
  static std::uint8_t u8(const Tables& tables, unsigned ds) noexcept {
    return tables.window(W)[ds - kDsRanges[W].begin];
  }
  static std::uint16_t u16(const Tables& tables, unsigned ds) noexcept {
    return static_cast<std::uint16_t>(u8(tables, ds) | (u8(tables, ds + 1) << 8));
  }
};

}  // namespace vlk::sim::transport::detail
