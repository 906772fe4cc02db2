// The simulation's events turned into the DOS game's messages and news, the end of a game with
// its message, music and video, and the way from a game back to the title screen.
#include <vlk/app/game_app.hpp>

#include <string>

#include <vlk/app/news/news_names.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/simulation.hpp>

namespace vlk::app {

namespace {
// These values are the keys exe_text looks up, and the greeting warning below logs them as DS
// offsets. Where the lookup gives an empty string, the message is left out.
constexpr std::uint32_t kMilestoneText = 0x5B86;
constexpr std::uint32_t kMilestone2Text = 0x5BBC;
constexpr std::uint32_t kTakeoverText = 0x5884;
constexpr std::uint32_t kChristmasText = 0x3222;
constexpr std::uint32_t kNewYearText = 0x3259;

// The DOS game's portrait switches from the bits of an event value.
ui::PortraitRemap remap_from(std::int32_t bits) {
  // Each of the four lowest bits sets one switch on its own and higher bits are ignored: a value
  // of 5 sets f2556 and f2558 and leaves the other two off.
  ui::PortraitRemap r;
  r.f2556 = (bits & 1) != 0;
  r.f2557 = (bits & 2) != 0;
  r.f2558 = (bits & 4) != 0;
  r.f2559 = (bits & 8) != 0;
  return r;
}
}  // namespace

void GameApp::drain_events() {
  if (!session_) return;
  // The events are taken into a local list first, so the handlers below work on that list and not
  // on the session's own.
  const sim::Events events = session_->take_events();
  if (!events.empty()) handle_events(events);
}

// Queues a text found by its offset; an empty text ends the call with nothing queued and nothing
// told to the session. The caller sets log_kind_ beforehand, as handle_events does.
void GameApp::queue_exe_message(std::uint32_t ds, int speaker, int dialog, std::optional<ui::PortraitRemap> remap) {
  const std::string message = exe_text(ds);
  if (message.empty()) return;
  if (session_) session_->message_text(message);
  queue_message(speaker, dialog, message, false, remap);
}

void GameApp::queue_milestone(std::uint32_t ds, std::int64_t value) {
  const std::string format = exe_text(ds);
  if (format.empty()) return;
  // Without the placeholder the number would have nowhere to go, so the milestone is logged and
  // dropped instead of shown incomplete.
  if (format.find("%ld") == std::string::npos) {
    VLK_LOG_WARN("app", "milestone text without %ld; not shown");
    return;
  }
  // The program-file text is data: its first placeholder is filled, it is never a format string.
  const std::string message = fill_exe_format(format, std::to_string(value));
  if (session_) session_->message_text(message);
  queue_message(1135, 1, message, false, std::nullopt);
}

// Handles the events in order. A case that sets log_kind_ does so before it queues its message,
// and the reset after the switch keeps that kind from carrying over to the next event.
void GameApp::handle_events(const sim::Events& events) {
  for (const sim::Event& e : events) {
    VLK_LOG_INFO("app", "event {} (a {}, b {})", static_cast<int>(e.kind), e.a, e.b);
    switch (e.kind) {
      case sim::EventKind::loan_reminder:
        log_kind_ = LogKind::bank;
        queue_message(kAdvisor, 9, {}, false, std::nullopt);
        break;
      case sim::EventKind::annual_report:
        log_kind_ = LogKind::advisor;
        queue_message(kAdvisor, e.b, {}, false, std::nullopt);
        break;
      case sim::EventKind::milestone:
        log_kind_ = LogKind::advisor;
        queue_milestone(kMilestoneText, e.a);
        break;
      case sim::EventKind::milestone2: {
        log_kind_ = LogKind::advisor;
        const sim::RuleParams params = session_ ? session_->rules().params : sim::RuleParams{};
        // Kinds 1 to 4 read the rule table at index e.a - 1, so e.a of 3 reads element 2; outside
        // that range the event's own e.b is the number shown. Without a session the default rules
        // supply the table.
        const std::int64_t value = e.a >= 1 && e.a <= 4 ? params.milestone2_length[static_cast<std::size_t>(e.a - 1)] : e.b;
        queue_milestone(kMilestone2Text, value);
        break;
      }
      case sim::EventKind::news:
        queue_news(static_cast<std::uint32_t>(e.a), remap_from(e.b));
        break;
      case sim::EventKind::market_message:
        log_kind_ = LogKind::stock;
        // Here e.b is the speaker and e.a the dialog, the reverse of the event's field order.
        queue_message(e.b, e.a, {}, false, std::nullopt);
        break;
      case sim::EventKind::takeover_warning:
        log_kind_ = LogKind::stock;
        queue_exe_message(kTakeoverText, 1035, 14, std::nullopt);
        break;
      case sim::EventKind::holiday_greeting: {
        log_kind_ = LogKind::news;
        // Only 2 selects the Christmas text; any other value gets the New Year one.
        const std::uint32_t ds = e.a == 2 ? kChristmasText : kNewYearText;
        // Tested here as well because queue_exe_message returns silently on an empty text, which
        // would leave no trace in the log.
        if (exe_text(ds).empty()) {
          VLK_LOG_WARN("app", "greeting {} not shown: no text DS:{:#06x} in the executable tables", e.a, ds);
        } else {
          // The dialog number follows from the greeting: e.a of 2 gives dialog 12.
          queue_exe_message(ds, 1135, e.a + 10, remap_from(e.b));
        }
        break;
      }
      default:
        break;
    }
    log_kind_.reset();
  }
}

// Needs a live session, which it reads without a test. It leaves the title screen for later: it
// queues the message, then sets return_to_title_ and perhaps pending_video_.
void GameApp::end_game(bool won, std::int32_t reason) {
  record_replay();
  const sim::GameState& state = session_->state();
  VideoEvent video = VideoEvent::game_won;
  if (won) {
    // Cash is kept in tens of DM, so a stored 2500 is logged as 25000 DM.
    VLK_LOG_INFO("app", "game won: '{}' cash {} DM", formats::game_name_to_utf8(session_->name()), state.cash * 10);
    queue_own_text(Text::game_won, true, kAdvisor);
  } else {
    std::string why;
    Text message = Text::game_lost;
    std::vector<std::string> values;
    const sim::city::City* city = session_->city();
    switch (reason) {
      case 0:
        why = "bankrupt: cash <= 0";
        message = Text::game_lost_bankrupt;
        break;
      case 1:
        why = "year 999 rolled over";
        message = Text::game_lost_year;
        break;
      case 2:
        // Without a city there are no share counts to fill in, so the general game_lost text stays
        // in place and only the log names the takeover.
        if (city != nullptr) {
          const std::uint16_t outside = city->state.market.outside_holder;
          // The tables keep the outstanding shares per company; the player's company is 0.
          const std::uint16_t outstanding = city->tables.outstanding(0);
          why = fmt::format("hostile takeover: outside holder {} > half of the {} Tarvo shares, player holds {}",
                            outside, outstanding, state.shares_held[0]);
          message = Text::game_lost_takeover;
          // Share counts are shown times ten as well: 300 held outside reads as 3000.
          values = {format_count(std::int64_t{outside} * 10, language()),
                    format_count(std::int64_t{outstanding} * 10, language())};
        } else {
          why = "hostile takeover";
        }
        break;
      default:
        why = "unknown (a mod's game.end_check)";
        break;
    }
    VLK_LOG_INFO("app", "game lost: '{}' {:03}-{:02}-{:02} {:02}:00, cash {} DM, reason {} = {}",
                 formats::game_name_to_utf8(session_->name()), state.year, state.month, state.day, state.hour,
                 state.cash * 10, reason, why);
    queue_message(1033, 0, fill_text(text(message, language()), values), true, std::nullopt);
    video = VideoEvent::game_lost;
  }
  audio_->game_end();
  return_to_title_ = true;
  if (config_.videos) pending_video_ = video;
}

// The way out without a result: unlike end_game it queues no message and no video, and it does
// nothing unless a game is on the map screen.
void GameApp::end_to_main_menu() {
  if (!session_ || screen_ != Screen::map) return;
  VLK_LOG_INFO("app", "game ended to the main menu: '{}' ({})", formats::game_name_to_utf8(session_->name()),
               game_unsaved() ? "unsaved" : "saved or unchanged");
  record_replay();
  system_state_.pause = PauseProgram{};
  // The game's own notices would stand between the player and the title; what outlasts the game
  // is shown first.
  notices_.game_ends();
  // Dialogs still waiting here would keep modal_open() true.
  mod_dialogs_.clear();
  return_to_title_ = true;
}

bool GameApp::game_unsaved() const {
  // Compares tick counts: a game saved at tick 500 counts as unsaved at 520, and not while it
  // still stands at 500.
  return session_ && screen_ == Screen::map && session_->ticks() != saved_ticks_;
}

}  // namespace vlk::app
