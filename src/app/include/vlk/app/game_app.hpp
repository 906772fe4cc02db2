#pragma once
// The game program's application object: what the shell hands it (resources, configuration and
// settings), the title screen and the map screen with their desktop over one 8-bit canvas, the
// per-frame entry, the palettes of a frame, the pointer mapping from window to canvas, and the
// geometry of the map screen's one to three map windows. The shell builds one `GameApp` for each
// pass of its loop, calls `frame` once per presented frame and reads the canvas, the palettes and
// the request flags afterwards.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/accred_form.hpp>
#include <vlk/app/audio/sound_board.hpp>
#include <vlk/app/gamedata/art_source.hpp>
#include <vlk/app/gamedata/game_data.hpp>
#include <vlk/app/hd_composer.hpp>
#include <vlk/app/insights/insight_window.hpp>
#include <vlk/app/keys/help_window.hpp>
#include <vlk/app/keys/keybind_window.hpp>
#include <vlk/app/map_overlay.hpp>
#include <vlk/app/messages/log_window.hpp>
#include <vlk/app/messages/message_log.hpp>
#include <vlk/app/messages/notice_queue.hpp>
#include <vlk/app/mods_page.hpp>
#include <vlk/app/pacing.hpp>
#include <vlk/app/picture_job.hpp>
#include <vlk/app/replay/replay_player.hpp>
#include <vlk/app/rules/rule_page.hpp>
#include <vlk/app/rules/rule_window.hpp>
#include <vlk/app/save_store/save_load.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/app/save_store/slot_lists.hpp>
#include <vlk/app/save_store/store.hpp>
#include <vlk/app/save_store/write_queue.hpp>
#include <vlk/app/user_data.hpp>
#include <vlk/app/video_player.hpp>
#include <vlk/app/windows/map_panel.hpp>
#include <vlk/app/windows/map_window_view.hpp>
#include <vlk/app/windows/modal_window.hpp>
#include <vlk/app/windows/system_services.hpp>
#include <vlk/app/windows/vehicle_texts.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/app/windows/window_manager.hpp>
#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/camera.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/hd_map.hpp>
#include <vlk/render/magnifier.hpp>
#include <vlk/render/map_graphics.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/render/map_view_cache.hpp>
#include <vlk/render/presentation.hpp>
#include <vlk/render/zoom.hpp>
#include <vlk/scripting/mods_ui.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/station_stages.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/cursor.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/input.hpp>
#include <vlk/ui/layers.hpp>
#include <vlk/ui/map_screen.hpp>
#include <vlk/ui/map_scroller.hpp>
#include <vlk/ui/message.hpp>
#include <vlk/ui/picture_show.hpp>
#include <vlk/ui/title_flow.hpp>
#include <vlk/world/game_tables.hpp>

namespace vlk::render {
class HdCanvas;
}  // namespace vlk::render

namespace vlk::app {

class GameMods;
class GameSession;
struct ModDialogState;
struct ModNotice;
class LevelPeek;
class VideoPlayer;
struct OriginalTexts;

namespace code {
// The map overlay button of a map window's panel.
inline constexpr std::uint16_t overlay = 502;
}  // namespace code

// Draws the map for the application; the shell implements it over its map renderer.
class MapPainter {
 public:
  MapPainter() = default;
  MapPainter(const MapPainter&) = delete;
  MapPainter& operator=(const MapPainter&) = delete;
  virtual ~MapPainter();

  virtual void draw(render::Framebuffer8& fb, const world::MapData& map, const render::MapViewport& viewport) = 0;
  // By default the view state is not used.
  virtual void draw_with(render::Framebuffer8& fb, const world::MapData& map, const render::MapViewport& viewport,
                         const render::MapViewState& state);
  // The HD canvas and sprites of the next draws; null for none. By default ignored.
  virtual void set_hd(render::HdCanvas* canvas, const render::HdSpriteSet* sprites);
  // The renderer behind the painter; none by default.
  virtual render::MapRenderer* map_renderer();
  // The view state that `draw` draws with; the default state by default.
  virtual render::MapViewState view_state() const;
  // A fresh copy of the graphics and tables; empty by default.
  virtual std::shared_ptr<const MapRenderKit> render_kit();
};

// Loaded data and services that the shell gives the application; copied member by member.
struct AppResources {
  using PaletteLookup = std::function<const formats::Palette*(std::string_view file, std::int32_t bank)>;

  ui::UiResources ui{};
  ui::CursorImage cursor{};
  ui::ClockNames clock_names{};
  VehicleTexts vehicle_texts{};
  const world::GameTables* tables = nullptr;
  MapPainter* painter = nullptr;
  audio::SoundLibrary sounds{};
  audio::AudioSink* audio_out = nullptr;
  ArtSource* art = nullptr;
  audio::ModSounds* mod_sounds = nullptr;
  PaletteLookup palettes;
  FindMediaFile find_media;
  const OriginalTexts* other_texts = nullptr;
};

// The playable maps, the user folders, the mods and the switches of this run.
struct AppConfig {
  std::vector<MapEntry> maps;
  UserDirs dirs;
  Language edition_language = Language::de;
  bool persist_settings = false;
  bool videos = true;
  bool intro_videos = true;
  bool news_videos = true;
  bool skip_registration = false;
  std::shared_ptr<const GameMods> mods;
  std::function<bool(const std::filesystem::path&)> open_folder;
  // Why the user folder runs without its lock (a file system without locks): shown once in the
  // window at the start; empty when it is locked.
  std::string unlocked;
};

enum class Screen : std::uint8_t { title = 0, map = 1 };

// How the shell presents the canvas, for turning window pointer positions into canvas positions.
struct PointerMapping {
  render::Presentation where{};
  std::optional<render::FocusView> focus_view;  // while a full-screen picture or video is up
  render::FocusPresentation focus{};
  std::optional<render::DialogZoom> dialog_zoom;
};

// What a failure notice says of a failure text: the reason after its last ": " outside brackets,
// and that reason as the notice shows it, cut to its length with its brackets whole.
std::string failure_reason(std::string_view failure);
std::string shown_reason(std::string_view reason);

class AppWindowContext;
class AppSystemServices;
struct GameAppAccess;

// The game's side of saving (SaveGame) and loading (LoadHost) is the application's own: it encodes
// the running game, replaces it by a loaded one and tells the player of outcomes; `SaveLoad` holds
// everything else of saving and loading.
class GameApp final : private SaveGame, private LoadHost {
 public:
  // The palettes of one frame for the shell's presenter.
  struct PaletteLayers {
    PaletteChoice screen{};
    std::optional<PaletteChoice> window;
    std::optional<formats::Palette> window_palette;  // live colours of an animated picture
    std::vector<render::Rect> window_areas;
    std::int32_t outside_percent = 100;
  };

  struct FrameTimes {
    std::int64_t sim_ns = 0;
    std::int64_t map_ns = 0;
    std::int64_t total_ns = 0;
  };

  // The settings page that a desktop rebuild on the map screen opens again.
  enum class Reopen : std::uint8_t { none = 0, options = 1, options_over_menu = 2, rules = 3 };
  // The program's own list window (help, message log, keys or an insight) open when the canvas
  // changed, opened again on the new canvas at the line it showed.
  struct SideReopen {
    enum class Which : std::uint8_t { help = 0, log = 1, keys = 2, insight = 3 };
    Which which = Which::help;
    InsightKind kind = InsightKind::vehicles;
    std::size_t sort_column = 0;
    bool descending = false;
    std::size_t top = 0;
  };

  // What a closing window hands over to.
  enum class Pending : std::uint8_t { none = 0, rules_from_info = 1 };

  static constexpr std::int32_t kLargerTextScale = 2;
  static constexpr int kAdvisor = 33;
  static constexpr int kBanker = 28;

  GameApp(AppResources resources, AppConfig config, Settings settings);
  ~GameApp();
  GameApp(const GameApp&) = delete;
  GameApp& operator=(const GameApp&) = delete;
  GameApp(GameApp&&) = delete;
  GameApp& operator=(GameApp&&) = delete;

