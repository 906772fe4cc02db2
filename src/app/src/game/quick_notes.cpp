// Two small ways of telling the player something without a message box: the quick note, a
// one-line box near the top of the map screen after a quick save or load that map painting draws
// again until its time is up, and the note window that stands in for a window not offered yet.
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <vlk/app/windows/modal_window.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/ui/fmt_renderer.hpp>

namespace vlk::app {

namespace {

constexpr std::int64_t kQuickNoteUs = 1'500'000;
constexpr std::int32_t kNoteTop = 24;
constexpr std::int32_t kNoteHeight = 40;
// The note is centred on this span from the System menu's x.
constexpr std::int32_t kNoteSpan = 144;
constexpr std::int32_t kCharWidth = 8;

constexpr render::Size kNoteWindow{320, 104};
constexpr render::Point kNoteOnTitle{160, 188};
constexpr std::int32_t kNoteSaveId = 2000;
// The canvas under the note shown while a load waits for its slot's write.
constexpr std::int32_t kWaitNoteSave = 2010;
constexpr std::int32_t kNoteOk = 1000;
constexpr render::Rect kNoteOkRect{112, 70, 96, 22};
constexpr render::Point kNoteText{16, 40};

bool overlaps(const render::Rect& a, const render::Rect& b) {
  return std::max(a.x, b.x) < std::min(a.x + a.w, b.x + b.w) && std::max(a.y, b.y) < std::min(a.y + a.h, b.y + b.h);
}

// The box of a note of that text near the top of the screen, centred on the span from `span_x`
// and kept on a canvas of that width.
render::Rect note_box(std::string_view note, std::int32_t span_x, std::int32_t canvas_width) {
  const std::int32_t text_width = kCharWidth * static_cast<std::int32_t>(note.size());
  const std::int32_t w = text_width + 32;
  // Both widths are even, so the half is exact also when the note is wider than the span.
  const std::int32_t centred = span_x + (kNoteSpan - w) / 2;
  const std::int32_t x = centred < 0 ? 0 : std::min(centred, std::max(canvas_width - w, 0));
  return {x, kNoteTop, w, kNoteHeight};
}

void paint_note_box(ui::Desktop& desktop, std::string_view note, render::Rect box) {
  const std::int32_t text_width = kCharWidth * static_cast<std::int32_t>(note.size());
  formats::FmtRecord title;
  title.type = 'D';
  title.kind = formats::fmt_kind_of('D');
  title.numbers = {8, 10, text_width + 16, 20};
  title.text = std::string(note);
  formats::FmtWindow window;
  window.id = 0;
  window.width = static_cast<std::uint32_t>(box.w);
  window.height = kNoteHeight;
  window.records.push_back(std::move(title));
  const formats::T6Fmt layout({std::move(window)});
  const ui::FmtRenderer renderer(layout, desktop.fmt().fonts(), nullptr);
  ui::FmtDrawOptions options;
  options.satellite_stage = 3;
  renderer.draw(desktop.canvas(), 0, box.x, box.y, options);
}

}  // namespace

void GameApp::show_quick_note(Text note) {
  if (!desk_ || screen_ != Screen::map || classic()) return;
  quick_note_ = to_small_text(text(note, language()));
  quick_note_left_us_ = kQuickNoteUs;
  quick_note_rect_ = {};
  {
    ui::CursorPause pause(*desk_);
    const bool hover = desk_->hover().suspend(desk_->canvas());
    draw_quick_note({0, 0, canvas_.width(), canvas_.height()});
    desk_->hover().resume(desk_->canvas(), hover);
  }
  VLK_LOG_DEBUG("app", "quick note shown: '{}' at ({}, {})", formats::game_name_to_utf8(*quick_note_),
                quick_note_rect_.x, quick_note_rect_.y);
}

void GameApp::hide_quick_note() {
  if (!quick_note_) return;
  quick_note_.reset();
  map_dirty_ = true;
  VLK_LOG_DEBUG("app", "quick note hidden");
}

void GameApp::draw_quick_note(render::Rect clip) {
  if (!quick_note_ || !desk_) return;
  quick_note_rect_ = note_box(*quick_note_, layout_.system.x, canvas_.width());
  if (!overlaps(quick_note_rect_, clip)) return;
  paint_note_box(*desk_, *quick_note_, quick_note_rect_);
}

void GameApp::ShownWait::show() {
  shown_ = true;
  ui::Desktop* desk = app_.desk_.get();
  if (desk == nullptr) return;
  VLK_LOG_INFO("app", "shown: {}", said_());
  pointer_ = desk->cursor().image();
  desk->set_cursor_image(ui::hourglass_cursor(*pointer_));
  // The Classic canvas keeps the DOS game's screen: the hourglass alone says it.
  if (app_.classic()) return;
  const std::string shown_note = to_small_text(text(note_, app_.language()));
  // Below the System menu's bar on the map screen; on the title, in the middle of its top.
  const std::int32_t span_x =
      app_.screen_ == Screen::map ? app_.layout_.system.x : (app_.canvas_.width() - kNoteSpan) / 2;
  const render::Rect at = note_box(shown_note, span_x, app_.canvas_.width());
  const ui::CursorPause pause(*desk);
  if (desk->stack().save(desk->canvas(), kWaitNoteSave, at.x, at.y, at.w, at.h)) {
    box_ = at;
    paint_note_box(*desk, shown_note, box_);
    VLK_LOG_DEBUG("app", "wait note shown: '{}' at ({}, {})", formats::game_name_to_utf8(shown_note), box_.x, box_.y);
  }
}

bool GameApp::ShownWait::step() {
  if (!shown_) show();
  return !app_.saving_shown_ || app_.saving_shown_();
}

GameApp::ShownWait::~ShownWait() {
  ui::Desktop* desk = app_.desk_.get();
  if (!shown_ || desk == nullptr) return;
  try {
    if (pointer_) desk->set_cursor_image(*pointer_);
    if (box_.w > 0) {
      const ui::CursorPause pause(*desk);
      desk->stack().restore(desk->canvas(), kWaitNoteSave, box_.x, box_.y);
      // A quick note shown during the wait (the quick save that landed) lay partly over the note.
      const bool hover = desk->hover().suspend(desk->canvas());
      app_.draw_quick_note(box_);
      desk->hover().resume(desk->canvas(), hover);
    }
    // An open list drawn again during the wait shows its rows whole, the note's place included.
    app_.rows_changed();
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "the screen under the wait's note is not all back: {}", e.what());
  }
}

