/*
 * Windows that never stay on screen: each open() does its one job and returns Step::close at once.
 * One leaves the player a message, one only a trace line in the log, and one passes a stored
 * LegacyWindow on to the context. The make functions at the end hand them out as plain GameWindow
 * pointers, so a caller treats them like any other window.
 */
#include <vlk/app/windows/stubs.hpp>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::app {

Step StubWindow::open(WindowContext& ctx) {
  VLK_LOG_WARN("app", "window '{}' ({}, T6.FMT {}) is not implemented yet", entry_->name, entry_->title,
               entry_->fmt_id);
  ctx.own_message(fmt::format("{}: {}", to_game_text(entry_->title), text(Text::not_implemented, ctx.language())));
  return Step::close;
}

Step SilentWindow::open(WindowContext&) {
  VLK_LOG_TRACE("app", "window '{}' is not implemented yet", entry_->name);
  return Step::close;
}

Step LegacyHandOver::open(WindowContext& ctx) {
  VLK_LOG_DEBUG("app", "window '{}': the remake's own window stands in", entry_->name);
  ctx.open_legacy(legacy_);
  return Step::close;
}

std::unique_ptr<GameWindow> make_stub_window(const WindowEntry& row) { return std::make_unique<StubWindow>(row); }
std::unique_ptr<GameWindow> make_silent_window(const WindowEntry& row) { return std::make_unique<SilentWindow>(row); }
std::unique_ptr<GameWindow> make_legacy_window(const WindowEntry& row, LegacyWindow legacy) {
  return std::make_unique<LegacyHandOver>(row, legacy);
}

}  // namespace vlk::app
