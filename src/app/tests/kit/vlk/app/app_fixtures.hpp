#pragma once
// Test fixtures of the game application shared by its tests: resources made in memory (the ui
// kit's fonts, window table, message tables and pictures, the render kit's palette), a map painter
// and an audio sink that record what they are asked to do, a configuration over a temporary user
// folder, and a driver that runs the application's frames the way the program shell does.
// Nothing here comes from the game.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vlk/app/game_app.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/ui/fixtures.hpp>

namespace vlk::app {

// Reaches the store's writer for tests (a write that holds the writer, a starter that fails).
struct SaveStoreAccess {
  static WriteQueue& writes(SaveStore& store) { return store.writes_; }
  static void set_inside(SaveStore& store, SaveStore::Inside inside) { store.inside_ = std::move(inside); }
};

// Reaches the load that saving and loading carry out in a later frame.
struct SaveLoadAccess {
  // A load of the slot as the player confirms it in a question: due in the next frame.
  static void confirm_load(SaveLoad& saves, SlotId slot) { saves.confirmed_ = SaveLoad::Confirmed{slot, "quick save", {}}; }
  static bool load_due(const SaveLoad& saves) { return saves.confirmed_.has_value(); }
  // Whether a load's record of its wait for the slot's write is kept.
  static bool load_waiting(const SaveLoad& saves) { return saves.waiting_.has_value(); }
};

// Reaches the thumbnails the slot lists keep.
struct SlotListsAccess {
  static std::size_t thumbs_cached(const SlotLists& lists) { return lists.thumbs_.size(); }
};

// Reaches the application's members for tests.
struct GameAppAccess {
  static ui::Desktop* desktop(GameApp& app) { return app.desk_.get(); }
  static ui::TitleFlow& flow(GameApp& app) { return app.flow_; }
  static WindowHost& windows(GameApp& app) { return app.windows_; }
  static WindowManager& game_windows(GameApp& app) { return app.game_windows_; }
  static HelpWindow& help(GameApp& app) { return app.help_; }
  static KeybindWindow& keybind(GameApp& app) { return app.keybind_; }
  static std::deque<Notice>& notices(GameApp& app) { return app.notices_.queued_; }
  // The messages queued, alone or with their pictures, in order.
  static std::vector<ui::ResolvedMessage> queued_messages(const GameApp& app) {
    std::vector<ui::ResolvedMessage> out;
    for (const Notice& notice : app.notices_.queued_) {
      if (notice.message) out.push_back(*notice.message);
    }
    return out;
  }
  static std::unique_ptr<ui::PictureShow>& picture_show(GameApp& app) { return app.picture_show_; }
  static std::deque<scripting::UiDialog>& mod_dialogs(GameApp& app) { return app.mod_dialogs_; }
  static std::optional<PaletteChoice>& palette_override(GameApp& app) { return app.palette_override_; }
  static std::optional<PaletteChoice>& picture_saved_override(GameApp& app) { return app.picture_saved_override_; }
  static std::optional<ui::ResolvedMessage>& picture_message(GameApp& app) { return app.picture_message_; }
  static bool& intro_outside(GameApp& app) { return app.intro_outside_; }
  static bool& outside_edge_fill(GameApp& app) { return app.outside_edge_fill_; }
  static void confirm_load(GameApp& app, SlotId slot) { SaveLoadAccess::confirm_load(app.saves_, slot); }
  static bool load_due(const GameApp& app) { return SaveLoadAccess::load_due(app.saves_); }
  static bool load_waiting(const GameApp& app) { return SaveLoadAccess::load_waiting(app.saves_); }
  static std::optional<std::filesystem::path>& pending_replay(GameApp& app) { return app.pending_replay_; }
  static std::uint64_t modal_base(const GameApp& app) { return app.modal_base_; }
  static Screen& screen(GameApp& app) { return app.screen_; }
  static Settings& settings(GameApp& app) { return app.settings_; }
  static std::array<MapWindowView, 3>& views(GameApp& app) { return app.views_; }
  static std::array<MapOverlay, 3>& overlays(GameApp& app) { return app.overlays_; }
  static std::array<std::optional<StationRef>, 3>& overlay_station(GameApp& app) { return app.overlay_station_; }
  static std::array<std::vector<std::uint8_t>, 3>& overlay_base(GameApp& app) { return app.overlay_base_; }
  static std::unique_ptr<PictureJob>& picture_job(GameApp& app) { return app.picture_job_; }
  static render::Framebuffer8& canvas(GameApp& app) { return app.canvas_; }
  static int& panel_window(GameApp& app) { return app.panel_window_; }
  // The recording handed to the writer and waited for; true when it was handed over.
  static bool record_replay(GameApp& app) {
    const bool given = app.record_replay();
    app.finish_saves();
    return given;
  }
  // The recording handed to the writer, not waited for.
  static bool give_recording(GameApp& app) { return app.record_replay(); }
  static WriteQueue& writes(GameApp& app) { return SaveStoreAccess::writes(app.saves_.store()); }
  static SaveStore& store(GameApp& app) { return app.saves_.store(); }
  static SaveLoad& saves(GameApp& app) { return app.saves_; }
  // A code of the System menu or of its open list, as a click gives it.
  static void menu_code(GameApp& app, std::uint16_t code) { app.on_menu_item(code); }
  static render::Camera& camera(GameApp& app) { return app.camera_; }
  static ui::MapZoom& zoom_level(GameApp& app) { return app.zoom_level_; }
  static bool& dual(GameApp& app) { return app.dual_; }
  static bool& triple(GameApp& app) { return app.triple_; }
  static std::int32_t& split(GameApp& app) { return app.split_; }
  static double& wide_split(GameApp& app) { return app.wide_split_; }
  static std::int32_t& view_cut(GameApp& app) { return app.view_cut_; }
  static ui::MapScreenLayout& layout(GameApp& app) { return app.layout_; }
  static bool full_redraw(const GameApp& app) { return app.full_redraw_; }
  static GameApp::Reopen reopen(const GameApp& app) { return app.reopen_; }
  static void run_ticks(GameApp& app, std::int64_t elapsed_us) { app.run_ticks(elapsed_us); }
  static void handle_events(GameApp& app, const sim::Events& events) { app.handle_events(events); }
  static void end_game(GameApp& app, bool won, std::int32_t reason) { app.end_game(won, reason); }
  static bool& return_to_title(GameApp& app) { return app.return_to_title_; }
  static std::optional<VideoEvent>& pending_video(GameApp& app) { return app.pending_video_; }
  static bool& intro_pending(GameApp& app) { return app.intro_pending_; }
  static std::uint64_t& saved_ticks(GameApp& app) { return app.saved_ticks_; }
  static SystemUiState& system_state(GameApp& app) { return app.system_state_; }
  static std::optional<LogSite>& pending_site(GameApp& app) { return app.pending_site_; }
  static std::vector<ui::HitTable>& map_hits(GameApp& app) { return app.map_hits_; }
  static std::uint16_t armed_tool(const GameApp& app) { return app.armed_tool_; }
  static bool& lower_project(GameApp& app) { return app.lower_project_; }
  static bool& map_dirty(GameApp& app) { return app.map_dirty_; }
  static bool& keep_map_picture(GameApp& app) { return app.keep_map_picture_; }
  static const render::MapViewCache& map_cache(const GameApp& app) { return app.map_cache_; }
  static std::uint16_t drawn_hour(const GameApp& app) { return app.drawn_hour_; }
  static std::int64_t& quick_note_left_us(GameApp& app) { return app.quick_note_left_us_; }
  static std::size_t thumb_cache_size(const GameApp& app) { return SlotListsAccess::thumbs_cached(app.slot_lists_); }
  static void draw_full_map_screen(GameApp& app) { app.draw_full_map_screen(); }
  static void redraw_map_view(GameApp& app) { app.redraw_map_view(); }
  static void paint_map_view(GameApp& app, render::Framebuffer8& fb) { app.paint_map_view(fb); }
  static void paint_map_part(GameApp& app, render::Rect part) { app.paint_map_part(part); }
  static ui::LayerPlane& layers(GameApp& app) { return app.layers_; }
  static bool& hd_on(GameApp& app) { return app.hd_on_; }
  static bool& full_redraw_flag(GameApp& app) { return app.full_redraw_; }
  static std::uint64_t drawn_ticks(const GameApp& app) { return app.drawn_ticks_; }
  static std::unique_ptr<LevelPeek>& level_peek(GameApp& app) { return app.level_peek_; }
  static std::array<SatelliteView, 3>& sats(GameApp& app) { return app.sats_; }
  static bool& split_dragging(GameApp& app) { return app.split_drag_; }
  static std::int32_t& bar_drag(GameApp& app) { return app.bar_drag_; }
  static int& pick(GameApp& app) { return app.pick_; }
  static const ui::ScrollOptions& scroll_options(const GameApp& app) { return app.scroller_.options(); }
  static void draw_panel(GameApp& app, int window, bool pictures, bool satellite) {
    app.draw_panel(window, pictures, satellite);
  }
  static void end_hd_map(GameApp& app, const render::Framebuffer8& source, render::Rect area) {
    app.end_hd_map(source, area);
  }
  static const render::Framebuffer8& hd_snapshot(const GameApp& app) { return app.hd_snapshot_; }
  static const render::Magnifier& hd_magnifier(const GameApp& app) { return app.hd_magnifier_; }
  static const render::HdMap& hd_map(const GameApp& app) { return app.hd_map_; }
  static std::int32_t hd_map_scale(const GameApp& app) { return app.hd_map_scale_; }
  static GameApp::Pending pending(const GameApp& app) { return app.pending_; }
  static RuleMode pending_mode(const GameApp& app) { return app.pending_mode_; }
  static bool& auto_pause_pending(GameApp& app) { return app.auto_pause_pending_; }
  static std::unique_ptr<GameSession>& session(GameApp& app) { return app.session_; }
  static std::optional<LogKind>& log_kind(GameApp& app) { return app.log_kind_; }
  static std::size_t& drive(GameApp& app) { return app.drive_; }
  static SlotLists& slot_lists(GameApp& app) { return app.slot_lists_; }
  static const ui::UiResources& ui(const GameApp& app) { return app.res_.ui; }
  static const ui::ClockNames& clock_names(const GameApp& app) { return app.res_.clock_names; }
  static void on_menu_item(GameApp& app, std::uint16_t code) { app.on_menu_item(code); }
  static bool voice_aborted(const GameApp& app) { return app.voice_aborted_; }
  static std::optional<std::string>& quick_note(GameApp& app) { return app.quick_note_; }
  static void window_closed(GameApp& app) { app.window_closed(); }
  static bool& menu_return(GameApp& app) { return app.menu_return_; }
  static AppConfig& config(GameApp& app) { return app.config_; }
  static void report_mod_problems(GameApp& app) { app.report_mod_problems(); }
  static std::shared_ptr<ModDialogState>& shown_mod_dialog(GameApp& app) { return app.shown_mod_dialog_; }
  static void finish_mod_dialog(GameApp& app, ModDialogState& state) { app.finish_mod_dialog(state); }
  static bool art_dirty(const GameApp& app) { return app.art_dirty_; }
  static std::unique_ptr<ModsPage>& mods_page(GameApp& app) { return app.mods_page_; }
  static int& pending_extras(GameApp& app) { return app.pending_extras_; }
  static bool& pending_support(GameApp& app) { return app.pending_support_; }
  static bool& support_return(GameApp& app) { return app.support_return_; }
  static GameApp::Pending& pending_ref(GameApp& app) { return app.pending_; }
  static int pending_info_tool(const GameApp& app) { return app.pending_info_tool_; }
  static std::optional<GameApp::DisplayConfirm>& display_confirm(GameApp& app) { return app.display_confirm_; }
  static std::uint64_t& display_generation(GameApp& app) { return app.display_generation_; }
  static void tick_display_confirm(GameApp& app, std::int64_t elapsed_us) { app.tick_display_confirm(elapsed_us); }
  static void close_last_submenu(GameApp& app) { app.close_last_submenu(); }
  static bool quick_drawn(const GameApp& app) { return app.quick_drawn_; }
  static const std::string& applied_pack(const GameApp& app) { return app.applied_pack_; }
  static SystemServices& system(GameApp& app) { return *app.window_context().system(); }
  static void play_videos(GameApp& app, VideoEvent event) { app.play_videos(event); }
  static std::unique_ptr<VideoPlayer>& video(GameApp& app) { return app.video_; }
  static std::unique_ptr<AccredForm>& form(GameApp& app) { return app.form_; }
  static std::deque<VideoStage>& stages(GameApp& app) { return app.stages_; }
  static void queue_news(GameApp& app, std::uint32_t news, ui::PortraitRemap remap = {}) {
    app.queue_news(news, remap);
  }
  static void queue_intro(GameApp& app) { app.queue_intro(); }
  static ui::PictureShow::Animation news_animation_options(GameApp& app, const std::string& file) {
    return app.news_animation_options(file);
  }
  static bool& intro_due(GameApp& app) { return app.intro_due_; }
  static audio::SoundBoard& audio(GameApp& app) { return *app.audio_; }
  static const formats::IndexedImage* outside_picture(const GameApp& app) { return app.outside_picture_; }
  static ui::MapScroller& scroller(GameApp& app) { return app.scroller_; }
  static void apply_scroll_options(GameApp& app) { app.apply_scroll_options(); }
  static float zoom_rest(const GameApp& app) { return app.zoom_rest_; }
  static float level_rest(const GameApp& app) { return app.level_rest_; }
  static std::int32_t& bank_amount(GameApp& app) { return app.bank_amount_; }
  static int& bank_cursor(GameApp& app) { return app.bank_cursor_; }
  static unsigned& bank_term(GameApp& app) { return app.bank_term_; }
  static RulePage* rules_page(GameApp& app) { return app.rules_page_.get(); }
  static RuleWindow* rules_window(GameApp& app) { return app.rules_window_.get(); }
  static void reopen_rules(GameApp& app) { app.reopen_rules_window(); }
  static sim::RuleOptions& new_rules(GameApp& app) { return app.new_rules_; }
  static bool open_info_tool(GameApp& app, int tool) { return app.open_info_tool(tool); }
  static bool open_info_menu(GameApp& app) { return app.open_info_menu(); }
  static void jump_to_site(GameApp& app, const LogSite& site) { app.jump_to_site(site); }
  static InsightWindow& insight(GameApp& app) { return app.insight_; }
  static LogWindow& log_window(GameApp& app) { return app.log_window_; }
  static void apply_key_overrides(const GameApp& app) { app.apply_key_overrides(); }
  static sim::city::BasePriceSource stock_bases(const GameApp& app) { return app.stock_bases(); }
  static bool right_click_on_picture_button(GameApp& app) { return app.right_click_on_picture_button(); }
  static void draw_picture_label(GameApp& app, bool force, int only) { app.draw_picture_label(force, only); }
};

namespace fixtures {

// Fills the viewport's redraw rectangle with `colour` and records every viewport it is given.
class RecordingPainter final : public MapPainter {
 public:
  explicit RecordingPainter(std::uint8_t colour = 77) : colour_(colour) {}
  void draw(render::Framebuffer8& fb, const world::MapData& map, const render::MapViewport& viewport) override;
  const std::vector<render::MapViewport>& viewports() const { return viewports_; }
  void clear() { viewports_.clear(); }

