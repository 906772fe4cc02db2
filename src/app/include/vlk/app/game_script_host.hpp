#pragma once
// What a game script may do to the running program: inject platform events through the real
// input path, map window positions to the canvas, and take pictures of the last frame.
#include <filesystem>
#include <string>

#include <vlk/app/game_app.hpp>
#include <vlk/platform/window.hpp>

namespace vlk::app {

class GameScriptHost {
 public:
  GameScriptHost() = default;
  GameScriptHost(const GameScriptHost&) = delete;
  GameScriptHost& operator=(const GameScriptHost&) = delete;
  virtual ~GameScriptHost() = default;

  // Handles the event exactly as one polled from the platform.
  virtual void inject(const platform::Event& event) = 0;
  virtual PointerMapping mapping() const = 0;
  // The canvas (or, with `window`, the whole window) of the last converted frame as a PNG;
  // returns the error text, empty on success.
  virtual std::string shot(const std::filesystem::path& path, bool window) = 0;
};

}  // namespace vlk::app
