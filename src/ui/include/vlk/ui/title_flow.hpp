#pragma once
// The System menu and what hangs on it: the title picture, the menu (composed with the program's
// own items), the list windows of new game, load and save, and message boxes on top. What an
// item does is up to the owner: the flow reports item and list codes through its callbacks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <vlk/formats/indexed_image.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/ui/fmt_renderer.hpp>
#include <vlk/ui/hit.hpp>
#include <vlk/ui/list_window.hpp>
#include <vlk/ui/message.hpp>
#include <vlk/ui/system_menu.hpp>

namespace vlk::ui {

class Desktop;

class TitleFlow {
 public:
  enum class State : std::uint8_t { menu = 0, list_window = 1, message = 2, release_wait = 3, closed = 4 };

  static constexpr std::int32_t kMenuSaveId = 1014;
  static constexpr render::Point kStartPointer{420, 20};

  // Callbacks; each may be empty.
  std::function<void(TitleFlow&, Desktop&, std::uint16_t code)> on_item;
  std::function<void(TitleFlow&, Desktop&)> on_quit;
  std::function<void()> on_menu_closed;
  // The player closed the message box shown (the flow waits for the button's release after it).
  std::function<void()> on_message_closed;
  // The entries of the list of item 160, 161 or 162 (game code page, row layouts of the list rows).
  std::function<std::vector<std::string>(std::uint16_t item)> list_rows;
  std::function<void(Desktop&, std::uint16_t item, std::size_t top, std::span<const render::Rect> rows)> list_decorate;
  std::function<char(std::uint16_t item)> list_drive;
  std::function<void(std::uint16_t item)> on_list_open;
  VoiceHooks voice;

  // Settings, read when the menu or a list opens; changed `extras` or `hidden_items` draw an open
  // menu again as soon as it takes input.
  bool has_game = false;
  std::vector<MenuItem> extras;
  std::uint8_t hidden_items = 0;
  bool german_picture = true;
  std::size_t list_max_rows = 10;
  std::int32_t list_bottom = 480;
  bool list_shrink = false;
  std::int32_t list_widen = 0;
  std::int32_t list_right = 0;
  bool message_one_click = false;
  bool message_enter_anywhere = false;  // `MessageBox::set_enter_anywhere` of the boxes shown
  std::int32_t menu_x = 248;

  // Title screen: the title picture, the pointer, then the menu.
  void start(Desktop& desktop);
  void open_menu(Desktop& desktop);
  void close_menu(Desktop& desktop);
  void cover();
  void uncover();
  bool covered() const { return covered_; }
  // The list window of item 160..162 on the owner's request; false (logged) when the menu takes
  // no input or lacks the item.
  bool open_list(Desktop& desktop, std::uint16_t item);
  void refresh_list(Desktop& desktop, bool to_top);
  bool scroll_list(Desktop& desktop, std::int64_t rows);
  // Closes a message that is still open first; the flow returns to its state after the box (an
  // open list is drawn again then, since what it lists may have changed under the box).
  void show_message(Desktop& desktop, const ResolvedMessage& message);
  // The message shown, until the box is closed and the button let go; null when none.
  const ResolvedMessage* shown_message() const { return shown_ ? &*shown_ : nullptr; }
  void close(Desktop& desktop);
  void update(Desktop& desktop);
  std::uint16_t menu_item_at(render::Point p) const;
  render::Point subwindow_position(std::uint16_t item) const;

  State state() const { return state_; }
  bool menu_open() const { return menu_open_; }
  bool list_window_open() const { return list_item_ != 0; }
  std::uint16_t list_item() const { return list_item_; }
  std::size_t list_top() const { return list_top_; }
  // The rows the open list shows.
  const std::vector<std::string>& list_entries() const { return list_entries_; }
  bool list_scrolls() const { return list_scrolls_; }
  std::int32_t list_extra_width() const { return list_extra_width_; }
  std::size_t list_visible_rows() const { return list_visible_; }
  const DrawnWindow& list_window() const { return list_; }
  render::Point list_position() const { return list_pos_; }
  const HitTable& menu_table() const { return menu_table_; }
  bool message_open() const { return message_.is_open(); }
  render::Point message_origin() const { return message_.origin(); }
  bool quit_requested() const { return quit_; }
  void request_quit() { quit_ = true; }
  bool active() const { return state_ != State::closed && !(menu_open_ && covered_ && state_ == State::menu); }
  // The desktop stamp of the part of the flow that takes the input now (the message box, the
  // list window or the menu); 0 while the flow is closed.
  std::uint64_t top_stamp() const;

 private:
  const formats::IndexedImage* menu_picture(Desktop& desktop);
  void open_list_window(Desktop& desktop, std::uint16_t item);
  void draw_list_window(Desktop& desktop, std::size_t rows);
  void draw_list_contents(Desktop& desktop);
  void decorate_list(Desktop& desktop);
  void close_list(Desktop& desktop);
  std::size_t rows_for(Desktop& desktop) const;

  State state_ = State::closed;
  State resume_ = State::closed;
  bool menu_open_ = false;
  bool covered_ = false;
  bool quit_ = false;
  HitTable menu_table_;
  std::uint64_t menu_stamp_ = 0;
  std::uint64_t list_stamp_ = 0;
  std::uint64_t message_stamp_ = 0;

  DrawnWindow list_;
  std::uint32_t list_window_id_ = 0;
  std::uint16_t list_item_ = 0;
  render::Point list_pos_{};
  std::vector<std::string> list_entries_;
  std::size_t list_top_ = 0;
  std::size_t list_visible_ = system_menu::list_rows;
  bool list_scrolls_ = false;
  std::int32_t list_extra_width_ = 0;
  ScrollTrackDrag track_drag_;
  // The built list window while one is open (the tile pictures key their strips on it).
  std::optional<formats::FmtWindow> list_built_;

  formats::IndexedImage composed_;
  std::vector<MenuItem> composed_for_;
  std::uint8_t composed_hidden_ = 0;
  const formats::IndexedImage* composed_from_ = nullptr;

  std::vector<MenuItem> menu_extras_;
  std::uint8_t menu_hidden_ = 0;
  std::int32_t open_menu_x_ = 248;

  MessageBox message_;
  std::optional<ResolvedMessage> shown_;
};

}  // namespace vlk::ui
