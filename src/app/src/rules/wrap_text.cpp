/*
 * Breaks text into lines at blanks, filling each line as far as the column limit allows, paragraph
 * by paragraph.
 */
#include <vlk/app/rules/wrap_text.hpp>

namespace vlk::app {
namespace {

// A word longer than the limit stays whole on a line of its own, so a line can exceed the columns.
// An empty paragraph still gives one empty line.
void wrap_paragraph(std::string_view paragraph, std::size_t columns, std::vector<std::string>& out) {
  std::string line;
  bool line_has_word = false;
  std::size_t pos = 0;
  while (pos < paragraph.size()) {
    const std::size_t blank = paragraph.find(' ', pos);
    const std::size_t end = blank == std::string_view::npos ? paragraph.size() : blank;
    const std::string_view word = paragraph.substr(pos, end - pos);
    if (!line_has_word) {
      line.assign(word);
      line_has_word = true;
    } else if (line.size() + 1 + word.size() <= columns) {
      line += ' ';
      line += word;
    } else {
      out.push_back(std::move(line));
      line.assign(word);
    }
    // A blank at the very end ends the paragraph without a further word.
    pos = end == paragraph.size() ? end : end + 1;
  }
  out.push_back(std::move(line));
}

}  // namespace

// An empty line separates paragraphs: "a\nb" gives "a", "" and "b". Empty text gives one empty
// line, so the result is never empty.
std::vector<std::string> wrap_text(std::string_view text, std::size_t columns) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    const std::size_t cut = text.find('\n', start);
    const std::string_view paragraph =
        text.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
    if (!first) lines.emplace_back();
    first = false;
    wrap_paragraph(paragraph, columns, lines);
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  return lines;
}

}  // namespace vlk::app
