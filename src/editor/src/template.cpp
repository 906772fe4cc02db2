/*
 * Builds the files of an empty map and edits the AV.DAT of a new or copied one. A blank AV starts
 * as zeros, takes its fixed words, then the name, and last the check word, which is computed from
 * all the bytes before it is stored. A typed name has to pass storable_map_name first, since
 * writing the name just cuts and pads the characters it is given.
 */
#include <vlk/editor/template.hpp>

#include <algorithm>
#include <array>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/save/av_codec.hpp>

namespace vlk::editor::detail {

namespace {

using sim::transport::MapLayers;
using Bytes = std::vector<std::uint8_t>;

// A byte offset into AV.DAT and the 16-bit value stored there.
struct WordAt {
  std::size_t offset;
  std::uint16_t value;
};

// The start values of a new map outside the name, date and view words, in the order written.
constexpr std::array<WordAt, 27> kStartWords{{
    {18, 1},   {58, 3},   {84, 1},   {86, 1},    {160, 32},   {162, 32},   {164, 480}, {166, 592}, {168, 16},
    {170, 448}, {172, 18}, {174, 54}, {184, 1},   {186, 4},    {188, 1},    {308, 1},   {316, 30},  {320, 1},
    {330, 30}, {346, 30}, {362, 1},  {368, 6},   {370, 1},    {4764, 10000}, {4836, 65535}, {4884, 1}, {4888, 1},
}};

// The view words written after the table: 100, 102, ..., 114.
constexpr std::array<std::uint16_t, 8> kViewWords = {640, 352, 1, 0, 3, 1, 3, 1};

// The content of a copied AV.DAT that a cleared copy drops.
constexpr std::size_t kContentBegin = 404;
// Exclusive, like kCountsEnd: the last bytes cleared are 3475 and 3645.
constexpr std::size_t kContentEnd = 3476;
constexpr std::size_t kCountsBegin = 3604;
constexpr std::size_t kCountsEnd = 3646;

constexpr std::size_t kNameOffset = 32;

// Low byte first: 592 is 0x0250 and is stored as 0x50, 0x02. The offset is not checked, so both
// bytes must lie inside the buffer.
void put_word(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFFu);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

void blank_layers(MapLayers& layers) { layers = MapLayers::blank(); }

void write_blank_map(save::SaveSet& set) {
  const MapLayers layers = MapLayers::blank();
  using save::SaveFile;
  set.file(SaveFile::mb) = layers.mb;
  set.file(SaveFile::mr) = layers.mr_bytes();
  set.file(SaveFile::mh) = layers.mh;
  set.file(SaveFile::ma) = layers.ma;
  set.file(SaveFile::dc) = layers.dc_bytes();
  set.file(SaveFile::db) = layers.db;
  set.file(SaveFile::dr) = layers.dr;
  // These files have no blank layer to copy from. They are zeroed in place and keep their size, so
  // one that is empty stays empty.
  for (const SaveFile file : {SaveFile::ap, SaveFile::pb, SaveFile::as, SaveFile::sb, SaveFile::at}) {
    Bytes& bytes = set.file(file);
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  }
}

std::vector<std::uint8_t> blank_av(unsigned profile, std::string_view name) {
  // Every word not written below stays 0.
  Bytes av(save::kAvSize, 0);
  // Keeps the low 16 bits of the profile: 65537 is stored as 1.
  put_word(av, 0, static_cast<std::uint16_t>(profile & 0xFFFFu));
  put_word(av, 6, 1);
  put_word(av, 8, 4);
  put_word(av, 10, 1);
  for (const std::size_t offset : {62u, 64u, 66u, 68u}) put_word(av, offset, 56);
  put_word(av, 92, 15);
  put_word(av, 94, 15);
  for (const WordAt& word : kStartWords) put_word(av, word.offset, word.value);
  for (std::size_t i = 0; i < kViewWords.size(); ++i) put_word(av, 100 + 2 * i, kViewWords[i]);
  put_word(av, 3750, 100);
  put_word(av, 4774, 100);
  write_av_name(av, name);
  // Has to stay the last write: a word or name changed after it would no longer match the check
  // value.
  put_word(av, save::kAvCheckOffset, save::av_check_value(save::decode_av(av)));
  return av;
}

// Works on the raw bytes and leaves the check word as it is. The ends are cut to the buffer, so a
// short file is cleared as far as it reaches.
void clear_av_content(std::vector<std::uint8_t>& av) {
  const auto clear = [&av](std::size_t begin, std::size_t end) {
    end = std::min(end, av.size());
    if (begin < end) std::fill(av.begin() + static_cast<std::ptrdiff_t>(begin), av.begin() + static_cast<std::ptrdiff_t>(end), 0);
  };
  clear(kContentBegin, kContentEnd);
  clear(kCountsBegin, kCountsEnd);
}

// Fills the whole field, so no letter of a longer old name is left behind: a shorter name is
// padded with spaces and a longer one is cut. A buffer too short for the field is left unchanged.
void write_av_name(std::span<std::uint8_t> av, std::string_view name) {
  if (av.size() < kNameOffset + kMapNameLength) return;
  for (std::size_t i = 0; i < kMapNameLength; ++i)
    av[kNameOffset + i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : std::uint8_t{' '};
}

// Returns either the converted name or a message, with the other one empty.
StorableName storable_map_name(std::string_view typed) {
  formats::TypedGameText name = formats::typed_to_game_text(typed);
  constexpr std::string_view kRule = "at most 16 characters that the game's font can show";
  // Tested before the length, because this message can name the character that was refused.
  if (!name.complete()) return {{}, fmt::format("{} (it has no '{}')", kRule, log::untrusted(name.refused, 8))};
  // Measures the converted text, since those are the bytes that go into the file.
  if (name.text.size() > kMapNameLength) return {{}, std::string(kRule)};
  return {std::move(name.text), {}};
}

}  // namespace vlk::editor::detail
