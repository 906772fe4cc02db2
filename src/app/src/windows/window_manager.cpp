/*
 * Keeps the open windows in a list in opening order and routes input and notifications to them.
 * update polls only the topmost modal window and sorts each code into menu click, Escape,
 * right-panel event or window event; non-modal windows get their codes through offer and
 * offer_panel. Closing by position takes every later window along, except through close_one. A
 * call into a window may change the list, so window pointers are looked up again with index_of
 * before their record is used.
 */
#include <vlk/app/windows/window_manager.hpp>

#include <algorithm>
#include <optional>
#include <utility>

#include <vlk/core/log.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::app {
namespace {

constexpr std::uint16_t kEscape = 27;

// Runs a call into a window with the software pointer hidden, and shows the pointer again
// afterwards when it was shown before, also when the call throws.
template <typename Body>
auto paused(WindowContext& ctx, Body&& body) {
  const ui::CursorPause pause(ctx.desktop());
  return body();
}

bool any_reports(const std::vector<ui::HitTable>& tables, std::uint16_t code) {
  return std::any_of(tables.begin(), tables.end(), [&](const ui::HitTable& t) { return table_reports(t, code); });
}

std::string_view name_of(const WindowManager::Open& o) { return o.entry->name; }

}  // namespace

// Tells whether a click in this table could give the code. Kind 0 ends the table, kinds 1 and 2
// carry a single id, and kinds from 10 on are grids with one code per cell; other kinds are passed
// over. Kind 110 with 6 rows of 5 columns covers 356 to 385.
bool table_reports(const ui::HitTable& table, std::uint16_t code) {
  for (const ui::HitEntry& e : table) {
    if (e.kind == 0) return false;
    if (e.kind == 1 || e.kind == 2) {
      if (e.id == code) return true;
    } else if (e.kind >= 10) {
      // 64-bit sums keep large kinds and cell counts from overflowing, and a negative row or
      // column count yields an empty range.
      const std::int64_t first = std::int64_t{e.kind} + 246;
      const std::int64_t cells = std::int64_t{std::max(e.rows, 0)} * std::max(e.columns, 0);
      if (code >= first && code < first + cells) return true;
    }
  }
  return false;
}

// ---- opening and closing ----

bool WindowManager::open(WindowContext& ctx, const WindowEntry& row) {
  VLK_LOG_SCOPE("WindowManager::open", "name={} event={:#x} fmt={} open={}", row.name, row.event, row.fmt_id,
                open_.size());
  // A non-modal window already open from the same row is triggered again instead of being opened
  // twice; modal windows from one row may stack. Rows are compared by address, so the caller must
  // pass the same row object each time.
  for (std::size_t i = 0; i < open_.size(); ++i) {
    if (open_[i].entry != &row || open_[i].window->modal()) continue;
    GameWindow* window = open_[i].window.get();
    if (paused(ctx, [&] { return window->retrigger(ctx); }) == Step::close) {
      // The position is looked up after the call, since retrigger may itself have opened or closed
      // windows.
      const std::size_t at = index_of(window);
      if (at < open_.size()) close_at(ctx, at);
      return false;
    }
    // Tool rows carry their tool number plus 256 in the event, so event 261 reports tool 5.
    if (row.trigger == Trigger::tool) ctx.tool_chosen(row.event - 256);
    return true;
  }

  // Issued before the window is made. A refused command is only logged, and the window opens all
  // the same.
  if (row.open_command) {
    const sim::cmd::Result result = ctx.issue(*row.open_command);
    if (result.reason != sim::cmd::Reason::none) {
      VLK_LOG_WARN("app", "window '{}': opening command {} -> {}", row.name, sim::cmd::name(*row.open_command),
                   sim::cmd::reason_name(result.reason));
    }
  }
  if (row.make == nullptr) {
    VLK_LOG_ERROR("app", "window '{}' has no factory; not opened", row.name);
    return false;
  }
  std::unique_ptr<GameWindow> made = row.make(row);
  if (!made) {
    VLK_LOG_ERROR("app", "window '{}': the factory returned nothing; not opened", row.name);
    return false;
  }
  GameWindow* window = made.get();
  // The window joins the list before its open call runs, so windows opened from inside that call
  // land above it. The record points at row, which must therefore outlive the window. The button
  // state taken here starts the release wait handled in update.
  open_.push_back(Open{&row, std::move(made), ctx.desktop().input().left_down(), false, ctx.desktop().take_stamp()});

  if (paused(ctx, [&] { return window->open(ctx); }) == Step::close) {
    const std::size_t at = index_of(window);
    if (at < open_.size()) {
      // Takes out this one window without close_at, so windows below get no on_resume and the map
      // is not redrawn. It leaves the list before close runs, which keeps that call from finding
      // it there.
      Open gone = std::move(open_[at]);
      open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(at));
      paused(ctx, [&] { gone.window->close(ctx); });
    }
    VLK_LOG_DEBUG("app", "window '{}' closed at once", row.name);
    return false;
  }
  if (window->shrinks_map_view()) ctx.view_bounds_changed();
  if (row.trigger == Trigger::tool) ctx.tool_chosen(row.event - 256);
  VLK_LOG_INFO("app", "window '{}' open ({} {}, {} open)", row.name, window->modal() ? "modal" : "non-modal",
               row.fmt_id, open_.size());
  return true;
}

