/*
 * Prepares and runs the in-game message box. resolve_message turns a request into wrapped lines, a
 * title, a picture name and a voice clip name; MessageBox::open draws that result and starts the
 * voice, and update is then called until it returns true. Open state, window origin and voice
 * hooks are shared between these calls, and close_window ends them together.
 */
#include <vlk/ui/message.hpp>

#include <array>
#include <limits>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::ui {

namespace {

constexpr std::size_t kLineChars = 32;
// Clicks in the wait boxes and, if allowed, Enter are both turned into this code, so update
// handles them alike.
constexpr std::int32_t kWaitCode = 32;
constexpr std::size_t kLogTextLimit = 200;

bool closing_mark(char c) {
  static constexpr std::string_view kMarks = "!),.:;?";
  return kMarks.find(c) != std::string_view::npos;
}

// The table's record; a negative number is refused like one past the end.
const formats::MessageRecord& record(const formats::MessageTable& table, std::int32_t n) {
  if (n < 0) {
    throw formats::FormatError(
        fmt::format("message record {} requested but the table has {} records", n, table.records().size()));
  }
  return table.at(static_cast<std::size_t>(n));
}

}  // namespace

// Breaks at the last space that keeps a line within 32 characters. Empty text gives no lines, and
// text beyond max_lines is dropped without notice.
std::vector<std::string> wrap_message(std::string_view text, std::size_t max_lines) {
  std::string s;
  s.reserve(text.size());
  for (const char c : text) {
    if (c == ' ' && !s.empty() && s.back() == ' ') continue;
    s.push_back(c);
  }
  std::vector<std::string> lines;
  if (s.empty()) return lines;
  std::size_t p = 0;
  while (lines.size() < max_lines) {
    // Skipping one space is enough, because runs of spaces were reduced to one above.
    if (p < s.size() && s[p] == ' ') ++p;
    const std::size_t rest = s.size() - p;
    std::size_t length = 0;
    if (rest <= kLineChars) {
      length = rest;
    } else if ((p + 33 == s.size() || s[p + 33] == ' ') && closing_mark(s[p + 32])) {
      // A closing mark in 33rd place may hang over the limit if a space or the end follows, so it
      // is not carried to the next line with its word.
      length = 33;
    } else {
      // Stands when no space is found: a longer word is cut after 32 characters. The search stops
      // at 1, so every pass uses up text.
      length = kLineChars;
      for (std::size_t k = kLineChars; k >= 1; --k) {
        if (s[p + k] == ' ') {
          length = k;
          break;
        }
      }
    }
    lines.push_back(s.substr(p, length));
    p += length;
    if (p >= s.size()) break;
  }
  return lines;
}

bool message_text_fits(std::string_view text) {
  // Wrapping stops at 8 lines, not at the limit, so that text which is too long shows up as too
  // many lines.
  const auto lines = wrap_message(text, 8);
  if (lines.size() > kMessageFitLines) return false;
  for (const auto& line : lines) {
    if (line.size() * 8 > kMessageRowPixels) return false;
  }
  return true;
}

// Four is the number of lines resolve_message keeps. Row width is not checked here.
bool message_record_fits(std::string_view text) { return wrap_message(text, 8).size() <= 4; }

std::optional<ResolvedMessage> resolve_message(const MessageRequest& request, const formats::MessageTable& dial,
                                               const formats::MessageTable& pname, bool messages_on,
                                               PortraitRemap remap) {
  // Decided before any table is read, so a suppressed message cannot fail on a bad record number.
  if (!messages_on || request.dialog == 160) return std::nullopt;
  ResolvedMessage out;
  std::string text;
  std::int32_t speaker = 0;
  std::int64_t clip = 0;
  // Speakers below 1000 take their text from the dial table. From 1000 on the request brings its
  // own text and the number also holds the variant: 1005 is speaker 5 with variant 0, 1105 is
  // speaker 5 with variant 1.
  if (request.speaker < 1000) {
    const auto& r = record(dial, request.dialog);
    text = r.text;
    out.variant = r.prefix2;
    speaker = request.speaker;
    clip = request.dialog;
  } else {
    out.variant = 0;
    speaker = request.speaker - 1000;
    if (speaker >= 100) {
      out.variant = 1;
      speaker = static_cast<std::int32_t>(std::int64_t{request.speaker} - 1100);
    }
    text = request.own_text;
    // Only a warning: the text is still used, cut to four lines below.
    if (!message_text_fits(text)) {
      VLK_LOG_WARN("ui", "own message text does not fit the box (max {} lines of {} px): '{}'", kMessageFitLines,
                   kMessageRowPixels, log::untrusted(formats::game_name_to_utf8(text), kLogTextLimit));
    }
    // Own texts get clip numbers shifted by 990, so dialog 3 becomes 993.
    clip = std::int64_t{request.dialog} + 990;
  }
  const auto& who = record(pname, speaker);
  // The two prefixes are the tens and units of the portrait number: 1 and 7 give 17.
  out.portrait = who.prefix1 * 10u + who.prefix2;
  bool remapped = true;
  // At most one replacement applies, and a replaced number is not tested again.
  if (remap.f2557 && out.portrait == 17) {
    out.portrait = 31;
  } else if (remap.f2559 && out.portrait == 19) {
    out.portrait = 20;
  } else if (remap.f2558 && out.portrait == 28) {
    out.portrait = 18;
  } else if (remap.f2556 && out.portrait == 30) {
    out.portrait = 12;
  } else {
    remapped = false;
  }
  out.title = who.text;
  out.picture = fmt::format("F{:02}{}.256", out.portrait, out.variant);
  // Portrait 17 with clip 25 gives "11725.CD". A replaced portrait leaves the name empty, and open
  // then starts no voice.
  if (!remapped) out.voice_clip = fmt::format("1{:02}{}.CD", out.portrait, clip);
  out.lines = wrap_message(text, 4);
  return out;
}

