// News items and the intro as notices: the newspaper page of a news item (the CD page, the
// floppy page composed from its parts, or the animated scene), its sound and message, how it is
// logged in a Modern game, the first game's title picture with the greeting, and the animation of
// a news notice read for the picture show.
#include <fmt/format.h>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <vlk/app/game_app.hpp>
#include <vlk/app/messages/log_window.hpp>
#include <vlk/app/news/news_names.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/flic.hpp>

namespace vlk::app {

namespace {
constexpr int kNewsSpeaker = 35;
// The city's news record is read for items 1 to 149; an item outside that range takes variant 0 of
// the floppy page.
constexpr std::uint32_t kLastNews = 149;
// The news item that never shows its animation.
constexpr std::uint32_t kStillNews = 3;
constexpr std::uint32_t kGreetingText = 0x52D3;
constexpr int kGreetingSpeaker = 1135;
constexpr int kGreetingDialog = 11;
constexpr std::string_view kNewsClip = "NEWS.VOC";
constexpr std::string_view kNewsPalette = "PLTJ.COL";
constexpr std::int32_t kAnimationBank = 3;
}  // namespace

// Builds one notice in steps that may replace each other: the page picture first, then the message
// and log entry, then the animated scene in place of the page. Logging happens here, when the item
// is queued, so it does not depend on the notice being shown later.
void GameApp::queue_news(std::uint32_t news, ui::PortraitRemap remap) {
  Notice n;
  n.picture = news_picture(news);
  n.palette = PaletteChoice{news_palette(news), PaletteChoice::kPalFile};
  // Lets the page be shown without a message: show_next_message drops a picture notice that has
  // neither wait nor a message.
  n.wait = true;
  n.news = news;

  ui::PictureSource* source = res_.ui.pictures;
  // A floppy edition has no CD pages; its page is composed from its parts.
  if (source != nullptr && source->picture(n.picture) == nullptr && source->picture("JOURNAL0.256") != nullptr) {
    std::uint32_t k = 0;
    if (session_ && session_->city() != nullptr && news >= 1 && news <= kLastNews) {
      // Bit 7 of the item's value picks the variant, so 0x80 gives 1 and 0x7F gives 0.
      k = (session_->city()->state.news.a(news) >> 7) & 1u;
    }
    // The same k selects the page and its palette bank, so the two have to be set together.
    n.picture = floppy_news_picture(news, k);
    n.palette = PaletteChoice{std::string(kNewsPalette), static_cast<std::int32_t>(k)};
  }
  n.clip = kNewsClip;

  const auto dialog = news_dialog(news);
  bool logged = false;
  if (dialog != 0) {
    // The force argument is also true when just the log is active, so an item still gets its text
    // for the log while messages are switched off.
    std::optional<ui::ResolvedMessage> m =
        resolve(kNewsSpeaker, static_cast<int>(dialog), {}, settings_.messages || log_active(), remap);
    if (m) {
      if (log_active()) {
        // Recorded before the move below, which hands the message over to the notice.
        record_log(*m, LogKind::news);
        logged = true;
      }
      if (settings_.messages) n.message = std::move(m);
    }
  }
  // Also reached when the item has a dialog number but resolve returned nothing.
  if (!logged && log_active()) {
    // Without a message the item is logged by its headline.
    const sim::GameState& st = session_->state();
    LogEntry entry;
    entry.year = st.year;
    entry.month = static_cast<std::uint8_t>(st.month);
    entry.day = static_cast<std::uint8_t>(st.day);
    entry.hour = static_cast<std::uint8_t>(st.hour);
    entry.kind = LogKind::news;
    entry.speaker = log_kind_name(LogKind::news, language());
    entry.text = news_title(news, language() == Language::de);
    entry.news = static_cast<std::uint8_t>(news);
    session_->message_log().add(std::move(entry));
  }

  // The scene's picture must exist before the page is given up; otherwise the picture and palette
  // chosen above stay. The animation file itself is not looked for here: news_animation_options
  // copes with a missing one.
  if (settings_.news_videos && config_.news_videos && news != kStillNews && source != nullptr &&
      source->picture(news_animation_picture(news)) != nullptr) {
    n.picture = news_animation_picture(news);
    n.palette = PaletteChoice{std::string(kNewsPalette), kAnimationBank};
    n.animation = news_animation(news);
  }

  // Logged before the push, which moves the notice away. The message reads "none" as well when it
  // went into the log but messages are switched off.
  VLK_LOG_INFO("app", "news {:#04x}: picture {}{}, message {}", news, n.picture,
               n.animation.empty() ? std::string{} : " with " + n.animation,
               n.message ? fmt::format("{:#04x}", dialog) : std::string("none"));
  notices_.push(std::move(n));
}

// Unlike a news page, this picture is worth queuing only together with its message. With messages
// switched off the greeting may still reach the log, but no notice is queued.
void GameApp::queue_intro() {
  Notice n;
  n.picture = "OVER05.256";
  n.palette = PaletteChoice{"PLTI.COL", 3};
  n.wait = false;
  n.news = 0;
  // Empty when the executable tables are absent or hold no text at that offset; then no message is
  // made and the intro is left out.
  const std::string text = exe_text(kGreetingText);
  if (!text.empty()) {
    std::optional<ui::ResolvedMessage> m =
        resolve(kGreetingSpeaker, kGreetingDialog, text, settings_.messages || log_active(), std::nullopt);
    if (m) {
      if (log_active()) record_log(*m, LogKind::advisor);
      if (settings_.messages) n.message = std::move(m);
    }
  }
  if (!n.message) return;
  VLK_LOG_INFO("app", "first new game of this run: intro picture and the secretary's greeting");
  notices_.push(std::move(n));
}

// The result points into picture_flic_, which this object owns. The next call resets that member,
// so an Animation from an earlier call must not be used after it. A missing or unreadable file
// leaves flic null and the default frame time, and still yields a palette.
ui::PictureShow::Animation GameApp::news_animation_options(const std::string& file) {
  picture_flic_.reset();
  ui::PictureShow::Animation a;
  a.flic = nullptr;
  a.palette = formats::Palette{};
  a.frame_us = ui::PictureShow::kFrameUs;
  std::vector<std::uint8_t> bytes;
  if (res_.ui.pictures != nullptr) bytes = res_.ui.pictures->data_file(file);
  if (!bytes.empty()) {
    try {
      picture_flic_ = std::make_unique<formats::Flic>(formats::read_flic(std::move(bytes), file));
      a.flic = picture_flic_.get();
      // The file's own frame time replaces the default once the file has been read.
      a.frame_us = ui::PictureShow::frame_us(*picture_flic_);
    } catch (const formats::FormatError& e) {
      picture_flic_.reset();
      VLK_LOG_ERROR("app", "news animation {} cannot be read ({}); its picture is shown still", file, e.what());
    }
  } else {
    VLK_LOG_ERROR("app", "news animation {} is missing; its picture is shown still", file);
  }
  // The same file and bank that queue_news puts into the notice, so the picture and the start of
  // its animation agree on colours. The palette is copied into the result.
  const formats::Palette* start = res_.palettes ? res_.palettes(kNewsPalette, kAnimationBank) : nullptr;
  if (start != nullptr) {
    a.palette = *start;
  } else {
    VLK_LOG_WARN("app", "{} bank {} is not available; the news animation starts from a grey palette", kNewsPalette,
                 kAnimationBank);
    a.palette = formats::greyscale_palette();
  }
  return a;
}

}  // namespace vlk::app
