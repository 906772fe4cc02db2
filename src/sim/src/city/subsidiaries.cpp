/*
 * Works out what the player's subsidiaries turn over each month and what they are worth. A
 * building is classified by its sprite; its category, the values of its district, the city's size
 * class and the economy index give a base amount, which adjust scales by month and flags.
 * month_results adds the monthly turnover to counter, fiscal_year_close moves counter to last, and
 * value reads both. Divisions truncate and products wrap at 32 bits, so the order of the
 * arithmetic is part of the result.
 */
#include <vlk/sim/city/subsidiaries.hpp>

#include <algorithm>
#include <array>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>

namespace vlk::sim::city {
namespace {

using economy::wrap32;

constexpr unsigned kCategories = static_cast<unsigned>(Subsidiaries::kCategories);
constexpr unsigned kEntries = static_cast<unsigned>(Subsidiaries::kEntries);
// Categories above 20 read the value byte of category 14.
constexpr unsigned kValueByteAbove20 = 0x3E1E;
constexpr std::size_t kMessageBuffer = 60;

// A run of sprites sharing a category; factor[s - first] is a percentage for the single sprite.
// Where piece is set the sprite alone does not decide, and classify also compares the building
// piece.
struct SpriteCategory {
  std::uint8_t first;
  std::uint8_t last;
  std::int8_t category;
  std::array<std::uint8_t, 5> factor;
  std::uint16_t piece;  // 0: a one-cell building
};

// Categories 0, 11 and 20 have no row, so no cell classifies as one of them; month_results sends
// 11 and 20 to turnover_fixed instead.
constexpr std::array<SpriteCategory, 20> kSpriteCategories{{
    {13, 13, 3, {100}, 0},
    {33, 33, 10, {100}, 0},
    {38, 38, 10, {100}, 0},
    {147, 149, 16, {100, 108, 116}, 0},
    {150, 150, 12, {100}, 0},
    {151, 151, 13, {100}, 0},
    {152, 156, 18, {100, 104, 107, 109, 112}, 0},
    {157, 161, 19, {115, 118, 121, 125, 129}, 0},
    {170, 171, 1, {100, 150}, 0x1F0},
    {172, 172, 2, {100}, 0x1EC},
    {174, 175, 9, {100, 100}, 0x1D9},
    {178, 178, 14, {100}, 0x12C},
    {224, 226, 6, {100, 118, 136}, 0},
    {227, 229, 17, {100, 104, 108}, 0},
    {232, 234, 8, {100, 114, 128}, 0},
    {235, 237, 5, {100, 112, 124}, 0},
    {240, 242, 4, {100, 115, 130}, 0},
    {243, 245, 7, {100, 121, 142}, 0},
    {248, 250, 15, {100, 111, 122}, 0},
    {255, 255, -1, {}, 0},
}};

struct Nibbles {
  std::int32_t low_a, high_a, low_b, high_b, low_c, high_c;
};

// The map is split into 16 by 16 blocks of 8 by 8 cells, and each input byte packs two values from
// 0 to 15. Cell (37, 70) reads block 8 * 16 + 4 = 132. Clamping gives coordinates off the map the
// nearest block.
Nibbles nibbles(const City& city, int x, int y) {
  const int cx = std::clamp(x, 0, 127);
  const int cy = std::clamp(y, 0, 127);
  const auto b = static_cast<std::size_t>((cy / 8) * 16 + cx / 8);
  const transport::CityInputs& in = city.net->city;
  return {in.a[b] & 15, in.a[b] / 16, in.b[b] & 15, in.b[b] / 16, in.c[b] & 15, in.c[b] / 16};
}

const CurrencyRules& money(const City& city) { return currency_rules(city.net->rules.params.currency); }

// k = highC + (highC + 10) x w / 4, as a signed 16-bit value.
std::int32_t weight_term(const City& city, const Nibbles& n, std::int32_t category) {
  // The product is divided by 4 before highC is added: highC = 5 and w = 3 give 5 + 45 / 4 = 16.
  const std::int32_t w = turnover_weight(city, static_cast<unsigned>(category));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(n.high_c + (n.high_c + 10) * w / 4));
}

std::int32_t size_product(const City& city, std::int32_t k) {
  return wrap32(static_cast<std::int64_t>(k) * (city.net->city.size_class + 5));
}

std::int32_t half_index(const GameState& state) { return state.economy_index / 2; }

// Bits 0 to 2 must equal bits 4 to 6: 0x33 passes, 0x43 does not.
bool finished(std::uint8_t ma) { return (ma & 7) == ((ma >> 4) & 7); }

// Multiplies in 64 bits and then wraps to 32, so a chain of calls wraps after each step and
// regrouping it can change the result.
std::int32_t mul(std::int64_t a, std::int64_t b) { return wrap32(a * b); }

// The category's term of the turnover, from the base value B, V = B / 50 and H = highA x V.
std::int32_t adjust(const City& city, const GameState& state, int x, int y, std::int32_t c, const Nibbles& n,
                    std::int32_t b) {
  auto f = [&](unsigned ds) { return detail::flag(city, state, ds); };
  const std::int32_t v = b / 50;
  const std::int32_t h = mul(n.high_a, v);
  const unsigned month = state.month;
  // Stays 0 for a category without a case below, and for 18 to 20 while the building is not
  // finished.
  std::int32_t t = 0;
  switch (c) {
    case 1: t = f(0x254D) ? h / 24 : h / 8; break;
    case 2:
      t = f(0x2544) ? h / 16 : h / 4;
      // The flags apply in this order: with the last three set, h = 1600000 gives 400000, halved
      // 200000, less 100000, tripled 300000. A smaller h can turn negative here, and month_results
      // leaves out a turnover below 0.
      if (f(0x254A)) t /= 2;
      if (f(0x254B)) t = wrap32(static_cast<std::int64_t>(t) - 100000);
      if (f(0x254C)) t = mul(t, 3);
      break;
    case 3:
      t = f(0x2549) ? h / 8 : h / 4;
      if (f(0x254F)) t = mul(t, 2);
      if (f(0x2550)) t = mul(t, 3) / 4;
      break;
    case 4:
      t = h / 8;
      if (f(0x2552)) t = mul(t, 2);
      break;
    case 5: t = h / 12; break;
    case 6: {
      const std::int32_t a = f(0x253E) ? b / 250 : v;
      t = mul(n.high_a, a) / 7;
      if (f(0x2552)) t = mul(t, 2);
      break;
    }
    case 7: {
      std::int32_t a = f(0x2540) ? b / 250 : v;
      if (f(0x253E)) a /= 5;
      t = f(0x2551) ? mul(n.high_a, a) / 8 : mul(n.high_a, a) / 4;
      break;
    }
    case 8: t = h / 16; break;
    case 9:
      // Category 9 drops to b / 1000, without the highA factor, from December to February;
      // category 10 does so outside January and February.
      t = (month == 1 || month == 2 || month == 12) ? b / 1000 : h / 4;
      if (f(0x2553)) t = mul(t, 2);
      break;
    case 10: {
      std::int32_t hh = (month == 1 || month == 2) ? h : b / 1000;
      if (f(0x2548)) hh /= 20;
      if (f(0x2554)) hh = mul(hh, 2);
      t = hh / 2;
      break;
    }
    case 11: t = (month >= 6 && month <= 8) ? h / 4 : h / 12; break;
    case 12:
    case 13: t = h / 8; break;
    case 14: {
      std::int32_t a = f(0x253E) ? b / 250 : v;
      if (f(0x2540)) a /= 5;
      t = mul(mul(n.high_a, n.low_b), a) / 16;
      break;
    }
    case 15: t = f(0x2545) ? mul(n.low_a, v) / 40 : mul(n.low_a, v) / 8; break;
    case 16: t = f(0x2545) ? b / 250 : v; break;
    case 17:
      t = f(0x2545) ? mul(3, v) / 10 : mul(3, v) / 2;
      if (month == 6 || month == 7) t = mul(t, 2);
      break;
    case 18:
    case 19:
    case 20: {
      const std::int32_t a = (f(0x253D) || f(0x253E)) ? b / 250 : v;
      const std::uint8_t m = ma_read(city, x, y);
      // 48 - 2c is 12, 10 and 8 for categories 18, 19 and 20. The low three bits of m then scale
      // the amount by (bits + 3) / 3, so a value of 3 doubles it.
      if (finished(m)) t = mul(mul(n.low_b, a) / (48 - 2 * c), (m & 7) + 3) / 3;
      if (f(0x2545)) t /= 10;
      break;
    }
    default: break;
  }
  return t;
}

template <typename Visit>
void for_each_owned(const Subsidiaries& subs, unsigned first_category, Visit&& visit) {
  for (unsigned c = first_category; c < kCategories; ++c) {
    const unsigned start = subs.first(c);
    // The second test keeps the index inside the arrays should first and count run past the last
    // entry.
    for (unsigned k = 0; k < subs.count[c] && start + k < kEntries; ++k) visit(c, start + k);
  }
}

}  // namespace

