/*
 * Turns the rows of a RulePage into two-column cells, keeps the scroll, hover, pin and selection
 * state over them, and writes the legend text shown below. layout() fills items_ in step with
 * rows_, so one index serves both, and positions stay in content coordinates until row_boxes()
 * moves them into the window. Input arrives as hit ids, wheel notches, drags or key codes, changes
 * the page or the scroll offset, and comes back as an Action. fit() has to run before scrolling or
 * button_box(), since it sets the window size and view height they use.
 */
#include <vlk/app/rules/rule_window.hpp>

#include <algorithm>
#include <array>

#include <vlk/app/rules/rule_texts.hpp>
#include <vlk/app/rules/wrap_text.hpp>
#include <vlk/core/log.hpp>
#include <vlk/texts/keymap.hpp>

namespace vlk::app {
namespace {

// The number rows of the catalogue under a switch.
std::int32_t number_count(const sim::OptionInfo& info) {
  return static_cast<std::int32_t>(std::ranges::count_if(
      sim::option_catalogue(), [&](const sim::OptionInfo& o) { return !o.is_switch() && o.parent == info.id; }));
}

// Converted to small text before the wrap, so the columns are counted on the characters the legend
// really shows.
std::vector<std::string> wrapped(const std::string& game_text) {
  return wrap_text(to_small_text(game_text), RuleWindow::kLegendColumns);
}

constexpr std::array<sim::cmd::RuleLock, 8> kLocks{
    sim::cmd::RuleLock::new_game_only,      sim::cmd::RuleLock::random_source,   sim::cmd::RuleLock::price_base,
    sim::cmd::RuleLock::catalogue_extended, sim::cmd::RuleLock::project_planned, sim::cmd::RuleLock::money_over_cap,
    sim::cmd::RuleLock::free_placed,        sim::cmd::RuleLock::over_limit};

// An option without a label in this language goes by its id, so legend_capacity() still has a
// title to measure.
std::string label_or_id(std::string_view id, Language language) {
  std::string label = rule_option_label(id, language);
  return label.empty() ? to_game_text(id) : label;
}

}  // namespace

// legend_capacity() measures with this same function, so a line added here is reserved in the
// window as well.
std::vector<std::string> describe_option(std::string_view id, std::string_view label, Language language,
                                         std::optional<Text> lock) {
  std::vector<std::string> lines;
  std::string title = to_small_text(label);
  if (rule_acts_at_new_game_only(id)) title += " - " + to_small_text(text(Text::rule_new_game_only, language));
  lines.push_back(std::move(title));
  if (lock) {
    for (std::string& line : wrapped(text(Text::rule_locked, language) + " " + text(*lock, language))) {
      lines.push_back(std::move(line));
    }
  }
  // wrap_text() puts an empty line between paragraphs; dropping it keeps the legend short.
  for (std::string& line : wrapped(rule_option_detail(id, language))) {
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

RuleWindow::RuleWindow(RulePage& page) : page_(&page), legend_lines_(legend_capacity(page.mode(), page.read_only())) {
  layout();
}

// Takes the tallest legend over both languages and all options of the mode, so the window keeps
// its height whichever row is described and whichever language is set.
std::size_t RuleWindow::legend_capacity(RuleMode mode, bool read_only) {
  const sim::OptionKind kind = mode == RuleMode::fixes ? sim::OptionKind::fix : sim::OptionKind::tweak;
  std::size_t most = 0;
  for (const Language language : {Language::de, Language::en}) {
    for (const sim::OptionInfo& info : sim::option_catalogue()) {
      if (info.kind != kind) continue;
      const std::string label = label_or_id(info.id, language);
      // A number option is counted with one line more, room for the page's hint, which legend()
      // puts above the description.
      const std::size_t extra = info.is_switch() ? 0 : 1;
      if (read_only) {
        std::vector<Text> locks{Text::rule_lock_classic};
        // The text is dereferenced without a test, so each entry of kLocks must have one.
        for (const auto lock : kLocks) locks.push_back(*rule_lock_text(lock));
        for (const Text lock : locks) {
          most = std::max(most, describe_option(info.id, label, language, lock).size() + extra);
        }
      } else {
        most = std::max(most, describe_option(info.id, label, language, std::nullopt).size() + extra);
      }
    }
    if (mode == RuleMode::tweaks) {
      for (const std::string_view id : {kExtraAutoConnect, kExtraStationRails, kExtraProjectMap, kExtraBuildOver,
                                        kExtraSpBuildOver, kExtraReserve, kPresetEndless}) {
        most = std::max(most, describe_option(id, label_or_id(id, language), language, std::nullopt).size());
      }
    }
    // The general legend sets up to four single lines around the usage text, for example the mode
    // hint, the profile, the badge note and the keys.
    most = std::max(most, wrapped(text(Text::rules_legend_usage, language)).size() + 4);
  }
  return most;
}

// Worked out on the first call and kept, since measuring wraps the whole catalogue several times.
std::size_t RuleWindow::legend_capacity() {
  static const std::size_t kMost = std::max({legend_capacity(RuleMode::fixes, false), legend_capacity(RuleMode::fixes, true),
                                             legend_capacity(RuleMode::tweaks, false),
                                             legend_capacity(RuleMode::tweaks, true)});
  return kMost;
}

// The height the rows do not get: the legend plus 68 pixels of fixed parts. Window height minus
// chrome() is the view height in fit() and draw(), so both sides move together when a fixed part
// changes size.
std::int32_t RuleWindow::chrome() const { return static_cast<std::int32_t>(legend_lines_) * kLegendPitch + 68; }

// Rebuilds rows_ and items_ from the page, which is why it follows whatever may change the page.
// Cells fill left, then right, then the next line; advance() does that step.
void RuleWindow::layout() {
  rows_ = page_->rows();
  items_.clear();
  items_.reserve(rows_.size());
  std::int32_t y = kContentTop;
  int column = 0;
  auto advance = [&] {
    if (++column == 2) {
      y += kRowH;
      column = 0;
    }
  };
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const RuleRow& row = rows_[i];
    if (row.kind == RowKind::heading) {
      // A heading spans both columns, so a line with just its left cell taken is closed first.
      if (column == 1) y += kRowH;
      items_.push_back({kLeft, y, kRowW, kGroupH, true});
      y += kGroupH;
      column = 0;
      continue;
    }
    const std::int32_t numbers =
        row.kind == RowKind::option && row.info != nullptr ? number_count(*row.info) : 0;
    // A switch with numbers begins its own line on the left, and its numbers follow from the right
    // cell on. With three numbers they take the right cell of this line and both cells of the
    // next.
    if (numbers > 0) {
      if (column == 1) y += kRowH;
      items_.push_back({kLeft, y, kColumnW, kRowH, false});
      column = 1;
      // The cells of the number rows stay reserved while the switch is off.
      if (i + 1 == rows_.size() || rows_[i + 1].kind != RowKind::number) {
        // Advancing without adding items leaves the same gap the number rows would fill, so the
        // rows below do not jump when the switch is turned.
        for (std::int32_t n = 0; n < numbers; ++n) advance();
      }
      continue;
    }
    items_.push_back({kLeft + (kColumnW + kColumnGap) * column, y, kColumnW, kRowH, false});
    advance();
  }
  // The last 4 pixels are a margin: content_h_ - 4 is the height that scrolling works with. A
  // half-filled last line still counts as a whole one.
  content_h_ = rows_.empty() ? 8 : (column == 0 ? y + 4 : y + kRowH + 4);
  const int count = static_cast<int>(rows_.size());
  // The page may now have fewer rows, so indices past the new end are dropped before anything uses
  // them.
  if (hovered_ >= count) hovered_ = -1;
  if (pinned_ >= count) pinned_ = -1;
  if (selected_ >= count) selected_ = -1;
  // The constructor gets here before fit() has set a view height, and an offset cannot be limited
  // without one.
  if (view_h_ > 0) offset_ = clamp_offset(offset_);
}

render::Size RuleWindow::size(render::Size canvas) const {
  const std::int32_t wanted = content_h_ - 4 + chrome();
  // The minimum is applied last, so it wins over the canvas limit on a very low canvas.
  const std::int32_t height = std::max(kMinHeight, std::min(wanted, canvas.h - 48));
  // The window grows wider just when the rows do not fit, to make room for the scroll column.
  const std::int32_t width = height - chrome() < content_h_ - 4 ? kScrollWidth : kWidth;
  return {width, height};
}

render::Size RuleWindow::fit(render::Size canvas) {
  size_ = size(canvas);
  view_h_ = size_.h - chrome();
  scrolls_ = view_h_ < content_h_ - 4;
  offset_ = clamp_offset(offset_);
  VLK_LOG_DEBUG("app", "rule page: canvas {}x{}, window {}x{}, {} of {} content rows in view{}", canvas.w, canvas.h,
                size_.w, size_.h, view_h_, content_h_ - 4, scrolls_ ? ", scrolls" : "");
  return size_;
}

// Never negative, which std::clamp in clamp_offset() relies on, as its lower bound may not exceed
// the upper one.
std::int32_t RuleWindow::max_offset() const { return std::max(0, content_h_ - 4 - view_h_); }

std::int32_t RuleWindow::clamp_offset(std::int32_t offset) const { return std::clamp(offset, 0, max_offset()); }

void RuleWindow::scroll_to(std::int32_t offset) { offset_ = clamp_offset(offset); }

// Moves by lines of cells, not pixels. A stop is the offset that puts an item at the top of the
// view; the two cells of a line share one stop, and stops beyond the end collapse into
// max_offset().
void RuleWindow::scroll_stops(int count) {
  std::vector<std::int32_t> stops;
  for (const Item& item : items_) {
    const std::int32_t stop = std::min(item.y - 4, max_offset());
    if (stops.empty() || stop > stops.back()) stops.push_back(stop);
  }
  if (stops.empty()) return;
  int i = 0;
  for (int s = 0; s < static_cast<int>(stops.size()); ++s) {
    if (stops[static_cast<std::size_t>(s)] <= offset_) i = s;
  }
  int target = i + count;
  if (count < 0) {
    // Between two stops, the first step up goes to the stop just passed. With stops 0, 33 and 66,
    // offset 40 and count -1, i is 1, target goes from 0 to 1, and the offset becomes 33.
    if (stops[static_cast<std::size_t>(i)] < offset_) ++target;
    target = std::max(target, 0);
  }
  target = std::min(target, static_cast<int>(stops.size()) - 1);
  offset_ = clamp_offset(stops[static_cast<std::size_t>(target)]);
}

// Scrolls no further than needed: a row already in full view stays put, one cut off below is
// aligned with the lower edge, one cut off above with the upper edge. With a view of 200, offset 0
// and an item at y 304 with height 36, the offset becomes 338 - 200 = 138.
void RuleWindow::show_row(int row) {
  if (row < 0 || row >= static_cast<int>(items_.size())) return;
  const Item& item = items_[static_cast<std::size_t>(row)];
  if (item.y - 3 > offset_) {
    if (item.y + item.h - 2 - offset_ <= view_h_) return;
    offset_ = item.y + item.h - 2 - view_h_;
  } else {
    offset_ = item.y - 4;
  }
  offset_ = clamp_offset(offset_);
}

// Gives the clickable parts of a row in window coordinates, cut to the view, so that a
// half-scrolled row cannot be hit over the title or the legend. A part scrolled out stays an empty
// box, for which draw() adds no hit.
RuleWindow::RowBoxes RuleWindow::row_boxes(int row) const {
  RowBoxes boxes;
  if (row < 0 || row >= static_cast<int>(items_.size())) return boxes;
  const Item& item = items_[static_cast<std::size_t>(row)];
  if (item.heading) return boxes;
  // This shift has to agree with the way draw() copies content rows to the window, or clicks land
  // beside the cells.
  const std::int32_t top = item.y - offset_ + 27;
  const std::int32_t view_end = view_h_ + kViewY;
  if (top > kViewY - 1) {
    if (top < view_end) boxes.heading = {item.x, top, item.w, std::min(kBarH, view_end - top)};
  } else {
    const std::int32_t bottom = std::min(top + kBarH, view_end);
    if (bottom >= kViewY + 1) boxes.heading = {item.x, kViewY, item.w, bottom - kViewY};
  }
  const std::int32_t value_top = std::max(kViewY, top + 15);
  const std::int32_t value_h = std::min(view_end, top + 33) - value_top;
  if (value_h > 0) {
    if (rows_[static_cast<std::size_t>(row)].kind == RowKind::number) {
      boxes.left = {item.x, value_top, item.w, value_h};
    } else {
      // One pixel stays free between the halves and the right one takes the odd pixel: a width of
      // 129 gives 63 on the left and 65 on the right, starting at 64.
      boxes.left = {item.x, value_top, item.w / 2 - 1, value_h};
      boxes.right = {item.x + item.w / 2, value_top, item.w - item.w / 2, value_h};
    }
  }
  return boxes;
}

render::Rect RuleWindow::button_box(std::int32_t id) const {
  const std::int32_t y = size_.h - 27;
  // A read-only page keeps just the OK button, moved to the middle; the empty boxes make draw()
  // leave out the others.
  if (page_->read_only()) return id == kOk ? render::Rect{140, y, 128, kButtonH} : render::Rect{};
  switch (id) {
    case kAllOff: return {8, y, 128, kButtonH};
    case kAllOn: return {140, y, 128, kButtonH};
    case kOk: return {272, y, 128, kButtonH};
    default: return {};
  }
}

// Reverses the ids given out in draw(), three to a row: kRowFirst + 7 is row 2, part 1.
int RuleWindow::row_of(std::int32_t id) const {
  if (id < kRowFirst) return -1;
  const int row = (id - kRowFirst) / 3;
  return row < static_cast<int>(rows_.size()) ? row : -1;
}

bool RuleWindow::describable(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  const RuleRow& r = rows_[static_cast<std::size_t>(row)];
  return r.kind != RowKind::heading && !r.id.empty();
}

RuleWindow::Action RuleWindow::hover(std::int32_t id) {
  const int row = row_of(id);
  const int hovered = describable(row) ? row : -1;
  // The pointer moving within one row changes nothing in the legend, so no redraw is asked for.
  if (hovered == hovered_) return Action::keep;
  hovered_ = hovered;
  return Action::redraw;
}

// A row that cannot be described, -1 included, releases the pin but leaves the selection where it
// was.
void RuleWindow::pin(int row) {
  if (describable(row)) {
    pinned_ = row;
    selected_ = row;
    show_row(row);
  } else {
    pinned_ = -1;
  }
}

RuleWindow::Action RuleWindow::click(std::int32_t id) {
  if (id < kRowFirst) {
    // An open number edit ends before the button acts on the page.
    page_->finish_edit();
    switch (id) {
      case kAllOff: page_->clear_all(); break;
      case kAllOn: page_->all_on(); break;
      case kScrollUp: scroll_stops(-1); break;
      case kScrollDown: scroll_stops(1); break;
      case kOk: return Action::close;
      default: return Action::keep;
    }
    layout();
    return Action::redraw;
  }
  const int row = row_of(id);
  if (row < 0) {
    page_->finish_edit();
    return Action::keep;
  }
  const RuleRow clicked = rows_[static_cast<std::size_t>(row)];
  selected_ = row;
  // Part 0 is the title bar, which toggles the pin; part 1 is the left cell and part 2 the right
  // one.
  const int part = id - kRowFirst - 3 * row;
  if (part == 0) {
    page_->finish_edit();
    pinned_ = pinned_ == row ? -1 : row;
    VLK_LOG_DEBUG("app", "rule page: row {} {}", row, pinned_ == row ? "pinned" : "released");
  } else if (clicked.kind == RowKind::number) {
    page_->activate(clicked);
  } else {
    page_->finish_edit();
    // The cells name a state, while activate() switches it, so a click on the state already set
    // must do nothing: on with part 1 compares equal and is skipped.
    if (page_->on(clicked) != (part == 1)) page_->activate(clicked);
  }
  layout();
  return Action::redraw;
}

// Positive notches scroll up, hence the sign change.
RuleWindow::Action RuleWindow::wheel(std::int32_t notches) {
  const std::int32_t before = offset_;
  scroll_stops(-notches);
  return offset_ != before ? Action::redraw : Action::keep;
}

// Follows a drag in the scroll column that draw() stored last. The thumb looks different while
// held, so grabbing or releasing it needs a redraw even if the offset stays.
RuleWindow::Action RuleWindow::track(const ui::InputRouter& input, render::Point origin) {
  if (!scrolls_) return Action::keep;
  const std::int32_t before = offset_;
  const auto top = drag_.follow(input, origin, column_, static_cast<std::size_t>(offset_),
                                static_cast<std::size_t>(std::max(0, view_h_)),
                                static_cast<std::size_t>(std::max(0, content_h_ - 4)));
  const bool held_changed = drag_.take_held_change();
  // The cap comes before the narrowing cast, so a huge value cannot turn negative; clamp_offset()
  // then applies the real limit.
  if (top) offset_ = clamp_offset(static_cast<std::int32_t>(std::min<std::size_t>(*top, 1U << 30)));
  return held_changed || offset_ != before ? Action::redraw : Action::keep;
}

RuleWindow::Action RuleWindow::key(std::uint16_t code) {
  // An open edit is offered the key first; what it does not take goes on to the window's own keys.
  if (page_->editing() && page_->key(static_cast<char>(code & 0xFF))) {
    layout();
    return Action::redraw;
  }
  const int count = static_cast<int>(rows_.size());
  if (key_code_matches(KeyAction::rule_scroll_down, code)) {
    scroll_stops(3);
    return Action::redraw;
  }
  if (key_code_matches(KeyAction::rule_scroll_up, code)) {
    scroll_stops(-3);
    return Action::redraw;
  }
  if (key_code_matches(KeyAction::entry_next, code)) {
    // Without a selection the search starts at the first row. Headings are skipped, and at the end
    // of the list the selection stays.
    for (int r = selected_ < 0 ? 0 : selected_ + 1; r < count; ++r) {
      if (describable(r)) {
        selected_ = r;
        show_row(r);
        break;
      }
    }
    return Action::redraw;
  }
  if (key_code_matches(KeyAction::entry_prev, code)) {
    for (int r = selected_ < 0 ? count - 1 : selected_ - 1; r >= 0; --r) {
      if (describable(r)) {
        selected_ = r;
        show_row(r);
        break;
      }
    }
    return Action::redraw;
  }
  if (key_code_matches(KeyAction::rule_pin, code)) {
    // With nothing selected, the first row that can be described is pinned.
    if (selected_ < 0) {
      for (int r = 0; r < count; ++r) {
        if (describable(r)) {
          selected_ = r;
          show_row(r);
          break;
        }
      }
    }
    pin(selected_ == pinned_ ? -1 : selected_);
    return Action::redraw;
  }
  return Action::keep;
}

std::vector<std::string> RuleWindow::describe(int row) const {
  if (!describable(row)) return {};
  const RuleRow& r = rows_[static_cast<std::size_t>(row)];
  std::optional<Text> lock;
  if (r.locked && r.info != nullptr) lock = page_->lock_reason(*r.info);
  return describe_option(r.id, r.label, page_->language(), lock);
}

std::vector<std::string> RuleWindow::legend() const {
  const Language language = page_->language();
  std::vector<std::string> lines;
  if (!page_->hint().empty()) lines.push_back(to_small_text(page_->hint()));
  // The pin outranks the pointer, and the pointer outranks the keyboard selection.
  const int row = pinned_ >= 0 ? pinned_ : hovered_ >= 0 ? hovered_ : selected_;
  if (describable(row)) {
    for (std::string& line : describe(row)) lines.push_back(std::move(line));
  } else {
    lines.push_back(to_small_text(text(page_->read_only() ? Text::rules_hint_running : Text::rules_hint_new, language)));
    if (page_->mode() == RuleMode::fixes && !page_->read_only()) {
      const FixesProfile* profile = page_->profile();
      // No profile, or one that is neither all nor none, reads as custom.
      const Text line = profile == nullptr                 ? Text::fixes_profile_custom
                        : *profile == FixesProfile::all  ? Text::fixes_profile_all
                        : *profile == FixesProfile::none ? Text::fixes_profile_none
                                                         : Text::fixes_profile_custom;
      lines.push_back(to_small_text(text(line, language)));
    }
    for (std::string& line : wrapped(text(Text::rules_legend_usage, language))) lines.push_back(std::move(line));
    if (std::ranges::any_of(rows_, [](const RuleRow& r) { return rule_acts_at_new_game_only(r.id); })) {
      lines.push_back(to_small_text(text(Text::rule_new_game_only, language) + ": " +
                                    text(Text::rules_badge_note, language)));
    }
    lines.push_back(to_small_text(text(Text::rules_hint_keys, language)));
  }
  // Lines past the reserved room would run out of the window. The last one kept is marked with
  // dots and has at most 64 characters, 61 of them its own.
  if (lines.size() > legend_lines_) {
    VLK_LOG_WARN("app", "rule page: the legend has {} lines, room for {}", lines.size(), legend_lines_);
    lines.resize(legend_lines_);
    if (!lines.empty()) {
      std::string& last = lines.back();
      if (last.size() > 61) last.resize(61);
      last += "...";
    }
  }
  return lines;
}

}  // namespace vlk::app
