#pragma once
// The script of a mod whose handlers emit at every limit, for the tests and the benchmark of a
// round of mod events: time.hour emits 16 of its events, and each of them 16 more (and so for the
// events of `others` that it listens to), which fills the round's 4096 events.
#include <string>
#include <vector>

#include <vlk/core/format.hpp>

namespace vlk::scripting::test_mods {

inline std::string bursting_mod(const std::string& id, const std::vector<std::string>& others = {}) {
  std::string script = fmt::format(
      "local function burst(n) for i = 1, 16 do vlk.events.emit('{0}.x', n) end end\n"
      "vlk.on('time.hour', function() burst(1) end)\n"
      "vlk.on('{0}.x', function(ev) burst(ev.data[1] + 1) end)\n",
      id);
  for (const std::string& other : others)
    script += fmt::format("vlk.on('{}.x', function(ev) burst(ev.data[1] + 1) end)\n", other);
  return script;
}

}  // namespace vlk::scripting::test_mods
