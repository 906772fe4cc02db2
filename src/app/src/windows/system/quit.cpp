// The quit window of the System menu: its button quits the program; outside the Classic canvas
// and during a game a strip below it returns to the main menu, asking once more when the game is
// unsaved.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include <vlk/app/windows/game_window.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/system_services.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/hit.hpp>

namespace vlk::app::factory {
namespace {

constexpr std::uint16_t kEntryEvent = 167;
constexpr std::uint32_t kWindow = 13;
constexpr render::Size kSize{192, 64};
constexpr std::uint16_t kQuit = 1000;
constexpr std::uint16_t kMainMenu = 1001;
constexpr std::int32_t kStripSave = 206;
// The window takes up rows 0 to 63 and the strip rows 64 to 72, 73 rows together, which is the
// number open() subtracts from the canvas height.
constexpr std::int32_t kStripH = 9;
constexpr std::uint8_t kFrame = 187;
constexpr std::uint8_t kGround = 15;
constexpr std::uint8_t kButton = 11;
constexpr std::uint8_t kWarning = 183;
constexpr std::uint8_t kInk = 187;

// open() decides once whether there is a strip, and on_event() and close() go by the flags it
// leaves. The first press on the main menu button in an unsaved game only changes the strip into a
// warning; the second one leaves the game.
class QuitWindow : public GameWindow {
 public:
  static constexpr std::uint16_t entry_event = kEntryEvent;

  Step open(WindowContext& ctx) override {
    sys_ = ctx.system();
    if (sys_ == nullptr) {
      VLK_LOG_ERROR("app", "quit window: the app offers no System services");
      return Step::close;
    }
    at_ = sys_->menu_window_position(entry_event, kSize);
    const bool strip = ctx.session() != nullptr && !sys_->settings().extras.classic_canvas;
    if (strip) {
      // The strip below the window stays on the canvas.
      at_.y = std::min(at_.y, ctx.desktop().canvas().framebuffer().height() - 73);
    }
    sys_->cover_system_menu();
    set_hit_offset(at_);
    // A press quits: none made before the player can have read it.
    ctx.desktop().ignore_early_presses();
    draw_fmt(ctx, kWindow, at_, 0);
    if (strip) {
      has_strip_ = true;
      draw_strip(ctx);
      // The same rectangle that draw_strip() fills as the button, relative to the hit offset;
      // change both together.
      add_hit_table({ui::make_box(2, kMainMenu, 8, 46, 182, 63, ui::kHoverSwap), ui::HitEntry{}});
    }
    return Step::keep;
  }

  Step on_event(WindowContext& ctx, std::uint16_t code) override {
    if (code == kQuit) {
      VLK_LOG_INFO("app", "quit confirmed");
      sys_->request_quit();
      return Step::close;
    }
    if (code != kMainMenu || !has_strip_) return Step::keep;
    // Once asked_ is set, the next press goes through without looking at the saved state again.
    if (!asked_ && sys_->game_unsaved()) {
      asked_ = true;
      VLK_LOG_INFO("app", "main menu: the game is unsaved, asking once more");
      draw_strip(ctx);
      return Step::keep;
    }
    VLK_LOG_INFO("app", "main menu confirmed");
    sys_->return_to_main_menu();
    return Step::close;
  }

  void close(WindowContext& ctx) override {
    close_fmt_windows(ctx);
    if (strip_saved_) {
      ui::Desktop& desktop = ctx.desktop();
      const ui::CursorPause pause(desktop);
      // The highlight is cleared while the strip's own pixels are still there, before the
      // background returns.
      desktop.hover().clear(desktop.canvas());
      desktop.stack().restore(desktop.canvas(), kStripSave, at_.x, at_.y + kSize.h);
      strip_saved_ = false;
    }
  }

 private:
  void draw_strip(WindowContext& ctx) {
    ui::Desktop& desktop = ctx.desktop();
    const ui::CursorPause pause(desktop);
    ui::Canvas& canvas = desktop.canvas();
    desktop.hover().clear(canvas);
    const std::int32_t x = at_.x;
    const std::int32_t y = at_.y;
    // Saved only before the first drawing. The warning draws the strip a second time, and saving
    // again then would store the strip itself as its background.
    if (!strip_saved_) strip_saved_ = desktop.stack().save(canvas, kStripSave, x, y + kSize.h, kSize.w, kStripH);
    canvas.box(x, y + 63, x + 191, y + 72, kFrame);
    // One pixel smaller at the left, right and bottom, which leaves the frame visible there. The
    // top row is shared, so the strip opens into the window above.
    canvas.box(x + 1, y + 63, x + 190, y + 71, kGround);
    const std::uint8_t button = asked_ ? kWarning : kButton;
    canvas.box(x + 8, y + 46, x + 182, y + 63, button);
    canvas.outline(x + 8, y + 46, x + 182, y + 63, button);
    const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
    if (font == nullptr) return;
    const Language language = ctx.language();
    const std::string label =
        asked_ ? text(Text::main_menu_unsaved, language) : "<" + text(Text::main_menu, language) + ">";
    // Centres the label at 8 pixels a character in the button's 175 columns: 11 characters are 88
    // wide and start 43 pixels in. A label that is too long still starts inside the left edge.
    const auto width = static_cast<std::int32_t>(8 * label.size());
    ui::draw_text16(canvas, *font, label, x + 8 + std::max(1, (175 - width) / 2), y + 48, kInk, false);
  }

  SystemServices* sys_ = nullptr;
  render::Point at_{};
  bool has_strip_ = false;
  bool strip_saved_ = false;
  bool asked_ = false;
};

}  // namespace

std::unique_ptr<GameWindow> quit(const WindowEntry&) { return std::make_unique<QuitWindow>(); }

}  // namespace vlk::app::factory
