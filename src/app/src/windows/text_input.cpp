// The edit window for a short name: window 19 of the window table with a grid of character cells,
// a text field with a cursor and the OK, backspace and delete buttons, drawn over by the program,
// and a line under the field that says why a character was left out.
#include <vlk/app/windows/text_input.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <vlk/app/windows/game_window.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/stubs.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/font.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app {
namespace {

constexpr std::uint64_t kHardMax = 20;
constexpr std::uint32_t kEditWindow = 19;
constexpr std::uint16_t kOk = 1000;
constexpr std::uint16_t kBackspace = 1001;
constexpr std::uint16_t kDelete = 1002;
constexpr std::uint16_t kField = 1003;
constexpr std::uint16_t kBackspaceKey = 8;
constexpr std::uint16_t kCellFirst = 256;
constexpr int kColumns = 13;
constexpr int kRows = 5;
constexpr int kCells = kColumns * kRows;
constexpr int kGridX = 10;
constexpr int kGridY = 40;
constexpr int kCellW = 13;
constexpr int kCellH = 18;
constexpr int kFieldX = 62;
constexpr int kFieldY = 10;
constexpr int kFieldW = 168;
constexpr int kFieldH = 20;
constexpr std::uint8_t kCellColour = 11;
constexpr std::uint8_t kFieldColour = 191;
constexpr std::uint8_t kTextColour = 187;
constexpr std::size_t kLogLimit = 64;
// The line that says why a character was left out: in the small font, in the gap between the
// field and the grid.
constexpr std::int32_t kNoticeX = kGridX;
constexpr std::int32_t kNoticeY = kFieldY + kFieldH + 1;

// What the window says under its field: nothing, that a character is not in the game's font, or
// that the text is as long as it may be.
enum class Notice : std::uint8_t { none, missing, full };

// Letters, the blank, digits, the punctuation from '!' to '/' and from ':' to '@', the game's
// codes of the umlauts A, O and U, and three empty cells.
constexpr std::array<char, kCells> kTable = [] {
  std::array<char, kCells> t{};
  std::size_t i = 0;
  for (char c = 'A'; c <= 'Z'; ++c) t[i++] = c;
  t[i++] = ' ';
  for (char c = '0'; c <= '9'; ++c) t[i++] = c;
  for (char c = '!'; c <= '/'; ++c) t[i++] = c;
  for (char c = ':'; c <= '@'; ++c) t[i++] = c;
  for (const char c : {'\x66', '\x67', '\x68'}) t[i++] = c;
  return t;
}();

const std::array<char, kCells>& cell_table() { return kTable; }

// Whether the font draws the game-text byte: the blank, or a glyph with pixels.
bool font_shows(const formats::BitmapFont& font, char c) {
  if (c == ' ') return true;
  const auto code = static_cast<unsigned char>(c);
  if (code < formats::BitmapFont::kFirstCode) return false;
  const std::size_t glyph = code - formats::BitmapFont::kFirstCode;
  return glyph < font.glyph_count() && !font.glyph_empty(glyph);
}

std::optional<TextInputRequest>& pending() {
  static std::optional<TextInputRequest> request;
  return request;
}

class TextInputWindow : public GameWindow {
 public:
  explicit TextInputWindow(TextInputRequest request)
      : request_(std::move(request)), text_(request_.text), cursor_(0) {
    request_.max_length = std::min(request_.max_length, kHardMax);
    if (text_.size() > request_.max_length) text_.resize(static_cast<std::size_t>(request_.max_length));
    cursor_ = text_.size();
  }

  Step open(WindowContext& ctx) override {
    set_hit_offset(request_.at);
    draw_fmt(ctx, kEditWindow, request_.at, 0);
    ui::HitEntry grid;
    grid.kind = 10;
    grid.columns = kColumns;
    grid.cell_w = kCellW;
    grid.rows = kRows;
    grid.cell_h = kCellH;
    grid.x0 = kGridX;
    grid.y0 = kGridY;
    grid.flags = ui::kHoverSwap;
    add_hit_table({grid,
                   ui::make_box(2, kField, kFieldX, kFieldY, kFieldX + kFieldW - 1, kFieldY + kFieldH - 1, 0),
                   ui::HitEntry{}});
    draw_content(ctx);
    return Step::keep;
  }

  Step on_event(WindowContext& ctx, std::uint16_t code) override {
    if (code == kOk) {
      VLK_LOG_INFO("app", "text input accepted: '{}'", log::untrusted(formats::game_text_to_utf8(text_), kLogLimit));
      const auto accept = std::exchange(request_.on_accept, nullptr);
      if (accept) accept(text_);
      return Step::close;
    }
    if (code == kBackspace || code == kBackspaceKey) {
      notice_ = Notice::none;
      if (cursor_ > 0) {
        --cursor_;
        text_.erase(cursor_, 1);
      }
    } else if (code == kDelete) {
      notice_ = Notice::none;
      if (cursor_ < text_.size()) text_.erase(cursor_, 1);
    } else if (code == kField) {
      notice_ = Notice::none;
      const std::int64_t d = static_cast<std::int64_t>(ctx.desktop().input().position().x) - request_.at.x;
      const std::int64_t column = d < kFieldX ? 0 : (d - kFieldX) / 8;
      cursor_ = static_cast<std::size_t>(std::min<std::int64_t>(column, static_cast<std::int64_t>(text_.size())));
    } else if (code >= kCellFirst && code < kCellFirst + kCells) {
      notice_ = Notice::none;
      insert(text_input_char(code - kCellFirst));
    } else if (code >= 32 && code <= 122) {
      notice_ = Notice::none;
      type(ctx, std::string(1, static_cast<char>(code)));
    } else {
      return Step::keep;
    }
    redraw(ctx);
    return Step::keep;
  }