// Gives the oldest window of that name, or open_.size() when there is none; callers test for that
// value.
std::size_t WindowManager::find(std::string_view name) const {
  for (std::size_t i = 0; i < open_.size(); ++i) {
    if (name_of(open_[i]) == name) return i;
  }
  return open_.size();
}

bool WindowManager::close(WindowContext& ctx, std::string_view name) {
  const std::size_t at = find(name);
  if (at == open_.size()) return false;
  close_at(ctx, at);
  return true;
}

// Leaves the windows opened later in place, unlike close, and does not call on_resume on the
// window below.
bool WindowManager::close_one(WindowContext& ctx, std::string_view name) {
  const std::size_t at = find(name);
  if (at == open_.size()) return false;
  Open gone = std::move(open_[at]);
  open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(at));
  gone.window->close(ctx);
  if (gone.window->shrinks_map_view()) ctx.view_bounds_changed();
  VLK_LOG_INFO("app", "window '{}' closed alone ({} open)", name_of(gone), open_.size());
  ctx.redraw_map();
  return true;
}

void WindowManager::close_top(WindowContext& ctx) {
  if (!open_.empty()) close_at(ctx, open_.size() - 1);
}

void WindowManager::close_all(WindowContext& ctx) {
  if (!open_.empty()) close_at(ctx, 0);
}

// Closes from the top down to index, then resumes the window now on top. If that one answers
// close, index drops by one and the loop goes on. With four windows and index 2, windows 3 and 2
// close and window 1 resumes; should it refuse, it closes too and window 0 resumes. The map is
// redrawn once, at the end.
void WindowManager::close_at(WindowContext& ctx, std::size_t index) {
  while (index < open_.size()) {
    Open top = std::move(open_.back());
    open_.pop_back();
    paused(ctx, [&] { top.window->close(ctx); });
    if (top.window->shrinks_map_view()) ctx.view_bounds_changed();
    VLK_LOG_INFO("app", "window '{}' closed ({} open)", name_of(top), open_.size());
    if (open_.size() == index && !open_.empty()) {
      GameWindow* resumed = open_.back().window.get();
      if (paused(ctx, [&] { return resumed->on_resume(ctx); }) == Step::close) index = open_.size() - 1;
    }
  }
  ctx.redraw_map();
}

// Throws the windows away without their close calls and without a redraw, unlike close_all.
void WindowManager::drop() { open_.clear(); }

// ---- input ----

std::optional<std::size_t> WindowManager::top_modal() const {
  // Non-modal windows above the modal one are passed over. The count is tested before it is
  // lowered, so the unsigned index cannot wrap, even with an empty list.
  for (std::size_t i = open_.size(); i-- > 0;) {
    if (open_[i].window->modal()) return i;
  }
  return std::nullopt;
}

