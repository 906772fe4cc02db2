#pragma once
// The name field of the transport and vehicle panels: a 64-byte text buffer (63 bytes of UTF-8)
// filled from the name being edited and copied back after each edit.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include <imgui.h>

#include <vlk/editor_ui/fit.hpp>

namespace vlk::editor_ui::detail {

inline constexpr std::size_t kNameBuffer = 64;

// `text` cut to at most `capacity` - 1 bytes at a character boundary, so no broken UTF-8 reaches
// the buffer.
inline std::array<char, kNameBuffer> name_buffer(const std::string& text) {
  std::array<char, kNameBuffer> buffer{};
  std::size_t n = std::min(text.size(), kNameBuffer - 1);
  // Step back over continuation bytes when the cut falls inside a character.
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::copy_n(text.data(), n, buffer.data());
  return buffer;
}

// The text field; true when it was edited this frame (the edit is already in `text`).
inline bool name_field(const char* label, std::string& text) {
  std::array<char, kNameBuffer> buffer = name_buffer(text);
  if (!ImGui::InputText(fit_label(label).c_str(), buffer.data(), buffer.size())) return false;
  text = buffer.data();
  return true;
}

}  // namespace vlk::editor_ui::detail
