#pragma once
// The elements that the vehicle windows of the map screen draw into the DOS game's window
// layouts: the grid of numbered vehicle slots, boxes of character cells with names and numbers,
// the load box, the frames and pages of the vehicle information block, and the selections that
// the vehicle and schedule windows keep between openings.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vlk/render/framebuffer.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::app {
class WindowContext;
}  // namespace vlk::app

namespace vlk::app::tools {

inline constexpr std::int32_t kCellW = 19;
inline constexpr std::int32_t kCellH = 15;
inline constexpr std::int32_t kGridDy = 22;
inline constexpr std::uint32_t kGlyphRows = 14;
inline constexpr int kVehicleSlots = 62;
inline constexpr int kTrainSlots = 30;

// Trains are models 1..42, buses 43..52; freight trains 33..42.
bool freight_model(int model);

// A grid of vehicle slots: train slots 0..29, or bus slots 30..49 followed by 52..61 when the
// game has 30 buses.
struct VehicleGrid {
  render::Point at{};  // the top left of the title strip
  int columns = 1;
  int rows = 1;
  bool buses = false;
  int bus_count = 20;

  int slots() const { return buses ? bus_count : kTrainSlots; }
  int slot_at(int index) const;
  render::Rect cell(int index) const;
  // The grid entry whose cells lie over the drawn ones; cell i reports 306 + i.
  ui::HitEntry hit_entry() const;
  std::optional<int> slot_of(std::uint16_t code) const;
  // The grid index of a slot; -1 when the grid does not show it.
  int index_of(int slot) const;
};

struct VehicleSelections {
  int place_train = 0;
  int place_bus = 30;
  int buy_slot = 0;
  int buy_bus_slot = 30;
  int buy_model = 1;
  int buy_bus_model = 43;
  int buy_cars = 2;
  bool sell_mode = false;
  bool bus_sell_mode = false;
  std::array<bool, kVehicleSlots> reverse_marks{};
};

struct ScheduleSelection {
  int slot = 0;
  int bus_slot = 30;
  int first_row = 0;
  int row = 0;
  int edit = 1;
  int edit_row = 0;
  std::uint32_t extend = 0xFFFFFFFFu;
  int target_slot = -1;
  bool changed = false;
};

// 30 with the more-buses tweak on, else 20 (also without a network).
int bus_slots(const sim::transport::Network* network);

// Whether the vehicle waits outside the map: it drained through a map-edge portal, so its head
// stands on the portal piece or off the map. A train that ran off the end of a line waits at that
// end with the same flag while it stays on the map.
bool waits_outside_map(const sim::transport::Network& network, const sim::transport::Vehicle& vehicle);
// The vehicle in the slot of the context's network; null without one or for a slot outside 0..61.
const sim::transport::Vehicle* vehicle(WindowContext& ctx, int slot);

// The English or German text as the window's language says, in game text.
std::string ui_text(WindowContext& ctx, std::int64_t window_id, std::string_view de, std::string_view en);
// The name bytes up to the first zero byte, unconverted.
std::string vehicle_name(const sim::transport::Vehicle& vehicle);
// Bytes 16..31 of the stop record up to a zero byte, trailing blanks removed; empty for a record
// the table does not hold.
std::string stop_name(const sim::transport::StopTable& table, std::size_t index);

// Opaque 8-pixel character cells, 14 rows, up to the first byte below 32.
void draw_cells(WindowContext& ctx, std::string_view text, std::int32_t x, std::int32_t y, std::uint8_t background,
                std::uint8_t foreground);
// The text right-aligned in `cells` cells (more when the text is longer or `cells` is negative),
// the rightmost cell at x.
void draw_field(WindowContext& ctx, std::string_view text, std::int32_t x, std::int32_t y, int cells,
                std::uint8_t colour);
// A count in a field of colour 15; `blank` blanks the field.
void draw_count(WindowContext& ctx, std::int64_t value, std::int32_t x, std::int32_t y, int cells, bool blank);
// Marks (11 -> 203, 187 -> 191) or unmarks the pixels of a box in place.
void mark_box(WindowContext& ctx, render::Rect rect, bool on);

void draw_vehicle_grid(WindowContext& ctx, const VehicleGrid& grid, int selected_slot);
void draw_load_box(WindowContext& ctx, const sim::transport::Vehicle* vehicle, render::Point at);
void draw_info_frames(WindowContext& ctx, std::uint32_t window_id, render::Point at);
// Page 0 is the identity page, any other the economy page.
void draw_vehicle_values(WindowContext& ctx, const sim::transport::Vehicle* vehicle, int page, std::int32_t x,
                         std::int32_t y, std::uint8_t background, bool labels);
void draw_vehicle_info(WindowContext& ctx, const sim::transport::Vehicle* vehicle, std::int32_t x, std::int32_t y,
                       std::int32_t economy_y);

VehicleSelections& selections();
ScheduleSelection& schedule_selection();
void reset_vehicle_ui_memory();

}  // namespace vlk::app::tools
