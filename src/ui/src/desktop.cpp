/*
 * Ties the pointer, hover highlight, window stack and input to one framebuffer. The drawing
 * operations hide the pointer through CursorPause and clear the highlight before they save,
 * restore or paint pixels, so neither ends up in a saved background. begin_frame discards mouse
 * presses that came too soon, judged by what frame_shown recorded, and poll then handles what is
 * left.
 */
#include <vlk/ui/desktop.hpp>

#include <algorithm>
#include <limits>
#include <utility>

#include <vlk/core/log.hpp>

namespace vlk::ui {

namespace {

// The table of a desktop without one: every window number is refused by it.
const formats::T6Fmt& no_windows() {
  static const formats::T6Fmt empty({});
  return empty;
}

constexpr std::int64_t kLongestFrameUs = 100'000;

std::int32_t side(std::uint32_t v) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(v, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// The earlier state is remembered, so pauses nest: an inner one finds the pointer hidden and
// leaves it for the outer one to show.
CursorPause::CursorPause(Desktop& desktop) : desktop_(desktop), was_visible_(desktop.cursor().visible()) {
  desktop_.hide_cursor();
}

CursorPause::~CursorPause() {
  if (was_visible_) desktop_.show_cursor();
}

Desktop::Desktop(render::Framebuffer8& fb, const UiResources& resources, const CursorImage& cursor)
    : canvas_(fb),
      cursor_(cursor),
      res_(resources),
      fmt_(res_.fmt != nullptr ? *res_.fmt : no_windows(), res_.fonts, res_.tile_pictures) {
  cursor_.move(fb, kStartPointer);
  input_.set_position(kStartPointer);
}

void Desktop::set_texts(const formats::T6Fmt* fmt, const formats::MessageTable* dial,
                        const formats::MessageTable* pname) {
  if (fmt == nullptr) {
    VLK_LOG_ERROR("ui", "Desktop::set_texts without T6.FMT; the texts stay as they are");
    return;
  }
  res_.fmt = fmt;
  res_.dial = dial;
  res_.pname = pname;
  fmt_ = FmtRenderer(*fmt, res_.fonts, res_.tile_pictures);
}

DrawnWindow Desktop::open_window(std::size_t number, std::int32_t x, std::int32_t y, const FmtDrawOptions& options) {
  VLK_LOG_SCOPE("Desktop::open_window", "id={} at={},{}", number, x, y);
  const CursorPause pause(*this);
  hover_.clear(canvas_);
  // The lookup comes before the save, so a refused number leaves nothing on the stack. The save
  // must precede the drawing, or closing would put back the window itself.
  const formats::FmtWindow& window = fmt_.fmt().window(number);
  (void)stack_.save(canvas_, static_cast<std::int32_t>(std::min<std::size_t>(number, std::numeric_limits<std::int32_t>::max())),
                    x, y, side(window.width), side(window.height));
  return fmt_.draw(canvas_, number, x, y, options);
}

DrawnWindow Desktop::open_window(const formats::FmtWindow& window, std::int32_t x, std::int32_t y,
                                 const FmtDrawOptions& options) {
  VLK_LOG_SCOPE("Desktop::open_window", "built window id={} {}x{} at={},{}", window.id, window.width, window.height, x, y);
  const CursorPause pause(*this);
  hover_.clear(canvas_);
  const auto id = static_cast<std::int32_t>(window.id);
  (void)stack_.save(canvas_, id, x, y, side(window.width), side(window.height));
  // Number 0 keeps a built window out of the special cases draw_window has for certain numbers,
  // such as the bars 70 to 72; the real id is filled in afterwards.
  DrawnWindow drawn = fmt_.draw_window(canvas_, window, 0, x, y, options);
  drawn.id = window.id;
  return drawn;
}

void Desktop::close_window(std::int32_t id, std::int32_t x, std::int32_t y) {
  const CursorPause pause(*this);
  hover_.clear(canvas_);
  (void)stack_.restore(canvas_, id, x, y);
}

void Desktop::draw_image(const formats::IndexedImage& image, std::int32_t x, std::int32_t y, std::int32_t save_id) {
  const CursorPause pause(*this);
  hover_.clear(canvas_);
  // A negative save_id draws without saving what lies beneath.
  if (save_id >= 0) (void)stack_.save(canvas_, save_id, x, y, side(image.width), side(image.height));
  canvas_.picture(image, x, y);
}

bool Desktop::draw_picture(std::string_view name, std::int32_t x, std::int32_t y, std::int32_t save_id) {
  const formats::IndexedImage* image = res_.pictures != nullptr ? res_.pictures->picture(name) : nullptr;
  if (image == nullptr) {
    VLK_LOG_ERROR("ui", "picture {} is not available (draw at {},{})", log::untrusted(name, 80), x, y);
    return false;
  }
  draw_image(*image, x, y, save_id);
  return true;
}

void Desktop::begin_frame(std::int64_t elapsed_us) {
  // A frame counts at most a tenth of a second, so that a long frame (the one that drew the window
  // on a slow disk, a stalled window) does not use the quarter second up before the player has
  // seen the window.
  clock_us_ += std::clamp<std::int64_t>(elapsed_us, 0, kLongestFrameUs);
  const bool early = clock_us_ < early_until_us_ && stack_.holds(early_since_);
  if (early && (input_.left_presses() > 0 || input_.right_presses() > 0)) {
    VLK_LOG_DEBUG("ui", "press dropped: the window on top came {} ms ago",
                  (clock_us_ - early_until_us_ + kEarlyPressUs) / 1000);
  }
  // Presses are also dropped while stamps_ differs from the value frame_shown last copied, that
  // is, before the latest change has been shown.
  if (stamps_ != shown_stamps_ || early) input_.clear_presses();
}

void Desktop::frame_shown() {
  shown_stamps_ = stamps_;
  // The exchange starts the wait once, when the frame is first shown, so later frames do not
  // prolong it.
  if (std::exchange(early_pending_, false)) early_until_us_ = clock_us_ + kEarlyPressUs;
}

PollResult Desktop::poll(const PollArgs& args) {
  PollResult result = input_.poll(args);
  const CursorPause pause(*this);
  // The pointer is hidden here, so the move just records the position and the end of the pause
  // draws it there. For the same reason the hover update gets the visibility from before the
  // pause.
  cursor_.move(canvas_.framebuffer(), input_.position());
  hover_.update(canvas_, result.hover, pause.was_visible());
  if (result.code != 0 && result.hover) {
    // Equal values mean hold mode, the opposite of the press mode InputRouter::poll works out. The
    // highlight is then removed on a reported event, and a later poll over the same box paints it
    // again.
    const bool inverted = (result.hover->flags & kFlagInvertMode) != 0;
    if (inverted == args.report_on_press) hover_.clear(canvas_);
  }
  return result;
}

}  // namespace vlk::ui
