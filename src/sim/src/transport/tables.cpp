/*
 * Reads and writes bytes and low-byte-first words by data segment offset, and looks up prices and
 * speed delays through them. Words are built from two byte accesses, so each half is range-checked
 * and logged by itself.
 */
#include <vlk/sim/transport/tables.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>

namespace vlk::sim::transport {
namespace {

constexpr unsigned kVariantCounts = 15812;  // 30 signed words: variants per tool
constexpr unsigned kPriceWords = 3842;      // 82 signed price words
constexpr int kLastPriceWord = 81;
constexpr unsigned kModelPrices = 0xEA;      // unsigned words, one per model
constexpr unsigned kModelSpeedDelays = 0x7A;  // bytes, one per model

}  // namespace

Tables::Tables() : DsWindows(kDsRanges) {}

std::uint8_t Tables::u8(unsigned ds) const {
  if (const std::uint8_t* byte = find(ds)) return *byte;
  VLK_LOG_ERROR("transport", "Tables: DGROUP offset {:#06x} is outside the loaded transport ranges, reading 0", ds);
  return 0;
}

std::uint16_t Tables::u16(unsigned ds) const {
  return static_cast<std::uint16_t>(u8(ds) | (u8(ds + 1) << 8));
}

void Tables::set_u8(unsigned ds, std::uint8_t v) {
  if (!store(ds, v, false))
    VLK_LOG_ERROR("transport", "Tables: cannot write DGROUP offset {:#06x} (outside the transport ranges)", ds);
}

void Tables::set_u16(unsigned ds, std::uint16_t v) {
  set_u8(ds, static_cast<std::uint8_t>(v & 0xFF));
  set_u8(ds + 1, static_cast<std::uint8_t>(v >> 8));
}

int Tables::tool_price_index(int tool, int variant) const {
  // All prices share one flat list, so a tool's first word sits at the sum of the variant counts
  // before it. If tools 0 and 1 had 2 and 3 variants, tool 2 variant 1 would give 1 + 2 + 3 = 6.
  int index = variant;
  // The count table has 30 words, so a larger tool number must not read beyond it.
  const int tools = std::min(tool, 30);
  for (int j = 0; j < tools; ++j) index += static_cast<std::int16_t>(u16(kVariantCounts + 2 * static_cast<unsigned>(j)));
  return index;
}

int Tables::tool_price(int tool, int variant, std::span<const std::int16_t> prices) const {
  const int i = tool_price_index(tool, variant);
  // The counts are signed and the variant is unchecked, so the index can miss the list on either
  // side.
  if (i < 0 || i > kLastPriceWord) {
    VLK_LOG_ERROR("transport", "tool_price: tool {} variant {} gives price word {}, outside 0..{}; using 0", tool, variant,
                  i, kLastPriceWord);
    return 0;
  }
  // The caller's prices win word by word; a span too short for this index falls back to the loaded
  // table.
  if (prices.size() > static_cast<std::size_t>(i)) return prices[static_cast<std::size_t>(i)];
  return static_cast<std::int16_t>(u16(kPriceWords + 2 * static_cast<unsigned>(i)));
}

std::uint16_t Tables::price(unsigned model) const { return u16(kModelPrices + 2 * model); }

std::uint8_t Tables::speed_delay(unsigned model) const { return u8(kModelSpeedDelays + model); }

std::uint8_t Tables::slot_flag(unsigned) const noexcept { return 0; }

void load_game_tables(Tables& view, const world::GameTables& tables) {
  const world::TransportTables& t = tables.transport;
  load_windows(view, t.windows);
  // An empty template leaves the view's present one in place.
  if (!t.train_name_template.empty()) view.train_name_template = t.train_name_template;
  if (!t.station_name_template.empty()) view.station_name_template = t.station_name_template;
  if (!t.stop_name_template.empty()) view.stop_name_template = t.stop_name_template;
}

}  // namespace vlk::sim::transport
