// Full-screen pictures of notices (news pages, news animations, the intro picture): the show
// opened with its palette, sound and animation, its frames, its close with the message that
// waited for it, and the cover of the canvas outside the picture with what it saved.
#include <algorithm>
#include <cstdint>
#include <utility>

#include <vlk/app/game_app.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/edge_fill.hpp>

namespace vlk::app {

namespace {
// The picture's border band that an edge fill mirrors outward.
constexpr render::EdgeBand kOutsideBand{179, 96};

// The index of the darkest entry (smallest sum of red, green and blue; the first on ties).
std::uint8_t darkest_index(const formats::Palette& palette) {
  std::size_t best = 0;
  int best_sum = 3 * 255 + 1;
  for (std::size_t i = 0; i < formats::Palette::kColors; ++i) {
    const formats::Rgb c = palette.colors[i];
    const int sum = c.r + c.g + c.b;
    if (sum < best_sum) {
      best_sum = sum;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}
}  // namespace

void GameApp::show_picture_notice(Notice notice, const formats::IndexedImage& picture) {
  if (!desk_) return;
  picture_saved_override_ = palette_override_;
  palette_override_ = notice.palette;
  picture_music_ = !notice.clip.empty();
  if (picture_music_) audio_->interrupt_music(0);

  const render::Point origin = on_map() ? render::Point{layout_.dialog_area.x, layout_.dialog_area.y} : render::Point{};
  ui::PictureShow::Options options;
  options.clip = notice.clip;
  options.wait = notice.wait;
  options.aborted_before = voice_aborted_;
  // In Modern the pointer may rest beside the page (on the panel's hourglass after fast forward
  // was started, say): Enter turns the page all the same.
  options.enter_anywhere = !classic();
  if (!notice.animation.empty()) options.animation = news_animation_options(notice.animation);
  picture_show_->open(*desk_, picture, origin, &picture_voice_, options);

  picture_message_ = std::move(notice.message);
  picture_under_message_ = !notice.wait;
  if (on_map()) cover_outside(picture, notice.palette, picture_under_message_);
  update_screen_area();
  // A picture under its message shows the message at once; dismissing it closes the picture.
  if (picture_under_message_ && picture_message_) {
    show_box(*picture_message_, false);
    picture_message_.reset();
  }
}

bool GameApp::update_picture_show(std::int64_t elapsed_us) {
  if (!picture_show_->is_open() || !desk_) return false;
  if (picture_under_message_) {
    if (flow_.state() == ui::TitleFlow::State::closed) {
      close_picture_show();
      redraw_after_picture();
    } else {
      flow_.update(*desk_);
    }
    return true;
  }
  if (picture_show_->update(*desk_, elapsed_us)) {
    close_picture_show();
    redraw_after_picture();
    if (picture_message_) {
      show_box(*picture_message_, false);
      picture_message_.reset();
    }
  }
  return true;
}

void GameApp::close_picture_show() {
  voice_aborted_ = picture_show_->voice_aborted();
  if (desk_) {
    const ui::CursorPause pause(*desk_);
    const bool covered = std::exchange(intro_outside_, false);
    if (covered && !restore_outside()) full_redraw_ = true;
    picture_show_->close(*desk_);
  } else {
    intro_outside_ = false;
  }
  palette_override_ = std::exchange(picture_saved_override_, std::nullopt);
  picture_under_message_ = false;
  if (desk_) update_screen_area();
  if (picture_music_) {
    audio_->restore_music();
    picture_music_ = false;
  }
}

void GameApp::cover_outside(const formats::IndexedImage& picture, const PaletteChoice& palette, bool under_message) {
  const render::Rect area{layout_.dialog_area.x, layout_.dialog_area.y, static_cast<std::int32_t>(picture.width),
                          static_cast<std::int32_t>(picture.height)};
  if (area.w == canvas_.width() && area.h == canvas_.height()) return;

  const formats::Palette* colours = res_.palettes ? res_.palettes(palette.file, palette.bank) : nullptr;
  const std::uint8_t black = colours != nullptr ? darkest_index(*colours) : 0;
  const formats::IndexedImage* fill = under_message && !classic() ? &picture : nullptr;

  outside_saved_ = canvas_;
  outside_area_ = area;
  outside_saved_tags_.clear();
  const bool plane = hd_on_ && layers_.size() == canvas_.size();
  if (plane) outside_saved_tags_.assign(layers_.tags().begin(), layers_.tags().end());

  const bool covered = render::fill_canvas_outside(fill, canvas_, area, kOutsideBand, black);
  intro_outside_ = covered;
  if (covered) {
    outside_edge_fill_ = fill != nullptr;
    outside_picture_ = fill;
    if (hd_on_) {
      // No HD art shows through the cover.
      const std::int32_t w = canvas_.width();
      const std::int32_t h = canvas_.height();
      layers_.fill({0, 0, w, area.y}, 0);
      layers_.fill({0, area.y + area.h, w, h - area.y - area.h}, 0);
      layers_.fill({0, area.y, area.x, area.h}, 0);
      layers_.fill({area.x + area.w, area.y, w - area.x - area.w, area.h}, 0);
    }
  } else {
    outside_edge_fill_ = false;
    outside_picture_ = nullptr;
    outside_saved_ = render::Framebuffer8{};
    outside_saved_tags_ = {};
  }
  VLK_LOG_DEBUG("app", "picture: outside the {}x{} area {} (canvas {}x{})", picture.width, picture.height,
                fill != nullptr ? "edge fill" : "black", canvas_.width(), canvas_.height());
}

bool GameApp::restore_outside() {
  const render::Framebuffer8 saved = std::exchange(outside_saved_, render::Framebuffer8{});
  const std::vector<std::uint16_t> tags = std::exchange(outside_saved_tags_, {});
  if (saved.size() != canvas_.size() || saved.width() == 0) {
    VLK_LOG_DEBUG("app", "picture: canvas {}x{} changed since the cover ({}x{}); the map screen is drawn anew",
                  canvas_.width(), canvas_.height(), saved.width(), saved.height());
    return false;
  }
  const std::int32_t w = saved.width();
  const bool with_tags = hd_on_ && layers_.size() == canvas_.size() &&
                         tags.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(saved.height());
  const render::Rect a = outside_area_;
  for (std::int32_t y = 0; y < saved.height(); ++y) {
    const std::span<const std::uint8_t> from = saved.row(y);
    const std::span<std::uint8_t> to = canvas_.row(y);
    const std::span<const std::uint16_t> tag_from =
        with_tags ? std::span<const std::uint16_t>(tags).subspan(
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(w), static_cast<std::size_t>(w))
                  : std::span<const std::uint16_t>{};
    const std::span<std::uint16_t> tag_to = with_tags ? layers_.row_from(0, y) : std::span<std::uint16_t>{};
    const auto copy = [&](std::int32_t x0, std::int32_t x1) {
      if (x1 <= x0) return;
      const auto b = static_cast<std::size_t>(x0);
      const auto n = static_cast<std::size_t>(x1 - x0);
      std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(b), n, to.begin() + static_cast<std::ptrdiff_t>(b));
      if (with_tags) {
        std::copy_n(tag_from.begin() + static_cast<std::ptrdiff_t>(b), n,
                    tag_to.begin() + static_cast<std::ptrdiff_t>(b));
      }
    };
    if (y >= a.y && y < a.y + a.h) {
      if (a.x >= 0) copy(0, std::min(a.x, w));
      copy(std::clamp(a.x + a.w, 0, w), w);
    } else {
      copy(0, w);
    }
  }
  if (with_tags) layers_.mark_dirty({0, 0, canvas_.width(), canvas_.height()});
  return true;
}

void GameApp::redraw_after_picture() {
  if (full_redraw_ && on_map() && desk_) draw_full_map_screen();
}

}  // namespace vlk::app
