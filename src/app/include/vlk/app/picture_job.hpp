#pragma once
// The picture of the whole map, drawn and written on a worker thread while the game goes on. The
// worker owns its input (a copy of the map, the palette and the HD sprites); it shares with the
// main thread only the job's state: the percent done, the cancel request, the done flag (under its
// lock) and the result, which is read only after done was seen.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <vlk/content/image_export.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/map_graphics.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/world/game_tables.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::app {

// The map graphics and the program-file tables a map renderer needs, copied, so that a worker
// thread can draw the whole map while the game goes on.
struct MapRenderKit {
  render::MapGraphics graphics;
  world::GameTables tables;
};

// Everything the worker needs; it owns all of it once the job starts (the kit is shared read-only).
struct PictureInput {
  explicit PictureInput(world::MapData map_data) : map(std::move(map_data)) {}

  std::shared_ptr<const MapRenderKit> kit;
  world::MapData map;
  formats::Palette palette{};
  std::optional<render::HdSpriteSet> hd;
  formats::Palette reference{};  // the palette the HD sprites refer to
  std::int32_t scale = 1;        // 1, or the HD scale
  content::ImageFormat format = content::ImageFormat::bmp;
  std::filesystem::path file;
};

struct PictureResult {
  bool ok = false;
  std::filesystem::path file;
  std::string error;  // English; empty when ok
  std::int32_t width = 0;
  std::int32_t height = 0;
};

class PictureJob {
 public:
  struct State {
    std::atomic<int> percent{0};
    std::atomic<bool> cancel{false};
    mutable std::mutex mutex;
    mutable std::condition_variable done_changed;
    bool done = false;  // under `mutex`
    PictureResult result;
  };

  // Starts the worker at once.
  explicit PictureJob(PictureInput input);
  // Asks the worker to stop at its next band and waits for it.
  ~PictureJob();
  PictureJob(const PictureJob&) = delete;
  PictureJob& operator=(const PictureJob&) = delete;

  int percent() const { return state_->percent.load(); }
  bool finished() const;
  // Blocks until the worker is done.
  void wait() const;
  // Moves the result out; only after `finished` returned true.
  PictureResult take();

 private:
  std::shared_ptr<State> state_;
  std::thread worker_;
};

// The worker's work: draws the whole map and writes it; stores the progress in `percent` and stops
// when `cancel` is set. Never throws.
PictureResult make_map_picture(PictureInput input, std::atomic<int>& percent, const std::atomic<bool>& cancel);
// "yyyymmdd-hhmmss" of the local time.
std::string picture_time_stamp(std::chrono::system_clock::time_point t);
// "T6MAP-{stamp}.{ext}" in the folder, else with "-2" to "-999" before the extension, the first
// that does not exist; "-x" when all are taken.
std::filesystem::path unique_picture_path(const std::filesystem::path& folder, std::string_view stamp,
                                          content::ImageFormat format);

}  // namespace vlk::app
