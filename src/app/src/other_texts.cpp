// The game's texts of another edition and the own English labels.
#include <vlk/app/other_texts.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/exe_layout.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/viewer/asset_cache.hpp>

namespace vlk::app {
namespace {

constexpr std::size_t kLogLimit = 200;

// Edition names, record types and exception texts pass through here before they reach the log, cut
// by the one limit.
std::string shown(std::string_view text) { return log::untrusted(text, kLogLimit); }

// Each row names a window and a record by their index from 0, the record type expected there and
// the new text. label_problem() compares the type before anything is written, so a file with its
// records in another order gives a warning and not a label in the wrong place. Leading blanks
// belong to the text and count towards its length: " TOTAL" is six characters.
constexpr std::array<OwnLabel, 71> kOwnEnglish{{
    {5, 2, 'B', "FULL MAP"},     {5, 3, 'B', "LINES"},        {5, 4, 'B', "SCHEDULES"},
    {6, 0, 'D', "FULL MAP"},     {6, 1, 'D', "SCALE"},        {7, 0, 'D', "LINES"},
    {7, 1, 'D', "SHOW"},         {7, 2, 'C', "TRAINS"},       {7, 3, 'C', "BUSES"},
    {7, 4, 'C', "SAVE BMP"},     {8, 0, 'D', "DIAGRAM"},      {8, 1, 'D', "VEHICLE TYPE"},
    {8, 3, 'C', "SAVE BMP"},     {8, 11, '5', "TIMETABLE"},   {9, 0, 'D', "CITY"},
    {9, 2, 'D', "RAILWAY NAME"}, {78, 2, '0', " TOTAL"},      {78, 3, '0', " SALES:"},
    {78, 4, '0', " YEARLY"},     {78, 5, '0', " PROFIT"},     {78, 6, '0', "GROWTH"},
    {78, 7, '0', "(%)"},         {78, 8, '0', "ESTIMATED"},   {78, 9, '0', "VALUE"},
    {78, 10, '0', "BROKER"},     {78, 11, '0', "FEE"},        {78, 18, 'C', "AREA"},
    {78, 19, 'C', "POINT"},      {78, 20, 'C', "GO TO SITE"}, {79, 0, 'd', " SUBSIDIARY"},
    {79, 1, 'C', "SELL"},        {79, 2, 'C', "BUY"},         {79, 3, 'd', "CASH"},
    {79, 36, '5', "21 TYPES"},   {80, 0, 'D', "CITY"},        {80, 2, '0', "SIZE"},
    {80, 4, '0', "TYPE"},        {80, 6, '0', "PEOPLE"},      {80, 10, '0', "BRIDGES"},
    {80, 12, '0', "AIRPORTS"},   {80, 14, '0', "PORTS"},      {80, 16, 'D', "GROWTH"},
    {80, 19, '5', "18 YEARS"},   {80, 21, 'D', "COMPANY"},    {80, 22, '0', "STATIONS"},
    {80, 24, '0', "TRAINS"},     {80, 26, '0', "TRACK"},      {80, 28, '0', "BUS STOPS"},
    {80, 30, '0', "BUSES"},      {80, 32, '0', "SECTIONS"},   {80, 34, 'D', "DISTRIBUTION"},
    {80, 48, '0', "RESOURCES"},  {80, 50, '0', "HOUSING"},    {80, 52, '0', "INDUSTRY"},
    {80, 54, '0', "SERVICES"},   {83, 0, 'd', " LOANS"},      {83, 2, 'E', "DUE ON"},
    {83, 3, 'E', "RATE"},        {83, 4, 'E', "AMOUNT"},      {83, 11, '0', "TOTAL"},
    {84, 0, 'd', " NEW LOAN"},   {84, 1, '0', "RATE"},        {84, 2, 'D', "TERM:"},
    {84, 3, 'C', "1 YEAR"},      {84, 4, 'C', "2 YEARS"},     {84, 5, 'C', "3 YEARS"},
    {84, 7, '5', "  =  ASSETS * 70%"}, {84, 9, 'e', " AMOUNT"}, {84, 10, 'e', " INTEREST"},
    {84, 11, 'e', " DUE"},       {84, 26, 'D', "TAKE THIS LOAN?"},
}};

// The case of the letter matters: 'D' and 'd' are not in the set, so windows may differ in the
// number of such records and still match in same_window_layout().
bool is_hit_record(char type) {
  return type == 'A' || type == 'B' || type == 'C' || type == 'b' || type == 'c' || type == 'I' || type == 'M';
}

// Keeps the order of the records as well as their number: B, D, C gives "BC", which differs from
// "CB".
std::string hit_types(const formats::FmtWindow& window) {
  std::string types;
  for (const formats::FmtRecord& r : window.records) {
    if (is_hit_record(r.type)) types += r.type;
  }
  return types;
}

std::optional<formats::MessageTable> matching_table(std::string_view name, const std::string& edition,
                                                    const formats::MessageTable& data,
                                                    std::optional<formats::MessageTable> theirs) {
  // Both the size of a record and the number of records must agree, so that an index valid in the
  // data's table is valid in the edition's too.
  if (theirs && theirs->record_size() == data.record_size() && theirs->records().size() == data.records().size()) {
    return theirs;
  }
  // Only the record counts are logged. Two equal counts therefore mean that the record sizes
  // differ, and 0 can mean that the edition has no such table.
  VLK_LOG_WARN("app", "{} of edition {}: {} records, the data's has {}; the data's is used", name, shown(edition),
               theirs ? theirs->records().size() : 0, data.records().size());
  return std::nullopt;
}

// Where the text field of a button, title, text or glyph record starts in its raw line: after the
// type, its comma and the record's three-digit fields of four bytes each.
std::size_t text_field_position(const formats::FmtRecord& record) { return 2 + 4 * record.numbers.size(); }

// Writes the new text into the record and into its raw line at the text field's own position (a
// raw line whose field does not hold the parsed text stays as it is).
void set_text(formats::FmtRecord& record, std::string text) {
  // With four numbers the text starts at 2 + 4 * 4 = 18. The position and the old text must both
  // be read before record.text is overwritten below.
  const std::size_t pos = text_field_position(record);
  // The length check comes first because compare() throws when the position lies beyond the end of
  // the raw line. An empty old text leaves the raw line alone, and only the parsed text changes.
  if (!record.text.empty() && pos + record.text.size() <= record.raw.size() &&
      record.raw.compare(pos, record.text.size(), record.text) == 0) {
    record.raw.replace(pos, record.text.size(), text);
  }
  record.text = std::move(text);
}

// Returns the reason why a label cannot be used, or none when it fits. `n` is the length after
// conversion to the game's text, which is what the record will hold, and not the length in the
// table.
std::optional<std::string> label_problem(const std::vector<formats::FmtWindow>& windows, const OwnLabel& label,
                                         std::size_t n) {
  // The window index is tested first, as the record test already reads that window.
  if (label.window >= windows.size() || label.record >= windows[label.window].records.size()) {
    return fmt::format("T6.FMT has no record {} in window {}", label.record, label.window);
  }
  const formats::FmtWindow& window = windows[label.window];
  const formats::FmtRecord& record = window.records[label.record];
  if (record.type != label.type) {
    return fmt::format("the record is of type '{}', the table expects '{}'", shown(std::string_view(&record.type, 1)),
                       label.type);
  }
  switch (record.kind) {
    case formats::FmtKind::button:
    case formats::FmtKind::title: {
      if (record.numbers.size() < 4) return fmt::format("the record has {} numbers", record.numbers.size());
      const int width = record.numbers[2];
      // A character takes 8 pixels and the division rounds down: a box of 60 px holds 7
      // characters, so a label of 8 is refused.
      const auto capacity = static_cast<std::size_t>(width / 8);
      if (n > capacity) return fmt::format("{} characters, the box of {} px holds {}", n, width, capacity);
      return std::nullopt;
    }
    case formats::FmtKind::text: {
      if (record.numbers.size() < 2) return fmt::format("the record has {} numbers", record.numbers.size());
      const auto x = static_cast<std::int64_t>(record.numbers[0]);
      // A text no longer than the old one is accepted wherever it stands. A longer one must end
      // within the window: at x 500 in a width of 640, 15 characters end at 620 and fit, while 18
      // would end at 644 and are refused.
      if (n <= record.text.size() || x + 8 * static_cast<std::int64_t>(n) <= static_cast<std::int64_t>(window.width)) {
        return std::nullopt;
      }
      return fmt::format("{} characters at x {} pass the window's width {}", n, x, window.width);
    }
    default: break;
  }
  return fmt::format("record type '{}' holds no text", label.type);
}

}  // namespace

std::string_view text_source_name(TextSource source) {
  return source == TextSource::edition ? "edition" : "own labels";
}

bool OriginalTexts::window_translated(std::int64_t index) const {
  // The sign is tested before the cast, which would turn -1 into a huge index. An index past the
  // end counts as not translated.
  return index >= 0 && static_cast<std::uint64_t>(index) < windows.size() && windows[static_cast<std::size_t>(index)];
}

std::size_t OriginalTexts::translated_count() const {
  return static_cast<std::size_t>(std::count(windows.begin(), windows.end(), true));
}

std::span<const OwnLabel> own_english_label_table() { return kOwnEnglish; }

ui::ClockNames english_clock_names() {
  ui::ClockNames names;
  names.weekday = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
  names.month = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  names.english_order = false;
  return names;
}

// The edition's window replaces the data's as a whole, so its size and its sequence of hit records
// must agree. Positions and texts are not compared.
bool same_window_layout(const formats::FmtWindow& data, const formats::FmtWindow& edition) {
  return data.width == edition.width && data.height == edition.height && hit_types(data) == hit_types(edition);
}

// Builds a mixed T6.FMT: windows that match come from the edition, the others stay as the data has
// them, and result.windows records which is which. The message tables are taken whole or not at
// all. The clock names are not set here; load_other_texts() adds them.
OriginalTexts texts_from_edition(Language language, std::string edition, const formats::T6Fmt& data_fmt,
                                 const formats::T6Fmt& edition_fmt, const formats::MessageTable& data_dial,
                                 std::optional<formats::MessageTable> edition_dial,
                                 const formats::MessageTable& data_pname,
                                 std::optional<formats::MessageTable> edition_pname) {
  VLK_LOG_SCOPE("texts_from_edition", "language={} edition={}", language_code(language), shown(edition));
  OriginalTexts result;
  result.language = language;
  result.source = TextSource::edition;
  // A copy, which keeps the data's windows and their count. Windows that only the edition has are
  // never looked at.
  std::vector<formats::FmtWindow> windows = data_fmt.windows();
  result.windows.assign(windows.size(), false);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const formats::FmtWindow& mine = windows[i];
    // The index test must come first, since the edition may have fewer windows than the data.
    if (i < edition_fmt.windows().size() && same_window_layout(mine, edition_fmt.windows()[i])) {
      windows[i] = edition_fmt.windows()[i];
      result.windows[i] = true;
      continue;
    }
    ++kept;
    const std::string why = i < edition_fmt.windows().size()
                                ? fmt::format("{}x{} / {}x{}", mine.width, mine.height, edition_fmt.windows()[i].width,
                                              edition_fmt.windows()[i].height)
                                : std::string("missing");
    VLK_LOG_INFO("app", "T6.FMT window {} of edition {} differs in size or buttons ({}); it stays as imported", i,
                 shown(edition), why);
  }
  result.fmt = formats::T6Fmt(std::move(windows));
  result.dial = matching_table("DIALH.TXT", edition, data_dial, std::move(edition_dial));
  result.pname = matching_table("PNAME.TXT", edition, data_pname, std::move(edition_pname));
  VLK_LOG_INFO("app", "original texts in {} from edition {}: {} of {} T6.FMT windows ({} kept), messages {}",
               language_code(language), shown(edition), result.translated_count(), result.windows.size(), kept,
               result.dial ? "yes" : "no");
  // Moved only now, because the log lines and matching_table() above still read the name.
  result.edition = std::move(edition);
  return result;
}

