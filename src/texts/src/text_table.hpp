#pragma once
// The built-in table of the own texts, in id order. Internal to the texts library.
#include <array>
#include <string_view>

#include <vlk/texts/texts.hpp>

namespace vlk::app::detail {

struct Entry {
  std::string_view de;
  std::string_view en;
};

extern const std::array<std::string_view, kTextCount> kNames;
extern const std::array<Entry, kTextCount> kTexts;

}  // namespace vlk::app::detail