  // ---- per frame ----
  void frame(std::int64_t elapsed_us, bool mouse_inside);
  // A key of the frame, before `frame`.
  void key(const ui::KeyInput& key);
  // A text window (a name being typed) has the focus: the typed characters come as text (`text`),
  // and character keys without Ctrl or Alt are no key chords meanwhile.
  bool typing() const;
  // Typed text (UTF-8) for the text window that has the focus; ignored when none has it.
  void typed_text(std::string_view text);
  // A code injected by the shell (--press and the game script's "press" step).
  void press(std::uint16_t code);
  // A wheel turn at a canvas point: to the side windows, the title menu's list or speed entry, a
  // modal window, the level of a map window (with Alt), a map tool's build height (with Shift),
  // or the map (zoom or scrolling).
  void wheel(float dx, float dy, bool shift, render::Point at);
  // The modifier keys held, as the shell's input reports them; releasing Alt hides the level peek.
  void set_shift_held(bool held) { shift_held_ = held; }
  void set_ctrl_held(bool held) { ctrl_held_ = held; }
  void set_alt_held(bool held);

  // ---- scrolling, dragging and zoom of the map windows ----
  // A scroll key held down or let go; a press waits while the help, key, log or insight window
  // is open, a release always passes.
  void scroll_key_held(render::ScrollDir dir, bool held);
  // The arrow keys scroll the map: Modern canvas, map screen, nothing modal, title flow idle.
  bool map_arrows_ready() const;
  // One arrow key event (up, down, left or right); true when the map took it.
  bool arrow_scroll(render::ScrollDir dir, bool down, bool repeat);
  void release_scroll_keys();
  // Drag scrolling (the middle button) at canvas points; the drag moves the window under its start.
  void drag_begin(render::Point p);
  void drag_move(render::Point p);
  void drag_end();
  // Zooms window 0, keeping the map point at `anchor` (relative to the map view) in place.
  void set_zoom_level(ui::MapZoom level, render::Point anchor);
  // Where the level peek is shown; (0, 0) when it is not.
  render::Point level_peek_at() const;
  // The shell's --view text "x,y[,zoom[,level[,dual]]]": the map's cell, "half", "2x" or "3x",
  // the level, and "dual" for two views; a malformed text is logged and changes nothing.
  void shot_view(std::string_view text);
  bool shift_held() const { return shift_held_; }
  bool ctrl_held() const { return ctrl_held_; }
  bool alt_held() const { return alt_held_; }
  // The key-rebinding window waits for the next key.
  bool keybind_capturing() const { return keybind_.capturing(); }

  // ---- queries ----
  WindowContext& window_context();
  Language language() const;
  bool classic_menu() const { return settings_.extras.classic_canvas; }
  bool wants_classic_canvas() const;
  ui::InputRouter& input();
  bool modal_open() const;
  // What holds the running game's date still until the player acts (an open message box, menu or
  // window, a paused replay, a replay played to its end), for the game script's day waits; empty
  // when the date can advance or no game runs. The slowest game speed (0) still moves the date.
  std::string date_blocker() const;
  std::string_view window_name() const;
  Screen screen() const { return screen_; }
  GameSession* session() const { return session_.get(); }
  // The main map view's camera.
  const render::Camera& camera() const { return camera_; }
  const Settings& settings() const { return settings_; }
  bool quit_requested() const { return quit_; }
  // The window's close button takes the quit path of BEENDEN: in the Modern canvas a running game
  // gets the quit window's question (a second close while it asks quits); otherwise, and on the
  // title screen, the game is kept as on quitting (`end_run` with rescue) and the program quits.
  void request_close();
  // The program ends while a game may run (the quit window's ENDE, the window's close button, a
  // quit request of the system such as SIGTERM, the end of a game script, the frame limit): the
  // replay is recorded as on quitting, unless the last recording already holds the game as it is;
  // with `rescue`, a Modern game with unsaved ticks is first written into the next autosave,
  // which records the replay too. Returns once every write of saves and replays is done.
  void end_run(bool rescue);
  bool editor_requested() const { return editor_requested_; }
  bool classic_restart_requested() const { return classic_restart_requested_; }
  const FrameTimes& frame_times() const { return times_; }
  bool fast_forward() const { return fast_forward_; }
  int turbo_step() const { return turbo_step_; }
  // A message box of the title flow is shown.
  bool title_message_open() const { return flow_.message_open(); }
  // Whether every shown overview map is drawn and shows the map as it is now.
  bool overviews_current() const;
  void set_tick_time_budget(std::chrono::nanoseconds budget) { tick_time_budget_ = budget; }
  const render::Framebuffer8& framebuffer() const { return canvas_; }
  // The palette to present while the identification form or a video is on: the form's, else the
  // video's current one; null when neither is on.
  const formats::Palette* video_palette() const;
  // A video list plays or the identification form is shown; either owns the whole frame.
  bool video_playing() const { return video_ != nullptr || form_ != nullptr; }

  // ---- desktop and canvas ----
  void set_canvas(render::Size size);
  // The integer scale at which the shell presents the canvas; HD mode follows it.
  void set_presentation_scale(std::int32_t scale);
  // Decides again whether HD art is drawn.
  void update_hd_mode();
  // What the shell composes the frame from in HD mode; called once per present.
  HdFrame hd_frame();
  // The HD sprite scale of the main view; 1 for none.
  std::int32_t map_art_scale() const;
  void rebuild_desktop();
  std::optional<render::DialogZoom> dialog_zoom() const;
  const formats::IndexedImage* edge_fill_picture() const;
  std::optional<render::FocusView> focus_view() const;
  // The pointer may leave the canvas over the bars around it: the title screen outside the
  // Classic canvas while no video or identification form plays.
  bool free_title_pointer() const;
  // The software pointer drawn on the canvas; the shell hides it while the window draws the
  // pointer over the bars, and shows it again after the present.
  bool software_cursor_visible() const;
  // The pointer's image now: the game's pointer, or the hourglass while a write is waited for.
  const ui::CursorImage& pointer_image() const;
  void hide_software_cursor();
  void show_software_cursor();

  // ---- palettes ----
  PaletteChoice screen_palette() const;
  PaletteChoice palette() const;
  PaletteLayers palette_layers() const;

  // ---- screens ----
  void reset_flow();
  // Closes the title flow; a notice's box the player has not closed goes back to the front of
  // the notice queue (as it does when `reset_flow` builds the flow again), to be shown again.
  void close_flow();
  void enter_title_screen();

  // ---- games ----
  // A new game on the playable map at `index`; false (logged, and shown when the game cannot
  // start) when none starts, and then `failure` (when given) says why.
  bool new_game(std::size_t index, std::string* failure = nullptr);
  // A saved game from a save folder; `what` names the source in the log. On false, `failure`
  // (when given) says why, naming the source ("slot 7 is empty").
  bool load_from(const std::filesystem::path& folder, std::string_view what, std::string* failure = nullptr) override;
  // Player slot 1..40 (1..10 in the Classic canvas); false (logged) for a slot outside them. A
  // load of a slot in flight waits for its write in place; where the slot then no longer holds
  // what was chosen, the player is asked (true: the question is open), and a load that nobody can
  // answer (`answer`: a game script, --load) is refused, `failure` saying why.
  bool load_slot(unsigned slot, std::string* failure = nullptr, SaveLoad::Answer answer = SaveLoad::Answer::player);
  // The quick save, after a question when the running game is unsaved.
  bool quick_load();
  // The system menu's way from the running game back to the title screen.
  void end_to_main_menu();
  // A game runs on the map screen with ticks since the last save or load.
  bool game_unsaved() const override;

