#pragma once
// Reads of the program-file tables and of the transport data segment whose offsets come from
// saved bytes (sprites, models, directions). An offset outside the loaded windows reads 0 and is
// logged once per kind of read for the whole run, so a damaged save cannot flood the log on
// every tick.
#include <cstdint>

#include <vlk/sim/transport/tables.hpp>

namespace vlk::sim::transport::detail {

enum class ReadKind : unsigned {
  neighbour = 0,
  track_kind,
  route,
  slope_sign,
  sprite_code,
  capacity,
  fare,
  distance_factor,
  demand_profile,
  far_byte,
  count_,
};

const char* read_kind_name(ReadKind kind) noexcept;

// True the first time a kind is reported (since the start or the last reset).
bool first_warning(ReadKind kind) noexcept;
void reset_read_warnings() noexcept;

bool in_windows(unsigned ds) noexcept;
std::uint8_t ds_u8(const Tables& tables, unsigned ds, ReadKind kind);
std::uint16_t ds_u16(const Tables& tables, unsigned ds, ReadKind kind);
inline std::int8_t ds_i8(const Tables& tables, unsigned ds, ReadKind kind) {
  return static_cast<std::int8_t>(ds_u8(tables, ds, kind));
}

}  // namespace vlk::sim::transport::detail
