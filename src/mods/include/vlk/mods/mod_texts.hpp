#pragma once
// Texts that mods change without a script: records of the window table T6.FMT, records of the
// message tables, the program's own texts and the mods' own texts. Collected from the mounted
// layers for one language, validated and converted to the game's code page; then written into
// loaded tables, each time checking that the target exists and has room.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/content/vfs.hpp>
#include <vlk/formats/texts.hpp>

namespace vlk::mods {

struct ModText {
  std::string game_text;  // in the game's code page
  std::string utf8;       // as written in the file
  std::string layer;      // label of the layer that supplied it
  std::string file;       // path of the texts file in that layer
};

struct TextRejection {
  std::string layer;
  std::string file;
  std::string key;     // the full key, a section name, or empty for the whole file; escaped, 128 bytes
  std::string reason;  // escaped, at most 400 bytes
};

inline constexpr std::uint32_t kNoIndex = 4294967295u;
inline constexpr std::size_t kMaxRejectionsPerFile = 50;

// 1 to 6 ASCII digits as a decimal number; kNoIndex for anything else.
std::uint32_t parse_index(std::string_view text) noexcept;
// DIALH.TXT, DIALF.TXT or PNAME.TXT in any case.
bool is_message_file(std::string_view name) noexcept;

class ModTexts {
 public:
  using EntryCheck = std::function<std::optional<std::string>(std::string_view key, const ModText& text)>;

  // The texts/<lang>.json files of every layer but the game data, lowest layer first.
  static ModTexts load(const content::Vfs& vfs, std::string_view lang);

  // Writes the "fmt" texts into the window table; the number applied.
  std::size_t apply(formats::T6Fmt& fmt);
  // Writes the "messages" texts of that file into the message table; the number applied.
  std::size_t apply(std::string_view file, formats::MessageTable& table);

  // Removes and rejects the entries that `check` refuses; the number removed.
  std::size_t check_messages(const EntryCheck& check);
  std::size_t check_remake(const EntryCheck& check);

  const ModText* mod_text(std::string_view mod, std::string_view key) const;
  const std::map<std::string, ModText, std::less<>>& remake() const noexcept { return remake_; }
  std::size_t size() const noexcept { return fmt_.size() + messages_.size() + remake_.size() + mod_.size(); }
  const std::vector<TextRejection>& rejections() const noexcept { return rejections_; }

 private:
  void reject(const ModText& origin, std::string key, std::string reason);

  std::map<std::pair<std::uint32_t, std::uint32_t>, ModText> fmt_;
  std::map<std::pair<std::string, std::uint32_t>, ModText> messages_;
  std::map<std::string, ModText, std::less<>> remake_;
  std::map<std::pair<std::string, std::string>, ModText> mod_;
  std::vector<TextRejection> rejections_;
};

}  // namespace vlk::mods