void MessageBox::open(Desktop& desktop, const ResolvedMessage& message, const VoiceHooks* voice) {
  const std::string title = log::untrusted(formats::game_name_to_utf8(message.title), 40);
  VLK_LOG_SCOPE("MessageBox::open", "title={} portrait={} lines={}", title, message.portrait, message.lines.size());
  VLK_LOG_DEBUG("ui", "message box open: '{}', {} lines", title, message.lines.size());
  // A box still open is closed first: its saved background would otherwise stay in the stack
  // for good, and re-opened boxes would fill it.
  if (open_) close_window(desktop);

  const auto& area = desktop.screen_area();
  const render::Point corner = area ? render::Point{area->x, area->y} : render::Point{0, 0};
  // The box is placed from the right edge of the screen area, or of the framebuffer if there is no
  // area.
  origin_ = area ? render::Point{area->x + area->w - kWidthOffset, area->y + kY}
                 : render::Point{desktop.canvas().framebuffer().width() - kWidthOffset, kY};

  desktop.hide_cursor();
  // One press closes the box, which comes while the player is at something else.
  desktop.ignore_early_presses();
  (void)desktop.open_window(kWindowId, origin_.x, origin_.y);
  const bool was_visible = desktop.cursor().visible();
  desktop.hide_cursor();

  const formats::IndexedImage* portrait =
      desktop.resources().pictures != nullptr ? desktop.resources().pictures->picture(message.picture) : nullptr;
  // A missing picture or font does not stop the box from opening; it can still be dismissed.
  if (portrait != nullptr) {
    desktop.canvas().picture(*portrait, origin_.x + 2, origin_.y + 6);
  } else {
    VLK_LOG_WARN("ui", "portrait picture {} is missing", log::untrusted(message.picture, 40));
  }
  if (const formats::BitmapFont* font = desktop.resources().fonts.asc16l) {
    draw_text16(desktop.canvas(), *font, message.title, origin_.x + 104, origin_.y + 28, kTextColour, false);
    for (std::size_t i = 0; i < message.lines.size(); ++i) {
      draw_text16(desktop.canvas(), *font, message.lines[i], origin_.x + 104,
                  origin_.y + 47 + 19 * static_cast<std::int32_t>(i), kTextColour, false);
    }
  }
  if (was_visible) desktop.show_cursor();
  desktop.show_cursor();

  wait_table_.clear();
  // Corners are inclusive, so this box covers 640 by 400 pixels and a click anywhere in it counts
  // as an answer.
  wait_table_.push_back(make_box(1, kWaitCode, corner.x, corner.y, corner.x + 639, corner.y + 399, 0));
  if (one_click_) {
    const formats::FmtWindow& w = desktop.fmt().fmt().window(kWindowId);
    // Added in 64 bits and then capped, so an origin far to the right cannot overflow.
    const auto right = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{origin_.x} + w.width - 1,
                                                                        std::numeric_limits<std::int32_t>::max()));
    const auto bottom = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{origin_.y} + w.height - 1,
                                                                         std::numeric_limits<std::int32_t>::max()));
    wait_table_.push_back(make_box(1, kWaitCode, origin_.x, origin_.y, right, bottom, 0));
  }
  wait_table_.push_back(HitEntry{});

  open_ = true;
  // Only the pointer is kept, so the hooks must outlive the open box.
  voice_ = voice;
  if (voice_ != nullptr && voice_->start && !message.voice_clip.empty()) voice_->start(message.voice_clip);
}

// Returns true once the box is closed, or if none was open. With no voice playing, any code closes
// it.
bool MessageBox::update(Desktop& desktop) {
  if (!open_) return true;
  // Read before the poll, because a right press that was pending here and is gone afterwards marks
  // the Esc code as coming from that button.
  const bool right_before = desktop.input().right_pressed_pending();
  const std::array<const HitTable*, 1> tables{&wait_table_};
  PollArgs args;
  args.report_on_press = true;
  args.tables = tables;
  // A letter typed with Shift is a key like any other for the box (a poll passes it as no code).
  const std::optional<std::uint16_t> shifted = desktop.input().take_shifted_letter();
  PollResult result = shifted ? PollResult{*shifted, {}, {}, false, false} : desktop.poll(args);
  if (result.code == 0 && result.enter && enter_anywhere_) result.code = static_cast<std::uint16_t>(kWaitCode);
  if (result.code == 0) return false;
  if (voice_ != nullptr && voice_->playing && voice_->playing()) {
    if (result.code == kCodeEsc) {
      const bool from_right = right_before && !desktop.input().right_pressed_pending();
      if (voice_->stop) voice_->stop();
      // Esc from the keyboard ends only the voice and a further input closes the box; a right
      // click or one-click mode does both at once.
      if (!one_click_ && !from_right) {
        VLK_LOG_DEBUG("ui", "message voice stopped by Esc; the box waits");
        return false;
      }
    } else {
      // Outside one-click mode, other input is ignored while the voice plays.
      if (!one_click_) return false;
      if (voice_->stop) voice_->stop();
    }
  }
  close_window(desktop);
  return true;
}

void MessageBox::close(Desktop& desktop) {
  if (open_) close_window(desktop);
}

void MessageBox::close_window(Desktop& desktop) {
  // Must get the origin used for opening, which is why open closes an old box before it sets
  // origin_.
  desktop.close_window(static_cast<std::int32_t>(kWindowId), origin_.x, origin_.y);
  open_ = false;
  voice_ = nullptr;
}

}  // namespace vlk::ui
