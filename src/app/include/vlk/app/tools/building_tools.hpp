#pragma once
// The construction tools with a price box: the building tools (factory to port, the office tower
// with its groups and storeys), the demolish tool and the land tool. `BuildToolWindow` finds the
// price box of the tool window and shows a price or a dash in it; the tools themselves are private
// to the module and made by the registry's factory. The building tools remember the chosen variant
// of each tool, the office group and the office storeys for the whole run; a game carries the
// variants and the group across saves as `ToolChoices` (tool_choices.hpp).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <vlk/app/tools/map_tool.hpp>
#include <vlk/app/tools/tool_choices.hpp>
#include <vlk/app/windows/registry.hpp>

namespace vlk::sim::city {
class City;
}  // namespace vlk::sim::city

namespace vlk::app::tools {

// The x of the price's last cell relative to the tool window's home x.
inline constexpr std::int32_t kPriceLastCell = 111;
inline constexpr std::int32_t kTowerTool = 18;
inline constexpr std::int32_t kTowerRows = 5;

// A map tool whose window holds a price box.
class BuildToolWindow : public MapToolWindow {
 public:
  // `cell_dy` is the row offset of the price digits inside the box.
  BuildToolWindow(const WindowEntry& row, std::int32_t cell_dy);

  // Finds the price box of the tool's window (the first 'D' record without text) while it is not
  // known yet; warns when there is none.
  void locate_price_box(WindowContext& ctx);
  // The price in eleven cells, or a dash in the empty box.
  void show_price_or_dash(WindowContext& ctx, std::optional<std::int32_t> price);
  void show_removal_price(WindowContext& ctx, std::optional<std::int32_t> price) override;
  // The pointer is off the map: no outline, no lines, and the dash.
  void show_no_cell(WindowContext& ctx);

  std::int32_t price_y() const { return price_y_; }

 protected:
  void set_price_y(std::int32_t y);

 private:
  std::int32_t fmt_id_;
  std::int32_t price_y_ = -1;
  std::int32_t cell_dy_;
};

std::unique_ptr<GameWindow> make_land_tool(const WindowEntry& row);
std::unique_ptr<GameWindow> make_demolish_tool(const WindowEntry& row);

// The cells the land tool lists for the rectangle from `start` to `end` along the map's axes: its
// border, row by row.
std::vector<ScreenCell> land_rectangle_cells(ScreenCell start, ScreenCell end);

// The variant count of building tools 10 to 17; 0 for every other tool.
std::int32_t building_variant_count(std::int32_t tool);
// The building tools start on these choices; a value out of range becomes 0 (with a warning).
void set_building_choices(const ToolChoices& choices);
ToolChoices building_choices();
// Variants, group and storey counts back to 0.
void reset_building_tool_memory();
// The storey count of office row `row` of group `group`: the count chosen last, else the city's
// table value, else 1; the value found is remembered.
std::int32_t office_storeys(const sim::city::City* city, std::int32_t group, std::int32_t row);
// The highest storey count of that office row (0 without a city).
std::int32_t office_storey_limit(const sim::city::City* city, std::int32_t group, std::int32_t row);

}  // namespace vlk::app::tools
