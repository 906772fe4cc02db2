// The notice queue on its own: the box on the screen, put back or closed, and the one step that
// ends a game's notices.
#include <vlk/app/messages/notice_queue.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlk::app {
namespace {

Notice message_notice(std::string line, bool lasting) {
  Notice notice;
  notice.message = ui::ResolvedMessage{};
  notice.message->lines = {std::move(line)};
  notice.lasting = lasting;
  return notice;
}

Notice picture_notice() {
  Notice notice;
  notice.picture = "NEWS0001.256";
  return notice;
}

// A game's end drops what does not outlast it, queued or on the screen, and keeps the order of
// the rest; the texts left for the end come with the box on the screen first.
TEST(NoticeQueue, GameEndsKeepsOnlyWhatOutlastsTheGameBoxOnTheScreenFirst) {
  const struct {
    const char* what;
    bool shown_lasting;
    std::vector<std::string> texts;
  } cases[] = {
      {"a lasting box on the screen", true, {"SHOWN", "FIRST", "SECOND"}},
      {"a game's box on the screen", false, {"FIRST", "SECOND"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NoticeQueue q;
    q.push(message_notice("FIRST", true));
    q.push(message_notice("NEWS", false));
    q.push(picture_notice());
    q.push(message_notice("SECOND", true));
    const Notice shown = message_notice("SHOWN", c.shown_lasting);
    q.showing(*shown.message, shown.lasting);
    q.game_ends();
    EXPECT_EQ(q.lasting_texts(), c.texts);
    EXPECT_EQ(q.queued().size(), 2u);
    for (const Notice& left : q.queued()) EXPECT_TRUE(left.message.has_value()) << "a picture of the game stayed";
    // A game's box is no longer the queue's: it is not put back when its flow goes.
    EXPECT_EQ(q.on_screen() != nullptr, c.shown_lasting);
    q.put_back();
    EXPECT_EQ(q.queued().size(), c.shown_lasting ? 3u : 2u);
    EXPECT_EQ(q.front().message->lines, std::vector<std::string>{c.shown_lasting ? "SHOWN" : "FIRST"});
    EXPECT_EQ(q.front().lasting, true);
  }
}

// A box the player closed is gone for good; one put back comes first again, as it was, and the
// queue is open while either waits.
TEST(NoticeQueue, ClosedBoxIsGoneAndPutBackBoxComesFirstAgain) {
  NoticeQueue q;
  EXPECT_FALSE(q.open());
  q.push(message_notice("A", true));
  q.push(message_notice("B", false));
  Notice a = q.take();
  q.showing(*a.message, a.lasting);
  EXPECT_TRUE(q.open());
  ASSERT_NE(q.on_screen(), nullptr);
  q.put_back();
  EXPECT_EQ(q.on_screen(), nullptr);
  ASSERT_EQ(q.queued().size(), 2u);
  EXPECT_EQ(q.front().message->lines, std::vector<std::string>{"A"});
  EXPECT_TRUE(q.front().lasting);
  a = q.take();
  q.showing(*a.message, a.lasting);
  q.closed();
  q.put_back();
  ASSERT_EQ(q.queued().size(), 1u);
  EXPECT_EQ(q.front().message->lines, std::vector<std::string>{"B"});
  (void)q.take();
  EXPECT_FALSE(q.open());
  EXPECT_TRUE(q.lasting_texts().empty());
}

}  // namespace
}  // namespace vlk::app