 private:
  std::uint8_t colour_;
  std::vector<render::MapViewport> viewports_;
};

// Records what the sound board sends; holds every sample it was given, as a device that never
// drains on its own.
class RecordingSink final : public audio::AudioSink {
 public:
  struct Call {
    std::string op;  // "play", "queue" or "stop"
    audio::Channel channel = audio::Channel::effects;
    std::size_t samples = 0;
  };

  void play(audio::Channel channel, std::span<const std::int16_t> samples, std::uint32_t sample_rate,
            std::uint16_t channels) override;
  void queue(audio::Channel channel, std::span<const std::int16_t> samples) override;
  void stop(audio::Channel channel) override;
  std::size_t queued_samples(audio::Channel channel) const override;
  void set_volume(audio::Channel channel, float gain) override;

  const std::vector<Call>& calls() const { return calls_; }

 private:
  std::vector<Call> calls_;
  std::size_t held_[2]{};
};

// The window table of the application's tests: the ui kit's list table, its windows continued up
// to window 29.
formats::T6Fmt app_fmt();

// Everything the application is built from, owned together; must outlive the application.
struct AppKit {
  AppKit();
  AppKit(const AppKit&) = delete;
  AppKit& operator=(const AppKit&) = delete;

  // The resources over the members below; `fmt` may be replaced before the call.
  AppResources resources();
  // The temporary user folder; no maps, no mods, settings not written back, no videos.
  AppConfig config() const;

