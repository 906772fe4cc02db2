#pragma once
// Synthetic program files that hold the seven vehicle text tables and the model colours, laid
// out as each of the kit's four builds keeps them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <vlk/app/windows/vehicle_texts.hpp>
#include <vlk/formats/exe_layout.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/world/fixtures.hpp>

namespace vlk::app::test {

// Texts unlike each other in every slot, with bytes of the game's code page in some of them.
inline VehicleTexts sample_vehicle_texts() {
  VehicleTexts t;
  for (std::size_t i = 0; i < VehicleTexts::kModels; ++i) {
    t.model_name[i] = "MODEL " + std::to_string(i) + (i % 5 == 0 ? "\x84\x94" : "");
    t.type_name[i] = "TYPE" + std::to_string(i);
    t.model_colour[i] = static_cast<std::uint8_t>(40 + 3 * i);
  }
  for (std::size_t i = 0; i < t.state_name.size(); ++i) t.state_name[i] = "STATE " + std::to_string(i);
  t.speed_name = {"SLOW", "MEDIUM", "FAST"};
  for (std::size_t i = 0; i < t.label.size(); ++i) t.label[i] = "LABEL\x81" + std::to_string(i);
  t.stop_title = {"STATION", ""};  // an empty text is a zero byte at once
  for (std::size_t i = 0; i < t.kind_title.size(); ++i) t.kind_title[i] = "KIND " + std::to_string(i);
  return t;
}

// Own DS offset from which the texts are written.
inline constexpr std::uint32_t kVehicleTextArea = 0x1000;

// A program file of the layout with the default kit content, the colours at their reference
// offset and the tables at each build's own offsets, pointing at texts from kVehicleTextArea on.
inline world::fixtures::SyntheticExe vehicle_exe(const VehicleTexts& t, std::string_view layout_id = "de-cd") {
  world::fixtures::ExeContent content = world::fixtures::default_exe_content();
  for (std::size_t i = 0; i < t.model_colour.size(); ++i) {
    content.set_u8(static_cast<std::uint32_t>(0x0042 + i), t.model_colour[i]);
  }
  const formats::ExeLayout& layout = world::fixtures::layout(layout_id);
  world::fixtures::SyntheticExe exe = world::fixtures::build_exe(content, layout);
  const formats::ExeDgroup dg(exe.bytes, layout);
  std::uint32_t next = kVehicleTextArea;
  const auto put = [&](std::uint32_t reference, auto const& texts) {
    const std::size_t table = layout.ds_file + dg.pointer_table(reference).value();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::size_t p = table + 4 * i;
      exe.bytes.at(p) = static_cast<std::uint8_t>(next & 0xFF);
      exe.bytes.at(p + 1) = static_cast<std::uint8_t>(next >> 8);
      exe.bytes.at(p + 2) = 0x34;  // the segment word, which the reader ignores
      exe.bytes.at(p + 3) = 0x12;
      std::size_t at = layout.ds_file + next;
      for (const char c : texts[i]) exe.bytes.at(at++) = static_cast<std::uint8_t>(c);
      exe.bytes.at(at) = 0;
      next += static_cast<std::uint32_t>(texts[i].size() + 1);
    }
  };
  put(0x0A3C, t.model_name);
  put(0x07C0, t.type_name);
  put(0x034E, t.state_name);
  put(0x038C, t.speed_name);
  put(0x0BD4, t.label);
  put(0x0DB2, t.stop_title);
  put(0x0BB8, t.kind_title);
  exe.sha256 = sha256_hex(exe.bytes);
  return exe;
}

}  // namespace vlk::app::test
