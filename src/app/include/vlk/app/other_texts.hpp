#pragma once
// The game's texts in the language other than the imported edition's: the window table with the
// windows replaced whose layout is the same in another imported edition of that language, that
// edition's dialogue and place-name tables when they match, and its clock names. German data
// without an English edition gets the program's own English labels for a fixed set of windows.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/formats/texts.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/cursor.hpp>
#include <vlk/viewer/data_set.hpp>

namespace vlk::app {

enum class TextSource : std::uint8_t { edition = 0, own_labels = 1 };

std::string_view text_source_name(TextSource source);

struct OriginalTexts {
  Language language = Language::en;  // the language of these texts
  TextSource source = TextSource::edition;
  std::string edition;  // the edition they came from; empty for own labels
  formats::T6Fmt fmt{{}};
  std::optional<formats::MessageTable> dial;
  std::optional<formats::MessageTable> pname;
  std::optional<ui::ClockNames> clock;
  std::vector<bool> windows;  // per window of `fmt`: taken over

  bool window_translated(std::int64_t index) const;
  std::size_t translated_count() const;
};

struct OwnLabel {
  std::uint16_t window = 0;  // index into the German window table
  std::uint16_t record = 0;  // index within the window
  char type = 0;             // the record type the label expects
  std::string_view text;     // UTF-8
};

std::span<const OwnLabel> own_english_label_table();
ui::ClockNames english_clock_names();

// Same size, and the same sequence of hit-record types (A B C b c I M); captions may differ.
bool same_window_layout(const formats::FmtWindow& data, const formats::FmtWindow& edition);

OriginalTexts texts_from_edition(Language language, std::string edition, const formats::T6Fmt& data_fmt,
                                 const formats::T6Fmt& edition_fmt, const formats::MessageTable& data_dial,
                                 std::optional<formats::MessageTable> edition_dial,
                                 const formats::MessageTable& data_pname,
                                 std::optional<formats::MessageTable> edition_pname);

// The German window table with the own English labels; a window with a label that does not fit
// stays German as a whole.
OriginalTexts own_english_labels(const formats::T6Fmt& german_fmt);

// The texts in the other language from the best-ranked imported edition of that language that
// can be read; for German data without one the own English labels; for English data without a
// German edition none.
std::optional<OriginalTexts> load_other_texts(const viewer::DataSet& data, Language data_language,
                                              const formats::T6Fmt& data_fmt, const formats::MessageTable& data_dial,
                                              const formats::MessageTable& data_pname);

}  // namespace vlk::app