std::uint8_t turnover_weight(const City& city, unsigned category) {
  return city.tables.u8(kTurnoverWeightDs + category);
}

std::uint8_t margin_percent(const City& city, unsigned category) {
  return city.tables.u8(kMarginPercentDs + 2 * category);
}

CategoryInfo classify(const City& city, int x, int y) {
  const transport::MapLayers& map = city.net->map;
  const int level = std::max(detail::ground_level(map, x, y), 3);
  const std::uint8_t s = sprite_at(map, x, y, level);
  if (s < 11 || s > 250) return {};
  const auto row = std::find_if(kSpriteCategories.begin(), kSpriteCategories.end(), [&](const SpriteCategory& r) {
    return r.first <= s && s <= r.last && r.category >= 0;
  });
  if (row == kSpriteCategories.end()) return {};
  const CategoryInfo found{row->category, row->factor[static_cast<std::size_t>(s - row->first)]};
  if (row->piece == 0) return found;
  const std::uint16_t e = map.piece_entry(x, y, level);
  int bx = x;
  int by = y;
  // Used when bit 15 is set and bits 8 to 11 name this level; the low byte holds two offsets. At
  // (40, 60) on level 3, entry 0x8312 gives y1 = 54, f = 1, g = 2 and h = 51, so bx = 40 - 27 + 1
  // + 25 = 39 and by = 51 + 6 = 57. Otherwise the cell itself is taken as the origin.
  if ((e & 0x8000) != 0 && ((e >> 8) & 15) == level) {
    // The piece entry leads from this cell to the building's origin.
    const int y1 = y - 2 * level;
    const int f = (e >> 4) & 15;
    const int g = e & 15;
    const int h = y1 - f - g;
    bx = x - y1 / 2 + f + h / 2;
    by = h + 2 * level;
  }
  if (city.tables.building_piece(static_cast<unsigned>(s - 168), bx, by, level) != row->piece) return {};
  return found;
}

