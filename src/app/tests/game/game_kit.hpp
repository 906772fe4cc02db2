#pragma once
// Games of the application on the simulation kit's fixture game: the playable maps of the
// configuration (the fixture map held in memory or written as a map folder), the fixture game's
// program-file tables with texts put at data-segment offsets, and a driver whose application
// already shows the map screen of a new game. Nothing here comes from the game.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/user_data.hpp>
#include <vlk/app/tools/tool_geometry.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/picking.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/trackwork.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include "../session/session_kit.hpp"

namespace vlk::app::game_kit {

// Settings of the game tests: messages off, so that only forced messages stop the ticks; the
// Modern canvas, or the Classic one.
inline Settings quiet_settings(bool classic_canvas = false) {
  Settings s;
  s.messages = false;
  s.extras.classic_canvas = classic_canvas;
  return s;
}

// A save handed to the writer (`given`, the result of save_slot, quick_save or autosave), waited
// for: true when it was given and landed.
inline bool landed(GameApp& app, bool given) {
  if (!given) return false;
  app.finish_saves();
  return app.last_save_landed().value_or(false);
}

// The quiet settings in English.
inline Settings english(bool classic_canvas = false) {
  Settings s = quiet_settings(classic_canvas);
  s.language = Language::en;
  return s;
}

// The fixture game's tables with each text NUL-terminated in a data window of its own, found
// before the tables' own windows; the offsets in `missing` lie in no window.
inline world::GameTables tables_with_texts(const std::vector<std::pair<std::uint16_t, std::string>>& texts,
                                           const std::vector<std::uint16_t>& missing = {}) {
  world::GameTables t = session_kit::tables();
  std::erase_if(t.text_windows, [&](const world::DgroupWindow& w) {
    return std::any_of(missing.begin(), missing.end(),
                       [&](std::uint16_t ds) { return ds >= w.ds && ds < w.ds + w.bytes.size(); });
  });
  for (const auto& [ds, text] : texts) {
    world::DgroupWindow w;
    w.ds = ds;
    w.bytes.assign(text.begin(), text.end());
    w.bytes.push_back(0);
    t.text_windows.insert(t.text_windows.begin(), std::move(w));
  }
  return t;
}

// The application's window table: the kit's, continued up to window 99, so that the game windows
// of the registry can be drawn.
inline const formats::T6Fmt& game_fmt() {
  static const formats::T6Fmt fmt = [] {
    ui::fixtures::FmtText text = ui::fixtures::list_fmt_text();
    text.pad_to(100);
    return text.read();
  }();
  return fmt;
}

// The fixture map held in memory, as a mod map is.
inline MapEntry memory_map(std::string name = "FIXTURE") {
  MapEntry m;
  m.scenario = session_kit::kScenario;
  m.folder = "fixture-mod/maps/FIXTURE";
  m.name = std::move(name);
  m.files = std::make_shared<const save::SaveSet>(session_kit::map_set());
  return m;
}

// The sim kit's open station site (straight rail on open ground at level 0) as a map of its own.
inline MapEntry station_site_map() {
  MapEntry m = memory_map("BAHNHOF");
  m.files = std::make_shared<const save::SaveSet>(session_kit::station_site_set());
  return m;
}

// A large station built by the station tool on the rail of a running game of `station_site_map`,
// whose building row counts as station cells; a cell (level 0) of its platforms that shows a
// station sprite, none when the tool refused.
inline std::optional<render::Point> build_site_station(GameSession& session) {
  const sim::fixtures::StationSite site{0};
  sim::cmd::StationTool tool;
  tool.type = 4;
  tool.x = site.cursor.x;
  tool.ys = site.cursor.y;
  tool.view_level = 15;
  if (session.simulation().execute_now(tool, false).reason != sim::cmd::Reason::none) return std::nullopt;
  sim::transport::Network& net = *session.network();
  for (const std::uint8_t sprite : sim::fixtures::station::kLargeRow) {
    net.tables.set_u8(sim::fixtures::kOccupancyTable + sprite, 0xF0);
  }
  for (int dy = -6; dy <= 6; ++dy) {
    for (int dx = -6; dx <= 6; ++dx) {
      const render::Point c{net.stations.x(0) + dx, net.stations.y(0) + dy};
      if (sim::transport::platform_lookup(net, c.x, c.y, 0).station == 0 &&
          sim::transport::occupancy(net, c.x, c.y, 0) == 0xF0) {
        return c;
      }
    }
  }
  return std::nullopt;
}

// The middle of a cell's diamond: the mean of its four corners.
inline render::Point diamond_middle(const render::Diamond& d) {
  return render::Point{(d.corner[0].x + d.corner[1].x + d.corner[2].x + d.corner[3].x) / 4,
                       (d.corner[0].y + d.corner[1].y + d.corner[2].y + d.corner[3].y) / 4};
}

// The canvas pixel in the middle of map cell `cell` of level 0 as the main view shows it; none
// without a view.
inline std::optional<render::Point> ground_cell_point(GameApp& app, render::Point cell) {
  const std::optional<render::MapViewport> view = app.window_context().map_viewport();
  if (!view) return std::nullopt;
  return diamond_middle(
      render::cell_diamond(*view, tools::flat_heights(), {cell.x, cell.y + 6}, tools::kPlaneLevel));
}

// The fixture map written as a map folder.
// The middle of the box `code` of the open game window `name`; none without it.
inline std::optional<render::Point> window_point(GameApp& app, std::string_view name, std::uint16_t code) {
  const WindowManager& windows = GameAppAccess::game_windows(app);
  const std::vector<std::string_view> names = windows.names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != name) continue;
    const GameWindow* w = windows.window_at(i);
    for (const ui::HitTable& table : w->hit_tables()) {
      for (const ui::HitEntry& e : table) {
        if (e.kind != 0 && e.id == code) {
          return render::Point{w->hit_offset().x + (e.x1 + e.x2) / 2, w->hit_offset().y + (e.y1 + e.y2) / 2};
        }
      }
    }
  }
  return std::nullopt;
}

