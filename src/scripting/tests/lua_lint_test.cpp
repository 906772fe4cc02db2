// The Lua lint: its rule catalogue, the lexer seen through the findings, the checker's rules and
// its bounds on hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <vlk/scripting/lua_lint.hpp>
#include <vlk/sim/rule_set.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::scripting {
namespace {

// The findings as "rule@line: message", in result order.
std::vector<std::string> findings(std::string_view source, Context context = Context::sim) {
  std::vector<std::string> out;
  for (const LintFinding& f : lint_lua(source, context).findings)
    out.push_back(std::string(f.rule) + "@" + std::to_string(f.line) + ": " + f.message);
  return out;
}

using Lines = std::vector<std::string>;

TEST(LintCatalogue, RowsInOrderWithLookups) {
  const auto rows = lint_rules();
  ASSERT_EQ(rows.size(), 14U);
  const std::vector<std::string_view> ids{"no-library",    "no-function",    "sim-math",        "sim-pack",
                                          "unknown-api",   "unknown-command", "rule-key",       "float-division",
                                          "float-literal", "pairs-storage",  "state-outside-storage",
                                          "text-key",      "unterminated",   "check-limit"};
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(rows[i].id, ids[i]);
  EXPECT_EQ(find_lint_rule("sim-pack"), &rows[3]);
  EXPECT_EQ(find_lint_rule("Sim-pack"), nullptr);
  EXPECT_EQ(find_lint_rule(""), nullptr);
  EXPECT_EQ(rows[7].severity, LintSeverity::warning);
  EXPECT_EQ(rows[5].contexts, 2);
  EXPECT_EQ(to_string(LintSeverity::error), "error");
  EXPECT_EQ(to_string(static_cast<LintSeverity>(7)), "warning");
}

TEST(LintCatalogue, MarkdownHasHeaderSeparatorAndOneLinePerRule) {
  const std::string md = lint_rules_markdown();
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < md.size()) {
    const std::size_t end = md.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "last line ends with a line feed";
    lines.push_back(md.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 16U);
  EXPECT_EQ(lines[0], "| Rule | Severity | Context | What it finds |");
  EXPECT_EQ(lines[1], "|---|---|---|---|");
  EXPECT_EQ(lines[2],
            "| `no-library` | error | sim, ui | `os`, `io`, `debug` and `package` do not exist in the sandbox: the "
            "call fails when it runs. |");
  EXPECT_TRUE(lines[4].starts_with("| `sim-math` | error | sim | ")) << lines[4];
  EXPECT_TRUE(lines[7].starts_with("| `unknown-command` | error | ui | ")) << lines[7];
  EXPECT_TRUE(lines[15].starts_with("| `check-limit` | warning | sim, ui | The check reads at most 1 MiB")) << lines[15];
}

struct LexCase {
  const char* name;
  std::string source;
  Lines expected;
};

TEST(LintLexer, TokensSeenThroughFindings) {
  const std::vector<LexCase> cases{
      {"hash_first_byte_comments_its_line", "#!os.exit()\nx = 1 # os.time()\n",
       {"no-library@2: `os.time` is not available"}},
      {"long_comment_level_two_ends_at_its_bracket", "--[==[ a ]] os.exit()\nb\n]==] os.time()\n",
       {"no-library@3: `os.time` is not available"}},
      {"single_quote_open_at_end_stops_the_lexer",
       "\nos.time()\n\n\n\n\nx = 'abc\nos.exit()\n",
       {"no-library@2: `os.time` is not available",
        "unterminated@7: a string or long comment starts here and never ends"}},
      {"unclosed_long_comment_is_reported_at_its_start", "x = 1\n--[[ never\nclosed\n",
       {"unterminated@2: a string or long comment starts here and never ends"}},
      {"string_line_feeds_count_escaped_or_not", "x = \"a\\\nb\"\nos.time()\n",
       {"no-library@3: `os.time` is not available"}},
      {"one_float_finding_per_line", "a = 0x1p4 + 0x1.8 + 1e-3 + .5 + 2. + 0xE + 0x1e5 + 10 + 0x\n",
       {"float-literal@1: 0x1p4 is a float"}},
      {"three_dots_are_one_token", "f(... os.time)\n", {"no-library@1: `os.time` is not available"}},
      {"two_dots_are_one_token", "x = a .. os.time()\n", {"no-library@1: `os.time` is not available"}},
      {"two_slashes_are_one_token", "x = a // b\n", {}},
      {"one_slash_is_division", "x = a / b\n", {"float-division@1: `/` gives a float"}},
  };
  for (const LexCase& c : cases) EXPECT_EQ(findings(c.source), c.expected) << c.name;
}

TEST(LintLexer, FloatLiteralsOnePerLineShowEachKind) {
  // One finding per rule and line, so each number sits on its own line.
  const std::vector<std::pair<std::string, bool>> numbers{
      {"0x1p4", true}, {"0x1.8", true}, {"1e-3", true}, {".5", true},  {"2.", true},
      {"0xE", false},  {"0x1e5", false}, {"10", false},  {"1..2", true}, {"0x1P+4", true}};
  std::string source;
  Lines expected;
  int line = 0;
  for (const auto& [text, is_float] : numbers) {
    ++line;
    source += "x = " + text + "\n";
    if (is_float) expected.push_back("float-literal@" + std::to_string(line) + ": " + text + " is a float");
  }
  EXPECT_EQ(findings(source), expected);
}

TEST(LintLexer, StringContentsAreRawAndLongBracketsKeepLowerLevels) {
  const LintResult result = lint_lua(
      "vlk.text [=[a]]b]=]\nvlk.text(\"q\\\"r\")\nvlk.text('s\\'t', 1)\nvlk.text[[\nx\n]]\nvlk.text 'after'\n",
      Context::ui);
  EXPECT_TRUE(result.findings.empty());
  ASSERT_EQ(result.text_keys.size(), 5U);
  EXPECT_EQ(result.text_keys[0].key, "a]]b");
  EXPECT_EQ(result.text_keys[1].key, "q\\\"r");
  EXPECT_EQ(result.text_keys[2].key, "s\\'t");
  EXPECT_EQ(result.text_keys[3].key, "\nx\n");
  EXPECT_EQ(result.text_keys[3].line, 4);
  EXPECT_EQ(result.text_keys[4].line, 7);
  EXPECT_EQ(result.text_keys[4].function, "vlk.text");
}

struct CheckCase {
  const char* name;
  std::string source;
  Context context;
  Lines expected;
};

TEST(LintChecker, Rules) {
  const std::string good_key = vlk::sim::RuleSet::catalogue().front().key;
  const std::vector<CheckCase> cases{
      {"floats_only_in_sim", "x = 3 / 2\ny = 1.5\n", Context::ui, {}},
      {"floats_in_sim", "x = 3 / 2\ny = 1.5\n", Context::sim,
       {"float-division@1: `/` gives a float", "float-literal@2: 1.5 is a float"}},
      {"parameter_os_silences_no_library", "local function f(os) return os.time() end\nos.clock()\n",
       Context::sim, {}},
      {"os_time", "local t = os.time()\n", Context::ui, {"no-library@1: `os.time` is not available"}},
      {"functions", "load('x')\nlocal s = string.dump(f)\ncollectgarbage()\nx.load()\n", Context::ui,
       {"no-function@1: `load` is not available", "no-function@2: `string.dump` is not available",
        "no-function@3: `collectgarbage` is not available"}},
      {"ui_name_in_sim", "vlk.ui.message('k')\n", Context::sim,
       {"unknown-api@1: `vlk.ui` is not part of the Lua API in the sim context (in `vlk.ui.message`)"}},
      {"storage_in_ui", "local s = vlk.storage\n", Context::ui,
       {"unknown-api@1: `vlk.storage` exists only in the sim context"}},
      {"commands_in_sim", "vlk.commands.loan_take{}\n", Context::sim,
       {"unknown-api@1: `vlk.commands` does not exist in the sim context"}},
      {"commands_in_ui", "vlk.commands.loan_take{}\nvlk.commands.fly{}\nvlk.commands.set_rule{}\n", Context::ui,
       {"unknown-command@2: `fly` is not a player command", "unknown-command@3: `set_rule` is not a player command"}},
      {"mod_table_alone", "local m = vlk.mod\nlocal i = vlk.mod.id\n", Context::sim, {}},
      {"mod_table_alone_ui", "local m = vlk.mod\n", Context::ui, {}},
      {"typo", "vlk.txet('a')\n", Context::ui, {"unknown-api@1: `vlk.txet` is not part of the Lua API in the ui context"}},
      {"sim_math_once_per_line", "x = math.random(1, 2) + math.random(3)\ny = math.random()\nz = math.floor(1)\n",
       Context::sim,
       {"sim-math@1: `math.random` is not available in the sim context",
        "sim-math@2: `math.random` is not available in the sim context"}},
      {"sim_math_fine_in_ui", "x = math.sin(1)\n", Context::ui, {}},
      {"pack_formats",
       "a = string.pack(\"!4i4\", 1)\nb = string.pack(\"!a\", 1)\nc = string.unpack('i4!', s)\nd = "
       "string.pack(fmt, 1)\ne = string.packsize \"l\"\n",
       Context::sim,
       {"sim-pack@2: `string.pack` format \"!a\" has a platform-dependent option",
        "sim-pack@3: `string.unpack` format \"i4!\" has a platform-dependent option",
        "sim-pack@5: `string.packsize` format \"l\" has a platform-dependent option"}},
      {"rule_keys", "a = vlk.rules.get('" + good_key + "')\nb = vlk.rules.get('no_such_rule')\nc = vlk.rules.get(k)\n",
       Context::sim, {"rule-key@2: \"no_such_rule\" is not a rule key"}},
      {"pairs_storage", "for k, v in pairs(vlk.storage.towns) do end\nfor k in pairs(t) do end\n", Context::sim,
       {"pairs-storage@1: `pairs` over `vlk.storage`"}},
      {"table_field_is_no_assignment", "local x = 0\nlocal function f() return { x = 1 } end\n", Context::sim, {}},
      {"state_assignment", "local x = 0\nlocal function f()\n  x = x + 1\nend\n", Context::sim,
       {"state-outside-storage@3: top-level local `x` is changed here and lost on save/load"}},
      {"state_field_and_table_insert", "local t = {}\nfunction f(v)\n  t[v].n = 1\n  table.insert(t, v)\nend\n",
       Context::sim,
       {"state-outside-storage@3: top-level local `t` is changed here and lost on save/load",
        "state-outside-storage@4: top-level local `t` is changed here and lost on save/load"}},
      {"state_shadowed_by_parameter", "local x = 0\nfunction f(x) x = 1 end\n", Context::sim, {}},
      {"state_shadowed_by_local", "local x = 0\nfunction f() if y then local x = 2; x = 3 end end\n", Context::sim, {}},
      {"state_shadow_ends_with_block", "local x = 0\nfunction f()\n do local x = 1 end\n x = 2\nend\n", Context::sim,
       {"state-outside-storage@4: top-level local `x` is changed here and lost on save/load"}},
      {"state_loop_variable_shadows", "local i = 0\nfunction f()\n for i = 1, 3 do i = 2 end\n for k, i in ipairs(t) do end\nend\n",
       Context::sim, {}},
      {"state_loop_names_end_with_their_block", "local i = 0\nfunction f()\n for i = 1, 3 do end\n i = 2\nend\n",
       Context::sim, {"state-outside-storage@4: top-level local `i` is changed here and lost on save/load"}},
      {"state_in_lifecycle_handlers",
       "local cache = {}\nvlk.on(\"game.init\", function() cache = {} end)\nvlk.on(\"game.load\", function() "
       "local function g() cache[1] = 2 end end)\nvlk.on(\"time.hour\", function() cache = {} end)\n",
       Context::sim, {"state-outside-storage@4: top-level local `cache` is changed here and lost on save/load"}},
      {"state_top_level_assignment_is_fine", "local x = 0\nx = 1\n", Context::sim, {}},
      {"state_only_in_sim", "local x = 0\nfunction f() x = 1 end\n", Context::ui, {}},
  };
  for (const CheckCase& c : cases) EXPECT_EQ(findings(c.source, c.context), c.expected) << c.name;
}

TEST(LintChecker, TextKeysFromTheFourFunctionsOnly) {
  const LintResult result = lint_lua(
      "vlk.ui.message('a')\nvlk.ui.extras_entry(\"b\", f)\nvlk.text(k)\nvlk.texts('c')\nfoo.text('d')\n", Context::ui);
  ASSERT_EQ(result.text_keys.size(), 2U);
  EXPECT_EQ(result.text_keys[0].function, "vlk.ui.message");
  EXPECT_EQ(result.text_keys[1].function, "vlk.ui.extras_entry");
  EXPECT_EQ(result.text_keys[1].key, "b");
  EXPECT_EQ(result.text_keys[1].line, 2);
  std::string many;
  for (int i = 0; i < 1200; ++i) many += "vlk.messages.show('k" + std::to_string(i) + "')\n";
  const LintResult capped = lint_lua(many, Context::sim);
  ASSERT_EQ(capped.text_keys.size(), 1000U);
  EXPECT_EQ(capped.text_keys.back().key, "k999");
}

TEST(LintChecker, LongFileIsCutAtItsLastLineFeed) {
  std::string source = "x = 1.5\n--[[ open\n";
  while (source.size() < 1536 * 1024) source += "-- filler line\n";
  const auto result = lint_lua(source, Context::sim);
  ASSERT_EQ(result.findings.size(), 2U);
  EXPECT_EQ(result.findings[0].rule, "check-limit");
  EXPECT_EQ(result.findings[0].line, 1);
  const std::size_t cut = source.substr(0, 1048576).rfind('\n') + 1;
  EXPECT_EQ(result.findings[0].message,
            "the file has more than 1048576 bytes; only the first " + std::to_string(cut) + " are checked");
  EXPECT_EQ(result.findings[1].rule, "float-literal");
  // Without a line feed the cut is at the limit itself.
  const auto one_line = lint_lua(std::string(1048577, 'a'), Context::sim);
  ASSERT_EQ(one_line.findings.size(), 1U);
  EXPECT_EQ(one_line.findings[0].message, "the file has more than 1048576 bytes; only the first 1048576 are checked");
  // Exactly at the limit nothing is cut.
  EXPECT_TRUE(lint_lua(std::string(1048576, 'a'), Context::sim).findings.empty());
}

TEST(LintChecker, FindingsAreCappedWithOneNote) {
  // Two findings per line for 300 lines, recorded per line in token order.
  std::string source;
  for (int i = 0; i < 300; ++i) source += "x = 1.5 / 2\n";
  const auto result = lint_lua(source, Context::sim);
  ASSERT_EQ(result.findings.size(), 501U);
  EXPECT_EQ(std::count_if(result.findings.begin(), result.findings.end(),
                          [](const LintFinding& f) { return f.rule == "check-limit"; }),
            1);
  const LintFinding& cap = result.findings.back();
  EXPECT_EQ(cap.rule, "check-limit");
  EXPECT_EQ(cap.line, 251);
  EXPECT_EQ(cap.message, "more than 500 findings; the rest of the file is not listed");
  EXPECT_EQ(result.findings[499].line, 250);
  EXPECT_TRUE(std::is_sorted(result.findings.begin(), result.findings.end(),
                             [](const LintFinding& a, const LintFinding& b) { return a.line < b.line; }));
}

TEST(LintChecker, NamesInMessagesStopNearTheirBound) {
  std::string chain = "os";
  for (int i = 0; i < 100; ++i) chain += ".abcdefghij";
  const auto result = lint_lua(chain + "()\n", Context::sim);
  ASSERT_EQ(result.findings.size(), 1U);
  // "os" plus whole parts until the text reaches 120 bytes: 2 + 11 * 11 = 123, and "`...` is not available".
  EXPECT_EQ(result.findings[0].message.size(), 123U + 2U + std::string(" is not available").size());
}

void expect_bounded(const LintResult& result, const std::string& what) {
  EXPECT_LE(result.findings.size(), 501U) << what;
  EXPECT_LE(result.text_keys.size(), 1000U) << what;
  EXPECT_TRUE(std::is_sorted(result.findings.begin(), result.findings.end(),
                             [](const LintFinding& a, const LintFinding& b) { return a.line < b.line; }))
      << what;
  for (const LintFinding& f : result.findings) EXPECT_NE(find_lint_rule(f.rule), nullptr) << what;
}

TEST(LintProperty, RandomBytesAndTokenSoupsStayBounded) {
  std::mt19937 rng(20261216);
  const std::vector<std::string> pieces{
      "vlk", ".", "text", "(", ")", "[", "]", "{", "}", "'k'", "\"s\"", "[[", "]]", "--", "--[==[", "]==]", "\n",
      "local", "function", "end", "do", "if", "then", "for", "in", "x", "=", ",", "os", "math", "random", "1.5", "/",
      "table", "insert", "remove", "storage", "pairs", "string", "pack", "\"!\"", "#", "...", "\\", "0x", "<", ">",
      "rules", "get", "commands", "ui", "message", "game.init", "on", "until", "repeat", ";", ":", " "};
  for (int round = 0; round < 300; ++round) {
    std::string bytes(rng() % 4096, '\0');
    for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
    for (const Context c : {Context::sim, Context::ui}) expect_bounded(lint_lua(bytes, c), "bytes");
    std::string soup;
    const std::size_t count = rng() % 3000;
    for (std::size_t i = 0; i < count; ++i) {
      soup += pieces[rng() % pieces.size()];
      if (rng() % 2 == 0) soup += ' ';
    }
    for (const Context c : {Context::sim, Context::ui}) expect_bounded(lint_lua(soup, c), "soup: " + soup.substr(0, 200));
  }
  // A soup that records far more than the caps.
  std::string flood;
  for (int i = 0; i < 4000; ++i) flood += "os.x() vlk.text('k') 1.5\n";
  const auto result = lint_lua(flood, Context::sim);
  EXPECT_EQ(result.findings.size(), 501U);
  EXPECT_EQ(result.text_keys.size(), 1000U);
}

// Generated Lua that the reference interpreter accepts, with every kind of string and comment.
std::string generated_script(std::mt19937& rng, int lines) {
  const std::vector<std::string> forms{
      "local a{} = 'x\\'y' .. \"q\\\"\" -- comment {}",
      "local b{} = [==[ a ]] b ]=] ]==]",
      "--[[ long\ncomment {} ]] local c{} = 0x1p4 + .5 + 2. // 1",
      "local function f{}(...) return select('#', ...) end",
      "local t{} = {{ x = 1, [\"y\"] = \"]]\", [[\n]] }}",
      "--[=[ ]] ]=] local s{} = \"a\\\nb\"",
      "local n{} = #\"abc\" + 0xE + 10 // 3",
  };
  std::string out;
  for (int i = 0; i < lines; ++i) {
    std::string line = forms[rng() % forms.size()];
    std::string filled;
    for (std::size_t k = 0; k < line.size(); ++k) {
      if (line[k] == '{' && k + 1 < line.size() && line[k + 1] == '}') {
        filled += std::to_string(i);
        ++k;
      } else if (line[k] == '{' && k + 1 < line.size() && line[k + 1] == '{') {
        filled += '{';
        ++k;
      } else if (line[k] == '}' && k + 1 < line.size() && line[k + 1] == '}') {
        filled += '}';
        ++k;
      } else {
        filled += line[k];
      }
    }
    out += filled + "\n";
  }
  return out;
}

TEST(LintProperty, FilesLuaAcceptsAreNeverUnterminated) {
  vlk::testing::TempDir dir;
  std::vector<std::filesystem::path> files;
  std::mt19937 rng(7);
  for (int i = 0; i < 20; ++i)
    files.push_back(dir.write("gen" + std::to_string(i) + ".lua", generated_script(rng, 40)));
  int accepted = 0;
  for (const auto& file : files) {
    const auto check = vlk::testing::run(std::string(VLK_LUA_REFERENCE) + " -e " +
                                         vlk::testing::shell_quote("assert(loadfile(" + std::string("'") +
                                                                   file.string() + "'))"));
    EXPECT_EQ(check.exit_code, 0) << file;
    ++accepted;
    const std::string source = vlk::testing::read_text(file);
    for (const Context c : {Context::sim, Context::ui})
      for (const LintFinding& f : lint_lua(source, c).findings) EXPECT_NE(f.rule, "unterminated") << file;
  }
  EXPECT_EQ(accepted, 20);
}

}  // namespace
}  // namespace vlk::scripting
