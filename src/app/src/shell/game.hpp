#pragma once
// One pass of the game program's window: the game application with its audio sink, input and HD
// composer, and the per-frame loop that feeds events in, advances the game, converts and presents
// the canvas and writes the artefacts of automated runs.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vlk/app/game_app.hpp>
#include <vlk/app/game_input.hpp>
#include <vlk/app/game_script.hpp>
#include <vlk/app/game_script_host.hpp>
#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/hd_composer.hpp>
#include <vlk/app/mouse_confine.hpp>
#include <vlk/app/user_data.hpp>
#include <vlk/platform/frame_pacer.hpp>
#include <vlk/platform/window.hpp>
#include <vlk/render/changed_parts.hpp>
#include <vlk/render/edge_fill.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/presentation.hpp>
#include <vlk/render/zoom.hpp>

#include "audio/platform_sink.hpp"
#include "shell/bench_log.hpp"
#include "shell/command_line.hpp"
#include "shell/loaded_data.hpp"

namespace vlk::app {

// The resources and configuration a pass hands its game application.
AppResources game_resources(LoadedData& data, audio::AudioSink* sink);
AppConfig game_config(const Options& options, const LoadedData& data, const UserDirs& dirs,
                      std::shared_ptr<const GameMods> mods);
// The index of the map that `--new-game` names: a number is a scenario, other text a part of the
// map name (compared in the game's code page with letters and umlauts in upper case).
std::optional<std::size_t> find_map(const std::vector<MapEntry>& maps, std::string_view text);

// The folder of `--replay`: a relative name lies below the user folder's replays folder; an
// absolute path stays as it is.
std::filesystem::path replay_folder(const std::filesystem::path& given, const UserDirs& dirs);
// Whether a folder lies below `replays` (the user folder's replays folder), judged on the names
// alone (".." steps resolved as written): only the game's own recordings play from the command line.
// A replays folder that is itself a link to a folder elsewhere (the player moved it) counts under
// both its names.
bool below_replays(const std::filesystem::path& folder, const std::filesystem::path& replays);
// The first entry on the way from `replays` to a folder below it that is a symbolic link; empty
// when there is none. Links inside the replays folder are not followed: the replay list leaves a
// linked recording out, and `--replay` refuses it.
std::filesystem::path link_below_replays(const std::filesystem::path& folder, const std::filesystem::path& replays);

class Game {
 public:
  struct DisplayRequest {
    bool fullscreen = false;
    render::Size resolution{};
    bool operator==(const DisplayRequest&) const = default;
  };

  Game(const Options& options, LoadedData& data, const UserDirs& dirs, Settings settings,
       std::shared_ptr<const GameMods> mods);
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // The whole loop: `begin`, frames with the pacer's wait until the window closes, the
  // application quits or the frame limit is reached, then `finish`. Returns 0 or 1.
  int run(platform::Window& window);

  // The loop's parts, for callers that drive frames themselves. `begin` loads a game script and
  // prepares pacing and confinement (false: the run fails); `frame` is one frame without the
  // pacer's wait; `finish` writes the bench report, the save slot, the game's replay (and on a
  // quit request of the system an autosave of an unsaved game) and the pictures. A headless
  // playback of a replay ends at its first desync, and the run gives 1.
  enum class FrameEnd : std::uint8_t { go_on = 0, limit = 1, fail = 2 };
  bool begin(platform::Window& window);
  FrameEnd frame(platform::Window& window);
  int finish(platform::Window& window);
  // The outcomes the player has not seen at the end (failures reported while the quit window was
  // open or during the end's wait): shown until the player has closed each, or written to
  // standard error where nobody can see the window (headless, the system's quit request, a close
  // request meanwhile).
  void show_end_notices(platform::Window& window);
  // The canvas as it is, converted and presented plainly (no zoom, focus or HD layers): the first
  // picture of a game started from the command line, and the frames of the waits and the end.
  void present_canvas(platform::Window& window);

  bool editor_requested() const { return app_.editor_requested(); }
  bool classic_restart_requested() const { return app_.classic_restart_requested(); }
  GameApp& app() { return app_; }

  void handle(const platform::Event& event, platform::Window& window);
  // The palette of the choice, else PLT1.COL bank 3; null (logged) when both are missing.
  const formats::Palette* find_palette(const PaletteChoice& choice) const;
  std::string write_canvas_png(const std::filesystem::path& path, const render::Rgba32Image& picture);
  std::string write_window_png(const std::filesystem::path& path, const render::Rgba32Image& picture,
                               const platform::Window& window) const;
  PointerMapping pointer_mapping() const;
  // Every frame converted and presented whole, as after a change of size or palette: for tests
  // that compare the frames shown from the kept pictures with whole ones.
  void set_whole_frames(bool on) { whole_frames_ = on; }

 private:
  class ScriptHost final : public GameScriptHost {
   public:
    ScriptHost(Game& game, platform::Window& window) : game_(game), window_(window) {}
    void inject(const platform::Event& event) override;
    PointerMapping mapping() const override { return game_.pointer_mapping(); }
    std::string shot(const std::filesystem::path& path, bool window) override;

   private:
    Game& game_;
    platform::Window& window_;
  };

  class WindowGrabber final : public MouseGrabber {
   public:
    explicit WindowGrabber(platform::Window& window) : window_(window) {}
    bool set_grab(bool on) override { return window_.set_mouse_grab(on); }

   private:
    platform::Window& window_;
  };

