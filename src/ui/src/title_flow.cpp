/*
 * Runs the title screen as a state machine: the System menu stands over the title picture, a list
 * window can open from the menu, and a message box can stand over either. The caller starts it
 * with start() and then calls update() repeatedly; each update serves the one state held in
 * state_. While a message is up, resume_ keeps the state to go back to once the mouse buttons are
 * released. Settings such as menu_x, extras and hidden_items are copied when the menu opens, so an
 * open menu is hit-tested and closed with the values it was drawn with. Item codes not handled
 * here go out through on_item.
 */
#include <vlk/ui/title_flow.hpp>

#include <algorithm>
#include <array>
#include <utility>

#include <vlk/core/log.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::ui {

namespace {

constexpr std::string_view kTitlePicture = "OVER05.256";
constexpr std::string_view kMenuPicture = "MENUSYS2.256";

// These three ids open a list window in this class; the remaining menu codes are handled as close,
// quit or on_item.
bool is_list_item(std::uint16_t item) { return item >= 160 && item <= 162; }

// An entry of kind 0 does not count, even when its id matches.
bool has_box(const HitTable& table, std::uint16_t id) {
  return std::any_of(table.begin(), table.end(), [&](const HitEntry& e) { return e.kind != 0 && e.id == id; });
}

}  // namespace

// The order matters: the picture goes down first, the pointer gets its start position before it is
// shown, and the menu is drawn last so that it lies over the picture.
void TitleFlow::start(Desktop& desktop) {
  VLK_LOG_SCOPE("TitleFlow::start", "has_game={}", has_game);
  {
    // The inner block ends the pause right after the picture is drawn, before the cursor is moved
    // and shown.
    const CursorPause pause(desktop);
    (void)desktop.draw_picture(kTitlePicture, 0, 0, -1);
  }
  desktop.input().set_position(kStartPointer);
  desktop.cursor().move(desktop.canvas().framebuffer(), desktop.input().position());
  desktop.show_cursor();
  open_menu(desktop);
}

// Returns the plain picture when nothing is added or hidden, otherwise a composed one, and null
// when the picture cannot be had. The composed picture lives in composed_, so a later composition
// changes what an earlier pointer shows.
const formats::IndexedImage* TitleFlow::menu_picture(Desktop& desktop) {
  PictureSource* source = desktop.resources().pictures;
  const formats::IndexedImage* base = source != nullptr ? source->picture(kMenuPicture) : nullptr;
  if (base == nullptr) return nullptr;
  if (extras.empty() && hidden_items == 0) return base;
  if (base == composed_from_ && extras == composed_for_ && hidden_items == composed_hidden_) return &composed_;
  const auto labels = german_picture ? german_menu_labels() : std::span<const std::string_view>{};
  MenuLetters letters(*base, labels);
  const formats::BitmapFont* font = desktop.resources().fonts.asc16s;
  letters.set_fallback(font);
  composed_ = compose_system_menu(*base, extras, letters, font, hidden_items);
  // These fields are the key of the cached picture. They are set after the composition, so an
  // exception from compose_system_menu leaves the previous picture with its own key.
  composed_from_ = base;
  composed_for_ = extras;
  composed_hidden_ = hidden_items;
  return &composed_;
}

// A missing picture is only logged: the hit table is still built and the menu still takes input.
void TitleFlow::open_menu(Desktop& desktop) {
  VLK_LOG_DEBUG("ui", "System menu opened (game {}, {} remake items)", has_game, extras.size());
  if (const formats::IndexedImage* picture = menu_picture(desktop)) {
    desktop.draw_image(*picture, menu_x, 0, kMenuSaveId);
  } else {
    VLK_LOG_ERROR("ui", "picture MENUSYS2.256 is not available (System menu)");
  }
  // Copies of the public settings. update() compares the extras and the mask with the current ones
  // to notice a change, and close_menu needs the x at which the menu was drawn.
  open_menu_x_ = menu_x;
  menu_extras_ = extras;
  menu_hidden_ = hidden_items;
  menu_table_ = system_menu_table(has_game, menu_extras_, menu_hidden_);
  menu_open_ = true;
  menu_stamp_ = desktop.take_stamp();
  state_ = State::menu;
}

