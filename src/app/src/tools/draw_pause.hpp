#pragma once
// Takes the software pointer and the hover highlight off the screen while a window redraws parts
// of itself, and puts both back afterwards, so neither ends up drawn over or saved.
#include <vlk/ui/desktop.hpp>

namespace vlk::app::tools {

class DrawPause {
 public:
  explicit DrawPause(ui::Desktop& desktop)
      : desktop_(desktop), cursor_(desktop), hover_(desktop.hover().suspend(desktop.canvas())) {}
  ~DrawPause() { desktop_.hover().resume(desktop_.canvas(), hover_); }
  DrawPause(const DrawPause&) = delete;
  DrawPause& operator=(const DrawPause&) = delete;

 private:
  ui::Desktop& desktop_;
  ui::CursorPause cursor_;
  bool hover_;
};

}  // namespace vlk::app::tools
