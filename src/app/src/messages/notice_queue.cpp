// The notice queue and the box of it on the screen.
#include <vlk/app/messages/notice_queue.hpp>

#include <algorithm>

#include <vlk/formats/game_text.hpp>

namespace vlk::app {

// The queue must hold a notice, since front() of an empty container is undefined. Taking one does
// not mark it as shown: put_back() knows only what showing() was told.
Notice NoticeQueue::take() {
  Notice notice = std::move(queued_.front());
  queued_.pop_front();
  return notice;
}

void NoticeQueue::showing(const ui::ResolvedMessage& message, bool lasting) { shown_ = Shown{message, lasting}; }

void NoticeQueue::put_back() {
  if (!shown_) return;
  Notice notice;
  notice.message = std::move(shown_->message);
  notice.lasting = shown_->lasting;
  shown_.reset();
  // At the front, so that the interrupted notice is the next one take() returns.
  queued_.push_front(std::move(notice));
}

// Lasting notices keep their order, and a lasting one on the screen stays there.
void NoticeQueue::game_ends() {
  std::erase_if(queued_, [](const Notice& notice) { return !notice.lasting; });
  if (shown_ && !shown_->lasting) shown_.reset();
}

std::vector<std::string> NoticeQueue::lasting_texts() const {
  std::vector<std::string> texts;
  const auto add = [&](const ui::ResolvedMessage& message) {
    std::string joined;
    for (const std::string& line : message.lines) {
      if (line.empty()) continue;
      // Lines "A", "" and "B" give "A B".
      joined += (joined.empty() ? "" : " ") + formats::game_text_to_utf8(line);
    }
    texts.push_back(std::move(joined));
  };
  // The shown notice comes before the waiting ones, the order put_back() would restore.
  if (shown_ && shown_->lasting) add(shown_->message);
  for (const Notice& notice : queued_) {
    if (notice.lasting && notice.message) add(*notice.message);
  }
  return texts;
}

}  // namespace vlk::app
