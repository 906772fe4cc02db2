#pragma once
// A message a mod asked the user interface to show.
#include <string>

namespace vlk::scripting {

struct UiMessage {
  std::string mod;   // the mod id
  std::string key;   // the mod's text key
  std::string text;  // the finished text
  bool operator==(const UiMessage&) const = default;
};

}  // namespace vlk::scripting