  // ---- saving and slots ----
  // The saves (`save_slot`, `autosave`, `quick_save`) make the game's bytes in the frame and hand
  // them to the writer thread, which writes and syncs them one after another; each save's outcome
  // (the failure notice, the quick-save note, its log lines, the game counting as saved) comes in a
  // later frame. They return false only when nothing was handed over.
  // Writes the running game into player slot 1..40 (1..10 in the Classic canvas) under the label.
  bool save_slot(unsigned slot, std::string_view label);
  // Asks for the slot's label in the name entry, then saves; saves at once under the old label
  // when the name entry cannot open.
  void begin_named_save(unsigned slot);
  // The save list's choice of a slot: Modern asks for the name, Classic saves at once; a damaged
  // slot is written over only after the player said yes.
  void save_into(unsigned slot) { saves_.save_into(slot); }
  // The next of the three rotating autosave slots; outside the Classic canvas only. A `rescue`
  // (the end's) tries every folder before it fails (SaveStore::autosave).
  bool autosave(bool rescue = false);
  bool quick_save();
  // Waits until the writes of saves and recordings handed over so far are done and reports them
  // as a frame would: for the end of the program. While it waits, as while
  // a load waits for its slot's write (the one wait in a frame), the shell's `saving_shown` (when
  // set) is called every tenth of a second, after the player is shown that the game is still
  // saving: it reads the window's events (`GameInput::handle_waiting`) and presents the canvas,
  // and returns false once the system asks the program to end, which ends a load's wait (the
  // end's wait goes on).
  void finish_saves();
  void set_saving_shown(std::function<bool()> shown) { saving_shown_ = std::move(shown); }
  // During a wait, when no frame polls the input: the software pointer goes where the input's
  // pointer is, so that the hourglass follows the mouse.
  void follow_pointer();
  // The same for the writes of one player slot (1..40): a game script's save step, the end of a
  // run with --save-slot.
  void finish_slot_saves(unsigned slot);
  // Writes handed over whose outcome has not been reported yet.
  std::size_t saves_pending() const { return saves_.store().pending(); }
  // Whether the last save handed over landed; none while it waits or is written, or before any.
  std::optional<bool> last_save_landed() const { return saves_.store().last_save_landed(); }
  // SLOT.JSON's record of the running game under the label, saved now.
  SlotMeta make_meta(std::string_view label) const;
  // THUMB.PNG of the running game's map; empty when no picture can be made.
  std::vector<std::uint8_t> make_thumbnail() const;
  // The top left that centres a window of the size in the dialog area (the map screen) or in
  // the 640 x 480 screen.
  render::Point window_position(render::Size size) const;
  // A program-drawn window of the size at `window_position`, with its name for log lines, the
  // background slot of the screen behind it and its caption.
  ModalWindow placed_window(std::string name, std::int32_t save_id, render::Size size, std::string caption) const;

  // ---- quick notes and notes ----
  // A one-line box near the top of the map screen for a moment (Modern canvas only).
  void show_quick_note(Text note) override;
  void hide_quick_note();
  // Paints the shown note when its box meets the clip rectangle.
  void draw_quick_note(render::Rect clip);
  // The shown note in game text; empty when none.
  std::string_view quick_note() const { return quick_note_ ? std::string_view(*quick_note_) : std::string_view{}; }
  render::Rect quick_note_rect() const { return quick_note_rect_; }
  // The placeholder window for a window that is not offered yet.
  void open_note(Text caption);

  // ---- opening windows ----
  // Opens a program-drawn window; whatever closes it continues in `window_closed`. Needs a
  // desktop (every caller checks it).
  void open_window(ModalWindow window);
  // Opens the registered game window of that name (drawing a pending full map screen first) and
  // tells the mods; false, with an error line, for a name the registry does not hold.
  bool open_game_window(std::string_view name);
  // The bank, report or information window, or the rules window once the asking window closed.
  void open_legacy_window(LegacyWindow window);
  // Gives the open program-drawn window the caption, buttons and layout of `window`; its name,
  // save id, rectangle and callbacks stay. Nothing is redrawn.
  void refresh_window(const ModalWindow& window);

  // ---- display changes ----
  // A display change that waits for the player's confirmation.
  struct DisplayConfirm {
    DisplaySettings previous;
    std::int64_t remaining_us = 0;
  };
  // The whole seconds left to confirm a display change, rounded up; empty when none waits.
  std::optional<int> display_confirm_seconds() const;
  // The display's fullscreen modes and the desktop area usable for windows; the shell tells them
  // once after its window opens.
  void set_display_info(std::vector<render::Size> modes, render::Size usable);
  // The resolutions to offer for a display choice: the display's modes in fullscreen (when known),
  // else the window sizes that fit the usable area; only those of the choice's format.
  std::vector<render::Size> resolutions(const DisplaySettings& display) const;
  // The fullscreen key: switches between fullscreen and a window at once, without a confirmation.
  void toggle_fullscreen();
  // The window is in the other mode than the settings say (the window system refused or made a
  // change): the settings take the window's mode for the run, saved with the next change of them.
  // A positive `window_size` that the resolution list of window mode offers becomes the
  // resolution too (the window was sized in place of a refused fullscreen).
  void follow_window_mode(bool fullscreen, render::Size window_size = {});
  // Puts a display choice in force; it is undone unless confirmed within ten seconds.
  void apply_display(const DisplaySettings& display);
  void confirm_display(bool keep);
  // The settings were changed in place: they are applied and saved.
  void settings_changed();
  // The right edge of the left panel and the sub-menus open beside it.
  std::int32_t left_menu_right() const;

  // ---- pacing and fast forward ----
  void set_speed(int speed);
  void start_fast_forward();
  void end_fast_forward();
  void raise_turbo();
  // The input table offered while fast forward runs: the fast-forward buttons of the panels.
  ui::HitTable fast_forward_hits() const;
  // The map view on which clicks and map tools act.
  int pick_window() const;
  // ---- notices and messages ----
  // Resolves a message of the DOS game's tables (speaker below 1000) or an own text (1000 on),
  // records it in the message log when the log is active and queues it when messages are shown;
  // `force` shows it even with messages switched off; a `lasting` one outlasts the game.
  void queue_message(int speaker, int dialog, std::string own_text, bool force,
                     std::optional<ui::PortraitRemap> remap, bool lasting = false);
  // An own text of the advisor, always shown and never logged; a `lasting` one outlasts the game.
  void queue_plain_message(std::string own_text, bool lasting = false);
  void queue_own_text(Text id, bool force, int speaker);
  // A forced own text of the advisor, queued as a notice that outlasts the game: shown from the
  // queue, one at a time, wherever the player is (the map, the title, the System menu and its
  // lists, over the windows), each until the player closes it.
  void notify(Text id) override;
  // An outcome's message text, queued as `notify` queues its text.
  void queue_outcome(std::string message);
  // A failure notice (save or load failed) followed by the reason taken from the end of the
  // failure text (the system's reason, the differing mods), after `where` when it is given (the
  // folder of an autosave).
  void notify_failure(Text id, std::string_view failure, std::string_view where = {});
  std::optional<ui::ResolvedMessage> resolve(int speaker, int dialog, const std::string& own_text, bool force,
                                             std::optional<ui::PortraitRemap> remap) const;
  ui::PortraitRemap portrait_remap() const;
  // The NUL-terminated text at a data-segment offset of the DOS program file; empty when none.
  std::string exe_text(std::uint32_t ds) const;
  // The notice queue with the box of it on the screen. At the program's end the shell ends the
  // game's notices there (`game_ends`); frames then show what outlasts the game one at a time,
  // until the queue is no longer `open`.
  NoticeQueue& notices() { return notices_; }
  const NoticeQueue& notices() const { return notices_; }
  // Takes the front notice and shows it.
  void show_next_message();
  // Opens a message box through the title flow; the queue knows it is on the screen.
  void show_box(const ui::ResolvedMessage& message, bool lasting);
  // Shows the front notice unless one is shown; over the title, the System menu and its lists
  // only a message. True when one was shown.
  bool show_queued_notice();

