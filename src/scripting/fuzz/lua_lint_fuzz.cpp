// Random bytes into the Lua lint of either context: it never throws or crashes, and its result
// stays within its bounds, sorted by line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <vlk/scripting/lua_lint.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto context = (data[0] & 1u) != 0 ? vlk::scripting::Context::ui : vlk::scripting::Context::sim;
  const std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto result = vlk::scripting::lint_lua(source, context);
  if (result.findings.size() > vlk::scripting::kLintMaxFindings + 1) std::abort();
  if (result.text_keys.size() > vlk::scripting::kLintMaxTextKeys) std::abort();
  for (std::size_t i = 1; i < result.findings.size(); ++i)
    if (result.findings[i].line < result.findings[i - 1].line) std::abort();
  return 0;
}
