/*
 * Converts between UTF-8 and the one-byte game text code, in which 0x20..0x5F match ASCII and a
 * few higher codes stand for the characters in kSpecial. decode_one and append_utf8 handle the
 * UTF-8 side, and kSpecial is searched in both directions. The text functions convert everything
 * and replace what has no counterpart, while the name functions pass certain bytes through and
 * convert only the runs between them. typed_to_game_text instead leaves out what it cannot encode
 * and reports the first such character.
 */
#include <vlk/formats/game_text.hpp>

#include <algorithm>
#include <array>
#include <cstdint>

#include <vlk/core/log.hpp>

namespace vlk::formats {

namespace {

// One pair of game code and Unicode character; lookups are linear, and the lower-case umlauts are
// folded to capitals before the search.
struct Mapping {
  std::uint8_t code;
  char32_t unicode;
};

// The characters above the ASCII part of the code page. No code and no character occurs twice.
constexpr std::array<Mapping, 8> kSpecial{{
    {0x66, U'\u00C4'},  // Ä
    {0x67, U'\u00D6'},  // Ö
    {0x68, U'\u00DC'},  // Ü
    {0x69, U'\u00DF'},  // ß
    {0x62, U'\u00BF'},  // ¿
    {0x63, U'\u00A1'},  // ¡
    {0x6A, U'\u25B2'},  // ▲
    {0x65, U'\u2030'},  // ‰
}};

constexpr char32_t kReplacement = U'\uFFFD';

// The lead byte carries the top bits and each following byte six more: U+00C4 gives 0xC0 | 3 and
// 0x80 | 4, the bytes C3 84.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one value at `i` and advances `i`. A byte that starts no valid sequence yields U+FFFD
// and consumes only itself, so decoding resumes at the very next byte.
char32_t decode_one(std::string_view text, std::size_t& i) {
  // Requires i to be inside text; callers loop while i < size.
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    ++i;
    return kReplacement;
  }
  // A sequence cut off by the end of the text is treated as a broken byte, which also keeps the
  // loop below inside the text.
  if (text.size() - i < length) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    // C3 84 gives (3 << 6) | 4 = 0xC4.
    value = (value << 6) | (next & 0x3F);
  }
  i += length;
  return value;
}

}  // namespace

// Both conversions report what they replaced on one debug line per call, with the count and the
// first such value: a line per byte would cost far more than the conversion itself on long texts.

std::string game_text_to_utf8(std::string_view game_text) {
  std::string out;
  out.reserve(game_text.size());
  std::size_t unmapped = 0;
  unsigned first_unmapped = 0;
  for (const char ch : game_text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte <= 0x5F) {
      out += ch;
      continue;
    }
    char32_t unicode = kReplacement;
    for (const auto& m : kSpecial) {
      if (m.code == byte) {
        unicode = m.unicode;
        break;
      }
    }
    // No entry of kSpecial maps to U+FFFD, so this value means that the search failed. The &&
    // makes the counter grow only in that case.
    if (unicode == kReplacement && unmapped++ == 0) first_unmapped = byte;
    append_utf8(out, unicode);
  }
  if (unmapped != 0) {
    VLK_LOG_DEBUG("formats", "game text: {} of {} bytes have no known Unicode mapping, written as U+FFFD (first {:#04x})",
                  unmapped, game_text.size(), first_unmapped);
  }
  return out;
}

// Like game_text_to_utf8, except that bytes 0x60..0x7E without a special meaning stay as they are.
// In "Af~" the run "Af" becomes "AÄ", since 0x66 is a code in kSpecial, and '~' is kept.
std::string game_name_to_utf8(std::string_view game_text) {
  std::string out;
  out.reserve(game_text.size());
  std::size_t start = 0;
  // Goes one step past the last byte so that the final run is converted too; the size test in
  // `kept` guards the indexing on that step.
  for (std::size_t i = 0; i <= game_text.size(); ++i) {
    const bool kept = i < game_text.size() && game_text[i] >= 0x60 && game_text[i] <= 0x7E &&
                      std::none_of(kSpecial.begin(), kSpecial.end(), [&](const Mapping& m) {
                        return m.code == static_cast<unsigned char>(game_text[i]);
                      });
    if (!kept && i < game_text.size()) continue;
    out += game_text_to_utf8(game_text.substr(start, i - start));
    if (kept) out += game_text[i];
    // The next run starts behind the kept byte. Two kept bytes in a row just give an empty run
    // between them.
    start = i + 1;
  }
  return out;
}