  // ---- texts of the DOS game in the language in force ----
  // The other language's texts when they are to be shown; null for the edition's own.
  const OriginalTexts* wanted_texts() const;
  Language window_language(std::int64_t fmt_id) const;
  // Puts the wanted text set into use; does nothing when it is already in use.
  void sync_texts();
  // After a language change: a note when the chosen language's edition is not imported.
  void announce_missing_texts();

  // ---- message log ----
  bool log_active() const;
  // Precondition: `log_active()`.
  void record_log(const ui::ResolvedMessage& message, std::optional<LogKind> kind);

  // ---- map drives and list rows of the System menu's lists ----
  struct MapDrive {
    char letter = 'D';
    std::vector<std::size_t> maps;  // indices into the configuration's maps
  };
  std::vector<std::size_t> new_game_maps() const;
  std::vector<MapDrive> map_drives() const;
  char list_drive(std::uint16_t item) const;
  std::vector<std::string> list_rows(std::uint16_t item) const;

  // ---- map windows ----
  std::int32_t split() const;
  std::optional<TripleSplit> triple_layout() const;
  std::int32_t window_right_edge(int window) const;
  PanelGeometry panel_geometry(int window) const;
  render::Rect window_rect(int window) const;
  std::optional<std::int32_t> column_shift(int window) const;
  render::CameraBounds window_bounds(int window) const;
  render::Rect limit_rect(render::Rect r) const;
  render::MapViewport window_viewport(int window) const;
  ui::MapScreenLayout compute_layout() const;
  void relayout_map_windows();
  bool fit_third_view();
  std::optional<int> view_at(render::Point p) const;
  render::Rect window_column(int window) const;
  void camera_changed(int window, bool marker);
  // The camera bounds of window 0.
  render::CameraBounds bounds() const;
  // The main view's viewport; magnified, the source picture's viewport at the origin.
  render::MapViewport map_viewport() const;

  // ---- dual and third views, the pick view and the overview maps ----
  // Window 1 opens on window 0's camera, zoom and level, unturned, and becomes the picked view.
  void set_dual(bool on);
  // Window 2 opens on window 1's view; a re-layout closes it again where it does not fit.
  void open_third_view();
  // Closes window 1 (window 2 takes its place) or 2 of three views; with two, the dual view.
  void close_view(int window);
  // Moves window 1's panel towards that left edge (Modern canvas).
  void set_wide_split(std::int32_t panel_left);
  // Re-lays out and redraws the secondary panels and the map views.
  void redraw_dual_panel();
  // An open window changed the cut at the bottom of the map view.
  void view_bounds_changed();
  // Zoom, rotation and level of a map window (the level clamped to 0..15).
  void set_view_settings(int window, const WindowContext::MapViewSettings& settings);
  bool dual_view() const { return dual_; }
  bool triple_view() const { return triple_; }

  // ---- panels ----
  // Carries out the code of a map window's panel; false when the code is none.
  bool panel_event(std::uint16_t code);
  // Whether an open map tool may forward the code, and the forwarded code.
  bool tool_panel_accepts(std::uint16_t code) const;
  void tool_panel_event(std::uint16_t code);

  // ---- map-screen painting ----
  // The map screen's hit tables in their order (system button, bottom bar, left panel, the
  // panels of the shown views, the map boxes), each ending with an all-zero entry.
  std::vector<ui::HitTable> map_tables() const;
  // What the frame shows: satellite stage, panels, clock.
  ui::MapFrameState frame_state() const;
  // The canvas rectangles the program's own additions to the map screen cover; empty off the
  // map screen and in the Classic canvas.
  std::vector<render::Rect> map_ui_overlay_rects() const;
  // Reads of the shell: the number of map windows, and the main view's zoom and magnification.
  int map_views() const { return triple_ ? 3 : (dual_ ? 2 : 1); }
  render::Rect map_window_rect(int window) const { return window_rect(window); }
  render::MapViewport map_window_viewport(int window) const { return window_viewport(window); }
  std::int32_t map_zoom() const { return zoom_level_.zoom; }
  std::int32_t map_magnify() const { return zoom_level_.magnify; }
  const ui::MapScreenLayout& layout() const { return layout_; }

  // ---- map overlays: one per map view, its button in the view's panel and its legend ----
  // Overlays are shown on the Modern canvas's map screen with a game and a desktop.
  bool overlay_allowed() const;
  // The overlay button of a view's panel (15 x 17).
  render::Rect overlay_button_rect(int window) const;
  // The view the player points at: the view under the pointer with two or three views, else 0.
  int overlay_view() const;
  bool any_overlay_active() const;
  const MapOverlay& overlay(int window) const { return overlays_[view_slot(window)]; }
  void open_overlay_menu(int window);
  void cycle_overlay(int window);
  void set_overlay_kind(render::OverlayKind kind, int window);
  // A view that has just opened takes over the overlay of the view to its right (`window` - 1).
  void open_view_overlay(int window);
  // Brings a view's overlay up to date (picking the station under the pointer for the catchment
  // overlay); true when the view must be repainted.
  bool refresh_overlay(int window);
  // Views 0, 1 and 2 in that order, so that a later view can copy an earlier one's grid.
  bool refresh_overlays();
  // Tints the view's drawn map in `frame`; the map painting calls it for each view it draws.
  void tint_overlay(render::Framebuffer8& frame, const render::MapViewport& view, int window);
  // The view's overlay button; `fresh` first saves the pixels under it (after the panel was
  // drawn), otherwise they are put back before the icon is drawn again.
  void draw_overlay_button(bool fresh, int window);
  // Shows, moves or hides the legend of the overlay button under the pointer; once a frame.
  void update_overlay_legend();
  // Where a legend box of `size` goes in the view: clear of windows, panels, the bottom row and
  // the button.
  render::Rect place_overlay_legend(int window, render::Size size) const;
  // Draws the shown legend when it meets `clip`; the map painting calls it after the views.
  void draw_overlay_legend(render::Rect clip);
  int legend_view() const { return legend_view_; }
  const render::Rect& legend_rect() const { return legend_rect_; }

  // ---- screen picture ----
  // The window (0..2) whose panel column holds the pointer; 0 without a second view.
  int bmp_window() const;
  // The picture button of `window` without better pictures: a snapshot of the screen, written
  // under the name typed in the export window.
  void export_screen_bmp(int window);

  // ---- whole-map picture ----
  // The picture button with better pictures: starts the job unless one runs.
  void start_map_picture();
  // Once a frame on the map screen: the label's percent, and at the end the job's message.
  void poll_map_picture();
  const PictureJob* picture_job() const { return picture_job_.get(); }

  // ---- replay viewer (Modern canvas only) ----
  // A jump of the replay to the first moment on or after a date, or to a tick count.
  struct ReplayGoto {
    bool by_date = false;
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    std::uint64_t tick = 0;
  };
  // Rebuilds the recorded game from a replay folder and shows it on the map screen; on failure
  // the running game (if any) stays and `load_failed` is shown, and `failure` (when given) says why.
  // To be checked, a recording must have a length that can be checked against and no command
  // past it (replay_check_refusal); it then plays to the length as written, and the checkpoints
  // that the file gives wrongly are named in the log (the first kNamedCheckpoints, then their count).
  enum class ReplayUse : std::uint8_t { watch, check };
  bool open_replay(const std::filesystem::path& folder, std::string* failure = nullptr,
                   ReplayUse use = ReplayUse::watch);
  bool replay_open() const { return replay_ != nullptr; }
  // At once, for the command line; false without a replay or when the date was not reached.
  bool replay_seek_date(std::uint16_t year, std::uint16_t month, std::uint16_t day);
  // A date jump spread over the next frames.
  void replay_jump(std::uint16_t year, std::uint16_t month, std::uint16_t day);
  // The jump to the recording's end (the End key's), spread over the next frames: the rest of
  // the replay at the simulation's speed, whatever the viewer's speed.
  void replay_play_to_end();
  // Back to the title screen with the next map-screen update.
  void end_replay_view();
  // The HUD's lines with their warning flag.
  std::vector<std::pair<std::string, bool>> replay_hud_lines() const;
  // Draws the HUD over the map view when it meets `clip`; the map painting calls it.
  void draw_replay_hud(render::Rect clip);
  const ReplayPlayer* replay() const { return replay_.get(); }
  bool replay_paused() const { return replay_paused_; }
  int replay_level() const { return replay_level_; }
  const std::optional<ReplayGoto>& replay_goto() const { return replay_goto_; }

