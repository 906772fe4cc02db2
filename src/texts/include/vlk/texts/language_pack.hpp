#pragma once
// Language packs: UTF-8 files of "key = text" lines that translate the program's own texts
// (texts.hpp), for example into a third language. A pack's file name is its code followed by
// ".txt"; packs live in a folder the caller names. Parsing never fails: every problem becomes a
// PackIssue. Files are read bounded (kMaxFileBytes + 1 bytes at most, regular files only).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/texts/texts.hpp>

namespace vlk::app {

inline constexpr std::size_t kMaxFileBytes = 262144;  // 256 KiB
inline constexpr std::size_t kPackNameBytes = 24;
// A translation longer than 3/2 of the longest built-in text (plus 2) draws a warning.
inline constexpr std::size_t kFitNumerator = 3;
inline constexpr std::size_t kFitDenominator = 2;

struct PackIssue {
  std::int32_t line = 0;  // 1-based; 0 for findings about the whole file
  std::string key;        // the line's key as written (trimmed); empty when the finding has none
  std::string message;    // English
  bool error = false;     // false: a warning
};

struct LanguagePack {
  std::string code;               // from pack.language, else the caller's fallback
  std::string name;               // game text, at most 24 bytes
  std::map<Text, std::string> texts;  // accepted translations, in game text
  std::vector<PackIssue> issues;  // in file order
  std::size_t entries = 0;        // "key = text" lines other than the header keys

  std::size_t errors() const;
};

struct LanguagePackInfo {
  std::string code;  // the file name without ".txt"
  std::string name;  // game text
};

// UTF-8 to game text with real UTF-8 decoding: as to_game_text, and accented letters are spelled
// without their accents (é E, Œ OE), typographic quotes become ASCII ones. Every character
// without a glyph becomes '?' and counts in `missing` when one is given.
std::string to_pack_text(std::string_view utf8, std::size_t* missing = nullptr);

std::string language_pack_template();
LanguagePack parse_language_pack(std::string_view contents, std::string_view fallback_code);

// A pack file's contents: only a regular file is read (a FIFO, a device or a folder is refused
// before it is opened for reading), and at most kMaxFileBytes + 1 bytes of it, so that the
// parser can still tell an oversized file. None when the file cannot be read.
std::optional<std::string> read_language_pack_file(const std::filesystem::path& path);

// A pack's code names its file in the packs folder and is never a path: 1 to 16 ASCII letters,
// digits and '-'.
bool is_language_pack_code(std::string_view code) noexcept;

// The pack "<code>.txt" in `folder`; none for an invalid code or an unreadable file. Logs the
// pack's issues.
std::optional<LanguagePack> load_language_pack(const std::filesystem::path& folder, std::string_view code);
// Puts the pack in force for both languages (an empty code, or a pack that cannot be loaded,
// removes the pack in force) and returns its name in game text, empty when none is in force.
std::string apply_language_pack(const std::filesystem::path& folder, std::string_view code);
// The usable packs of the folder, sorted by code.
std::vector<LanguagePackInfo> list_language_packs(const std::filesystem::path& folder);

}  // namespace vlk::app