// Works on a copy of the German windows in two passes: the first writes the labels that fit, the
// second puts back each window in which one was refused. A window is thus either labelled with all
// its rows or left fully German.
OriginalTexts own_english_labels(const formats::T6Fmt& german_fmt) {
  std::vector<formats::FmtWindow> windows = german_fmt.windows();
  std::vector<bool> labelled(windows.size(), false);
  std::vector<bool> refused(windows.size(), false);
  for (const OwnLabel& label : kOwnEnglish) {
    std::string converted = to_game_text(label.text);
    if (const auto problem = label_problem(windows, label, converted.size())) {
      VLK_LOG_WARN("app", "own English label {}/{} '{}' not used: {}", label.window, label.record, label.text,
                   *problem);
      // A label whose window does not exist has no flag to set, so it is only logged.
      if (label.window < windows.size()) refused[label.window] = true;
      continue;
    }
    set_text(windows[label.window].records[label.record], std::move(converted));
    labelled[label.window] = true;
  }
  OriginalTexts result;
  result.language = Language::en;
  result.source = TextSource::own_labels;
  result.windows.assign(windows.size(), false);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (refused[i]) {
      // Undoes labels already written to this window, whether they came before or after the
      // refused one. Its entry in result.windows stays false.
      windows[i] = german_fmt.windows()[i];
    } else {
      // False for a window without any row in the table: it stays German and is not counted as
      // translated.
      result.windows[i] = labelled[i];
    }
  }
  result.fmt = formats::T6Fmt(std::move(windows));
  result.clock = english_clock_names();
  VLK_LOG_INFO("app", "original texts in en from the own labels: {} T6.FMT windows", result.translated_count());
  return result;
}

