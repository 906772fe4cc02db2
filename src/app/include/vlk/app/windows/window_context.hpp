#pragma once
// The one door from a game window or map tool to the running game, the screen, the sound and the
// map views. Windows never hold the application or the game themselves: every operation they need
// is one virtual operation here, and every window operation that acts on the game or the screen
// receives the context. The defaults describe the behaviour when no game and no map screen exist;
// the game application implements the rest.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/windows/vehicle_texts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/ghost.hpp>
#include <vlk/render/magnifier.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/render/overlay.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::formats {
struct Palette;
}  // namespace vlk::formats
namespace vlk::world {
struct GameTables;
}  // namespace vlk::world
namespace vlk::sim {
struct GameState;
}  // namespace vlk::sim
namespace vlk::sim::transport {
class Network;
}  // namespace vlk::sim::transport
namespace vlk::sim::city {
class City;
}  // namespace vlk::sim::city
namespace vlk::ui {
class Desktop;
}  // namespace vlk::ui
namespace vlk::app::audio {
class AudioService;
}  // namespace vlk::app::audio

namespace vlk::app {

class GameSession;
class SystemServices;

// The running game's network and state as the session holds them; the defaults of
// `WindowContext::network` and `game_state` read the session through these, and
// `WindowContext::message_buffer` writes its message buffer through the last one. The game
// session defines them.
const sim::transport::Network* session_network(const GameSession& session) noexcept;
const sim::GameState* session_game_state(const GameSession& session) noexcept;
void session_message_text(GameSession& session, std::string_view text);

// A palette file of the DOS game's data and the bank in it.
struct PaletteChoice {
  // The bank of a choice that names a whole palette file without banks.
  static constexpr std::int32_t kPalFile = -1;

  std::string file;
  std::int32_t bank = 3;
  bool operator==(const PaletteChoice&) const = default;
};

// The application's own windows that a registry row may hand over to.
enum class LegacyWindow : std::uint8_t { bank = 0, report = 1, info = 2, rules_fixes = 3, rules_tweaks = 4 };

// The ghost picture of a previewed change and the outcome of the previewed command.
struct MapPreview : render::GhostPicture {
  sim::cmd::Result result{};
};

// What `check` and `issue` answer without a game.
sim::cmd::Result refusal_result() noexcept;

class WindowContext {
 public:
  // Zoom, turn and level of one map view.
  struct MapViewSettings {
    std::int32_t zoom = 1;
    bool rotated = false;
    std::int32_t level = 0;
    bool operator==(const MapViewSettings&) const = default;
  };
  // The satellite box of a side panel: its screen x and the stage of that panel's view.
  struct PanelPlace {
    std::int32_t x_sat = 0;
    std::int32_t stage = 0;
    bool operator==(const PanelPlace&) const = default;
  };
  using TableList = std::vector<const ui::HitTable*>;
  using NetworkChange = std::function<void(sim::transport::Network&)>;

  // The serial number that `drive_serial` gives by default: the same on every run.
  static constexpr std::uint32_t kDriveSerial = 0x1C3A5E7Du;

  WindowContext() = default;
  WindowContext(const WindowContext&) = default;
  WindowContext(WindowContext&&) = default;
  WindowContext& operator=(const WindowContext&) = default;
  WindowContext& operator=(WindowContext&&) = default;
  virtual ~WindowContext();

  virtual ui::Desktop& desktop() = 0;
  virtual GameSession* session() = 0;
  virtual Language language() = 0;
  virtual Language window_language(std::int64_t window_id);
  virtual render::Point bottom_bar_origin();
  virtual render::Point dialog_origin();
  virtual int satellite_stage() = 0;
  virtual unsigned scenario();
  virtual sim::cmd::Result issue(const sim::cmd::Command& command) = 0;
  virtual void message(int speaker, int dialog) = 0;
  virtual void note_site(int x, int y, int level);
  virtual void tool_chosen(int tool);
  virtual void own_message(std::string text) = 0;
  virtual void own_message_as(int speaker, std::string text);
  virtual std::string exe_text(std::uint32_t ds);
  virtual bool open_window(std::string_view name) = 0;
  virtual void open_legacy(LegacyWindow window) = 0;
  virtual void redraw_map() = 0;
  virtual void view_bounds_changed() = 0;
  virtual render::Rect map_view_rect();
  virtual std::vector<render::Rect> ui_overlay_rects();
  virtual void play_sound(std::string_view clip) = 0;
  virtual audio::AudioService* audio();
  virtual void set_palette(std::optional<PaletteChoice> palette) = 0;
  virtual SystemServices* system();
  virtual const VehicleTexts& vehicle_texts();
  virtual const sim::transport::Network* network();
  virtual sim::cmd::Result check(const sim::cmd::Command& command);
  virtual std::optional<render::MapViewport> map_viewport();
  virtual std::vector<render::Rect> map_pick_rects();
  virtual render::Magnifier map_magnifier();
  virtual void paint_map(render::Rect clip);
  virtual const sim::city::City* city_model();
  virtual bool build_over_held();
  virtual bool reserve_held();
  virtual std::optional<MapPreview> reservation_preview(render::Rect clip);
  virtual bool build_over_enabled();
  virtual bool boerse_refresh();
  virtual bool full_edge_hits();
  virtual bool demolish_tool();
  virtual bool modern_rules();
  virtual bool better_menus();
  virtual bool modern_ui();
  virtual std::string fast_forward_label();
  virtual std::int32_t menu_right();
  virtual void menu_tables(TableList& tables);
  virtual void menu_click(std::uint16_t code);
  virtual void panel_tables(TableList& tables);
  virtual bool tool_panel_accepts(std::uint16_t code);
  virtual void tool_panel_event(std::uint16_t code);
  virtual void flush_screen_redraw();
  virtual bool remove_key_held();
  virtual bool hover_removal();
  virtual const world::GameTables* game_tables();
  virtual const formats::Palette* screen_palette();
  virtual bool render_map(render::Framebuffer8& fb, const render::MapViewport& viewport,
                          const render::MapViewState& state);
  virtual std::filesystem::path export_dir();
  virtual void draw_map_preview(render::Rect rect, render::Point camera, render::Point shift);
  virtual void draw_overview(render::Rect rect, int first_column);
  virtual void centre_map(int x, int y, int level);
  virtual void follow_vehicle(int x, int y, int level);
  virtual void follow_vehicle_in(int window, int x, int y, int level);
  virtual std::optional<PanelPlace> split_panel(int view);
  virtual int panel_window();
  virtual int pick_window();
  virtual std::int32_t panel_right_edge(int view);
  virtual std::optional<MapViewSettings> map_view_settings(int view);
  virtual void set_map_view_settings(int view, MapViewSettings settings);
  virtual render::OverlayKind overlay_kind();
  virtual void set_overlay_kind(render::OverlayKind kind);
  virtual std::uint32_t drive_serial();
  virtual bool ghost_preview();
  virtual std::optional<MapPreview> preview_map(const sim::cmd::Command& command, bool free, render::Rect clip);
  virtual std::optional<MapPreview> preview_network(const NetworkChange& change, render::Rect clip);
  virtual bool super_project_map();
  virtual bool super_project_build_over();
  virtual bool station_rails();
  virtual const sim::GameState* game_state();

  // Writes a text of the DOS game's program file, its placeholder filled with `argument`, into
  // the running game's message buffer; nothing without a game or without a text at `ds`.
  void message_buffer(std::uint32_t ds, std::string_view argument);
  // The point of the unmagnified map canvas under a canvas point.
  render::Point map_point(render::Point canvas);
};

}  // namespace vlk::app