  // ---- replay list (Modern canvas only) ----
  // The window of the recorded games (the newest 8 by folder name); a pick opens the viewer in
  // the next frame.
  ModalWindow replay_list_window();
  // One row: the map name, then the game date the recording ends on.
  static std::string replay_row_label(const ReplayInfo& info, std::string_view month);
  const std::vector<ReplayInfo>& replay_list() const { return replay_list_; }
  const std::optional<std::filesystem::path>& pending_replay() const { return pending_replay_; }

 private:
  friend class AppWindowContext;
  friend class AppSystemServices;
  friend struct GameAppAccess;

  void frame_inner(std::int64_t elapsed_us, bool mouse_inside);
  void drop_windows();
  const MapWindowView& view(int window) const;
  MapWindowView& view(int window);
  render::Camera& window_camera(int window);
  bool classic() const { return settings_.extras.classic_canvas; }
  static std::size_t view_slot(int window) { return static_cast<std::size_t>(std::clamp(window, 0, 2)); }
  bool view_present(int window) const { return window == 0 || (window == 1 && dual_) || (window == 2 && triple_); }
  const formats::Palette* resolved_palette() const;

  // The countdown of a display change that waits for its answer; undoes the change at the end.
  void tick_display_confirm(std::int64_t elapsed_us);
  // Hands the focus view's area to the desktop.
  void update_screen_area();
  void update_map_screen(std::int64_t elapsed_us, bool mouse_inside);
  void art_changed();
  void apply_key_overrides() const;
  void apply_scroll_options();
  // Overlay colours, the pause for messages and the language pack, by canvas.
  void apply_accessibility();
  // Redraws the left panels when the quick menu was switched on or off.
  void apply_quick_menu();
  // Which half of the project menu the left panel shows.
  void note_left_panel_event(std::uint16_t code);
  void move_marker(int window);
  // Opens the picture show of a notice whose picture is in the data.
  void show_picture_notice(Notice notice, const formats::IndexedImage& picture);
  void open_mods();
  // The rules window opened again after a rebuild of the desktop.
  void reopen_rules_window();

  // ---- System menu ----
  // The program's own rows, the hidden items, the picture language and the one-click flag for the
  // current screen and canvas.
  void update_menu_items();
  // The flow is about to open the list window of item 160, 161 or 162.
  void list_opening(std::uint16_t item);
  // A code of the open list window of `item`: its drive box or one of its visible rows.
  void list_code(std::uint16_t item, std::uint16_t code);

  // ---- map screen: input and dispatch ----
  bool on_map() const { return screen_ == Screen::map; }
  bool flow_idle() const;
  // The kinds of open window that take the screen's input, each as a whole.
  enum class InputLayer : std::uint8_t { none, side, flow, host, game };
  // The one of them that opened last among those open, and so lies on top and alone takes the
  // input: the side windows (help, key bindings, message log, insight), the System menu's flow
  // unless a window covers its menu, the program-drawn window and the top modal game window.
  InputLayer input_layer() const;
  ui::ClockTime clock_time() const;
  WindowContext::TableList map_table_list() const;
  void after_input(std::int64_t elapsed_us, bool mouse_inside);
  std::uint16_t release_tool_click(const ui::PollResult& poll);
  void dispatch(std::uint16_t code);
  void handle_code(std::uint16_t code);
  bool press_extra(std::uint16_t code);
  bool learning_refuses(std::uint16_t code);
  void tool_chosen(int tool);

  // ---- ticks ----
  void run_ticks(std::int64_t elapsed_us);
  std::uint32_t run_due_ticks(std::uint32_t due, std::optional<std::chrono::steady_clock::time_point> deadline);
  bool run_one_tick();
  // Opens the timer pause's banner over the map brought up to date.
  void open_pause_banner();

  // ---- events and game end ----
  void handle_events(const sim::Events& events);
  void drain_events();
  void end_game(bool won, std::int32_t reason);
  void queue_exe_message(std::uint32_t ds, int speaker, int dialog, std::optional<ui::PortraitRemap> remap);
  void queue_milestone(std::uint32_t ds, std::int64_t value);

  // ---- games ----
  void hand_over(std::unique_ptr<GameSession> session);
  sim::city::BasePriceSource stock_bases() const;
  void enter_map_screen();

  // ---- messages ----
  // Opens the newest queued message at once through the title flow and takes it off the queue;
  // asked while a game window handles its input, it opens once that window is done (below).

  // One update of the modal game windows. A message asked to open at once meanwhile (the note
  // of a language change, the failure of what the window started) opens after the window has
  // drawn or closed itself: the box then lies over the window's new picture, and what it gives
  // back when it closes is that picture, not the one from before the window's change.
  void update_game_windows();

  // ---- map-screen painting ----
  // The whole map screen: layout, frame, panels and views; opens the vehicle panel of a game.
  void draw_full_map_screen();
  // All map views of the canvas, with what lies over them taken off and put back.
  void redraw_map_view();
  // The map views into `fb` (the canvas or a frame buffer of its size); only the canvas gets the
  // layer tags, the legend, the replay text and the note.
  void paint_map_view(render::Framebuffer8& fb);
  // A rectangle of the main view in the canvas; `part` lies within the map view.
  void paint_map_part(render::Rect part);
  // Whether a part of the main view can be drawn into the current HD map; marks the view dirty
  // when the HD map is stale.
  bool hd_part_ready();
  // The main view over `area` of `fb`, with HD art where allowed and offered.
  void draw_map_with_hd(render::Framebuffer8& fb, render::Rect area, bool hd_allowed);
  // The main view from the kept picture of it, brought up to date by painting only what changed
  // since the last frame (the same pixels as a whole drawing); false, and nothing painted, where
  // the kept picture does not apply (no renderer, HD art, magnification, half size, rotation).
  bool paint_main_view_kept(render::Framebuffer8& fb);
  // How the main view is being drawn with HD art.
  enum class HdDraw : std::uint8_t { none = 0, recorded = 1, direct = 2 };
  HdDraw begin_hd_map(render::Rect area);
  // Keeps the 8-bit pixels of `area` as drawn together with the HD map.
  void end_hd_map(const render::Framebuffer8& source, render::Rect area);

  // ---- windows ----
  bool open_registered(const WindowEntry& row);
  void hide_level_peek();

  // ---- screen picture ----
  // The labels of the picture buttons (all, or only `only`'s): the file format, or the percent of
  // a running whole-map picture; drawn when that changed or when forced.
  void draw_picture_label(bool force, int only);
  // A pending right press on a picture button, taken; the map screen's input loop then cycles.
  bool right_click_on_picture_button();
  // The next picture mode: the game's BMP, BMP, PNG, JPG, and round again.
  void cycle_picture_mode();

  // ---- wheel ----
  bool side_window_open() const;
  bool wheel_over_map(render::Point at) const;
  void wheel_view(int window, float dx, float dy, bool shift, render::Point at);
  bool wheel_level(float dy, render::Point at);
  bool wheel_build_height(float dy);
  void show_level_peek(int window, int level);