std::int32_t turnover(const City& city, const GameState& state, int x, int y, std::int32_t& category) {
  const CategoryInfo info = classify(city, x, y);
  category = info.category;
  if (info.category < 0) return 0;
  const Nibbles n = nibbles(city, x, y);
  const std::int32_t k = weight_term(city, n, info.category);
  const std::int32_t b = mul(size_product(city, k) / 6, half_index(state));
  const std::int32_t t = adjust(city, state, x, y, info.category, n, b);
  const std::int32_t result = mul(t, info.factor) / 100 / money(city).divisor;
  VLK_LOG_TRACE("city", "turnover ({}, {}): category {} factor {} -> {}", x, y, info.category, info.factor, result);
  return result;
}

std::int32_t turnover_fixed(const City& city, const GameState& state, int x, int y, std::int32_t category) {
  // The bounds also keep 48 - 2 * category at 8 or more, so the division below has no zero
  // divisor.
  if (category < 0 || category > 20) {
    VLK_LOG_ERROR("city", "turnover_fixed: category {} outside 0..20; turnover 0", category);
    return 0;
  }
  const Nibbles n = nibbles(city, x, y);
  const std::int32_t p = size_product(city, weight_term(city, n, category));
  // Learning mode replaces the economy by a fixed 12 / 10, the same ratio an economy index of 120
  // gives with 60 / 50.
  const std::int32_t v = learning_mode(city) ? mul(p / 6, 12) / 10 : mul(p / 6, half_index(state)) / 50;
  std::int32_t t = 0;
  if (category == 11) {
    t = mul(mul(n.high_a, v) / 8, 100) / 100;
  } else {
    const std::uint8_t m = ma_read(city, x, y);
    if (finished(m)) t = mul(mul(mul(n.low_b, v) / (48 - 2 * category), (m & 7) + 3) / 8, 492) / 100;
  }
  return t / money(city).divisor;
}

std::int32_t value(const City& city, const GameState& state, std::int32_t category, std::int16_t counter,
                   std::int16_t last) {
  if (category < 0) {
    VLK_LOG_ERROR("city", "subsidiary value: category {} is negative; value 0", category);
    return 0;
  }
  const CurrencyRules& rules = money(city);
  const std::uint8_t byte = category <= 20 ? city.tables.u8(kCategoryValueDs + 2 * static_cast<unsigned>(category))
                                           : city.tables.u8(kValueByteAbove20);
  // Callers cast an unsigned 16-bit counter, so one above 32767 arrives negative and counts as 1.
  const std::int32_t count = counter < 0 ? 1 : counter;
  const std::int32_t u = mul(byte, rules.subsidiary_unit) / 5;
  const std::int32_t index = state.economy_index;
  // These two follow the economy index and take no account of counter or last.
  if (category == 16 || category == 17) return mul(mul(u, 10), index) / rules.divisor / 3;
  const std::int32_t big_u = mul(u, rules.subsidiary_base);
  // Growth weight in sixteenths, 14 to 18 by economy index, plus 1 if the closed year had a count.
  // If growth times count is 100, an index of 100 adds 16 * 115 / 16 = 115 to the base, or 17 *
  // 115 / 16 = 122 with last above 0. The total is capped at 130 times the base before the
  // division by 3.
  std::int32_t g = index > 160 ? 18 : index > 120 ? 17 : index >= 80 ? 16 : index >= 40 ? 15 : 14;
  if (last > 0) ++g;
  const std::int32_t h = wrap32(static_cast<std::int64_t>(big_u) +
                                mul(g, static_cast<std::int64_t>(mul(rules.subsidiary_growth, count)) + 15) / 16);
  return std::min(h, mul(130, big_u)) / 3;
}

