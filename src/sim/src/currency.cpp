/*
 * Holds the money rules of the four supported currencies and answers lookups by currency, news
 * event, layout and learning-mode refusal. The currency number, 0 to 3, is the index into both the
 * rule table and each event's cash array, so the rows and columns must keep the same order. A
 * number outside that range falls back to DM with a single warning. The tables are constant; the
 * warning flag is the only state that changes.
 */
#include <vlk/sim/currency.hpp>

#include <atomic>

#include <vlk/core/log.hpp>
#include <vlk/sim/rule_options.hpp>

namespace vlk::sim {
namespace {

// Looked up by position, without reading the Currency in the row, so a row moved out of enum order
// would give one currency the rules of another.
constexpr std::array<CurrencyRules, 4> kRules{{
    {Currency::dm, "DM (German CD)", 4, {2500, 3750}, 30, 700, 2, 25, 500, 11, 500, 30, 20, 125, 25, 100, 1, 1,
     true, false, true, false, true, true, false, 122},
    {Currency::usd, "dollars (US CD Meridan)", 6, {1666, 2500}, 20, 466, 1, 16, 333, 22, 333, 30, 13, 83, 16, 100, 1, 1,
     true, false, false, true, true, true, false, 122},
    {Currency::gbp, "pounds (English floppy)", 10, {1000, 1500}, 12, 280, 1, 10, 200, 22, 200, 150, 8, 50, 10, 130, 1, 1,
     false, true, true, false, false, false, true, 122},
    {Currency::dm_floppy, "DM (German floppy)", 4, {2500, 3750}, 30, 700, 2, 25, 500, 11, 500, 150, 20, 125, 25, 100, 1, 1,
     false, true, true, false, false, false, true, 121},
}};

struct EventCash {
  unsigned news;
  std::array<int, 4> cash;  // dm, usd, gbp, dm_floppy
};

// Amounts are listed per currency because no single rate links them: news 1 costs 500000 in both
// dm and usd, while news 3 costs 500000 and 333333. A 0 has the same effect as a missing entry.
constexpr std::array<EventCash, 14> kEventCash{{
    {1, {-500000, -500000, -50000, -125000}},
    {2, {-1000000, -1000000, -100000, -250000}},
    {3, {-500000, -333333, -200000, -500000}},
    {4, {-500000, -333333, -200000, -500000}},
    {5, {-375000, -250000, -150000, -375000}},
    {40, {-25000, -16666, -10000, -25000}},
    {41, {-500000, -333333, -200000, -500000}},
    {72, {-250000, -166666, -100000, -250000}},
    {79, {-50000, -33333, -20000, -50000}},
    {99, {2500, 1666, 1000, 2500}},
    {100, {12500, 8333, 5000, 12500}},
    {120, {-125000, -83333, 0, 0}},
    {121, {0, 0, -50000, -125000}},
    {122, {-50000, -33333, -20000, -50000}},
}};

constexpr std::array<CurrencyKey, 11> kUsdKeys{{
    {"economy.currency", 1},
    {"economy.newgame.cash", 8333333},
    {"economy.newgame.map_divisor", 6},
    {"economy.value.station.small", 80000},
    {"economy.value.station.large", 160000},
    {"economy.value.stop.plain", 383},
    {"economy.value.stop.built", 1716},
    {"market.price.floor", 16},
    {"market.price.ceiling", 1016},
    {"market.price.week_up", 166},
    {"market.price.week_down", 133},
}};

constexpr std::array<CurrencyKey, 11> kGbpKeys{{
    {"economy.currency", 2},
    {"economy.newgame.cash", 5000000},
    {"economy.newgame.map_divisor", 10},
    {"economy.value.station.small", 48000},
    {"economy.value.station.large", 96000},
    {"economy.value.stop.plain", 230},
    {"economy.value.stop.built", 1030},
    {"market.price.floor", 10},
    {"market.price.ceiling", 610},
    {"market.price.week_up", 100},
    {"market.price.week_down", 80},
}};

// Only the currency key is listed, so selecting this currency gives no values for the other ten
// keys found in the dollar and pound lists.
constexpr std::array<CurrencyKey, 1> kDmFloppyKeys{{{"economy.currency", 3}}};

// Set once the first out-of-range currency was reported; atomic so that the warning stays single
// even if two threads ever ask at once.
std::atomic<bool> g_bad_currency_warned{false};

int row_index(int currency) noexcept {
  if (currency >= 0 && currency <= 3) return currency;
  // exchange returns the previous value, so only the first bad call logs. If 7 comes first and 9
  // later, both use row 0, but only 7 is reported.
  if (!g_bad_currency_warned.exchange(true))
    VLK_LOG_WARN("sim", "economy.currency = {} is not 0 (DM), 1 (dollars), 2 (pounds) or 3 (DM, German floppy); DM is used",
                 currency);
  return 0;
}

}  // namespace

// Indexes directly, so the argument must be one of the four enumerators. A plain number belongs in
// the int overload below, which maps bad values to DM.
const CurrencyRules& currency_rules(Currency currency) noexcept { return kRules[static_cast<std::size_t>(currency)]; }

const CurrencyRules& currency_rules(int currency) noexcept { return kRules[static_cast<std::size_t>(row_index(currency))]; }

std::int32_t money_divisor(const RuleParams& params) noexcept { return currency_rules(params.currency).divisor; }

std::string_view to_string(Currency currency) noexcept { return currency_rules(currency).name; }

// The match is exact, and every other id, an empty one included, yields dm.
Currency currency_of_layout(std::string_view layout_id) noexcept {
  if (layout_id == "us-cd") return Currency::usd;
  if (layout_id == "en-floppy") return Currency::gbp;
  if (layout_id == "de-floppy") return Currency::dm_floppy;
  return Currency::dm;
}

// For example, currency 1 with news 40 gives -16666, and news 6, which is not in the table, gives
// 0.
int news_event_cash(int currency, unsigned news) noexcept {
  const int row = row_index(currency);
  for (const EventCash& entry : kEventCash)
    if (entry.news == news) return entry.cash[static_cast<std::size_t>(row)];
  return 0;
}

// The spans refer to static tables and stay valid after the call. For dm the result is empty.
std::span<const CurrencyKey> currency_key_values(Currency currency) noexcept {
  switch (currency) {
    case Currency::usd: return kUsdKeys;
    case Currency::gbp: return kGbpKeys;
    case Currency::dm_floppy: return kDmFloppyKeys;
    case Currency::dm: break;
  }
  return {};
}

// A result of 0 means that the code has no learning line. The last group returns the caller's
// tool_line because that number differs between currencies.
int learning_refusal_line(std::uint16_t code, int tool_line) noexcept {
  switch (code) {
    case 152:
    case 205: return 121;
    case 221:
    case 226:
    case 262:
    case 263:
    case 264:
    case 265: return 120;
    case 276:
    case 277:
    case 280:
    case 281:
    case 282: return tool_line;
    default: return 0;
  }
}

int learning_refusal(int currency, unsigned scenario, std::uint16_t code) noexcept {
  // Scenarios other than 1 leave before the currency lookup, so they cannot trigger its warning.
  if (scenario != 1) return 0;
  const CurrencyRules& rules = currency_rules(currency);
  if (!rules.learning_mode) return 0;
  return learning_refusal_line(code, rules.learning_tool_line);
}

}  // namespace vlk::sim