  // ---- saving ----
  // The game's side of the store (SaveGame): the bytes of a save and of the recording, made in
  // the frame, and the outcomes told to the player.
  std::optional<SaveBytes> encode_save(SlotMeta meta) override;
  std::optional<RecordingBytes> encode_recording() override;
  void save_failed(const std::string& reason, std::string_view folder) override;
  // Tells the player that the game is not being recorded, with the reason taken as
  // notify_failure takes it (none: the log has it).
  void recording_failed(const std::string& reason) override;
  void recording_resumed() override;
  void saved(SlotKind kind, std::uint64_t ticks) override;
  // The game's side of loading (LoadHost).
  bool ask(const std::vector<Text>& lines, std::function<void(bool)> answer) override;
  void save_chosen_slot(unsigned slot) override;
  void rows_changed() override;
  void wait_for_write(const std::function<void(const std::function<bool()>& step)>& wait) override;
  bool load_allowed() const override;
  // Hands the camera, the first two map windows and the tools' building choices to the session.
  void store_view_state();

  // ---- mod messages and reports ----
  // Takes the messages, dialogs and notices the session's mods left and queues them. Needs a
  // session.
  void queue_mod_messages();
  // The load problems of the application's mods, once for each loaded set.
  void report_mod_problems();
  // The mods of the loaded save that are missing or changed. Needs a session.
  void report_mod_changes();
  // A notice about a mod as an advisor message, always shown.
  void queue_mod_notice(const ModNotice& notice);

  // ---- mods manager and mod dialogs ----
  // The ui host of the running game's mods; null without a game, mods or ui scripts.
  scripting::ModsUi* mods_ui() const;
  // The answer of a closed mod dialog handed to its mod; a dialog no longer shown is ignored.
  void finish_mod_dialog(ModDialogState& state);

  // Calls into the parts of the application that are still to come; each does nothing yet.
  // Hands the running game's recording to the writer, for its folder below the replays folder;
  // true when handed over.
  bool record_replay();
  void clear_satellite_hover();
  void run_replay_ticks(std::int64_t elapsed_us);
  // The running game has gone: a load's or a new game's hand-over, a replay opened, the way to the
  // title. Its saves still written are no longer its own, and its notices go but for those that
  // outlast it.
  void game_gone();
  // Drops the notices a played-back game queued; their events have had their effects.
  void drop_replay_notices();
  void step_replay_goto();
  void replay_speed_step(int delta);
  bool replay_key(const ui::KeyInput& key);
  void update_pick_view();
  void reopen_settings_page();
  void reopen_kept_windows();
  void reopen_side_window(const SideReopen& side);
  void window_closed();
  // 0 message log, 1 vehicles, 2 stations, 3 history; true when the window is open.
  bool open_info_tool(int tool);
  // Centres the map on a logged site; only on the map screen.
  void jump_to_site(const LogSite& site);
  void open_next_mod_dialog();
  void close_mods();
  void run_mod_extras(int id);
  void open_support_bundle();
  // Runs the drag of window 1's panel; true while it takes the mouse.
  bool split_drag(const WindowContext::TableList& tables);
  void update_bar_drag();
  void update_satellite_hover();
  void close_last_submenu();
  void on_menu_item(std::uint16_t code);
  // Builds a new rule page and window (the running game's rules on the map screen, else those
  // of the next new game) and opens them; true when the window is open.
  bool open_rules(RuleMode mode);
  ModalWindow rules_window();
  // Stores the page's state after a change: the settings for a new game, rule changes of the
  // running game (a refused one springs back).
  void rules_remember();
  void pin_rules_window();
  // Whether the help or the key window (`name` in the log) may open, on the title screen too: a
  // desktop outside the Classic canvas, and no video, identification form or picture show.
  bool help_window_allowed(std::string_view name) const;
  bool open_help();
  bool open_keybindings();
  bool open_message_log();
  bool open_insight(InsightKind kind);
  bool open_replay_list();
  bool open_info_menu();
  void open_bank();
  ModalWindow bank_window();
  // A click in the bank window; true when the window is to close.
  bool bank_click(std::int32_t id);
  void open_report();
  void open_info();
  ModalWindow info_window();
  std::optional<render::MapViewport> pick_viewport() const;
  void draw_panel(int window, bool pictures, bool satellite);
  // The credit line of a large Modern panel.
  void draw_satellite_credit(const PanelGeometry& g);
  // The bottom bar drawn again where it meets `area`.
  void redraw_bar_over(render::Rect area);
  // The scroll of a window's overview map for a pointer at canvas column x.
  void set_sat_scroll(int window, std::int32_t x);
  // Draws again each shown overview map whose map changed since it was drawn (a track, station or
  // building was built or went), unless a game window lies over it.
  void refresh_satellites();
  // Reports the view level (window 1's in a dual view, else window 0's) to the simulation.
  void sync_view_level();

  // ---- videos and the identification form ----
  // Starts the stages of the event: the videos and the identification form between them.
  void play_videos(VideoEvent event);
  // Starts the next stage that can run; false when none is left.
  bool advance_stage();
  void update_video(std::int64_t elapsed_us);
  void update_form(std::int64_t elapsed_us);
  // Ends the videos and enters the title screen.
  void finish_videos();

  // ---- news and intro ----
  void queue_news(std::uint32_t news, ui::PortraitRemap remap);
  void queue_intro();
  // The animation of a news notice, read from the data; without it the picture is shown still.
  ui::PictureShow::Animation news_animation_options(const std::string& file);

  // ---- picture shows ----
  // False when no show is open; otherwise advances it and owns the frame.
  bool update_picture_show(std::int64_t elapsed_us);
  void close_picture_show();
  // Covers the canvas outside the picture's area (black, or an edge fill from the picture when it
  // lies under its message) and keeps what was there.
  void cover_outside(const formats::IndexedImage& picture, const PaletteChoice& palette, bool under_message);
  // Puts the saved canvas outside the picture back; false when the canvas changed size meanwhile.
  bool restore_outside();
  void redraw_after_picture();

  // ---- given data ----
  AppResources res_;
  AppConfig config_;
  Settings settings_;
  ui::UiResources data_ui_;
  ui::ClockNames data_clock_;

  // ---- texts ----
  bool texts_synced_ = false;
  const OriginalTexts* shown_texts_ = nullptr;
  std::string applied_pack_;
  Language announced_language_ = Language::de;

  // ---- modal bookkeeping ----
  std::uint64_t modal_base_ = 1;
  bool auto_pause_pending_ = false;

  // ---- audio, canvas, desktop ----
  std::unique_ptr<audio::SoundBoard> audio_;
  render::Framebuffer8 canvas_;
  std::unique_ptr<ui::Desktop> desk_;
  ui::InputRouter idle_input_;

  // ---- screen and flags ----
  Screen screen_ = Screen::title;
  bool started_ = false;
  bool quit_ = false;
  bool shift_held_ = false;
  bool ctrl_held_ = false;
  bool alt_held_ = false;
  bool editor_requested_ = false;
  bool classic_restart_requested_ = false;
  bool full_redraw_ = false;
  bool map_dirty_ = false;
  bool return_to_title_ = false;
  bool menu_return_ = false;
  std::uint16_t armed_tool_ = 0;
  bool lower_project_ = false;
  bool quick_drawn_ = false;

  // ---- title flow ----
  ui::TitleFlow flow_;

  // ---- windows ----
  std::unique_ptr<ModsPage> mods_page_;
  WindowHost windows_;
  HelpWindow help_;
  LogWindow log_window_;
  InsightWindow insight_;
  KeybindWindow keybind_;
  // The desktop stamp of the side window opened last.
  std::uint64_t side_stamp_ = 0;
  WindowManager game_windows_;
  SystemUiState system_state_;
  std::unique_ptr<AppSystemServices> system_;
  std::unique_ptr<AppWindowContext> window_ctx_;

  // ---- palette override ----
  std::optional<PaletteChoice> palette_override_;

  // ---- videos and form ----
  std::unique_ptr<VideoPlayer> video_;
  std::unique_ptr<AccredForm> form_;
  std::deque<VideoStage> stages_;