// Takes off a quarter in phases up to 1 and a tenth in 2 and 3, and adds a fifth above: 1000
// becomes 750, 900 or 1200.
std::int32_t phase_adjusted(const GameState& state, std::int32_t v) noexcept {
  if (state.economy_phase <= 1) return v - v / 4;
  if (state.economy_phase <= 3) return v - v / 10;
  return wrap32(static_cast<std::int64_t>(v) + v / 5);
}

void month_results(City& city, const GameState& state, std::vector<SubsidiaryMonth>& out) {
  out.clear();
  Subsidiaries& subs = city.state.subs;
  for_each_owned(subs, 1, [&](unsigned c, unsigned i) {
    const int x = static_cast<std::int8_t>(subs.x[i]);
    const int y = static_cast<std::int8_t>(subs.y[i]);
    const auto category = static_cast<std::int32_t>(c);
    std::int32_t found = -1;
    const std::int32_t t = (c == 11 || c == 20) ? turnover_fixed(city, state, x, y, category)
                                                : turnover(city, state, x, y, found);
    // A negative turnover changes neither counter nor out, so out can hold fewer entries than
    // there are subsidiaries.
    if (t < 0) return;
    const std::int32_t m = t / 12;
    // The extra 1 makes counter move even in a month without turnover: T = 1200 gives m = 100 and
    // adds 101. The sum wraps at 16 bits.
    subs.counter[i] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(subs.counter[i]) +
                                                 static_cast<std::uint32_t>(m + 1));
    const std::int32_t r = mul(m, margin_percent(city, c)) / 100;
    out.push_back(SubsidiaryMonth{m, r});
    VLK_LOG_TRACE("city", "subsidiary {} (category {}): T {} m {} r {}", i, c, t, m, r);
  });
}

std::int32_t value_total(const City& city, const GameState& state) {
  const Subsidiaries& subs = city.state.subs;
  const std::int64_t factor = city.net->rules.params.value_subsidiary_factor;
  const Currency currency = money(city).id;
  std::int64_t sum = 0;
  for_each_owned(subs, 0, [&](unsigned c, unsigned i) {
    const std::int32_t v = phase_adjusted(
        state, value(city, state, static_cast<std::int32_t>(c), static_cast<std::int16_t>(subs.counter[i]),
                     static_cast<std::int16_t>(subs.last[i])));
    const std::int64_t f = v * factor;
    std::int64_t asset = f;
    // In the order of the cases, f = 3000 gives 3000, 2000, 1200 and 3000. usd wraps before its
    // division and gbp after it, which matters for large amounts.
    switch (currency) {
      case Currency::dm: break;
      case Currency::usd: asset = wrap32(4 * f) / 6; break;
      case Currency::gbp: asset = wrap32(4 * f / 10); break;
      case Currency::dm_floppy: asset = wrap32(f); break;
    }
    sum = economy::clamp9(sum + asset);
  });
  return static_cast<std::int32_t>(sum);
}

void fiscal_year_close(City& city) {
  Subsidiaries& subs = city.state.subs;
  // last has to take over the year's counter before it is zeroed, as value reads the closed year
  // from last.
  subs.last = subs.counter;
  subs.counter.fill(0);
}

// Needs both the currency's rules and scenario 1; turnover_fixed then ignores the economy index.
bool learning_mode(const City& city) { return money(city).learning_mode && city.state.scenario == 1; }

int write_message_buffer(City& /*city*/, std::string_view text, const RuleOptions& rules) {
  // The DOS game's buffer holds 59 characters and a zero; a longer text is kept inside it.
  if (text.size() >= kMessageBuffer && rules.fix.message_overflow)
    VLK_LOG_DEBUG("city", "fix.ui.message_overflow: message text of {} bytes kept inside its buffer", text.size());
  return 0;
}

}  // namespace vlk::sim::city
