// libFuzzer target: game script files. Any bytes give either a script whose steps are objects
// with a "do" string on increasing lines, or an error that names the script and a line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vlk/app/game_script.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<vlk::app::GameScript> script = vlk::app::parse_game_script(text, "f.jsonl", error);
  if (!script) {
    if (error.rfind("f.jsonl:", 0) != 0) __builtin_trap();
    return 0;
  }
  if (!error.empty()) __builtin_trap();
  std::uint64_t last = 0;
  for (const vlk::app::GameScriptStep& step : script->steps) {
    if (step.line <= last || step.line > size) __builtin_trap();
    last = step.line;
    const vlk::save::Json* kind = step.json.find("do");
    if (kind == nullptr || kind->kind() != vlk::save::Json::Kind::string) __builtin_trap();
  }
  return 0;
}