  // The loop ended while a game script still ran: the script fails with the reason (a signal,
  // the editor or Classic entry, a quit with steps left); a quit after its last step passes.
  void script_cut_short();
  void sync_display(platform::Window& window);
  void window_for_refused_fullscreen(platform::Window& window);
  bool start_requested();
  void frame_actions(std::uint64_t finished);
  // A replay being played has desynced: said once on standard error and in the log.
  bool stopped_by_desync();
  // A headless playback without a frame count or a game script is a check of the recording:
  // the whole replay at the simulation's speed, ending at its end (0) or at a desync (1).
  bool replay_check() const;
  // At the recording's end; a check that compared no state hash at all fails there.
  bool stopped_at_replay_end();
  void begin_pointer_overlay(platform::Window& window);
  void end_pointer_overlay();
  bool convert_frame(render::Rgba32Image& picture);
  bool convert_picture(render::Rgba32Image& picture);
  // The picture converted by the plain conversion or by the HD composer; returns the parts it
  // changed.
  const std::vector<render::Rect>* plain_conversion(const render::Framebuffer8& canvas, const formats::Palette& base,
                                                    std::span<const render::PaletteRegion> regions,
                                                    render::Rgba32Image& picture);
  const std::vector<render::Rect>* hd_conversion(const HdFrame& hd, const FramePalettes& palettes,
                                                 render::Rgba32Image& picture);
  void update_edge_fill(platform::Window& window);
  // The canvas picture with the dialog zoom applied, kept between frames; the parts of it that
  // changed (all of it when it was made anew), or null when `changes` is null in whole frames.
  const std::vector<render::Rect>* zoom_picture(const render::Rgba32Image& picture, const render::DialogZoom& zoom,
                                                const std::vector<render::Rect>* changes);
  // The focus view's crop of `source` (`scale` pixels per canvas pixel) at k pixels per canvas
  // pixel, kept between frames; `changes` are canvas pixels. Returns the crop's changed parts (all
  // of it when it was made anew), or null in whole frames.
  const std::vector<render::Rect>* crop_focus(const render::Rgba32Image& source, std::int32_t scale, std::int32_t k,
                                              const std::vector<render::Rect>* changes);
  // The canvas as shown: with the dialog zoom when one applies.
  const render::Rgba32Image& shown_canvas() const { return dialog_zoom_ ? zoomed_ : picture_; }
  void draw_version_corner();
  void draw_overlay(const platform::FramePacer& pacer);

  const Options& opts_;
  LoadedData& data_;
  std::filesystem::path replay_;
  std::filesystem::path replays_;  // the user folder's replays folder, which `--replay` must name a folder below
  BenchLog bench_;
  audio::PlatformAudioSink sink_;
  GameApp app_;
  GameInput input_;
  HdComposer composer_;
  std::vector<render::Rect> flat_changed_;
  bool hd_composed_ = false;
  render::Presentation where_{};
  std::optional<DisplayRequest> applied_display_;
  std::optional<render::FocusView> focus_view_;
  render::FocusPresentation focus_{};
  std::optional<render::DialogZoom> dialog_zoom_;
  render::Rgba32Image focus_rgba_;
  // How focus_rgba_ is presented: focus_.image, or its widening when the crop is left unenlarged.
  render::Presentation focus_where_{};
  // What focus_rgba_ was cropped from and how; none after a whole present of anything else.
  struct FocusCrop {
    const render::Rgba32Image* source = nullptr;
    render::Size source_size{};
    std::int32_t scale = 0;
    render::Rect area{};
    std::int32_t k = 0;
    bool operator==(const FocusCrop&) const = default;
  };
  std::optional<FocusCrop> focus_crop_;
  std::vector<render::Rect> focus_changes_;
  std::vector<render::Rect> canvas_changes_;
  render::Rgba32Image zoomed_;
  std::optional<render::DialogZoom> zoomed_with_;
  std::vector<render::Rect> zoom_changes_;
  bool whole_frames_ = false;
  render::EdgeFill edge_fill_;
  const render::Backdrop* edge_fill_shown_ = nullptr;
  render::Rgba32Image pointer_sprite_;
  ui::CursorImage pointer_image_{};
  formats::Palette pointer_palette_{};
  std::int32_t pointer_scale_ = 0;
  std::uint64_t pointer_generation_ = 0;
  bool pointer_overlay_ = false;
  bool running_ = true;
  // The system asked the program to end (SIGTERM, a log-out).
  bool system_quit_ = false;
  // The window's close button was pressed while a write was waited for: served after the wait.
  bool close_kept_ = false;
  // A headless playback stopped at a desync, or a check ended without comparing anything.
  bool desynced_ = false;
  bool overlay_ = false;
  bool text_input_ = false;  // the window delivers typed text (a name is being typed)
  // The loop's state.
  std::optional<platform::FramePacer> pacer_;
  render::Rgba32Image picture_;
  // The canvas parts this frame's conversion changed (null in whole frames, where no step passes
  // on parts).
  render::RegionPartConverter changed_parts_;
  const std::vector<render::Rect>* picture_changes_ = nullptr;
  std::unique_ptr<ScriptHost> host_;
  std::unique_ptr<GameScriptRunner> runner_;
  std::unique_ptr<WindowGrabber> grabber_;
  std::unique_ptr<MouseConfine> confine_;
  std::uint64_t frames_ = 0;
  bool started_ = false;
  std::chrono::steady_clock::time_point previous_{};
  // The time the script's injected input took to handle in this frame's script steps.
  std::chrono::steady_clock::duration injected_time_{};
};

}  // namespace vlk::app