  // ---- notices and pictures ----
  NoticeQueue notices_;
  // Before the show, which may point at it, so that it goes after the show.
  std::unique_ptr<formats::Flic> picture_flic_;
  std::unique_ptr<ui::PictureShow> picture_show_ = std::make_unique<ui::PictureShow>();
  ui::VoiceHooks picture_voice_;
  std::optional<PaletteChoice> picture_saved_override_;
  std::optional<ui::ResolvedMessage> picture_message_;
  bool picture_under_message_ = false;
  bool picture_music_ = false;
  bool intro_outside_ = false;
  bool outside_edge_fill_ = false;
  const formats::IndexedImage* outside_picture_ = nullptr;
  render::Framebuffer8 outside_saved_;
  std::vector<std::uint16_t> outside_saved_tags_;
  render::Rect outside_area_{};
  bool voice_aborted_ = false;
  bool news_picture_gap_logged_ = false;

  // ---- lists of the System menu ----
  std::size_t drive_ = 0;

  // ---- mod dialogs ----
  std::deque<scripting::UiDialog> mod_dialogs_;
  // The mod dialog on the screen; its window's close callback holds it too.
  std::shared_ptr<ModDialogState> shown_mod_dialog_;
  int pending_extras_ = 0;
  bool pending_support_ = false;
  bool support_return_ = false;

  // ---- running game ----
  std::unique_ptr<GameSession> session_;

  // ---- map screen input and view ----
  ui::MapScreenLayout layout_{};
  render::Camera camera_{};
  ui::MapScroller scroller_;
  ui::MapZoom zoom_level_{};
  // The magnified main view at its source size, enlarged into the map view afterwards.
  render::Framebuffer8 magnified_;
  // The main view's picture between frames, and whether it is used (tests compare both ways).
  render::MapViewCache map_cache_;
  bool keep_map_picture_ = true;
  std::int32_t present_scale_ = 1;

  // ---- HD art ----
  bool hd_on_ = false;
  bool art_dirty_ = false;
  ui::LayerPlane layers_;
  std::vector<std::int32_t> sprite_scales_;
  std::vector<std::int32_t> picture_scales_;
  // The art source's generation when the scales were read; none before the first read.
  std::optional<std::uint64_t> art_generation_;
  render::HdMap hd_map_;
  // The 8-bit main view exactly as drawn with the HD map, map-view sized.
  render::Framebuffer8 hd_snapshot_;
  render::Magnifier hd_magnifier_{};
  std::int32_t hd_map_scale_ = 1;
  std::int32_t hd_map_tried_ = 1;
  std::optional<Language> text_language_;

  // ---- frame times ----
  FrameTimes times_;

  // ---- peek and notes ----
  std::unique_ptr<LevelPeek> level_peek_;
  int peek_window_ = 0;

  // ---- wheel and drag ----
  // The fractions of wheel notches not yet used by the zoom, by the windows and lists, and by the
  // level wheel.
  float zoom_rest_ = 0;
  float modal_rest_ = 0;
  float level_rest_ = 0;
  int drag_view_ = 0;

  // ---- map windows ----
  std::array<MapWindowView, 3> views_{};
  // The overlay of each map window; it moves with its window.
  std::array<MapOverlay, 3> overlays_{};
  // The pixels under each view's overlay button (15 x 17, row by row), the station last picked
  // under the pointer for the catchment overlay and where that pick was made ((-1, -1) asks for a
  // new pick).
  std::array<std::vector<std::uint8_t>, 3> overlay_base_{};
  std::array<std::optional<StationRef>, 3> overlay_station_{};
  std::array<render::Point, 3> overlay_mouse_{{{-1, -1}, {-1, -1}, {-1, -1}}};
  // The shown overlay legend: its view (-1 for none), place, kind and picked state.
  int legend_view_ = -1;
  render::Rect legend_rect_{};
  render::OverlayKind legend_kind_ = render::OverlayKind::none;
  bool legend_picked_ = false;
  // The whole-map picture being written, and the percent last shown on the picture labels.
  std::unique_ptr<PictureJob> picture_job_;
  int picture_percent_ = -1;
  std::array<SatelliteView, 3> sats_{};
  // The map (its layers and the country stations' mirrored cells) at which every overview was
  // last found current: while the map is the same, no overview is compared cell by cell again.
  struct OverviewsCurrentAt {
    sim::transport::MapLayers layers;
    std::vector<sim::transport::MirroredStationCell> mirror;
  };
  std::optional<OverviewsCurrentAt> overviews_current_at_;
  // The map whose overview colours were last worked out, and those colours: the next map's are
  // worked out again only where it differs.
  struct KeptOverview {
    world::MapData map;
    std::vector<std::uint8_t> colours;
  };
  std::optional<KeptOverview> kept_overview_;
  bool dual_ = false;
  bool triple_ = false;
  std::int32_t split_ = 352;
  double wide_split_ = 0.5;
  std::int32_t view_cut_ = 0;

  // ---- fast forward ----
  bool fast_forward_ = false;
  int fast_forward_speed_ = 0;
  int turbo_step_ = 0;
  std::chrono::nanoseconds tick_time_budget_{12'000'000};

  // ---- map screen bookkeeping ----
  // ---- slots and replays ----
  std::optional<std::filesystem::path> pending_replay_;
  // The rows of the replay list window, as read when it last opened.
  std::vector<ReplayInfo> replay_list_;

  // ---- bank: the amount being entered (units of 10 DM, nine digits), the digit under the cursor
  // (0 leftmost to 8) and the term in years; kept for the application's whole life ----
  std::int32_t bank_amount_ = 0;
  int bank_cursor_ = 8;
  unsigned bank_term_ = 1;

  // ---- rules: the copy of the running game's rules the page edits, and the page and window of
  // the rules window last opened (the window points at the page) ----
  sim::RuleOptions rules_view_;
  std::unique_ptr<RulePage> rules_page_;
  std::unique_ptr<RuleWindow> rules_window_;
  sim::RuleOptions new_rules_;
  FixesProfile new_fixes_profile_ = FixesProfile::custom;
  Reopen reopen_ = Reopen::none;
  // The game windows open when the canvas changed that open again as they were (opening order).
  std::vector<const WindowEntry*> reopen_windows_;
  std::optional<SideReopen> reopen_side_;

  // ---- running game: pacing, title bookkeeping, window hand-overs ----
  TickPacer pacer_;
  bool intro_pending_ = true;
  bool intro_due_ = false;
  std::optional<VideoEvent> pending_video_;
  std::optional<LogKind> log_kind_;
  std::optional<LogSite> pending_site_;
  std::vector<ui::HitTable> map_hits_;
  ui::HitTable left_menu_hits_;
  int pick_ = 1;
  bool split_drag_ = false;
  std::int32_t split_grab_ = 0;
  // The pointer at the last hover update of the overview maps, and the view level last reported.
  std::optional<render::Point> hover_cursor_;
  int synced_view_level_ = -1;
  int panel_window_ = 0;
  std::int32_t bar_drag_ = -1;
  std::uint16_t drawn_hour_ = 0xFFFF;
  std::uint64_t drawn_ticks_ = 0;
  std::uint64_t saved_ticks_ = 0;
  // The mods whose load problems were last reported; only compared, never followed. Held weakly so
  // that a later set loaded at the address of a released one still counts as new.
  std::weak_ptr<const GameMods> reported_mods_;
  std::optional<std::string> quick_note_;
  render::Rect quick_note_rect_{};
  std::int64_t quick_note_left_us_ = 0;
  std::string replay_hud_drawn_;
  std::unique_ptr<ReplayPlayer> replay_;
  std::optional<ReplayGoto> replay_goto_;
  bool replay_paused_ = false;
  int replay_level_ = 1;
  // What the running game's recording holds now.
  RecordingMark replay_mark() const;
  // Saving and loading: the writes, each slot's record, the confirmed load, the rows.
  SaveLoad saves_;
  // The Modern load and save lists over those rows and the title flow: the load list's view, the
  // rows' texts and thumbnails.
  SlotLists slot_lists_{saves_, flow_};
  // Presents the frame and reads the window's events while a write is waited for (the shell's);
  // false once the system asks the program to end.
  std::function<bool()> saving_shown_;
  // A wait for writes with the window answering (a load of a slot in flight, the end), for the
  // time of its scope: from its first step the hourglass stands in the pointer's place and, outside
  // the Classic canvas, the note over the screen, `said` goes into the log, and each step has the
  // shell read and present the window. Whatever way the wait ends, an exception included, the
  // pointer and what lay under the note come back.
  class ShownWait {
   public:
    ShownWait(GameApp& app, Text note, std::function<std::string()> said)
        : app_(app), note_(note), said_(std::move(said)) {}
    ShownWait(const ShownWait&) = delete;
    ShownWait& operator=(const ShownWait&) = delete;
    ~ShownWait();
    // False once the system asks the program to end.
    bool step();

