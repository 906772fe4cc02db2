// Runs a fixed corpus of mod scripts in a simulation sandbox and prints the SHA-256 of
// everything they produce (floats, number texts, pairs order, sorting, patterns, the mod random
// generator and storage texts). Built at -O2 and at -O0; the determinism tests compare the
// digests of both builds, of two runs and of a run under a German locale.
//   det_probe [--locale <name>] [--dump]
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <lauxlib.h>
#include <lua.h>

#include <vlk/core/sha256.hpp>
#include <vlk/scripting/mod_info.hpp>
#include <vlk/scripting/sandbox.hpp>
#include <vlk/scripting/storage.hpp>

namespace {

const char* const kCorpus[] = {
    R"(local x = 0.1 for i = 1, 200 do x = x * 1.0001 + 1 / (i + 0.5) - x / 7 end
       print(string.format('%.17g', x), x, 2 ^ 40 / 3, 7 // 0.3, -7 % 0.7, 1e308 * 10, -(0/0)))",
    R"(local acc = {} for i = 1, 50 do acc[#acc + 1] = string.format('%.17g', math.sqrt(i) * 1.5 ^ 3 / (i * 0.1)) end
       print(table.concat(acc, ' ')))",
    R"(print(tostring(1.5), tonumber('1,5'), 'a' < 'B', ('\xe9'):upper(), ('A\xc4'):lower(), string.format('%5.2f', 3.14159)))",
    R"(local t = {} for i = 1, 300 do t['k' .. i * 7] = i t[i * 13] = i end
       local order = {} for k in pairs(t) do order[#order + 1] = tostring(k) end print(table.concat(order, ',')))",
    R"(local t = {} local seed = 7 for i = 1, 500 do seed = (seed * 1103515245 + 12345) % 2147483648 t[i] = seed % 1000 end
       table.sort(t, function(a, b) return a > b end) print(table.concat(t, ' ')))",
    R"(local words = {} for w in ('The quick brown fox jumps over the lazy dog 12 times, 3.5 km'):gmatch('%a+') do words[#words + 1] = w end
       print(table.concat(words, '|'), ('x = 1, y = 22'):gsub('(%w+) = (%d+)', '%2=%1'), ('%d+'):rep(3, '.'),
             string.find('hello (world)', '%b()'), ('caf\xe9 na\xefve'):gsub('%a', '*')))",
    R"(print(string.pack('<i4 i8 d', -2, 1 << 40, 0.1):byte(1, -1)))",
    R"(print(math.floor(-2.5), math.ceil(2.5), math.fmod(-7, 3), math.tointeger(2^53), math.maxinteger // -1, 3 ^ 7))",
};

const char* const kStorage =
    "return {count = 3, [1] = true, name = 'caf\\xe9\\0', nested = {[-5] = {deep = 'x'}, big = math.maxinteger}}";

}  // namespace

int main(int argc, char** argv) {
  bool dump = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--locale") == 0 && i + 1 < argc) {
      if (std::setlocale(LC_ALL, argv[++i]) == nullptr) {
        std::fprintf(stderr, "det_probe: locale %s is not available\n", argv[i]);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--dump") == 0) {
      dump = true;
    }
  }
  std::string out;
  vlk::scripting::SandboxConfig config;
  config.mod_id = "probe";
  config.version = "1.0.0";
  config.context = vlk::scripting::Context::sim;
  config.print = [&out](std::string_view text) {
    out += text;
    out += '\n';
  };
  vlk::scripting::Sandbox sandbox(std::move(config));
  for (const char* script : kCorpus) {
    const auto result = sandbox.run("corpus", script);
    if (!result.ok()) {
      std::fprintf(stderr, "det_probe: %s\n", result.message.c_str());
      return 1;
    }
  }
  const auto stored = sandbox.protect("storage", [&out](lua_State* L) {
    if (luaL_loadbufferx(L, kStorage, std::strlen(kStorage), "=storage", "t") != LUA_OK) lua_error(L);
    lua_call(L, 0, 1);
    out += vlk::scripting::storage_text(L, -1);
    out += '\n';
  });
  if (!stored.ok()) {
    std::fprintf(stderr, "det_probe: %s\n", stored.message.c_str());
    return 1;
  }
  vlk::scripting::ModRng rng(vlk::scripting::ModRng::seed_for(1994, "probe"));
  for (int i = 0; i < 20; ++i) out += std::to_string(rng.range(-1000, 1000000)) + ' ';
  out += '\n';
  std::fputs(dump ? out.c_str() : (vlk::sha256_hex(out) + "\n").c_str(), stdout);
  return 0;
}
