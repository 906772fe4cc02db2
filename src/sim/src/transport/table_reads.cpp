/*
 * An offset that no window holds ends up here: it reads as 0 and is logged the first time its kind
 * turns up. One process-wide bit mask remembers the reported kinds until it is reset.
 */
#include "table_reads.hpp"

#include <atomic>

#include <vlk/core/log.hpp>

namespace vlk::sim::transport::detail {
namespace {

std::atomic<std::uint32_t> g_warned{0};

}  // namespace

const char* read_kind_name(ReadKind kind) noexcept {
  switch (kind) {
    case ReadKind::route: return "route table";
    case ReadKind::slope_sign: return "slope signs";
    case ReadKind::sprite_code: return "car sprite codes";
    case ReadKind::fare: return "fare";
    case ReadKind::far_byte: return "transport data segment";
    case ReadKind::track_piece: return "track piece tables";
    case ReadKind::count_: break;
  }
  return "?";
}

bool first_warning(ReadKind kind) noexcept {
  // Each kind owns the bit at its enum value: fare is 3, so its mask is 8.
  const std::uint32_t bit = std::uint32_t{1} << static_cast<unsigned>(kind);
  // fetch_or returns the mask from before the update, so of several racing threads exactly one
  // sees the bit clear.
  return (g_warned.fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
}

void reset_read_warnings() noexcept { g_warned.store(0, std::memory_order_relaxed); }

std::uint8_t outside_tables(unsigned ds, ReadKind kind) {
  if (first_warning(kind)) {
    VLK_LOG_WARN("transport",
                 "{} read at DGROUP offset {:#06x} lies outside the transport tables, reading 0 (further such reads "
                 "are not logged)",
                 read_kind_name(kind), ds);
  }
  return 0;
}

}  // namespace vlk::sim::transport::detail