  // Typed text, as the SDL text event gives it.
  bool on_text(WindowContext& ctx, std::string_view text) override {
    notice_ = Notice::none;
    type(ctx, text);
    redraw(ctx);
    return true;
  }

  std::uint16_t enter_confirm_code() const override { return kOk; }
  bool enter_always_confirms() const override { return true; }

 private:
  // Typed text goes in as every writer of a typed name takes it (typed_to_game_text: small letters
  // as capitals, ä, ö, ü and ß as the game's letters), each character that the font shows; the
  // first character left out is logged and the window says why.
  void type(WindowContext& ctx, std::string_view utf8) {
    const formats::TypedGameText typed = formats::typed_to_game_text(utf8);
    const formats::BitmapFont* font = ctx.desktop().resources().fonts.asc16l;
    std::string missing = typed.refused;
    for (const char c : typed.text) {
      if (font == nullptr || font_shows(*font, c)) {
        insert(c);
      } else if (missing.empty()) {
        missing = formats::game_text_to_utf8(std::string_view(&c, 1));
      }
    }
    if (missing.empty()) return;
    VLK_LOG_INFO("app", "text input: '{}' left out, the game's font has no such character",
                 log::untrusted(missing, kLogLimit));
    notice_ = Notice::missing;
  }

  // A character past the longest text is left out, and the window says so.
  void insert(char c) {
    if (c == 0) return;
    if (text_.size() >= request_.max_length) {
      notice_ = Notice::full;
      return;
    }
    text_.insert(cursor_, 1, c);
    ++cursor_;
  }

  void redraw(WindowContext& ctx) {
    ui::Desktop& desktop = ctx.desktop();
    const ui::CursorPause pause(desktop);
    desktop.hover().clear(desktop.canvas());
    ui::FmtDrawOptions options = desktop.window_defaults;
    options.satellite_stage = ctx.satellite_stage();
    (void)desktop.fmt().draw(desktop.canvas(), kEditWindow, request_.at.x, request_.at.y, options);
    draw_content(ctx);
  }

  void draw_content(WindowContext& ctx) {
    ui::Desktop& desktop = ctx.desktop();
    const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
    if (font == nullptr) return;
    ui::Canvas& canvas = desktop.canvas();
    const render::Point at = request_.at;
    for (int i = 0; i < kCells; ++i) {
      const std::int32_t x = at.x + kGridX + kCellW * (i % kColumns);
      const std::int32_t y = at.y + kGridY + kCellH * (i / kColumns);
      canvas.box(x, y, x + kCellW - 2, y + kCellH - 2, kCellColour);
      const char c = text_input_char(i);
      if (c != 0 && c != ' ') ui::draw_text16(canvas, *font, std::string(1, c), x + 2, y + 1, kTextColour, false);
    }
    const std::int32_t fx = at.x + kFieldX;
    const std::int32_t fy = at.y + kFieldY;
    canvas.box(fx, fy, fx + kFieldW - 1, fy + kFieldH - 1, kFieldColour);
    canvas.outline(fx, fy, fx + kFieldW - 1, fy + kFieldH - 1, kCellColour);
    ui::draw_text16(canvas, *font, text_, fx + 4, fy + 2, kTextColour, false);
    const std::int32_t cx = fx + 4 + 8 * static_cast<std::int32_t>(cursor_);
    canvas.line(cx, fy + 3, cx, fy + 16, kTextColour);
    const formats::BitmapFont* small = desktop.resources().fonts.asc08s;
    if (notice_ == Notice::none || small == nullptr) return;
    const Language language = ctx.language();
    const std::string line = notice_ == Notice::full
                                 ? fill_text(text(Text::name_full, language), {std::to_string(request_.max_length)})
                                 : text(Text::name_char_missing, language);
    ui::draw_text8(canvas, *small, to_small_text(line), at.x + kNoticeX, at.y + kNoticeY, kTextColour, false);
  }

  TextInputRequest request_;
  std::string text_;
  std::size_t cursor_;
  Notice notice_ = Notice::none;
};

}  // namespace

void request_text_input(TextInputRequest request) { pending() = std::move(request); }

char text_input_char(int cell) {
  if (cell < 0 || cell >= kCells) return 0;
  return cell_table()[static_cast<std::size_t>(cell)];
}

int text_input_cell(char c) {
  if (c == 0) return -1;
  const auto& table = cell_table();
  const auto* it = std::find(table.begin(), table.end(), c);
  return it == table.end() ? -1 : static_cast<int>(it - table.begin());
}

namespace factory {

void reset_text_input_request() { pending().reset(); }

std::unique_ptr<GameWindow> text_input(const WindowEntry& row) {
  std::optional<TextInputRequest>& slot = pending();
  if (!slot) {
    VLK_LOG_WARN("app", "window '{}' opened without a request_text_input(); nothing to edit", row.name);
    return make_silent_window(row);
  }
  TextInputRequest request = std::move(*slot);
  slot.reset();
  return std::make_unique<TextInputWindow>(std::move(request));
}

}  // namespace factory
}  // namespace vlk::app