// Puts letters into the wanted case and spells out umlauts and ß: "Für" becomes "FUER" or "fuer".
// Other characters are copied unchanged, so the result can still hold bytes beyond ASCII.
std::string ascii_spelling(std::string_view utf8, LetterCase letter_case) {
  const bool upper = letter_case == LetterCase::upper;
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c >= 'a' && c <= 'z') {
      out += upper ? static_cast<char>(c - 'a' + 'A') : c;
      continue;
    }
    if (c >= 'A' && c <= 'Z') {
      out += upper ? c : static_cast<char>(c - 'A' + 'a');
      continue;
    }
    // The letters beyond ASCII that the game's character set holds, as German spells them
    // without them: Ä and ä (U+00C4, U+00E4) as "AE", and so on; ß (U+00DF) as "SS".
    std::string_view spelled;
    // The letters handled here share the lead byte 0xC3, and the second byte tells them apart. The
    // length test covers a lead byte at the very end.
    if (static_cast<unsigned char>(c) == 0xC3 && i + 1 < utf8.size()) {
      switch (static_cast<unsigned char>(utf8[i + 1])) {
        case 0x84:
        case 0xA4: spelled = "AE"; break;
        case 0x96:
        case 0xB6: spelled = "OE"; break;
        case 0x9C:
        case 0xBC: spelled = "UE"; break;
        case 0x9F: spelled = "SS"; break;
        default: break;
      }
    }
    // Only this byte is copied; the rest of an unlisted sequence follows in later rounds, so it
    // arrives whole.
    if (spelled.empty()) {
      out += c;
      continue;
    }
    for (const char letter : spelled) out += upper ? letter : static_cast<char>(letter - 'A' + 'a');
    ++i;  // both bytes of the letter
  }
  return out;
}

// Keeps printable ASCII as it is, lower case included, where utf8_to_game_text would fold it to
// capitals. The bytes of a multi-byte character are all above 0x7E, so a run never splits one.
std::string utf8_to_game_name(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i <= utf8.size(); ++i) {
    const bool kept = i < utf8.size() && utf8[i] >= 0x20 && utf8[i] <= 0x7E;
    if (!kept && i < utf8.size()) continue;
    out += utf8_to_game_text(utf8.substr(start, i - start));
    if (kept) out += utf8[i];
    start = i + 1;
  }
  return out;
}

// Returns the character that game text would show, still as Unicode and not as a game code, or 0
// when there is none. Subtracting 0x20 turns U+00E4 into U+00C4 just as it turns 'a' into 'A'.
char32_t game_text_char(char32_t c) noexcept {
  if (c == U'\u00E4' || c == U'\u00F6' || c == U'\u00FC') return c - 0x20;
  if (c >= 0x61 && c <= 0x7A) return c - 0x20;
  if (c >= 0x20 && c <= 0x5F) return c;
  for (const auto& m : kSpecial) {
    if (m.unicode == c) return c;
  }
  return 0;
}

TypedGameText typed_to_game_text(std::string_view utf8) {
  TypedGameText out;
  out.text.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t typed = decode_one(utf8, i);  // U+FFFD for a broken byte
    const char32_t c = game_text_char(typed);
    // game_text_char gives 0 for refused input, which no entry holds, so the search then ends at
    // end().
    const auto* special =
        std::find_if(kSpecial.begin(), kSpecial.end(), [c](const Mapping& m) { return m.unicode == c; });
    if (c >= 0x20 && c <= 0x5F) {
      out.text += static_cast<char>(c);
    } else if (c != 0 && special != kSpecial.end()) {
      out.text += static_cast<char>(special->code);
    } else if (out.refused.empty()) {
      append_utf8(out.refused, typed);
    }
  }
  return out;
}

// Writes exactly one byte for each decoded character, with '?' where no code exists.
std::string utf8_to_game_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t unmapped = 0;
  std::uint32_t first_unmapped = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = decode_one(utf8, i);
    // kSpecial holds only the capital umlauts, so the small ones have to be folded before the
    // search.
    if (c == U'\u00E4') c = U'\u00C4';
    if (c == U'\u00F6') c = U'\u00D6';
    if (c == U'\u00FC') c = U'\u00DC';
    if (c >= 0x20 && c <= 0x5F) {
      out += static_cast<char>(c);
      continue;
    }
    if (c >= 0x61 && c <= 0x7A) {
      out += static_cast<char>(c - 0x20);
      continue;
    }
    bool found = false;
    for (const auto& m : kSpecial) {
      if (m.unicode == c) {
        out += static_cast<char>(m.code);
        found = true;
        break;
      }
    }
    if (!found) {
      if (unmapped++ == 0) first_unmapped = static_cast<std::uint32_t>(c);
      out += '?';
    }
  }
  if (unmapped != 0) {
    // out.size() serves as the number of characters, because each one added a single byte.
    VLK_LOG_DEBUG("formats", "UTF-8 text: {} of {} characters have no game text code, replaced by '?' (first U+{:04X})",
                  unmapped, out.size(), first_unmapped);
  }
  return out;
}

}  // namespace vlk::formats
