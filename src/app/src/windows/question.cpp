// The question window: up to three lines of text, each wrapped to the window's width and
// centred, and a yes and a no button in a window record that the program builds itself.
#include <vlk/app/windows/question.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <vlk/app/rules/wrap_text.hpp>
#include <vlk/app/windows/game_window.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/stubs.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app {
namespace {

constexpr int kWidth = 304;
constexpr int kMargin = 10;
constexpr int kLineH = 18;
constexpr int kButtonW = 112;
constexpr int kButtonH = 18;
constexpr int kGap = 8;
constexpr std::size_t kMaxLines = 3;
// The characters of 8 pixels that fit between the margins, and the most lines the wrapped text
// may take.
constexpr std::size_t kColumns = (kWidth - 2 * kMargin) / 8;
constexpr std::size_t kMaxShownLines = 8;
constexpr std::uint16_t kYes = 1000;
constexpr std::uint16_t kNo = 1001;
constexpr std::uint32_t kRecordId = 2133;
constexpr std::size_t kLogLimit = 200;

std::optional<QuestionRequest>& pending() {
  static std::optional<QuestionRequest> request;
  return request;
}

// The request's lines in the game's code page, wrapped at blanks to the window's width; a word
// longer than a line is cut.
std::vector<std::string> shown_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    for (const std::string& wrapped : wrap_text(to_game_text(line), kColumns)) {
      for (std::size_t at = 0; at == 0 || at < wrapped.size(); at += kColumns) {
        out.push_back(wrapped.substr(at, kColumns));
      }
    }
  }
  if (out.size() > kMaxShownLines) out.resize(kMaxShownLines);
  return out;
}

formats::FmtRecord record(char type, std::vector<int> numbers, std::string text) {
  formats::FmtRecord r;
  r.type = type;
  r.kind = formats::fmt_kind_of(type);
  r.numbers = std::move(numbers);
  r.text = std::move(text);
  return r;
}

class QuestionWindow : public GameWindow {
 public:
  explicit QuestionWindow(QuestionRequest request) : request_(std::move(request)) {}

  Step open(WindowContext& ctx) override {
    const std::vector<std::string> lines = shown_lines(request_.lines);
    const int n = static_cast<int>(lines.size());
    const int button_y = kLineH * (n + 1);
    const int height = kLineH * n + 46;
    layout_ = formats::FmtWindow{};
    layout_.id = kRecordId;
    layout_.width = kWidth;
    layout_.height = static_cast<std::uint32_t>(height);
    const Language lang = ctx.language();
    layout_.records.push_back(record('C', {32, button_y, kButtonW, kButtonH}, text(Text::answer_yes, lang)));
    layout_.records.push_back(
        record('C', {32 + kButtonW + 2 * kGap, button_y, kButtonW, kButtonH}, text(Text::answer_no, lang)));
    for (int i = 0; i < n; ++i) {
      // The lines are centred by their length in the game's code page, in which an umlaut is one
      // character.
      const std::string& line = lines[static_cast<std::size_t>(i)];
      const auto length = static_cast<std::int64_t>(line.size());
      const auto x = static_cast<int>(std::max<std::int64_t>((38 - length) * 4, kMargin));
      layout_.records.push_back(record('0', {x, 8 + kLineH * i}, line));
    }
    const render::Point origin = ctx.dialog_origin();
    const render::Point at{168 + origin.x, origin.y + (480 - height) / 2};
    set_hit_offset(at);
    // A press answers it: none made before the player can have read it.
    ctx.desktop().ignore_early_presses();
    draw_fmt(ctx, layout_, at, 0);
    std::string said;
    for (const std::string& line : request_.lines) said += (said.empty() ? "" : " / ") + line;
    VLK_LOG_INFO("app", "question shown at ({}, {}): '{}'", at.x, at.y, log::untrusted(said, kLogLimit));
    return Step::keep;
  }

  Step on_event(WindowContext&, std::uint16_t code) override {
    bool yes = false;
    switch (code) {
      case kYes:
      case 'J':
      case 'Y':
      case 'j':
      case 'y':
        yes = true;
        break;
      case kNo:
      case 'N':
      case 'n':
        break;
      default:
        return Step::keep;
    }
    VLK_LOG_INFO("app", "question answered: {}", yes ? "yes" : "no");
    // Taken out first, so that the request is answered once however often the window is asked.
    const std::function<void(bool)> answer = std::exchange(request_.on_answer, nullptr);
    if (answer) answer(yes);
    return Step::close;
  }

  std::uint16_t enter_confirm_code() const override { return kYes; }
  bool answers_shifted_letters() const override { return true; }

 private:
  QuestionRequest request_;
  // The window record drawn; kept because the drawn window's cached strips key on it.
  formats::FmtWindow layout_;
};

}  // namespace

void request_question(QuestionRequest request) { pending() = std::move(request); }

const QuestionRequest* pending_question() { return pending() ? &*pending() : nullptr; }

namespace factory {

std::unique_ptr<GameWindow> question(const WindowEntry& row) {
  std::optional<QuestionRequest>& slot = pending();
  if (!slot) {
    VLK_LOG_WARN("app", "window '{}' opened without a request_question(); nothing to ask", row.name);
    return make_silent_window(row);
  }
  QuestionRequest request = std::move(*slot);
  slot.reset();
  if (request.lines.size() > kMaxLines) request.lines.resize(kMaxLines);
  return std::make_unique<QuestionWindow>(std::move(request));
}

}  // namespace factory
}  // namespace vlk::app