// One polling turn for the topmost modal window; without one nothing is polled here. The order of
// the checks below decides who gets a code that several parties could claim.
void WindowManager::update(WindowContext& ctx) {
  const auto top = top_modal();
  if (!top) return;
  GameWindow* w = open_[*top].window.get();
  const std::string_view name = name_of(open_[*top]);
  ui::Desktop& desktop = ctx.desktop();

  // The release wait: the press that opened the window is not a click on it.
  {
    Open& record = open_[*top];
    const bool down = desktop.input().left_down();
    const bool pending = desktop.input().left_pressed_pending();
    // The wait ends as soon as the button is up or a new press is queued, so a quick second press
    // already counts as a click.
    if (!(record.wait_release && down && !pending) && record.wait_release) {
      record.wait_release = false;
      VLK_LOG_TRACE("app", "window '{}': the opening click is over", name);
    }
    // Lets the next right-panel press through; until the button is up, the earlier press has
    // already had its event.
    if (!down && !pending) record.panel_down = false;
  }
  bool waiting = open_[*top].wait_release;

  if (!waiting) {
    paused(ctx, [&] { w->on_poll(ctx); });
    if (index_of(w) == open_.size()) return;  // the poll took the window away
  }

  // Holds pointers into the windows' own tables, in the order own, menu, right panel. own_end and
  // menu_end mark off the menu part, which is searched again after the poll to tell whose code
  // came back.
  TableList tables;
  for (const ui::HitTable& t : w->hit_tables()) tables.push_back(&t);
  const std::size_t own_end = tables.size();
  std::size_t menu_end = own_end;
  const bool menus = w->passes_menu_clicks() && ctx.better_menus();
  if (menus) {
    collect_menu_tables(tables);
    ctx.menu_tables(tables);
    menu_end = tables.size();
  }
  const bool panels = w->passes_panel_events();
  if (panels) {
    ctx.panel_tables(tables);
    collect_panel_tables(tables);
  }

  // A left-bar tool window that does not let the bar's presses through stands over the bar; a
  // press on a bar button then does nothing, and the log says why.
  const bool bar_press =
      !menus && !waiting && open_[*top].entry->trigger == Trigger::tool && desktop.input().left_pressed_pending();

  ui::PollArgs args;
  args.dx = w->hit_offset().x;
  args.dy = w->hit_offset().y;
  args.report_on_press = w->report_on_press();
  args.tables = tables;
  // A shifted letter becomes the code of this turn and the normal poll is left out, so mouse and
  // other keys wait for the next turn.
  const std::optional<std::uint16_t> shifted =
      !waiting && w->answers_shifted_letters() ? desktop.input().take_shifted_letter() : std::nullopt;
  const ui::PollResult polled = shifted ? ui::PollResult{*shifted, {}, {}, false, false} : desktop.poll(args);

  // In the Modern interface Enter confirms a window that has a confirming code (a question's
  // yes, the name window's OK) where the pointer is over nothing of it, and the name window
  // wherever the pointer is.
  std::uint16_t code = polled.code;
  if (polled.enter && !waiting && ctx.modern_ui() && w->enter_confirm_code() != 0 &&
      (code == 0 || w->enter_always_confirms())) {
    code = w->enter_confirm_code();
  }
  if (code == 0) {
    if (bar_press) note_bar_press(ctx, *w, name);
    return;
  }
  // While the opening press is still held, Escape is the only code that gets through.
  if (waiting && code != kEscape) return;

  // A code in the window's own tables goes to the window, even when a menu or panel table reports
  // the same number.
  const bool own = any_reports(w->hit_tables(), code);
  if (menus && !waiting && code != kEscape) {
    const bool menu = std::any_of(tables.begin() + static_cast<std::ptrdiff_t>(own_end),
                                  tables.begin() + static_cast<std::ptrdiff_t>(menu_end),
                                  [&](const ui::HitTable* t) { return t != nullptr && table_reports(*t, code); });
    if (menu && !own) {
      VLK_LOG_DEBUG("app", "window '{}': menu click {:#x} closes it", name, code);
      // The window closes before the menu click runs, so that whatever the click opens is not
      // closed along with it.
      close_at(ctx, index_of(w));
      ctx.menu_click(code);
      return;
    }
  }
  if (code == kEscape && !w->captures_escape()) {
    VLK_LOG_DEBUG("app", "window '{}': event {:#x} closes it", name, code);
    close_at(ctx, index_of(w));
    return;
  }
  if (panels && code != kEscape && !waiting && !own && ctx.tool_panel_accepts(code)) {
    VLK_LOG_DEBUG("app", "window '{}': right-panel event {:#x} runs, the tool stays open", name, code);
    const std::size_t at = index_of(w);
    // panel_down lets one press run one panel event: if the button is still held when the event
    // runs, further codes are swallowed until update sees it released.
    if (at < open_.size() && !open_[at].panel_down) {
      open_[at].panel_down = desktop.input().left_down();
      paused(ctx, [&] { w->panel_event(ctx, code); });
    }
    return;
  }
  // For such windows every code that got this far closes them, and on_event is not called.
  if (w->close_rule() == CloseRule::any_event) {
    VLK_LOG_DEBUG("app", "window '{}': event {:#x} closes it", name, code);
    close_at(ctx, index_of(w));
    return;
  }
  if (paused(ctx, [&] { return w->on_event(ctx, code); }) == Step::close) {
    // on_event may already have closed the window, in which case index_of gives the list size and
    // nothing more is closed.
    const std::size_t at = index_of(w);
    if (at < open_.size()) close_at(ctx, at);
  }
}

