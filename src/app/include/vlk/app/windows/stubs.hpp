#pragma once
// Windows that do their one thing when they open and close at once: a stub for a window that is
// not built yet (a notice naming it), a silent window for work done without a window, and a
// hand-over to one of the application's own windows.
#include <memory>

#include <vlk/app/windows/game_window.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_context.hpp>

namespace vlk::app {

class StubWindow : public GameWindow {
 public:
  explicit StubWindow(const WindowEntry& row) : entry_(&row) {}
  Step open(WindowContext& ctx) override;

 private:
  const WindowEntry* entry_;
};

class SilentWindow : public GameWindow {
 public:
  explicit SilentWindow(const WindowEntry& row) : entry_(&row) {}
  Step open(WindowContext& ctx) override;

 private:
  const WindowEntry* entry_;
};

class LegacyHandOver : public GameWindow {
 public:
  LegacyHandOver(const WindowEntry& row, LegacyWindow legacy) : entry_(&row), legacy_(legacy) {}
  Step open(WindowContext& ctx) override;

 private:
  const WindowEntry* entry_;
  LegacyWindow legacy_;
};

std::unique_ptr<GameWindow> make_stub_window(const WindowEntry& row);
std::unique_ptr<GameWindow> make_silent_window(const WindowEntry& row);
std::unique_ptr<GameWindow> make_legacy_window(const WindowEntry& row, LegacyWindow legacy);

}  // namespace vlk::app
