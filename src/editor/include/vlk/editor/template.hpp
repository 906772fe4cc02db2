#pragma once
// The blank map template: a flat, empty 128 x 128 map whose every cell is open land at ground
// level 3, with one catalogue row in use, no track, no transport records, and an AV.DAT that holds
// only the start values a new map needs. Pure functions over their arguments.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/save/save_set.hpp>
#include <vlk/sim/transport/map_layers.hpp>

namespace vlk::editor::detail {

// The longest map name the game's AV.DAT holds.
inline constexpr std::size_t kMapNameLength = 16;
// The AV.DAT bytes a cleared copy needs at least (the content ranges end at byte 3645).
inline constexpr std::size_t kClearedAvMinimum = 3646;

// Replaces every layer with the blank map's (`MapLayers::blank`): MB all row 1, MH all height 12,
// DB row 1 = sprite 0x36 on levels 0..2 and open land (0) on level 3, DR all empty, counts recounted.
void blank_layers(sim::transport::MapLayers& layers);
// Writes the blank layers into MB.DAT .. DR.DAT and zeroes AP.DAT .. AT.DAT at their sizes;
// AV.DAT and the event files stay as they are.
void write_blank_map(save::SaveSet& set);
// The 7168-byte AV.DAT of a new map for MAPnn slot `profile` (checked by the caller) with its
// name and check word.
std::vector<std::uint8_t> blank_av(unsigned profile, std::string_view name);
// Clears a copied AV.DAT's map content: bytes 404..3475 and the 21 words at 3604..3645.
void clear_av_content(std::vector<std::uint8_t>& av);
// Writes the name into bytes 32..47: cut after 16 bytes, padded with blanks, bytes as they are.
void write_av_name(std::span<std::uint8_t> av, std::string_view name);
// A typed map name (UTF-8) as AV.DAT stores it: in the game's code page as the game's own name
// input turns it (capitals), or, in `problem`, why it cannot be stored: a character the game's
// font cannot show, or more than 16 characters.
struct StorableName {
  std::string text;     // the game text to store; empty with a problem
  std::string problem;  // empty: storable
};
StorableName storable_map_name(std::string_view typed);

}  // namespace vlk::editor::detail