// Tries the editions of the other language in the order of the data set and returns the first that
// can be read. Without one, German data falls back to the own English labels, and other data gets
// none.
std::optional<OriginalTexts> load_other_texts(const viewer::DataSet& data, Language data_language,
                                              const formats::T6Fmt& data_fmt, const formats::MessageTable& data_dial,
                                              const formats::MessageTable& data_pname) {
  const Language other = data_language == Language::de ? Language::en : Language::de;
  VLK_LOG_SCOPE("load_other_texts", "data={} other={}", language_code(data_language), language_code(other));
  for (const std::string& edition : data.editions()) {
    if (data.edition_language(edition) != language_code(other)) continue;
    const viewer::AssetFile* fmt_file = data.find("T6.FMT", edition);
    // T6.FMT is the one file an edition must have. The two message tables and the executable may
    // be missing.
    if (fmt_file == nullptr) {
      VLK_LOG_WARN("app", "edition {} ({}) has no T6.FMT; its texts are not used", shown(edition),
                   language_code(other));
      continue;
    }
    // An exception from any file of the edition, the executable included, gives up that edition
    // alone, and the loop goes on to the next.
    try {
      std::optional<formats::MessageTable> pname;
      std::optional<formats::MessageTable> dial;
      if (const viewer::AssetFile* f = data.find("PNAME.TXT", edition)) pname = viewer::load_messages(*f);
      if (const viewer::AssetFile* f = data.find("DIALH.TXT", edition)) dial = viewer::load_messages(*f);
      const formats::T6Fmt theirs = viewer::load_fmt(*fmt_file);
      OriginalTexts result = texts_from_edition(other, edition, data_fmt, theirs, data_dial, std::move(dial),
                                                data_pname, std::move(pname));
      if (const viewer::AssetFile* exe = data.find("_.EXE", edition)) {
        const formats::FileSource source(exe->path);
        const std::vector<std::uint8_t> bytes = source.read_vector(0, static_cast<std::size_t>(source.size()));
        // The names are read only from an executable whose layout is known; otherwise the clock
        // keeps the value it has in a new OriginalTexts.
        if (formats::find_exe_layout(bytes) != nullptr) result.clock = ui::read_clock_names_from_exe(bytes);
      }
      return result;
    } catch (const std::exception& e) {
      VLK_LOG_WARN("app", "the texts of edition {} ({}) cannot be read: {}", shown(edition), language_code(other),
                   shown(e.what()));
    }
  }
  // The label table is written against the German windows, so it serves only when the data is
  // German.
  if (data_language == Language::de) return own_english_labels(data_fmt);
  VLK_LOG_INFO("app", "no imported edition in {}: the original windows stay in {}", language_code(other),
               language_code(data_language));
  return std::nullopt;
}

}  // namespace vlk::app