   private:
    void show();

    GameApp& app_;
    Text note_;
    std::function<std::string()> said_;
    bool shown_ = false;
    render::Rect box_{};                     // the note's box; empty while none is drawn
    std::optional<ui::CursorImage> pointer_;  // the pointer the hourglass stands in for
  };
  Pending pending_ = Pending::none;
  RuleMode pending_mode_ = RuleMode::fixes;
  int pending_info_tool_ = -1;

  // ---- display ----
  std::optional<DisplayConfirm> display_confirm_;
  std::uint64_t display_generation_ = 0;
  // The display's fullscreen modes and the desktop area usable for windowed sizes.
  std::vector<render::Size> display_modes_;
  render::Size display_usable_{};
};

// The bank window's figures: the credit limit shown in units (0 above the rich threshold or for a
// negative limit, at most 999999999), the entered amount ("{:09}0 DM"), a loan row's text after
// its amount (due date with "???" for a month outside 1..12, and rate), and the speaker of the
// full-slots text by the digits of amount plus loans (28 up to 4, 29 up to 7, 30 above).
std::int64_t bank_limit_shown(const sim::GameState& state, const sim::RuleOptions& rules);
std::string bank_amount_text(std::int32_t amount);
std::string loan_row_text(const sim::Loan& loan, const ui::ClockNames& names, Language language);
int loan_slot_speaker(std::int64_t owed);

// Where the rules window of `size` goes: centred in `area`, then at most 32 pixels above the
// canvas bottom, then at least at y = 16.
render::Point rules_window_position(render::Rect area, render::Size size, std::int32_t canvas_height);

// One row of the balance sheet: its label, its value in units of 10 DM and whether a rule line
// follows it.
struct BalanceRow {
  Text label = Text::cash;
  std::int64_t value = 0;
  bool rule_below = false;
};
// The fiscal year's column of a month (1..12): 11 for April, 0 for March.
int balance_column(unsigned month);
// The eighteen rows of the balance sheet; a negative tax due shows as 0.
std::vector<BalanceRow> balance_rows(const sim::GameState& state);

// Window position (floats from the platform) to canvas position.
render::Point window_to_canvas(const PointerMapping& m, float x, float y);
// A wheel turn at a window position.
void wheel_event(GameApp& app, const PointerMapping& m, float dx, float dy, float x, float y, bool shift);

// The application's side of the window context: the game windows and tools reach the screen and
// the running game through it.
class AppWindowContext final : public WindowContext {
 public:
  AppWindowContext(GameApp& app, SystemServices& system) : app_(app), system_(system) {}

  ui::Desktop& desktop() override;
  GameSession* session() override;
  Language language() override;
  Language window_language(std::int64_t window_id) override;
  int satellite_stage() override;
  sim::cmd::Result issue(const sim::cmd::Command& command) override;
  void message(int speaker, int dialog) override;
  void own_message(std::string text) override;
  bool open_window(std::string_view name) override;
  void open_legacy(LegacyWindow window) override;
  void redraw_map() override;
  void view_bounds_changed() override;
  bool tool_panel_accepts(std::uint16_t code) override;
  void tool_panel_event(std::uint16_t code) override;
  void set_map_view_settings(int window, MapViewSettings settings) override;
  void play_sound(std::string_view clip) override;
  void set_palette(std::optional<PaletteChoice> palette) override;
  SystemServices* system() override { return &system_; }
  const VehicleTexts& vehicle_texts() override;
  const world::GameTables* game_tables() override;
  render::Point bottom_bar_origin() override;
  render::Point dialog_origin() override;
  unsigned scenario() override;
  sim::cmd::Result check(const sim::cmd::Command& command) override;
  void note_site(int x, int y, int level) override;
  void tool_chosen(int tool) override;
  void own_message_as(int speaker, std::string text) override;
  std::string exe_text(std::uint32_t ds) override;
  render::Rect map_view_rect() override;
  std::vector<render::Rect> ui_overlay_rects() override;
  audio::AudioService* audio() override;
  std::optional<render::MapViewport> map_viewport() override;
  std::vector<render::Rect> map_pick_rects() override;
  render::Magnifier map_magnifier() override;
  const sim::city::City* city_model() override;
  bool build_over_held() override;
  bool reserve_held() override;
  bool build_over_enabled() override;
  bool boerse_refresh() override;
  bool full_edge_hits() override;
  bool demolish_tool() override;
  bool modern_rules() override;
  bool better_menus() override;
  bool modern_ui() override;
  std::string fast_forward_label() override;
  void menu_tables(TableList& tables) override;
  void menu_click(std::uint16_t code) override;
  void panel_tables(TableList& tables) override;
  std::int32_t menu_right() override;
  void flush_screen_redraw() override;
  bool remove_key_held() override;
  bool hover_removal() override;
  const formats::Palette* screen_palette() override;
  std::filesystem::path export_dir() override;
  void centre_map(int x, int y, int level) override;
  void follow_vehicle(int x, int y, int level) override;
  void follow_vehicle_in(int window, int x, int y, int level) override;
  std::optional<PanelPlace> split_panel(int window) override;
  int panel_window() override;
  int pick_window() override;
  std::int32_t panel_right_edge(int window) override;
  std::optional<MapViewSettings> map_view_settings(int window) override;
  bool ghost_preview() override;
  bool super_project_map() override;
  bool super_project_build_over() override;
  bool station_rails() override;
  render::OverlayKind overlay_kind() override;
  void set_overlay_kind(render::OverlayKind kind) override;

  // ---- map previews and map drawing for tools ----
  // Previews run on copies of the game; the running game never changes. Off the map screen,
  // without a game or without a map painter they are empty.
  std::optional<MapPreview> preview_map(const sim::cmd::Command& command, bool free, render::Rect clip) override;
  std::optional<MapPreview> preview_network(const NetworkChange& change, render::Rect clip) override;
  std::optional<MapPreview> reservation_preview(render::Rect clip) override;
  bool render_map(render::Framebuffer8& fb, const render::MapViewport& viewport,
                  const render::MapViewState& state) override;
  void draw_map_preview(render::Rect rect, render::Point camera, render::Point shift) override;
  void draw_overview(render::Rect rect, int first_column) override;
  void paint_map(render::Rect clip) override;

 private:
  GameApp& app_;
  SystemServices& system_;
};

// The application's side of the System menu's windows.
class AppSystemServices final : public SystemServices {
 public:
  explicit AppSystemServices(GameApp& app) : app_(app) {}

  Settings& settings() override;
  void settings_changed() override;
  void set_speed(int speed) override;
  SystemUiState& ui_state() override;
  render::Point menu_window_position(std::uint16_t code, render::Size size) override;
  void cover_system_menu() override;
  void request_quit() override;
  void open_keybindings() override;
  void open_message_log() override;
  void open_info_tool(int tool) override;
  std::vector<LanguagePackInfo> language_packs() override;
  void return_to_main_menu() override;
  bool game_unsaved() override;
  std::vector<render::Size> resolutions(const DisplaySettings& display) override;
  void apply_display(const DisplaySettings& display) override;
  std::optional<int> display_confirm_seconds() override;
  void confirm_display(bool keep) override;
  std::uint64_t display_generation() override;

 private:
  GameApp& app_;
};

}  // namespace vlk::app
