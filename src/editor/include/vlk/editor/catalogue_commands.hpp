/*
 * Plain records for edits, each usable as one alternative of the `Command` variant. Each carries
 * its name in `kName` and lists its members in `fields()`, which `for_each_field` walks to give
 * the text and JSON forms. The records check nothing themselves: out-of-range values can be held
 * and are judged when the command runs.
 */
#pragma once
// The catalogue commands: whole cell stacks, crop stages, material piles, factories and
// subsidiary entries.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include <vlk/editor/command_fields.hpp>

namespace vlk::editor {

// Gives the cell the whole 16-level stack, written as 32 hexadecimal digits, level 0 first.
struct SetCellStack {
  static constexpr std::string_view kName = "set_cell_stack";
  std::int32_t x = 0;
  std::int32_t y = 0;
  // Two digits per level, so level n sits at digits 2n and 2n+1: level 3 is digits 6 and 7. The
  // default is empty, which is not a full stack.
  std::string stack;
  static constexpr auto fields() {
    return std::tuple{field("x", &SetCellStack::x), field("y", &SetCellStack::y), field("stack", &SetCellStack::stack)};
  }
  bool operator==(const SetCellStack&) const = default;
};

struct SetCropStage {
  static constexpr std::string_view kName = "set_crop_stage";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t stage = 0;
  static constexpr auto fields() {
    return std::tuple{field("x", &SetCropStage::x), field("y", &SetCropStage::y), field("stage", &SetCropStage::stage)};
  }
  bool operator==(const SetCropStage&) const = default;
};

struct SetMaterialPile {
  static constexpr std::string_view kName = "set_material_pile";
  std::int32_t x = 0;
  std::int32_t y = 0;
  // A JSON object giving just x and y keeps these defaults, so it reads as level 3 with 4 units.
  std::int32_t level = 3;
  std::int32_t units = 4;
  static constexpr auto fields() {
    // This order is the output order, for example "set_material_pile x=5 y=7 level=3 units=4".
    return std::tuple{field("x", &SetMaterialPile::x), field("y", &SetMaterialPile::y),
                      field("level", &SetMaterialPile::level), field("units", &SetMaterialPile::units)};
  }
  bool operator==(const SetMaterialPile&) const = default;
};

struct PlaceFactory {
  static constexpr std::string_view kName = "place_factory";
  std::int32_t x = 0;
  std::int32_t y = 0;
  // An integer because field values are 32-bit integers or texts.
  std::int32_t large = 0;
  static constexpr auto fields() {
    return std::tuple{field("x", &PlaceFactory::x), field("y", &PlaceFactory::y), field("large", &PlaceFactory::large)};
  }
  bool operator==(const PlaceFactory&) const = default;
};

struct AddSubsidiary {
  static constexpr std::string_view kName = "add_subsidiary";
  std::int32_t category = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  static constexpr auto fields() {
    return std::tuple{field("category", &AddSubsidiary::category), field("x", &AddSubsidiary::x),
                      field("y", &AddSubsidiary::y)};
  }
  bool operator==(const AddSubsidiary&) const = default;
};

// Has the same fields as `AddSubsidiary`, so only `kName` tells the two apart in JSON.
struct RemoveSubsidiary {
  static constexpr std::string_view kName = "remove_subsidiary";
  std::int32_t category = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  static constexpr auto fields() {
    return std::tuple{field("category", &RemoveSubsidiary::category), field("x", &RemoveSubsidiary::x),
                      field("y", &RemoveSubsidiary::y)};
  }
  bool operator==(const RemoveSubsidiary&) const = default;
};

}  // namespace vlk::editor
