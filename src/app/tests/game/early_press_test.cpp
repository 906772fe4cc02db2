// The windows that one press answers or sends away (a message, a newspaper page, a question, the
// quit window) as the program shell drives them: a press in the window's first quarter second on
// the screen was aimed at what lay under it and is dropped, the window staying; a later one acts,
// and a key acts at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/question.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using fixtures::AppDriver;
using A = GameAppAccess;

constexpr std::uint16_t kQuestionYes = 1000;
constexpr std::uint16_t kQuitMainMenu = 1001;

using game_kit::window_point;

// A running game with a newspaper page in the data, on the map screen with nothing open.
struct Rig {
  Rig() {
    g.d.kit().pictures.add("NEWS0026.256", ui::fixtures::pattern_image(640, 480, 9));
    g.d.frame();
    // The strip of the quit window ends the game without asking once more.
    A::saved_ticks(app()) = g.session().ticks();
  }
  GameApp& app() { return g.app(); }

  game_kit::GameDriver g;
  std::optional<bool> answer;  // the question's
};

// One of the windows: how it opens (in the next frame), whether it is open, where a click acts
// on it, and what its acting left.
struct Kind {
  const char* name;
  std::function<void(Rig&)> open;
  std::function<bool(Rig&)> is_open;
  std::function<std::optional<render::Point>(Rig&)> point;
  std::function<bool(Rig&)> acted;  // true once a press or key has done what it does
  ui::KeyInput key;                 // a key that acts on it
};

std::vector<Kind> kinds() {
  const auto message_open = [](Rig& r) { return A::flow(r.app()).message_open(); };
  const auto page_open = [](Rig& r) { return A::picture_show(r.app())->is_open(); };
  return {
      {"message", [](Rig& r) { r.app().queue_plain_message("MAKLER: DIE WIRTSCHAFT LAHMT"); }, message_open,
       [](Rig& r) -> std::optional<render::Point> {
         const render::Point at = A::flow(r.app()).message_origin();
         return render::Point{at.x + 40, at.y + 40};
       },
       [=](Rig& r) { return !message_open(r); }, {ui::Key::character, ' '}},
      {"newspaper page",
       [](Rig& r) {
         Notice n;
         n.picture = "NEWS0026.256";
         n.palette = {"NEWS0026.PAL", PaletteChoice::kPalFile};
         n.wait = true;
         n.news = 26;
         A::notices(r.app()).push_back(std::move(n));
       },
       page_open,
       [](Rig& r) -> std::optional<render::Point> {
         const render::Point at{r.app().layout().dialog_area.x, r.app().layout().dialog_area.y};
         return render::Point{at.x + 10, at.y + 10};
       },
       [=](Rig& r) { return !page_open(r); }, {ui::Key::character, ' '}},
      {"question",
       [](Rig& r) {
         request_question({{"WIRKLICH?"}, [&r](bool yes) { r.answer = yes; }});
         EXPECT_TRUE(r.app().open_game_window("question"));
       },
       [](Rig& r) { return A::game_windows(r.app()).contains("question"); },
       [](Rig& r) { return window_point(r.app(), "question", kQuestionYes); },
       [](Rig& r) { return r.answer == true && !A::game_windows(r.app()).contains("question"); },
       {ui::Key::character, 'j'}},
      {"quit window", [](Rig& r) { r.app().request_close(); },
       [](Rig& r) { return A::game_windows(r.app()).contains("quit"); },
       [](Rig& r) { return window_point(r.app(), "quit", kQuitMainMenu); },
       // The strip ends the game to the main menu; Esc closes the window.
       [](Rig& r) { return !A::game_windows(r.app()).contains("quit"); }, {ui::Key::escape}},
  };
}

TEST(EarlyPress, IsDroppedInTheFirstQuarterSecondOfEachWindowThatOnePressCloses) {
  const struct {
    const char* what;
    std::int64_t after_us;  // from the frame that showed the window to the frame of the press
    bool acts;
  } delays[] = {
      {"a frame after", AppDriver::kFrameUs, false},
      {"0.2 s after", 200'000, false},
      {"0.3 s after", 300'000, true},
  };
  for (const Kind& kind : kinds()) {
    for (const auto& delay : delays) {
      SCOPED_TRACE(std::string(kind.name) + ", a press " + delay.what);
      Rig r;
      kind.open(r);
      r.g.d.frame();
      ASSERT_TRUE(kind.is_open(r));
      r.g.d.frames_for(delay.after_us - AppDriver::kFrameUs);
      ASSERT_TRUE(kind.is_open(r));
      const std::optional<render::Point> at = kind.point(r);
      ASSERT_TRUE(at.has_value());
      r.g.d.click(static_cast<float>(at->x), static_cast<float>(at->y));
      r.g.d.frames(2);
      EXPECT_EQ(kind.acted(r), delay.acts);
      EXPECT_EQ(kind.is_open(r), !delay.acts);
      if (kind.name == std::string_view("quit window")) {
        EXPECT_EQ(r.app().screen(), delay.acts ? Screen::title : Screen::map);
      }
    }
  }
}

TEST(EarlyPress, KeyTypedAtOnceStillActs) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    Rig r;
    kind.open(r);
    r.g.d.frame();
    ASSERT_TRUE(kind.is_open(r));
    r.g.d.key(kind.key);
    r.g.d.frames(2);
    EXPECT_TRUE(kind.acted(r));
    EXPECT_FALSE(kind.is_open(r));
  }
}

}  // namespace
}  // namespace vlk::app