// Does not call on_menu_closed; update() does that itself when the user closes the menu.
void TitleFlow::close_menu(Desktop& desktop) {
  {
    const CursorPause pause(desktop);
    desktop.hover().clear(desktop.canvas());
  }
  desktop.close_window(kMenuSaveId, open_menu_x_, 0);
  state_ = State::closed;
  menu_open_ = false;
  covered_ = false;
  VLK_LOG_DEBUG("ui", "System menu closed");
}

// The state stays at menu. The flag alone makes update() skip the poll, menu_item_at return 0 and
// open_list refuse.
void TitleFlow::cover() {
  if (!menu_open_ || state_ != State::menu) return;
  VLK_LOG_DEBUG("ui", "System menu covered by a sub-window");
  covered_ = true;
}

void TitleFlow::uncover() {
  if (!covered_) return;
  VLK_LOG_DEBUG("ui", "System menu active again");
  covered_ = false;
}

// An open menu answers from the values it was opened with, a closed one from the current settings.
// An item without a slot gets its place from its id instead.
render::Point TitleFlow::subwindow_position(std::uint16_t item) const {
  const std::span<const MenuItem> items = menu_open_ ? menu_extras_ : extras;
  const std::uint8_t mask = menu_open_ ? menu_hidden_ : hidden_items;
  const std::int32_t x = menu_open_ ? open_menu_x_ : menu_x;
  const std::int32_t slot = system_menu_slot(item, items, mask);
  return slot < 0 ? system_menu_subwindow_position(item, x, 0) : system_menu_slot_position(slot, x, 0);
}

// Returns 0 both when no item lies under the point and when the menu takes no input.
std::uint16_t TitleFlow::menu_item_at(render::Point p) const {
  if (!menu_open_ || state_ != State::menu || covered_) return 0;
  const std::array<const HitTable*, 1> tables{&menu_table_};
  const auto hit = hit_test(tables, p, {open_menu_x_, 0});
  return hit ? static_cast<std::uint16_t>(hit->id) : 0;
}

bool TitleFlow::open_list(Desktop& desktop, std::uint16_t item) {
  if (!is_list_item(item)) return false;
  // A list already open is closed first. close_list leaves state_ alone, so it is set back to menu
  // here; otherwise the check below would refuse the new list. If the new item is then refused,
  // the earlier list stays closed.
  if (list_item_ != 0) {
    close_list(desktop);
    state_ = State::menu;
  }
  const char* reason = nullptr;
  if (!menu_open_ || state_ != State::menu || covered_) {
    reason = "the System menu takes no input";
  } else if (!has_box(menu_table_, item)) {
    reason = "the item is not in this menu";
  }
  if (reason != nullptr) {
    VLK_LOG_WARN("ui", "list window of menu item {:#x} not opened: {}", item, reason);
    return false;
  }
  open_list_window(desktop, item);
  return true;
}

// Reads list_window_id_, list_entries_ and list_pos_, so all three must be set before the call.
// The height is capped at 1048576 before the cast, which keeps it from turning negative.
std::size_t TitleFlow::rows_for(Desktop& desktop) const {
  const formats::FmtWindow& window = desktop.fmt().fmt().window(list_window_id_);
  return list_window_rows(list_entries_.size(), list_max_rows, list_pos_.y,
                          static_cast<std::int32_t>(std::min<std::uint32_t>(window.height, 1u << 20)), list_bottom,
                          list_shrink);
}

