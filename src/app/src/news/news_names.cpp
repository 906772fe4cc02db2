/*
 * Turns a news item's number into its headline, dialogue message and file names, reads a floppy
 * picture name back into its numbers, and fills a placeholder in a format string. The functions
 * share no changing state: they answer from their arguments and two constant tables, one indexed
 * by item number less one, the other searched by number. floppy_news_picture() joins three numbers
 * into a name, and parse_floppy_news_picture() takes them back with take_numbered(), which moves
 * one position along the name. An unknown number gets a general headline or dialogue 0, not an
 * error.
 */
#include <vlk/app/news/news_names.hpp>

#include <array>
#include <cstddef>

#include <vlk/core/format.hpp>

namespace vlk::app {
namespace {

// The dialogue message number of items 1 to 149, 0 where an item has none.
constexpr std::array<std::uint8_t, 149> kDialog{
    149, 149, 141, 141, 151, 0,   159, 0,   161, 144,  // 1-10
    144, 145, 146, 160, 160, 160, 158, 158, 158, 0,    // 11-20
    0,   0,   0,   157, 160, 157, 158, 158, 160, 168,  // 21-30
    168, 160, 160, 158, 147, 147, 147, 162, 147, 154,  // 31-40
    143, 152, 160, 0,   157, 142, 158, 0,   163, 160,  // 41-50
    156, 157, 150, 164, 0,   0,   147, 0,   165, 0,    // 51-60
    147, 0,   0,   150, 0,   154, 141, 155, 147, 142,  // 61-70
    0,   158, 0,   147, 0,   153, 151, 157, 143, 148,  // 71-80
    148, 157, 147, 142, 157, 157, 141, 159, 0,   157,  // 81-90
    148, 148, 153, 157, 153, 0,   151, 147, 0,   157,  // 91-100
    147, 157, 157, 157, 166, 167, 147, 157, 0,   147,  // 101-110
    157, 0,   160, 160, 0,   160, 0,   158, 143, 143,  // 111-120
    142, 0,   169, 166, 167, 147, 158, 158, 147, 157,  // 121-130
    147, 147, 161, 0,   0,   0,   0,   0,   0,   0,    // 131-140
    0,   0,   0,   0,   0,   0,   0,   0,   0,         // 141-149
};

// The views point at string literals, so they stay valid for the whole run.
struct Headline {
  std::uint32_t item;
  std::string_view german;
  std::string_view english;
};

// The count must match the rows: with a larger one the spare entries would have item 0 and empty
// texts, and news_title(0) would return an empty headline.
constexpr std::array<Headline, 35> kHeadlines{{
    {6, "WINTEREINBRUCH", "WINTER ARRIVES"},
    {8, "MEHRHEIT ERWORBEN", "MAJORITY STAKE ACQUIRED"},
    {14, "FINANZEN WERDEN GEPRUEFT", "FINANCES UNDER AUDIT"},
    {15, "INSIDERVERDACHT", "INSIDER TRADING SUSPICION"},
    {16, "DIREKTOREN VOR GERICHT", "DIRECTORS ON TRIAL"},
    {20, "KORRUPTIONSERMITTLUNG", "CORRUPTION INVESTIGATION"},
    {21, "GEHEIME ABSPRACHE MIT RIVALEN", "SECRET DEAL WITH RIVALS"},
    {22, "KONKURSGERUECHTE", "BANKRUPTCY RUMOURS"},
    {23, "UEBERNAHME DURCH EIN KONZERN", "TAKEOVER BY A CORPORATION"},
    {25, "DIREKTOREN VERURTEILT", "DIRECTORS CONVICTED"},
    {29, "BOERSENAUFSICHT ERMITTELT", "EXCHANGE WATCHDOG PROBE"},
    {32, "BANK GESCHLOSSEN", "BANK CLOSED"},
    {33, "RUECKTRITT DER NUMMER 2", "NUMBER 2 RESIGNS"},
    {43, "TODESFALL IM KONZERN", "DEATH OF A KEY MEMBER"},
    {44, "OLYMPIA-AUFTRAG", "OLYMPICS CONTRACT"},
    {48, "AKTIENKURSE STEIGEN", "SHARE PRICES RISE"},
    {50, "UNERWARTETE SCHULDEN", "UNEXPECTED DEBT"},
    {55, "FROHE WEIHNACHTEN", "MERRY CHRISTMAS"},
    {56, "TARVO-KURS SPRINGT", "TARVO SHARE PRICE SURGES"},
    {58, "ZIEL ERREICHT", "GOAL REACHED"},
    {60, "STEUERTERMIN", "TAX DEADLINE"},
    {62, "VERKEHRSCHAOS", "TRAFFIC CHAOS"},
    {63, "ALLE KURSE STEIGEN", "ALL SHARE PRICES RISE"},
    {65, "ZINSEN STEIGEN", "INTEREST RATES RISE"},
    {71, "GOLF-MODEWELLE", "GOLF CRAZE"},
    {73, "KURSSPRUNG BEI DREI FIRMEN", "THREE SHARES JUMP"},
    {89, "OLYMPIA-ERFOLG", "OLYMPICS SUCCESS"},
    {96, "SKI-WM IN DER STADT", "SKI WORLD CHAMPIONSHIP IN TOWN"},
    {99, "UNERWARTETE EINNAHME", "UNEXPECTED INCOME"},
    {113, "RUECKTRITT DER NUMMER 3", "NUMBER 3 RESIGNS"},
    {114, "RUECKTRITT DER NUMMER 4", "NUMBER 4 RESIGNS"},
    {115, "PROSIT NEUJAHR", "HAPPY NEW YEAR"},
    {116, "SCHWERE VERLUSTE", "HEAVY LOSSES"},
    {117, "WIRTSCHAFT IN DER KRISE", "ECONOMY STILL IN CRISIS"},
    {122, "UNERWARTETE AUSGABE", "UNEXPECTED EXPENSE"},
}};

// Reads "<prefix><1 to 4 decimal digits>" at `pos`; advances `pos` past it.
bool take_numbered(std::string_view name, std::size_t& pos, std::string_view prefix, std::uint32_t& out) noexcept {
  // substr() stops at the end of the name, so a name that is too short simply compares unequal.
  // `pos` never passes the name's size, which keeps substr() from throwing in this noexcept
  // function.
  if (name.substr(pos, prefix.size()) != prefix) return false;
  pos += prefix.size();
  std::uint32_t value = 0;
  std::size_t digits = 0;
  while (pos < name.size() && name[pos] >= '0' && name[pos] <= '9') {
    // A fifth digit fails the whole number, so the value stays at 9999 or below and cannot
    // overflow. `pos` has already moved by then, so a caller must give up on false instead of
    // trying another prefix from there.
    if (++digits > 4) return false;
    value = value * 10 + static_cast<std::uint32_t>(name[pos] - '0');
    ++pos;
  }
  if (digits == 0) return false;
  out = value;
  return true;
}

}  // namespace

std::string news_title(std::uint32_t n, bool german) {
  for (const Headline& h : kHeadlines) {
    if (h.item == n) return std::string(german ? h.german : h.english);
  }
  // Reached only when the table has no row for the item, so a row added for 133 to 149 would take
  // precedence over the shared title.
  if (n >= 133 && n <= 149) return german ? "BRANCHENBOOM" : "SECTOR BOOM";
  return german ? "ZEITUNGSMELDUNG" : "NEWS REPORT";
}

std::uint32_t news_dialog(std::uint32_t n) noexcept {
  // The check must come before n - 1, which for 0 would wrap to the largest unsigned value. Item 5
  // reads kDialog[4], which is 151; item 6 holds 0, the same answer as a number out of range.
  if (n < 1 || n > kDialog.size()) return 0;
  return kDialog[n - 1];
}

// The widths here are minimums: item 7 gives NEWS0007.256 and RE_007.FLC, and a longer number
// keeps all its digits.
std::string news_picture(std::uint32_t n) { return fmt::format("NEWS{:04}.256", n); }
std::string news_palette(std::uint32_t n) { return fmt::format("NEWS{:04}.PAL", n); }
std::string news_animation(std::uint32_t n) { return fmt::format("RE_{:03}.FLC", n); }
std::string news_animation_picture(std::uint32_t n) { return fmt::format("RE_{:03}.256", n); }

std::string floppy_news_picture(std::uint32_t n, std::uint32_t variant) {
  // Three items borrow photo 8 while the TITRE part keeps their own number: item 26 with variant 3
  // gives JOURNAL1+TITRE26+PHOTO8.256, as only the lowest bit of the variant counts.
  const std::uint32_t photo = (n == 26 || n == 58 || n == 121) ? 8 : n;
  return fmt::format("JOURNAL{}+TITRE{}+PHOTO{}.256", variant & 1U, n, photo);
}

std::optional<FloppyNewsParts> parse_floppy_news_picture(std::string_view name) noexcept {
  FloppyNewsParts parts;
  std::size_t pos = 0;
  // The calls must run in the order of the name, and || stops at the first that fails. What is
  // left must be exactly ".256". The numbers themselves are not held to any range.
  if (!take_numbered(name, pos, "JOURNAL", parts.journal) || !take_numbered(name, pos, "+TITRE", parts.titre) ||
      !take_numbered(name, pos, "+PHOTO", parts.photo) || name.substr(pos) != ".256") {
    return std::nullopt;
  }
  return parts;
}

// Only the first placeholder is replaced: "%s of %ld" with "5" gives "5 of %ld". The value goes in
// as plain text, so a percent sign within it has no effect.
std::string fill_exe_format(std::string_view format, std::string_view value) {
  const std::size_t s = format.find("%s");
  const std::size_t ld = format.find("%ld");
  if (s == std::string_view::npos && ld == std::string_view::npos) return std::string(format);
  const bool use_s = s < ld;  // npos is the largest value, so an absent one never wins
  const std::size_t at = use_s ? s : ld;
  const std::size_t len = use_s ? 2 : 3;
  std::string out;
  out.reserve(format.size() + value.size());
  out.append(format.substr(0, at)).append(value).append(format.substr(at + len));
  return out;
}

}  // namespace vlk::app
