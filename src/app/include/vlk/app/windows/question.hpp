#pragma once
// A yes-or-no question in the DOS game's window style. Code that needs an answer hands the
// question to `request_question` and then opens the registry row "question", whose window takes
// the pending question, shows up to three lines, each wrapped to the window's width and centred,
// with a yes and a no button and hands the answer to the request's callback. Closing the window
// with Escape calls nothing.
#include <functional>
#include <string>
#include <vector>

namespace vlk::app {

struct QuestionRequest {
  std::vector<std::string> lines;     // UTF-8; at most three are shown
  std::function<void(bool)> on_answer;  // true for yes; may be empty
};

// Makes the request the pending one; a request still pending is dropped without its callback.
void request_question(QuestionRequest request);
// The request that the next question window will show; null when none is pending.
const QuestionRequest* pending_question();

}  // namespace vlk::app