void GameApp::follow_pointer() {
  if (desk_) desk_->cursor().move(desk_->canvas().framebuffer(), desk_->input().position());
}

void GameApp::open_note(Text caption) {
  const std::string english(text_utf8(caption, Language::en));
  VLK_LOG_WARN("app", "window '{}' is not implemented yet", english);
  if (!desk_) return;
  render::Point at = kNoteOnTitle;
  if (screen_ == Screen::map) {
    const render::Rect& area = layout_.dialog_area;
    at = {area.x + (area.w - kNoteWindow.w) / 2, area.y + (area.h - kNoteWindow.h) / 2};
  }
  ModalWindow note;
  note.name = english;
  note.save_id = kNoteSaveId;
  note.rect = {at.x, at.y, kNoteWindow.w, kNoteWindow.h};
  note.caption = text(caption, language());
  WindowButton ok;
  ok.id = kNoteOk;
  ok.rect = kNoteOkRect;
  ok.label = text(Text::ok, language());
  ok.scrolls = true;
  note.buttons.push_back(std::move(ok));
  note.paint = [message = text(Text::not_implemented, language())](ui::Canvas& canvas, const ui::FmtFonts& fonts,
                                                                    render::Point origin) {
    draw_label(canvas, fonts, {origin.x + kNoteText.x, origin.y + kNoteText.y}, message);
  };
  open_window(std::move(note));
}

}  // namespace vlk::app