// Writes a log line and changes nothing. It stays silent when the press fell on the window's own
// rectangles or hit no bar button.
void WindowManager::note_bar_press(WindowContext& ctx, const GameWindow& w, std::string_view name) const {
  const render::Point at = ctx.desktop().input().position();
  const std::vector<render::Rect> own = w.drawn_rects();
  if (std::any_of(own.begin(), own.end(), [&](const render::Rect& r) { return r.contains(at); })) return;
  TableList tables;
  collect_menu_tables(tables);
  ctx.menu_tables(tables);
  const std::optional<ui::HitResult> hit = ui::hit_test(tables, at, w.hit_offset());
  if (!hit) return;
  VLK_LOG_INFO("app",
               "window '{}': the left-bar button {:#x} does nothing while the window stands over the bar ({}); "
               "Esc closes it first",
               name, hit->id,
               ctx.better_menus() ? "too wide to stand beside the bar on this screen" : "better menus off");
}

// Offers the code from the newest window down to the first non-modal one whose tables report it.
// That window uses the code up, and true is returned even if it then closes.
bool WindowManager::offer_to(WindowContext& ctx, std::uint16_t code, bool panel_only) {
  for (std::size_t i = open_.size(); i-- > 0;) {
    GameWindow* w = open_[i].window.get();
    if (w->modal() || (panel_only && !w->on_right_panel()) || !any_reports(w->hit_tables(), code)) continue;
    if (paused(ctx, [&] { return w->on_event(ctx, code); }) == Step::close) {
      const std::size_t at = index_of(w);
      if (at < open_.size()) close_at(ctx, at);
    }
    return true;
  }
  return false;
}

bool WindowManager::offer(WindowContext& ctx, std::uint16_t code) { return offer_to(ctx, code, false); }
bool WindowManager::offer_panel(WindowContext& ctx, std::uint16_t code) { return offer_to(ctx, code, true); }

bool WindowManager::text(WindowContext& ctx, std::string_view text) {
  const auto top = top_modal();
  if (!top) return false;
  GameWindow* w = open_[*top].window.get();
  return paused(ctx, [&] { return w->on_text(ctx, text); });
}

// True means that a modal window was there to receive the wheel, not that it did something with
// it.
bool WindowManager::wheel(WindowContext& ctx, int notches, render::Point pointer) {
  const auto top = top_modal();
  if (!top) return false;
  GameWindow* w = open_[*top].window.get();
  if (paused(ctx, [&] { return w->on_wheel(ctx, notches, pointer); }) == Step::close) {
    const std::size_t at = index_of(w);
    if (at < open_.size()) close_at(ctx, at);
  }
  return true;
}

std::optional<int> WindowManager::level_wheel(WindowContext& ctx, int direction) {
  const auto top = top_modal();
  if (!top) return std::nullopt;
  GameWindow* w = open_[*top].window.get();
  return paused(ctx, [&] { return w->on_level_wheel(ctx, direction); });
}

std::optional<int> WindowManager::build_height(WindowContext& ctx, int direction) {
  const auto top = top_modal();
  if (!top) return std::nullopt;
  GameWindow* w = open_[*top].window.get();
  return paused(ctx, [&] { return w->on_build_height(ctx, direction); });
}

// ---- hit tables ----

void WindowManager::collect_tables(TableList& tables) const {
  // Oldest window first. The pointers stay good only as long as the windows keep these tables, so
  // the list is for use at once and not for keeping.
  for (const Open& o : open_) {
    if (o.window->modal()) continue;
    for (const ui::HitTable& t : o.window->hit_tables()) tables.push_back(&t);
  }
}

void WindowManager::collect_menu_tables(TableList& tables) const {
  for (const Open& o : open_) {
    if (o.window->modal() || o.entry->trigger != Trigger::left_panel) continue;
    for (const ui::HitTable& t : o.window->hit_tables()) tables.push_back(&t);
  }
}

void WindowManager::collect_panel_tables(TableList& tables) const {
  for (const Open& o : open_) {
    if (o.window->modal() || !o.window->on_right_panel()) continue;
    for (const ui::HitTable& t : o.window->hit_tables()) tables.push_back(&t);
  }
}

bool WindowManager::panel_reports(std::uint16_t code) const {
  return std::any_of(open_.begin(), open_.end(), [&](const Open& o) {
    return !o.window->modal() && o.window->on_right_panel() && any_reports(o.window->hit_tables(), code);
  });
}

// ---- queries ----

bool WindowManager::modal_open() const { return top_modal().has_value(); }

// 0 stands for no modal window; otherwise it is the stamp taken from the desktop when the window
// was opened.
std::uint64_t WindowManager::modal_stamp() const {
  const auto top = top_modal();
  return top ? open_[*top].stamp : 0;
}

