// The edit window for a short name: window 19 of the window table with a grid of character cells,
// a text field with a cursor and the OK, backspace and delete buttons, drawn over by the program.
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
      if (cursor_ > 0) {
        --cursor_;
        text_.erase(cursor_, 1);
      }
    } else if (code == kDelete) {
      if (cursor_ < text_.size()) text_.erase(cursor_, 1);
    } else if (code == kField) {
      const std::int64_t d = static_cast<std::int64_t>(ctx.desktop().input().position().x) - request_.at.x;
      const std::int64_t column = d < kFieldX ? 0 : (d - kFieldX) / 8;
      cursor_ = static_cast<std::size_t>(std::min<std::int64_t>(column, static_cast<std::int64_t>(text_.size())));
    } else if (code >= kCellFirst && code < kCellFirst + kCells) {
      insert(text_input_char(code - kCellFirst));
    } else if (code >= 32 && code <= 122) {
      char c = static_cast<char>(code);
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (text_input_cell(c) >= 0) insert(c);
    } else {
      return Step::keep;
    }
    redraw(ctx);
    return Step::keep;
  }

  // Typed text: each character the grid holds is inserted; small letters become capitals (the
  // game's font has none), the umlauts Ä, Ö and Ü (either case) the game's codes. With
  // `font_letters` a character the grid lacks but the game's font shows (the sharp s) goes in as
  // its code; anything else is left out.
  bool on_text(WindowContext& ctx, std::string_view text) override {
    const formats::BitmapFont* font = ctx.desktop().resources().fonts.asc16l;
    for (std::size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      char c = 0;
      std::size_t length = 1;
      char32_t decoded = 0;
      if (lead < 0x80) {
        c = static_cast<char>(lead >= 'a' && lead <= 'z' ? lead - 'a' + 'A' : lead);
      } else if (lead >= 0xC2 && lead < 0xE0 && i + 1 < text.size()) {
        length = 2;
        decoded = (char32_t{lead} & 0x1F) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
        switch (decoded) {
          case U'\u00C4':
          case U'\u00E4': c = '\x66'; break;
          case U'\u00D6':
          case U'\u00F6': c = '\x67'; break;
          case U'\u00DC':
          case U'\u00FC': c = '\x68'; break;
          default: break;
        }
      } else {
        length = lead >= 0xF0 ? 4 : (lead >= 0xE0 ? 3 : 2);
      }
      i += length;
      if (text_input_cell(c) >= 0) {
        insert(c);
      } else if (request_.font_letters && decoded != 0 && font != nullptr) {
        insert(formats::game_font_char(decoded, *font));
      }
    }
    redraw(ctx);
    return true;
  }

  std::uint16_t enter_confirm_code() const override { return kOk; }
  bool enter_always_confirms() const override { return true; }

 private:
  void insert(char c) {
    if (c == 0 || text_.size() >= request_.max_length) return;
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
  }

  TextInputRequest request_;
  std::string text_;
  std::size_t cursor_;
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