  testing::TempDir user;
  formats::T6Fmt fmt = app_fmt();
  ui::fixtures::FontSet fonts;
  formats::MessageTable dial = ui::fixtures::default_dial();
  formats::MessageTable pname = ui::fixtures::default_pname();
  // "OVER05.256" (640 x 480), "MENUSYS2.256" with the German labels, and the map screen's frame
  // pictures (among them "MENUSAT1.256" to "MENUSAT3.256" and "MENUSATA.256" to "MENUSATC.256").
  ui::fixtures::FakePictures pictures;
  // The render kit's palette, answered for every palette file and bank; the requests are kept.
  formats::Palette palette;
  std::vector<std::pair<std::string, std::int32_t>> palette_requests;
  RecordingPainter painter;
  RecordingSink sink;
};

// Runs the application as the program shell does: each `frame` sets the canvas, hands over the
// queued keys, then the queued pointer input through `GameApp::input` and `window_to_canvas`,
// then the queued presses, and calls `GameApp::frame(16667, true)`.
class AppDriver {
 public:
  static constexpr std::int64_t kFrameUs = 16667;

  // Changes the resources and the configuration before the application is built.
  using Setup = std::function<void(AppResources&, AppConfig&)>;

  explicit AppDriver(Settings settings = {}, render::Size canvas = {640, 480}, const Setup& setup = {});
  AppDriver(const AppDriver&) = delete;
  AppDriver& operator=(const AppDriver&) = delete;