std::string_view WindowManager::top_name() const { return open_.empty() ? std::string_view{} : name_of(open_.back()); }

std::vector<std::string_view> WindowManager::names() const {
  std::vector<std::string_view> out;
  out.reserve(open_.size());
  for (const Open& o : open_) out.push_back(name_of(o));
  return out;
}

// Compares addresses and never looks into the window, so a pointer to one already closed may be
// passed; the result is then open_.size().
std::size_t WindowManager::index_of(const GameWindow* window) const {
  for (std::size_t i = 0; i < open_.size(); ++i) {
    if (open_[i].window.get() == window) return i;
  }
  return open_.size();
}

bool WindowManager::contains(std::string_view name) const { return find(name) < open_.size(); }

// Asks the last opened window of whatever kind, which need not be the modal one that update polls.
bool WindowManager::top_follows_pick_view() const {
  return !open_.empty() && open_.back().window->follows_pick_view();
}

bool WindowManager::top_passes_panel_events() const {
  return !open_.empty() && open_.back().window->passes_panel_events();
}

// The cuts are not added up: windows asking for 40 and 100 give 100, and 0 means that none asks
// for any.
std::int32_t WindowManager::map_view_cut() const {
  std::int32_t cut = 0;
  for (const Open& o : open_) cut = std::max(cut, o.window->map_view_cut());
  return cut;
}

std::vector<render::Rect> WindowManager::rects() const {
  std::vector<render::Rect> out;
  for (const Open& o : open_) {
    const std::vector<render::Rect> r = o.window->drawn_rects();
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// ---- notifications ----

template <typename Call>
void WindowManager::each(WindowContext& ctx, bool non_modal_only, Call call) {
  // Goes by index and reads the size anew each turn, because a call may add windows or remove
  // them; a window added during the round gets the call too.
  for (std::size_t i = 0; i < open_.size(); ++i) {
    GameWindow* w = open_[i].window.get();
    if (non_modal_only && w->modal()) continue;
    paused(ctx, [&] { call(*w); });
  }
}

void WindowManager::day(WindowContext& ctx) {
  each(ctx, false, [&](GameWindow& w) { w.on_day(ctx); });
}
void WindowManager::hour(WindowContext& ctx) {
  each(ctx, false, [&](GameWindow& w) { w.on_hour(ctx); });
}
void WindowManager::command_done(WindowContext& ctx) {
  const auto overlap = [](const std::vector<render::Rect>& a, const std::vector<render::Rect>& b) {
    return std::any_of(a.begin(), a.end(), [&](const render::Rect& r) {
      return std::any_of(b.begin(), b.end(), [&](const render::Rect& s) { return !render::intersect(r, s).empty(); });
    });
  };
  // A window overlapped by a later one is not told, as its repainting would go over the window
  // above it. Only windows further up the list count, so the last one is always told.
  for (std::size_t i = 0; i < open_.size(); ++i) {
    GameWindow* w = open_[i].window.get();
    const std::vector<render::Rect> own = w->drawn_rects();
    bool covered = false;
    for (std::size_t j = i + 1; j < open_.size() && !covered; ++j) {
      covered = overlap(own, open_[j].window->drawn_rects());
    }
    if (!covered) paused(ctx, [&] { w->on_command_done(ctx); });
  }
}
void WindowManager::map_redrawn(WindowContext& ctx) {
  each(ctx, true, [&](GameWindow& w) { w.on_map_redrawn(ctx); });
}
void WindowManager::map_part_redrawn(WindowContext& ctx, render::Rect part) {
  each(ctx, true, [&](GameWindow& w) { w.on_map_part_redrawn(ctx, part); });
}
// Runs in opening order, so later windows paint over earlier ones and the overlaps come out right.
void WindowManager::screen_redrawn(WindowContext& ctx) {
  each(ctx, false, [&](GameWindow& w) { w.on_screen_redraw(ctx); });
}
void WindowManager::layout_changed(WindowContext& ctx) {
  each(ctx, false, [&](GameWindow& w) { w.on_layout_changed(ctx); });
}
// Modal windows are told as well; VehiclePanel uses view as the index of the panel to paint.
void WindowManager::panel_redrawn(WindowContext& ctx, int view) {
  each(ctx, false, [&](GameWindow& w) { w.on_panel_redraw(ctx, view); });
}
void WindowManager::pick_view_changed(WindowContext& ctx) {
  each(ctx, false, [&](GameWindow& w) { w.on_pick_view_changed(ctx); });
}

}  // namespace vlk::app
