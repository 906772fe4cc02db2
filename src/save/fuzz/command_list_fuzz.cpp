// libFuzzer target: command journal texts. A list that reads must write a list that reads back to
// the same commands, ticks and free flags.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <vlk/formats/error.hpp>
#include <vlk/save/command_json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::save;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto list = parse_commands(text, FreeCommands::allow);
    if (commands_from_json(commands_to_json(list), FreeCommands::allow) != list) std::abort();
  } catch (const vlk::formats::FormatError&) {
  }
  return 0;
}
