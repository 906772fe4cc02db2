#pragma once
// Turns the sprite ids stored in a map's catalogues into the sprites to draw: ids varied per
// cell, scattered decorations, the pieces of multi-cell buildings and mirrored sprites.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vlk/world/game_tables.hpp>

namespace vlk::world {

// The TV.DAT value of a sprite that has no mirror image.
inline constexpr std::uint8_t kNoMirror = 255;

struct ResolvedSprite {
  std::uint16_t id = 0;   // the sprite to draw
  bool mirrored = false;  // drawn as a mirror image

  friend bool operator==(const ResolvedSprite&, const ResolvedSprite&) = default;
};

// Built once from the game tables and the 512 bytes of TV.DAT (or none), then read only.
class SpriteResolver {
 public:
  // Throws vlk::formats::FormatError when TV.DAT has the wrong size or a variant id's mode or
  // footprint cannot be used.
  SpriteResolver(GameTables tables, std::vector<std::uint8_t> tv);

  // mirror(variant(...)).
  ResolvedSprite resolve(std::uint16_t id, int x, int y, int level, std::uint16_t mr) const;
  // The sprite id after per-cell variants, scatter rules and building pieces.
  std::uint16_t variant(std::uint16_t id, int x, int y, int level, std::uint16_t mr) const;
  ResolvedSprite mirror(std::uint16_t id) const;
  // The piece word of variant id 168 + k at a cell.
  std::uint16_t building_piece(int k, int x, int y, int level) const;

  // The per-cell hash behind varied and scattered sprites.
  static int scatter_hash(int x, int y);
  // The scattered sprite of a scatter kind (stored id - 178), 0 for a kind without a rule.
  static std::uint16_t scatter(int kind, int x, int y, std::uint16_t mr);

  const GameTables& tables() const { return tables_; }

 private:
  GameTables tables_;
  std::vector<std::uint8_t> tv_;
  std::array<std::size_t, 24> piece_start_{};
};

}  // namespace vlk::world
