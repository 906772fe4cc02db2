#pragma once
// The message-log window of the Modern presentation: the logged messages, newest first, with
// their date, a short speaker label and their text in up to three lines, filtered by kind with
// five switches, drawn into the 8-bit canvas over a saved background slot. A click on an entry
// with a map site closes the window and hands the site to the caller.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/messages/message_log.hpp>
#include <vlk/app/windows/program_window.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::ui {
class Desktop;
}  // namespace vlk::ui

namespace vlk::app {

// One line of the list.
struct LogLine {
  std::size_t entry = 0;  // index in the log
  bool first = false;     // the entry's first line: shows the date
  std::string text;       // game text
  std::string speaker;    // this line's part of the speaker column, game text
  bool operator==(const LogLine&) const = default;
};

// Columns at which entry texts wrap, and lines an entry shows at most.
inline constexpr std::size_t kLogColumns = 46;
inline constexpr std::size_t kLogLinesPerEntry = 3;

// All texts in game text.
std::string log_caption(Language language);
std::string log_filter_label(LogKind kind, Language language);
// The kind's name; also the speaker of logged news.
std::string log_kind_name(LogKind kind, Language language);
// "{:03}-{:02}-{:02}" of year, month and day.
std::string log_date_text(const LogEntry& entry);
// Columns of the speaker column; a longer speaker continues on the entry's next lines.
inline constexpr std::size_t kLogSpeakerColumns = 12;
inline constexpr std::size_t kLogSpeakerLines = 6;

// A known speaker title (with or without a closing colon) as its short label in the language,
// any other speaker as it is (without a closing colon).
std::string log_speaker_label(std::string_view speaker, Language language);
// The speaker column's lines of a label: wrapped at 12 columns at blanks, a longer word cut into
// pieces of 12; at most six lines, the last of a longer label ending in a full stop.
std::vector<std::string> log_speaker_lines(std::string_view label);
// The two hint lines in small-font text.
std::vector<std::string> log_hint(Language language);
// The lines of the entries at `indices`, in that order: each text wrapped at 46 columns, at most
// three lines of it, and as many lines as the whole speaker (or, without one, the kind's name in
// `language`) needs in its column. Throws std::out_of_range for an index outside the log.
std::vector<LogLine> log_lines(const MessageLog& log, const std::vector<std::size_t>& indices, Language language);

class LogWindow : public ProgramWindow {
 public:
  using Jump = std::function<void(const LogSite&)>;

  static constexpr std::int32_t kSaveId = 2262;
  static constexpr std::int32_t kWidth = 616;
  static constexpr std::uint16_t kFilterFirst = 1300;
  static constexpr std::uint16_t kOk = 1305;
  static constexpr std::uint16_t kScrollUp = 1306;
  static constexpr std::uint16_t kScrollDown = 1307;
  static constexpr std::uint16_t kRowFirst = 1400;
  static constexpr std::size_t kMinVisible = 6;

  LogWindow() : ProgramWindow(kSaveId, "message log") {}

  // Lists every kind of the log and draws the window; `log` must outlive the window. An open
  // window is closed first. False when no background slot is free.
  bool open(ui::Desktop& desktop, Language language, const MessageLog& log, Jump jump);
  // Puts the screen back; nothing when closed.
  void close(ui::Desktop& desktop) override;
  // One frame of input: keys, a drag on the scroll track, clicks. A log that changed since
  // the list was built is listed anew first.
  void update(ui::Desktop& desktop);
  // Shows the kinds of `filter` (masked to the five kinds) from the top; nothing when closed or
  // unchanged.
  void set_filter(ui::Desktop& desktop, LogFilter filter);
  // The line shown in a visible row, or none past the list's end.
  std::optional<LogLine> line_at(std::size_t row) const;
  // Closes the window and jumps to the site of the entry in the visible row; false (and open)
  // when that entry has no site or the row is past the list's end.
  bool pick(ui::Desktop& desktop, std::size_t row);
  // Builds the list from the log for the filter.
  void rebuild();
  void draw(ui::Desktop& desktop) override;

  LogFilter filter() const noexcept { return filter_; }
  std::size_t line_count() const noexcept { return lines_.size(); }
  const std::vector<LogLine>& lines() const noexcept { return lines_; }

 private:
  std::size_t item_count() const override { return lines_.size(); }
  void scrolled() override;

  Language language_ = Language::de;
  const MessageLog* log_ = nullptr;
  std::uint64_t log_revision_ = 0;  // the log's revision when the list was built
  Jump jump_;
  LogFilter filter_ = kAllLogKinds;
  std::vector<LogLine> lines_;
};

}  // namespace vlk::app