void TitleFlow::open_list_window(Desktop& desktop, std::uint16_t item) {
  list_window_id_ = item == 160 ? 0 : item == 162 ? 2 : 1;
  // Runs before the position and the rows are read, so whatever the callback changes is already
  // seen by both.
  if (on_list_open) on_list_open(item);
  list_item_ = item;
  list_pos_ = subwindow_position(item);
  list_top_ = 0;
  list_entries_ = list_rows ? list_rows(item) : std::vector<std::string>{};
  draw_list_window(desktop, rows_for(desktop));
  list_stamp_ = desktop.take_stamp();
  // refresh_list returns at once in any other state, so this must come before it. Without a
  // list_rows callback it returns as well, and the window stays as draw_list_window left it.
  state_ = State::list_window;
  refresh_list(desktop, false);
  VLK_LOG_DEBUG("ui", "list window {} of menu item {:#x} open: {} entries", list_window_id_, item, list_entries_.size());
}

// Opens the window without a scroll column, hence the cleared flag; refresh_list adds the column
// again if the entries need it. At least one row counts as visible, even when rows is 0.
void TitleFlow::draw_list_window(Desktop& desktop, std::size_t rows) {
  list_scrolls_ = false;
  list_visible_ = std::max<std::size_t>(rows, 1);
  const formats::FmtWindow& window = desktop.fmt().fmt().window(list_window_id_);
  list_extra_width_ = 0;
  if (list_widen > 0 && list_right > 0) {
    // The free space up to list_right, limited to list_widen. With list_right 640, x 300 and width
    // 200 the room is 140, so a list_widen of 100 gives 100; with width 400 the room is -60 and
    // nothing is added.
    const std::int64_t room = std::int64_t{list_right} - list_pos_.x - std::int64_t{window.width};
    list_extra_width_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(room, 0, list_widen));
  }
  // The standard size opens the window by its id; any other size needs a window built for it.
  if (rows == system_menu::list_rows && list_extra_width_ == 0) {
    list_built_.reset();
    list_ = desktop.open_window(list_window_id_, list_pos_.x, list_pos_.y);
    return;
  }
  VLK_LOG_DEBUG("ui", "list window {}: grown to {} rows, {} px wider", list_window_id_, rows, list_extra_width_);
  list_built_ = grown_list_window(window, rows, list_extra_width_);
  list_ = desktop.open_window(*list_built_, list_pos_.x, list_pos_.y);
}

void TitleFlow::refresh_list(Desktop& desktop, bool to_top) {
  if (state_ != State::list_window || !list_rows) return;
  if (to_top) list_top_ = 0;
  list_entries_ = list_rows(list_item_);
  const std::size_t rows = rows_for(desktop);
  // The window is opened anew when its row count changes, and also when it has a scroll column but
  // all entries now fit, since only a new window loses the column.
  if (rows != list_visible_ || (list_scrolls_ && rows >= list_entries_.size())) {
    desktop.close_window(static_cast<std::int32_t>(list_.id), list_pos_.x, list_pos_.y);
    draw_list_window(desktop, rows);
  }
  if (list_drive) draw_list_drive(desktop, list_pos_, list_drive(list_item_));
  std::size_t max_top = 0;
  if (list_entries_.size() > list_visible_) {
    // The last first row that still fills the window: 12 entries in 10 rows give 2. A list that
    // shrank has its list_top_ pulled back to this below.
    max_top = list_entries_.size() - list_visible_;
    if (!list_scrolls_) {
      VLK_LOG_DEBUG("ui", "list window {}: {} entries in {} rows, scroll column added", list_window_id_,
                    list_entries_.size(), list_visible_);
      // list_scrolls_ guards this, so repeated refreshes do not add the same hit entries twice.
      add_list_scroll_hits(list_.hits, list_visible_);
      list_scrolls_ = true;
    }
  }
  list_top_ = std::min(list_top_, max_top);
  draw_list_contents(desktop);
}

void TitleFlow::draw_list_contents(Desktop& desktop) {
  const CursorPause pause(desktop);
  const std::span<const std::string> all = list_entries_;
  // The offset is limited to the number of entries because subspan with a larger one is undefined.
  draw_list_rows(desktop, list_, list_pos_, all.subspan(std::min(list_top_, all.size())), list_visible_);
  decorate_list(desktop);
  if (list_scrolls_) {
    draw_list_scroll(desktop, list_pos_, list_top_, list_entries_.size(), list_visible_, track_drag_.thumb_held());
  }
}