inline MapEntry folder_map(const std::filesystem::path& folder) {
  session_kit::write_map_folder(folder);
  MapEntry m;
  m.scenario = session_kit::kScenario;
  m.folder = folder;
  m.name = "FOLDER";
  return m;
}

// A set-up with the given tables (the fixture tables when null) and maps (one map in memory when
// empty).
inline fixtures::AppDriver::Setup with_maps(std::vector<MapEntry> maps = {}, const world::GameTables* tables = nullptr) {
  return [maps = std::move(maps), tables](AppResources& r, AppConfig& c) {
    r.ui.fmt = &game_fmt();
    r.tables = tables != nullptr ? tables : &session_kit::tables();
    c.maps = maps.empty() ? std::vector<MapEntry>{memory_map()} : maps;
  };
}

// A set-up as `base` whose settings are written back to the temporary user folder.
inline fixtures::AppDriver::Setup persisting(fixtures::AppDriver::Setup base = with_maps()) {
  return [base = std::move(base)](AppResources& r, AppConfig& c) {
    if (base) base(r, c);
    c.persist_settings = true;
  };
}

// The settings as the settings file of `app`'s user folder holds them once the writer has written
// what it was given; empty without the file.
inline std::optional<Settings> stored_settings(GameApp& app) {
  app.finish_saves();
  const std::filesystem::path file = GameAppAccess::config(app).dirs.config_file();
  if (!std::filesystem::exists(file)) return std::nullopt;
  bool found = false;
  Settings stored = load_settings(file, found);
  return found ? std::optional<Settings>(std::move(stored)) : std::nullopt;
}

// A driver on the map screen of a new game on the first map: one frame on the title screen,
// then `new_game(0)`. What the game's start queued (the news page of the run's first game, the
// intro) is taken off the queue, so that a test starts on a quiet map screen, unless
// `keep_start_notices` is set.
struct GameDriver {
  explicit GameDriver(Settings settings = quiet_settings(), fixtures::AppDriver::Setup setup = with_maps(),
                      bool keep_start_notices = false)
      : d(std::move(settings), {640, 480}, setup) {
    d.frame();
    started = d.app().new_game(0);
    if (!keep_start_notices) GameAppAccess::notices(d.app()).clear();
  }
  GameApp& app() { return d.app(); }
  GameSession& session() { return *d.app().session(); }

  fixtures::AppDriver d;
  bool started = false;
};

// A running game on the map screen of a canvas of that size (Modern, or the Classic canvas) with
// one to three views, on the given tables (the fixture tables when null).
struct ViewsScreen {
  explicit ViewsScreen(render::Size canvas, int views = 1, bool classic = false,
                       const world::GameTables* tables = nullptr)
      : g(quiet_settings(classic), with_maps({}, tables)) {
    g.d.set_canvas_size(canvas);
    g.d.frame();
    if (views >= 2) app().set_dual(true);
    if (views >= 3) app().open_third_view();
    g.d.frame();
  }
  GameApp& app() { return g.app(); }
  MapWindowView& view(int w) { return GameAppAccess::views(app())[static_cast<std::size_t>(w)]; }

  GameDriver g;
};

}  // namespace vlk::app::game_kit
