#pragma once
// The notice queue (NoticeQueue): what waits to be shown to the player, one notice at a time, and
// the message box of the queue on the screen. Each notice knows whether it outlasts the game it
// was queued in: the outcomes of the program's own (a save, a recording or a whole-map picture
// that failed, the settings file that could not be written) are told whatever the player does
// next, while a game's own news and messages go with the game. Every change of what is queued or
// shown goes through here; the application only draws the box (its title flow) and tells the
// queue when the player closed it. No SDL, no drawing.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vlk/app/windows/window_context.hpp>
#include <vlk/ui/message.hpp>

namespace vlk::app {

struct GameAppAccess;

// One notice: a full-screen picture, a message, or a picture with its message.
struct Notice {
  std::string picture;
  PaletteChoice palette{};
  std::string clip;
  std::string animation;
  bool wait = true;
  std::uint32_t news = 0;
  std::optional<ui::ResolvedMessage> message;
  // Outlasts the game it was queued in: only the player closes it.
  bool lasting = false;
};

class NoticeQueue {
 public:
  // ---- the queue ----
  void push(Notice notice) { queued_.push_back(std::move(notice)); }
  // Back at the front: a notice taken and not shown to its end (a picture's message when the
  // screen was built again under it).
  void push_front(Notice notice) { queued_.push_front(std::move(notice)); }
  bool empty() const { return queued_.empty(); }
  const Notice& front() const { return queued_.front(); }
  // Takes the front notice off the queue to show it; the queue must not be empty.
  Notice take();
  const std::deque<Notice>& queued() const { return queued_; }

  // ---- the box on the screen ----
  // A message box is on the screen from now until the player closes it (`closed`) or it goes
  // without that (`put_back`).
  void showing(const ui::ResolvedMessage& message, bool lasting);
  // The player closed the box on the screen.
  void closed() { shown_.reset(); }
  // The box goes without the player having closed it (its flow is closed or built again): it
  // goes back to the front of the queue, to be shown again, with whether it outlasts the game.
  void put_back();
  const ui::ResolvedMessage* on_screen() const { return shown_ ? &shown_->message : nullptr; }

  // ---- the game ends ----
  // The game the notices were queued in has gone (a new game, a load's hand-over, the way to the
  // title, a replay opened, the end of the program) or the player asked for its end: what does
  // not outlast it goes, queued or on the screen (a box of the game's still drawn is then the
  // flow's alone, and is not put back). The one step that drops notices.
  void game_ends();

  // ---- what is left to tell ----
  // Something is queued or on the screen.
  bool open() const { return !queued_.empty() || shown_.has_value(); }
  // The texts of the messages that outlast the game, the box on the screen first, then the queue
  // in its order: UTF-8, one line each.
  std::vector<std::string> lasting_texts() const;

 private:
  friend struct GameAppAccess;  // tests put notices in place
  struct Shown {
    ui::ResolvedMessage message;
    bool lasting = false;
  };
  std::deque<Notice> queued_;
  std::optional<Shown> shown_;
};

}  // namespace vlk::app
