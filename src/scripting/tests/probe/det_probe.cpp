// Runs a fixed corpus of mod scripts in a simulation sandbox and prints the SHA-256 of
// everything they produce and of the instruction count of every script (floats, number texts,
// pairs order over strings and over objects, sorting with ties, object texts, patterns, the mod
// random generator and storage texts). Built at -O2 and at -O0; the determinism tests compare
// the digests of both builds, of two runs, of a run whose heap is laid out differently
// (--heap-shift: that many small blocks allocated and kept first) and of a run under a German
// locale.
//   det_probe [--locale <name>] [--heap-shift <blocks>] [--dump]
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    // An organ pipe with ties: partitions turn out unbalanced, where stock Lua draws a new pivot
    // from the clock and an address; the order of the ties and the comparisons must not change.
    R"(local t, n, calls = {}, 3000, 0
       for i = 1, n do t[i] = {k = ((i <= n // 2) and i or (n - i + 1)) // 3, id = i} end
       table.sort(t, function(a, b) calls = calls + 1 return a.k < b.k end)
       local ids = {} for i = 1, n, 7 do ids[#ids + 1] = t[i].id end print(calls, table.concat(ids, ',')))",
    // Tables, functions and threads as keys and as texts: nothing may follow their addresses.
    R"(local t, f = {}, {} for i = 1, 20 do t[{i}] = i f[function() return i end] = i end
       t[print] = 21 t[coroutine.create(print)] = 22 t[string.rep] = 23
       local order = {} for _, v in pairs(t) do order[#order + 1] = v end
       for _, v in pairs(f) do order[#order + 1] = v end
       print(table.concat(order, ','), tostring({}), tostring(print), tostring(function() end),
             tostring(coroutine.create(print)), tostring(string.rep), next({[{}] = 1}) ~= nil))",
};

const char* const kStorage =
    "return {count = 3, [1] = true, name = 'caf\\xe9\\0', nested = {[-5] = {deep = 'x'}, big = math.maxinteger}}";

}  // namespace

int main(int argc, char** argv) {
  bool dump = false;
  std::vector<std::unique_ptr<char[]>> heap_shift;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--locale") == 0 && i + 1 < argc) {
      if (std::setlocale(LC_ALL, argv[++i]) == nullptr) {
        std::fprintf(stderr, "det_probe: locale %s is not available\n", argv[i]);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--heap-shift") == 0 && i + 1 < argc) {
      const long blocks = std::strtol(argv[++i], nullptr, 10);
      for (long b = 0; b < blocks; ++b) heap_shift.push_back(std::make_unique<char[]>(static_cast<std::size_t>(16 + b % 200)));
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
    out += "instructions " + std::to_string(result.instructions) + '\n';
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
