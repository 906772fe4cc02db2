// The DOS game's texts in the language in force: the other language's window table, message
// tables and clock names put into use window by window when the data holds them, and the note
// given when the chosen language's edition is not imported.
#include <vlk/app/game_app.hpp>
#include <vlk/app/other_texts.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

const OriginalTexts* GameApp::wanted_texts() const {
  const OriginalTexts* other = res_.other_texts;
  if (other == nullptr || classic() || other->language != language()) return nullptr;
  return other;
}

Language GameApp::window_language(std::int64_t fmt_id) const {
  const OriginalTexts* want = wanted_texts();
  if (want != nullptr && want->window_translated(fmt_id)) return want->language;
  return config_.edition_language;
}

void GameApp::sync_texts() {
  const OriginalTexts* want = wanted_texts();
  if (texts_synced_ && want == shown_texts_) return;
  texts_synced_ = true;
  shown_texts_ = want;
  const ui::ClockNames* clock = &data_clock_;
  if (want != nullptr) {
    res_.ui.fmt = &want->fmt;
    res_.ui.dial = want->dial ? &*want->dial : data_ui_.dial;
    res_.ui.pname = want->pname ? &*want->pname : data_ui_.pname;
    if (want->clock) clock = &*want->clock;
  } else {
    res_.ui.fmt = data_ui_.fmt;
    res_.ui.dial = data_ui_.dial;
    res_.ui.pname = data_ui_.pname;
  }
  res_.clock_names = *clock;
  if (desk_ && res_.ui.fmt != nullptr) desk_->set_texts(res_.ui.fmt, res_.ui.dial, res_.ui.pname);
  drawn_hour_ = 0xFFFF;
  if (want != nullptr) {
    VLK_LOG_INFO("app", "original windows in {} ({}{}): {} of {} T6.FMT windows", language_code(want->language),
                 text_source_name(want->source), want->edition.empty() ? std::string{} : " " + want->edition,
                 want->translated_count(), want->windows.size());
  } else {
    VLK_LOG_INFO("app", "original windows in the data's language ({})", language_code(config_.edition_language));
  }
}

void GameApp::announce_missing_texts() {
  const Language now = language();
  if (now == announced_language_) return;
  announced_language_ = now;
  if (now == config_.edition_language) return;
  const OriginalTexts* other = res_.other_texts;
  if (other != nullptr && other->language == now && other->source == TextSource::edition) return;
  VLK_LOG_INFO("app", "menus in {}: no imported edition in that language, a note is shown", language_code(now));
  notify(Text::texts_missing);
}

}  // namespace vlk::app
