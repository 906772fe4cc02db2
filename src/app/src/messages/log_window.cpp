// The message-log window.
#include <vlk/app/messages/log_window.hpp>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include <vlk/app/rules/wrap_text.hpp>
#include <vlk/app/windows/modal_window.hpp>
#include <vlk/core/log.hpp>
#include <vlk/texts/keymap.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app {
namespace {

using Tr = TextPair;

// The titles are what a message's speaker is compared with; the label is the short form shown in
// the list.
struct Speaker {
  std::string_view title_de;
  std::string_view title_en;
  Tr label;
};

// These are the filter buttons' texts. They differ from kKindNames in the plural for the advisors,
// as a button stands for a group and a list row for one speaker.
constexpr std::array<Tr, 5> kKindLabels{{
    {"NEWS", "NEWS"}, {"BERATER", "ADVISORS"}, {"BANK", "BANK"}, {"BÖRSE", "STOCKS"}, {"BAU", "BUILD"}}};
constexpr std::array<Tr, 5> kKindNames{{
    {"NEWS", "NEWS"}, {"BERATER", "ADVISOR"}, {"BANK", "BANK"}, {"BÖRSE", "STOCKS"}, {"BAU", "BUILD"}}};

// log_speaker_label compares whole titles, so the spelling here has to equal the speaker text in
// the messages. A title that no longer matches is shown unshortened.
constexpr std::array<Speaker, 29> kSpeakers{{
    {"BAULEITER", "CONSTRUCTION MANAGER", {"BAULEITER", "SITE MGR"}},
    {"VERGNÜGUNGSPARKLEITER", "AMUSEMENT PARK MANAGER", {"PARKLEITER", "PARK MGR"}},
    {"STADIONMANAGER", "STADIUM MANAGER", {"STADION", "STADIUM"}},
    {"DIREKTOR DES AQUARIUMS", "AQUARIUM DIRECTOR", {"AQUARIUM", "AQUARIUM"}},
    {"HOTELDIREKTOR", "HOTEL DIRECTOR", {"HOTEL", "HOTEL"}},
    {"PENSIONSVERWALTER", "INKEEPER", {"PENSION", "INN"}},
    {"MOTELMANAGER", "MOTEL MANAGER", {"MOTEL", "MOTEL"}},
    {"KAUFHAUSVERWALTER", "DEPARTMENT STORE ADMINISTRATOR", {"KAUFHAUS", "DEPT STORE"}},
    {"RESTAURANTDIREKTOR", "RESTARAUNT DIRECTOR", {"RESTAURANT", "RESTAURANT"}},
    {"GOLFKURSLEITER", "GOLF COURSE MANAGER", {"GOLFPLATZ", "GOLF"}},
    {"SKIORTDIREKTOR", "SKI RESORT DIRECTOR", {"SKIORT", "SKI RESORT"}},
    {"VERWALTER DES JACHTHAFENS", "MARINA ADMINISTRATOR", {"JACHTHAFEN", "MARINA"}},
    {"DENKMALPFLEGER", "LANDMARK COMPTROLLER", {"DENKMAL", "LANDMARK"}},
    {"LEITER DER MESSEHALLE", "EXHIBIT HALL SUPERVISOR", {"MESSEHALLE", "EXPO HALL"}},
    {"WOHNUNGSDIREKTOR", "APARTMENT MANAGER", {"WOHNUNGEN", "APARTMENTS"}},
    {"MIETHAUSVERWALTER", "LEASE BUILDING ADMINISTRATOR", {"MIETHAUS", "LEASE BLDG"}},
    {"WER IST DAS?", "WHO IS THIS??", {"UNBEKANNT", "UNKNOWN"}},
    {"FABRIKDIREKTOR", "FACTORY MANAGER", {"FABRIK", "FACTORY"}},
    {"WARTUNGSLEITER", "MAINTENANCE SUPERVISOR", {"WARTUNG", "MAINTENANCE"}},
    {"STATIONSLEITER", "STATION MASTER", {"STATION", "STATION"}},
    {"BUSLINIENLEITER", "BUS DISPATCHER", {"BUSLINIE", "BUS LINES"}},
    {"BANKBEAMTER", "BANK CLERK", {"BANKBEAMTER", "BANK CLERK"}},
    {"BANKDIREKTOR", "BANK SUPERVISOR", {"BANKDIREKTOR", "BANK MGR"}},
    {"WERTPAPIERMAKLER", "SECURITIES BROKER", {"MAKLER", "BROKER"}},
    {"BÖRSENMANAGER", "STOCK EXCHANGE MANAGER", {"BÖRSE", "EXCHANGE"}},
    {"BUCHHALTUNGSCHEF", "ACCOUNTING MANAGER", {"BUCHHALTUNG", "ACCOUNTING"}},
    {"WIRTSCHAFTSEXPERT", "ECONOMIC ANALYST", {"WIRTSCHAFT", "ECONOMIST"}},
    {"PRIVATSEKRETÄR", "PERSONAL ASSISTANT", {"SEKRETÄR", "SECRETARY"}},
    {"STADTPLANER", "URBAN DEVELOPMENT SPECIALIST", {"STADTPLANER", "PLANNER"}},
}};

constexpr Tr kCaption{"NACHRICHTEN-LOG", "MESSAGE LOG"};
constexpr Tr kEmpty{"KEINE NACHRICHTEN", "NO MESSAGES"};

constexpr std::int32_t kLeft = 16;
constexpr std::int32_t kFilterY = 28;
constexpr std::int32_t kFilterH = 22;
constexpr std::int32_t kFilterSpan = 584;
constexpr std::int32_t kListY = 58;
constexpr std::int32_t kPitch = 16;
constexpr std::int32_t kFooter = 44;
constexpr std::int32_t kSpeakerX = 96;
constexpr std::int32_t kTextX = 200;
constexpr std::int32_t kScrollX = 587;
constexpr std::int32_t kRight = 581;
constexpr std::uint8_t kOnGreen = 203;
constexpr std::uint8_t kRuleColour = 11;

std::size_t kind_index(LogKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

std::string log_caption(Language language) { return to_game_text(kCaption(language)); }

std::string log_filter_label(LogKind kind, Language language) {
  return to_game_text(kKindLabels.at(kind_index(kind))(language));
}

std::string log_kind_name(LogKind kind, Language language) {
  return to_game_text(kKindNames.at(kind_index(kind))(language));
}

// Pads with zeros to a fixed form, so year 7, month 3, day 9 reads 007-03-09 and the dates line up
// in the list.
std::string log_date_text(const LogEntry& entry) {
  return fmt::format("{:03}-{:02}-{:02}", entry.year, entry.month, entry.day);
}

// Drops one trailing colon and looks the title up in both languages, so an entry recorded in
// German gets an English label once the language is switched. An unknown speaker is returned as it
// is, without the colon.
std::string log_speaker_label(std::string_view speaker, Language language) {
  if (!speaker.empty() && speaker.back() == ':') speaker.remove_suffix(1);
  std::string out(speaker);
  for (const Speaker& row : kSpeakers) {
    if (speaker == to_game_text(row.title_de) || speaker == to_game_text(row.title_en)) {
      out = to_game_text(row.label(language));
      break;
    }
  }
  return out;
}

// Splits a label for the narrow speaker column. wrap_text breaks it first; any line still longer
// than kLogSpeakerColumns is then cut hard.
std::vector<std::string> log_speaker_lines(std::string_view label) {
  std::vector<std::string> out;
  for (const std::string& line : wrap_text(label, kLogSpeakerColumns)) {
    // The at == 0 case lets an empty line through once; otherwise it would vanish from the result.
    for (std::size_t at = 0; at < line.size() || at == 0; at += kLogSpeakerColumns) {
      out.push_back(line.substr(at, kLogSpeakerColumns));
    }
  }
  // Surplus lines are dropped and a full stop marks the cut. A full last line loses one character
  // first, so that it stays within the column width.
  if (out.size() > kLogSpeakerLines) {
    out.resize(kLogSpeakerLines);
    std::string& last = out.back();
    if (last.size() >= kLogSpeakerColumns) last.resize(kLogSpeakerColumns - 1);
    last += '.';
  }
  return out;
}

std::vector<std::string> log_hint(Language language) {
  return close_hints(language,
                     {"EINTRAG ANKLICKEN: KARTE SPRINGT ZUM ORT. BLÄTTERN: MAUSRAD, PFEILE, BILD AUF / AB",
                      "CLICK AN ENTRY: THE MAP JUMPS TO ITS PLACE. SCROLL: WHEEL, ARROWS, PAGE UP / DOWN"},
                     KeyAction::message_log,
                     {"SCHLIESSEN: ESC, RECHTSKLICK, L ODER OK", "CLOSE: ESC, RIGHT CLICK, L OR OK"});
}

// Turns entries into display lines, with the text and speaker columns side by side. An entry takes
// as many lines as the longer column: one line of text beside a two-line speaker gives two lines,
// the second with empty text. Each index must be valid, since at() throws otherwise.
std::vector<LogLine> log_lines(const MessageLog& log, const std::vector<std::size_t>& indices, Language language) {
  std::vector<LogLine> lines;
  for (const std::size_t index : indices) {
    const LogEntry& entry = log.entries().at(index);
    std::vector<std::string> wrapped = wrap_text(entry.text, kLogColumns);
    // An entry without text still gets a line, so its date and speaker stay visible.
    if (wrapped.empty()) wrapped.emplace_back();
    if (wrapped.size() > kLogLinesPerEntry) wrapped.resize(kLogLinesPerEntry);
    // Entries without a speaker show the name of their kind instead.
    std::vector<std::string> speaker = log_speaker_lines(
        entry.speaker.empty() ? log_kind_name(entry.kind, language) : log_speaker_label(entry.speaker, language));
    const std::size_t count = std::max(wrapped.size(), speaker.size());
    // Both columns are padded to the same length, because the loop below reads them with one
    // index.
    wrapped.resize(count);
    speaker.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      // Each line carries its entry's index, so a click on any of them finds the entry. Only the
      // first is flagged, which is where the date and the rule are drawn.
      lines.push_back({index, i == 0, std::move(wrapped[i]), std::move(speaker[i])});
    }
  }
  return lines;
}

// Starts with all kinds shown and the list at the top. The window keeps a pointer to the log, not
// a copy, so the log must stay alive as long as the window uses it.
bool LogWindow::open(ui::Desktop& desktop, Language language, const MessageLog& log, Jump jump) {
  // An open window is closed first, so that its background is restored before the new position is
  // worked out.
  if (open_) close(desktop);
  language_ = language;
  log_ = &log;
  jump_ = std::move(jump);
  filter_ = kAllLogKinds;
  top_ = 0;
  drag_ = {};
  const render::Size canvas = desktop.canvas().framebuffer().size();
  std::int32_t height = 198;
  visible_ = kMinVisible;
  if (canvas.h > 230) {
    // The row count follows the canvas height. At 480 it is (480 - 134) / 16 = 21 rows, and the
    // window becomes 16 * 21 + 58 + 44 = 438 high.
    visible_ = static_cast<std::size_t>((canvas.h - 134) / kPitch);
    height = kPitch * static_cast<std::int32_t>(visible_) + kListY + kFooter;
  }
  rect_ = centred_window(canvas, kWidth, height);
  if (canvas.h <= 230) rect_.y = 16;
  rebuild();
  VLK_LOG_SCOPE("LogWindow::open", "lang={} entries={} lines={} visible={} rect={},{} {}x{}", language_code(language),
                log.size(), lines_.size(), visible_, rect_.x, rect_.y, rect_.w, rect_.h);
  if (!show(desktop)) return false;
  VLK_LOG_INFO("app", "message log opened ({} entries, {} lines, {} visible)", log.size(), lines_.size(), visible_);
  return true;
}

void LogWindow::close(ui::Desktop& desktop) {
  if (!open_) return;
  restore_background(desktop);
  VLK_LOG_INFO("app", "message log closed");
}

// Builds the lines anew from the log and the filter and notes the revision they belong to, which
// is how update() sees that the log has changed.
void LogWindow::rebuild() {
  lines_.clear();
  log_revision_ = 0;
  if (log_ != nullptr) {
    lines_ = log_lines(*log_, log_->filtered(filter_), language_);
    log_revision_ = log_->revision();
  }
  // The list may have become shorter, so the scroll position is pulled back to the last allowed
  // one.
  top_ = std::min(top_, max_top());
}

void LogWindow::scrolled() { VLK_LOG_TRACE("app", "message log scrolled to line {} of {}", top_, lines_.size()); }

void LogWindow::set_filter(ui::Desktop& desktop, LogFilter filter) {
  // Bits that belong to no kind are dropped before the comparison, so they cannot cause a redraw.
  filter = static_cast<LogFilter>(filter & kAllLogKinds);
  if (!open_ || filter == filter_) return;
  filter_ = filter;
  // A line number means nothing under another filter, so the list starts at the top again.
  top_ = 0;
  rebuild();
  VLK_LOG_DEBUG("app", "message log filter {:#04x}: {} lines", filter_, lines_.size());
  draw(desktop);
}

// The row counts from the first visible line, not from the start of the list; past the end there
// is no line.
std::optional<LogLine> LogWindow::line_at(std::size_t row) const {
  if (top_ + row >= lines_.size()) return std::nullopt;
  return lines_[top_ + row];
}

// Returns true only if the entry has a site. Otherwise the window stays open and nothing moves.
bool LogWindow::pick(ui::Desktop& desktop, std::size_t row) {
  if (!open_ || log_ == nullptr || top_ + row >= lines_.size()) return false;
  const std::size_t index = lines_[top_ + row].entry;
  const LogEntry& entry = log_->entries().at(index);
  if (!entry.site) {
    VLK_LOG_DEBUG("app", "message log entry {} has no place to jump to", index);
    return false;
  }
  // Copied because entry refers into the log, while the callback runs only after the window has
  // closed.
  const LogSite site = *entry.site;
  VLK_LOG_INFO("app", "message log: jump to ({}, {}) level {} (entry {}, {})", site.x, site.y, site.level, index,
               log_date_text(entry));
  close(desktop);
  if (jump_) {
    // The callback may open this window again; it runs on its own copy.
    const Jump jump = jump_;
    jump(site);
  }
  return true;
}

// Repaints the whole window and collects its click boxes again, since scrolling and filtering
// change which rows can be clicked.
void LogWindow::draw(ui::Desktop& desktop) {
  if (!open_) return;
  const ui::CursorPause pause(desktop);
  ui::Canvas& canvas = desktop.canvas();
  desktop.hover().clear(canvas);
  const ui::FmtFonts& fonts = desktop.resources().fonts;
  const std::int32_t x = rect_.x;
  const std::int32_t y = rect_.y;
  const auto v = static_cast<std::int32_t>(visible_);
  hits_.clear();
  draw_window_frame(canvas, fonts, rect_, log_caption(language_));
  for (std::int32_t i = 0; i < 5; ++i) {
    // Both edges come from the total width, so rounding does not add up: the first button starts
    // at 16 and is 115 wide, the second starts at 132 and is 116 wide. The 1 taken off leaves a
    // gap between neighbours.
    const std::int32_t fx = kLeft + kFilterSpan * i / 5;
    const std::int32_t fw = kLeft + kFilterSpan * (i + 1) / 5 - fx - 1;
    const auto kind = static_cast<LogKind>(i);
    const std::string label = log_filter_label(kind, language_);
    draw_button(canvas, fonts, {x + fx, y + kFilterY, fw, kFilterH}, label);
    if ((filter_ & log_bit(kind)) != 0) {
      // An active filter is painted over the finished button. The fill covers the label, which is
      // why it is drawn a second time.
      canvas.box(x + fx + 1, y + kFilterY + 1, x + fx + fw - 2, y + kFilterY + kFilterH - 2, kOnGreen);
      const std::int32_t lx = x + fx + 1 + ui::FmtRenderer::centred_text_offset(fw, label.size());
      draw_label(canvas, fonts, {lx, y + 32}, label);
    }
    // Click boxes are relative to the window, so x and y are left out here, while the drawing
    // calls need them.
    hits_.push_back(ui::make_box(2, kFilterFirst + i, fx, kFilterY, fx + fw - 1, kFilterY + kFilterH - 1,
                                 ui::kHoverSwap));
  }
  if (lines_.empty()) draw_label(canvas, fonts, {x + kLeft, y + 59}, to_game_text(kEmpty(language_)));
  for (std::size_t r = 0; r < visible_ && top_ + r < lines_.size(); ++r) {
    const LogLine& line = lines_[top_ + r];
    const LogEntry& entry = log_->entries().at(line.entry);
    const std::int32_t ry = kListY + kPitch * static_cast<std::int32_t>(r);
    if (line.first) {
      // The rule separates entries, so the top row has none. If scrolling starts in the middle of
      // an entry, its first visible row has neither rule nor date.
      if (r > 0) canvas.line(x + kLeft, y + ry - 1, x + kRight, y + ry - 1, kRuleColour);
      draw_label(canvas, fonts, {x + kLeft, y + ry + 1}, log_date_text(entry));
    }
    if (!line.speaker.empty()) draw_label(canvas, fonts, {x + kSpeakerX, y + ry + 1}, line.speaker);
    draw_label(canvas, fonts, {x + kTextX, y + ry + 1}, line.text);
    // Only rows whose entry has a site can be clicked. Their boxes are 16 pixels high, the same as
    // the pitch, so they adjoin without gaps.
    if (entry.site) {
      hits_.push_back(ui::make_box(2, kRowFirst + static_cast<std::int32_t>(r), kLeft, ry, kRight - 1, ry + 15, 0));
    }
  }
  draw_footer(desktop, language_, 61 + kPitch * v, log_hint(language_), kOk, {kScrollX, kListY}, kScrollUp,
              kScrollDown);
}

void LogWindow::update(ui::Desktop& desktop) {
  if (!open_) return;
  // New messages are taken in before the input is read, so a clicked row is resolved against the
  // lines that are on the screen.
  if (log_ != nullptr && log_->revision() != log_revision_) {
    rebuild();
    draw(desktop);
  }
  if (!take_keys(desktop, KeyAction::message_log)) return;
  follow_track(desktop);
  const std::uint16_t code = poll_hits(desktop);
  if (code == ui::kCodeEsc || code == kOk) {
    close(desktop);
  } else if (code == kScrollUp || code == kScrollDown) {
    scroll(desktop, code == kScrollUp ? -1 : 1);
  } else if (code >= kFilterFirst && code < kFilterFirst + 5) {
    // The exclusive or flips the clicked kind and leaves the others alone. Turning off the last
    // one gives an empty list, not all kinds.
    set_filter(desktop, static_cast<LogFilter>(filter_ ^ log_bit(static_cast<LogKind>(code - kFilterFirst))));
  } else if (code >= kRowFirst && code < kRowFirst + visible_) {
    // The code's distance from kRowFirst is the visible row; pick() adds the scroll position
    // itself.
    pick(desktop, code - kRowFirst);
  }
}

}  // namespace vlk::app