// Moves by a signed number of rows and returns true only if the first row changed. With 12 entries
// in 10 rows and first row 1, +5 is cut to 2 and -3 to 0.
bool TitleFlow::scroll_list(Desktop& desktop, std::int64_t rows) {
  if (state_ != State::list_window || !list_scrolls_ || rows == 0) return false;
  const std::size_t count = list_entries_.size();
  const auto max_top = static_cast<std::int64_t>(count > list_visible_ ? count - list_visible_ : 0);
  const auto top = static_cast<std::size_t>(std::clamp(static_cast<std::int64_t>(list_top_) + rows, std::int64_t{0}, max_top));
  if (top == list_top_) return false;
  VLK_LOG_DEBUG("ui", "list window {}: first row {} -> {} of {}", list_window_id_, list_top_, top, count);
  list_top_ = top;
  // The hover is suspended while the rows under it are redrawn, and its former state is handed
  // back to resume.
  const bool was = desktop.hover().suspend(desktop.canvas());
  draw_list_contents(desktop);
  desktop.hover().resume(desktop.canvas(), was);
  return true;
}

// Gives the callback the screen rectangles of the visible rows. A row without a hit entry of kind
// 2 is left out, so there can be fewer rectangles than rows.
void TitleFlow::decorate_list(Desktop& desktop) {
  if (!list_decorate) return;
  std::vector<render::Rect> rects;
  for (std::size_t j = 0; j < list_visible_; ++j) {
    const auto id = static_cast<std::int32_t>(kListFirstRowId + j);
    const auto it = std::find_if(list_.hits.begin(), list_.hits.end(),
                                 [&](const HitEntry& e) { return e.kind == 2 && e.id == id; });
    if (it == list_.hits.end()) continue;
    // Hit entries are relative to the window and include both corners, so x1 10 and x2 19 make a
    // width of 10.
    rects.push_back({list_pos_.x + it->x1, list_pos_.y + it->y1, it->x2 - it->x1 + 1, it->y2 - it->y1 + 1});
  }
  list_decorate(desktop, list_item_, list_top_, rects);
}

// Leaves state_ to the caller. A list_item_ of 0 is what tells open_list and close that no list is
// open.
void TitleFlow::close_list(Desktop& desktop) {
  desktop.close_window(static_cast<std::int32_t>(list_.id), list_pos_.x, list_pos_.y);
  list_item_ = 0;
  list_scrolls_ = false;
  track_drag_ = ScrollTrackDrag{};
  list_top_ = 0;
  list_visible_ = system_menu::list_rows;
  list_entries_.clear();
  list_built_.reset();
}

void TitleFlow::show_message(Desktop& desktop, const ResolvedMessage& message) {
  // A message that replaces another keeps the first resume_; otherwise the flow would return to a
  // message state instead of the menu or list.
  if (state_ != State::message && state_ != State::release_wait) resume_ = state_;
  // A box still open is closed first, so its saved background never stays behind on the stack.
  if (message_.is_open()) message_.close(desktop);
  message_.set_one_click(message_one_click);
  message_.set_enter_anywhere(message_enter_anywhere);
  message_.open(desktop, message, &voice);
  shown_ = message;
  message_stamp_ = desktop.take_stamp();
  state_ = State::message;
}

// A box waiting for the button release still counts as the top one; with nothing open the result
// is 0.
std::uint64_t TitleFlow::top_stamp() const {
  switch (state_) {
    case State::menu:
      return menu_stamp_;
    case State::list_window:
      return list_stamp_;
    case State::message:
    case State::release_wait:
      return message_stamp_;
    case State::closed:
      break;
  }
  return 0;
}

// Closes from the top down: message, list, then menu. The state is set at the end for the case
// where no menu was open.
void TitleFlow::close(Desktop& desktop) {
  VLK_LOG_DEBUG("ui", "title flow closed (state {})", static_cast<int>(state_));
  if (state_ == State::message) message_.close(desktop);
  shown_.reset();
  if (list_item_ != 0) close_list(desktop);
  if (menu_open_) close_menu(desktop);
  state_ = State::closed;
}

