#pragma once
// The catalogue panel: the two paint brushes of the editor (ground: a ground type with its forest
// stage or a raw 16-level cell stack; buildings: the chosen picker entry with its storeys) and the
// choices that set them: ground types, building groups, the map's own catalogue rows, another
// map's rows and a hand-edited stack. It changes no document; the shell paints with its brushes
// and applies the unlimited-catalogue request it reports.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/ground.hpp>
#include <vlk/editor_ui/choices.hpp>
#include <vlk/editor_ui/known_map.hpp>
#include <vlk/editor_ui/texts.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::editor_ui {

class ThumbnailCache;

// A catalogue meter turns red once this many rows are in use.
inline constexpr std::uint32_t kDbCapacity = 512;
inline constexpr std::uint32_t kDrCapacity = 1024;

// Whether a meter of `used` rows shows as full (red).
constexpr bool meter_full(std::uint32_t used, std::uint32_t usable) noexcept { return used >= usable; }
// The ground panel's map-memory bar: without the unlimited catalogue, always in expert mode and
// from 460 of the 511 usable rows on in simple mode.
constexpr bool memory_bar_shown(std::uint32_t db_used, bool unlimited, bool expert) noexcept {
  return !unlimited && (expert || std::uint64_t{db_used} * 10 > 4598);
}
// The cell-stack line of the unlimited catalogue: "Cell stacks (DB): 600  (remake-only)".
std::string unlimited_db_line(std::uint32_t db_used, Lang lang);
// " [name]" for each distinct variant of the stack's sprites, in level order.
std::string variant_names(const editor::Stack& stack);

class CataloguePanel {
 public:
  enum class Source : std::uint8_t { this_map = 0, other_map = 1, custom = 2 };

  CataloguePanel();

  editor::Surface ground_surface() const noexcept { return surface_; }
  int forest_stage() const noexcept { return stage_; }
  bool raw_ground() const noexcept { return raw_ground_; }
  void set_raw_ground(bool raw) noexcept { raw_ground_ = raw; }
  const editor::Brush& ground_brush() const noexcept { return ground_; }
  editor::Brush& ground_brush() noexcept { return ground_; }
  const editor::Brush& building_brush() const noexcept { return building_; }
  editor::Brush& building_brush() noexcept { return building_; }
  Source source() const noexcept { return source_; }
  const std::vector<editor::CatalogueEntry>& other_entries() const noexcept { return other_; }
  const std::string& error() const noexcept { return error_; }
  std::int32_t selected_row() const noexcept { return selected_row_; }
  // The pending request to switch the unlimited catalogue; taking it clears it.
  std::optional<bool> take_unlimited_request() noexcept;

  // The ground type and forest stage (clamped to 0..3) of the ground brush; paints the type again.
  void set_ground_surface(editor::Surface surface, int stage);
  // Entry `index` of the ground-type list, or of the forest-stage list when `stage`; false for an
  // index outside the list.
  bool pick_ground(int index, bool stage, Lang lang);
  // Entry `index` of building group `group`; the storeys chosen before stay (a tower raises them
  // to its own). False for an index outside the groups.
  bool pick_building(const std::vector<ChoiceGroup>& groups, int group, int index);
  // The raw stack of a map cell as a custom stack; cells outside the map are ignored.
  void pick(const editor::Document& doc, int x, int y);
  // A catalogue row's stack as the raw ground brush.
  void select_stack(const editor::Stack& stack, std::int32_t row);
  // Another map folder's catalogue as the source; false (source unchanged, error kept) when it
  // cannot be read.
  bool load_source(const std::filesystem::path& folder);
  // One level of the custom stack, the value clamped to a sprite 0..255.
  void set_stack_level(int level, int value);
  // "Find cells using entry" is offered for a chosen row of this map above row 0.
  bool can_find_cells() const noexcept { return source_ == Source::this_map && selected_row_ > 0; }

  // The catalogue window's contents; the cells found in the frame "Find cells using entry" was
  // pressed.
  std::optional<std::vector<render::Point>> draw(const editor::Document& doc, const std::vector<KnownMap>& maps,
                                                 Lang lang);
  // The side panels of the ground and building tools; `thumbs` may be null.
  void draw_ground(const editor::Document& doc, Lang lang, ThumbnailCache* thumbs, bool expert);
  void draw_buildings(const editor::Document& doc, Lang lang, editor::Strictness strictness, ThumbnailCache* thumbs,
                      bool expert);

 private:
  void ui_stacks(const editor::Document& doc, const std::vector<KnownMap>& maps, Lang lang,
                 std::optional<std::vector<render::Point>>& found);

  editor::Brush ground_;
  editor::Brush building_;
  Source source_ = Source::this_map;
  int other_map_ = -1;
  std::vector<editor::CatalogueEntry> other_;
  std::string error_;
  std::int32_t selected_row_ = -1;
  int building_group_ = -1;
  int building_index_ = -1;
  std::optional<bool> unlimited_request_;
  editor::Surface surface_ = editor::Surface::open_land;
  std::int32_t stage_ = 3;
  bool raw_ground_ = false;
};

}  // namespace vlk::editor_ui
