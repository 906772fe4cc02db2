#pragma once
// Watches the log's ring of recent lines from the moment it is made, so that a test can ask which
// lines its own calls wrote.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/core/log.hpp>

namespace vlk::sim::testing {

class LogWatch {
 public:
  LogWatch() {
    const auto lines = log::recent_lines();
    if (!lines.empty()) last_ = lines.back();
  }

  // The lines written since the watch was made.
  std::vector<std::string> lines() const {
    auto all = log::recent_lines();
    if (last_.empty()) return all;
    const auto it = std::find(all.rbegin(), all.rend(), last_);
    if (it == all.rend()) return all;
    return std::vector<std::string>(it.base(), all.end());
  }

  int count(std::string_view text) const {
    int n = 0;
    for (const auto& line : lines())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }

  bool saw(std::string_view text) const { return count(text) > 0; }

 private:
  std::string last_;
};

}  // namespace vlk::sim::testing
