#pragma once
// Character messages: a message request resolved to title, portrait, voice clip and wrapped
// lines, the fit tests other parts check texts with, and the message box that shows one and
// waits for the player.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/formats/texts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::ui {

class Desktop;

struct MessageRequest {
  std::int32_t speaker = 0;  // below 1000 a speaker of the game's table; 1000 and above an own text
  std::int32_t dialog = 0;   // record in the dialogue table; for own texts only the voice clip
  std::string own_text;      // game code page; used from speaker 1000 on
};

// Each flag redirects one portrait number.
struct PortraitRemap {
  bool f2557 = false;  // 17 -> 31
  bool f2559 = false;  // 19 -> 20
  bool f2558 = false;  // 28 -> 18
  bool f2556 = false;  // 30 -> 12
};

struct ResolvedMessage {
  std::string title;
  std::uint32_t portrait = 0;
  std::uint32_t variant = 0;
  std::string picture;     // "F{portrait:02}{variant}.256"
  std::string voice_clip;  // "1{portrait:02}{clip}.CD", empty when none is to be played
  std::vector<std::string> lines;  // at most 4
};

// Any of them may be empty.
struct VoiceHooks {
  std::function<void(const std::string& clip)> start;
  std::function<bool()> playing;
  std::function<void()> stop;
};

inline constexpr std::size_t kMessageFitLines = 3;
inline constexpr std::size_t kMessageRowPixels = 256;

// Lines of at most 32 characters (33 when the 33rd is a closing punctuation mark before a blank
// or the end), broken at blanks; text beyond `max_lines` lines is dropped.
std::vector<std::string> wrap_message(std::string_view text, std::size_t max_lines);
// At most 3 lines of at most 256 pixels (32 characters) each.
bool message_text_fits(std::string_view text);
// At most 4 lines.
bool message_record_fits(std::string_view text);
// None when messages are off or the dialogue is 160. A number outside a table throws the
// table's FormatError.
std::optional<ResolvedMessage> resolve_message(const MessageRequest& request, const formats::MessageTable& dial,
                                               const formats::MessageTable& pname, bool messages_on,
                                               PortraitRemap remap);

// Window 24 of the window table at the bottom right of the game's screen.
class MessageBox {
 public:
  static constexpr std::size_t kWindowId = 24;
  static constexpr std::int32_t kY = 336;
  static constexpr std::int32_t kWidthOffset = 416;

  // Draws the box (closing a box that is still open first) and starts the voice. The hooks are
  // held until the box closes.
  void open(Desktop& desktop, const ResolvedMessage& message, const VoiceHooks* voice);
  // One poll; true once the box is closed (also when it was not open).
  bool update(Desktop& desktop);
  void close(Desktop& desktop);

  bool is_open() const { return open_; }
  render::Point origin() const { return origin_; }
  void set_one_click(bool on) { one_click_ = on; }
  bool one_click() const { return one_click_; }
  // Enter closes the box wherever the pointer is (the Modern interface: on a canvas larger than
  // the DOS game's screen the pointer can rest where the wait area does not reach); off, Enter
  // clicks where the pointer is, as in the DOS game.
  void set_enter_anywhere(bool on) { enter_anywhere_ = on; }
  bool enter_anywhere() const { return enter_anywhere_; }
  const HitTable& wait_table() const { return wait_table_; }

 private:
  void close_window(Desktop& desktop);

  bool open_ = false;
  bool one_click_ = false;
  bool enter_anywhere_ = false;
  render::Point origin_{};
  const VoiceHooks* voice_ = nullptr;
  HitTable wait_table_;
};

}  // namespace vlk::ui
