// libFuzzer target: editor script files. Any bytes give either a script whose steps are objects
// with "do" or "cmd" on increasing lines, or an error that names a line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vlk/editor_ui/shell/script.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<vlk::editor_ui::Script> script = vlk::editor_ui::parse_script(text, error);
  if (!script) {
    if (error.rfind("line ", 0) != 0) __builtin_trap();
    return 0;
  }
  std::uint32_t last = 0;
  for (const vlk::editor_ui::ScriptStep& step : script->steps) {
    if (step.line <= last || step.line > size + 1) __builtin_trap();
    last = step.line;
    if (!step.json.is_object() || (step.json.find("do") == nullptr && step.json.find("cmd") == nullptr))
      __builtin_trap();
  }
  return 0;
}