  void frame();
  void frames(int count);
  // Frames until `us` of frame time have passed (a window that ignores early presses, say, takes
  // a click after ui::Desktop::kEarlyPressUs).
  void frames_for(std::int64_t us);

  // Input for the next frame. Window positions are in window pixels of `mapping`.
  void key(const ui::KeyInput& key) { keys_.push_back(key); }
  void press(std::uint16_t code) { presses_.push_back(code); }
  void move(float x, float y);
  void button(ui::Button button, bool down);
  // A move to the point, then a press and release of the left button.
  void click(float x, float y);
  // A frame, then the map screen with the title's flow closed and the map windows laid out, and
  // another frame; whether nothing modal is open at its end.
  bool enter_quiet_map_screen();

  void set_canvas_size(render::Size size) { canvas_ = size; }
  // How the window presents the canvas. While `mapping_follows_canvas` holds, each `frame` sets it
  // to the canvas shown 1:1 at the window's corner, after `set_canvas`.
  PointerMapping mapping;
  bool mapping_follows_canvas = true;

  GameApp& app() { return *app_; }
  AppKit& kit() { return *kit_; }

 private:
  struct PointerEvent {
    bool is_move = true;
    float x = 0;
    float y = 0;
    ui::Button button = ui::Button::left;
    bool down = false;
  };

  std::unique_ptr<AppKit> kit_;
  std::unique_ptr<GameApp> app_;
  render::Size canvas_;
  std::vector<ui::KeyInput> keys_;
  std::vector<PointerEvent> pointer_;
  std::vector<std::uint16_t> presses_;
};

}  // namespace fixtures
}  // namespace vlk::app