void TitleFlow::update(Desktop& desktop) {
  switch (state_) {
    case State::closed:
      return;
    case State::release_wait: {
      PollArgs args;
      args.report_on_press = true;
      const PollResult result = desktop.poll(args);
      // Waits until both buttons are up and no code is reported, so the click that closed the box
      // does not also act on the window under it.
      if (result.code == 0 && !desktop.input().left_down() && !desktop.input().right_down()) {
        state_ = resume_;
        shown_.reset();
        // What the list shows may have changed while the box stood over it (a save reported).
        if (state_ == State::list_window) refresh_list(desktop, false);
      }
      return;
    }
    case State::message:
      if (message_.update(desktop)) {
        // Set before the callback, so that a box opened from there through show_message ends in
        // the message state and keeps resume_.
        state_ = State::release_wait;
        if (on_message_closed) on_message_closed();
      }
      return;
    case State::menu: {
      if (covered_) return;
      // Items changed while the menu was open (a language switched in a sub-window over it):
      // the menu is drawn again with them before it takes input.
      if (extras != menu_extras_ || hidden_items != menu_hidden_) {
        VLK_LOG_DEBUG("ui", "System menu drawn again: its remake items changed");
        {
          const CursorPause pause(desktop);
          desktop.hover().clear(desktop.canvas());
        }
        desktop.close_window(kMenuSaveId, open_menu_x_, 0);
        // open_menu reads menu_x, so the old position is lent to it for this call. A menu open at
        // 0 while menu_x is already 80 is drawn at 0 again, and menu_x is 80 afterwards.
        const std::int32_t x = std::exchange(menu_x, open_menu_x_);
        open_menu(desktop);
        menu_x = x;
      }
      const std::array<const HitTable*, 1> tables{&menu_table_};
      PollArgs args;
      args.dx = open_menu_x_;
      args.report_on_press = true;
      args.tables = tables;
      const std::uint16_t code = desktop.poll(args).code;
      if (code == 0) return;
      if (code == kCodeEsc || code == kMenuCloseCode) {
        // Without a game the menu cannot be closed by the user.
        if (!has_game) return;
        close_menu(desktop);
        if (on_menu_closed) on_menu_closed();
      } else if (is_list_item(code)) {
        open_list_window(desktop, code);
      } else if (code == kMenuLastItem) {
        if (on_quit) {
          on_quit(*this, desktop);
        } else {
          quit_ = true;
        }
      } else if (on_item) {
        on_item(*this, desktop, code);
      }
      return;
    }
    case State::list_window: {
      if (list_scrolls_) {
        const ScrollColumn column = list_scroll_column(list_visible_);
        const std::size_t visible = std::max(list_visible_, system_menu::list_rows);
        // follow yields an absolute first row, while scroll_list takes a difference, hence the
        // subtraction below.
        if (const auto top = track_drag_.follow(desktop.input(), list_pos_, column, list_top_, visible,
                                                list_entries_.size())) {
          (void)scroll_list(desktop, static_cast<std::int64_t>(*top) - static_cast<std::int64_t>(list_top_));
        }
        track_drag_.refresh(desktop, list_pos_, column, list_top_, visible, list_entries_.size());
      }
      const std::array<const HitTable*, 1> tables{&list_.hits};
      PollArgs args;
      args.dx = list_pos_.x;
      args.dy = list_pos_.y;
      args.report_on_press = true;
      args.tables = tables;
      const std::uint16_t code = desktop.poll(args).code;
      if (code == 0) return;
      if (code == kCodeEsc) {
        close_list(desktop);
        state_ = State::menu;
      } else if (list_scrolls_ && (code == kListScrollUpId || code == kListScrollDownId)) {
        (void)scroll_list(desktop, code == kListScrollUpId ? -1 : 1);
      } else if (on_item) {
        // A row code counts window rows, not entries: with list_top_ 3, kListFirstRowId + 2 stands
        // for entry 5, counted from 0.
        on_item(*this, desktop, code);
      }
      return;
    }
  }
}

}  // namespace vlk::ui
