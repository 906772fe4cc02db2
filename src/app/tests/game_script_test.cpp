/*
 * Feeds script texts and single JSON steps to the game script reader and compares what comes back,
 * values as well as exact error texts. Whole files go through parse_game_script, which yields
 * steps with their line numbers or one error; single steps are parsed with Json::parse and wrapped
 * in a Fields, from which modifiers, positions and plain values are read. The Fields remembers the
 * first error and which members were read, so its finish() has to come after the reads. Most tests
 * are tables of cases run in one loop, with the step or a label as the trace.
 */
#include <vlk/app/game_script.hpp>

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/formats/error.hpp>

#include "game_script/script_fields.hpp"

namespace vlk::app {
namespace {

using game_script::Fields;
using game_script::KeyCode;
using save::Json;

// Runs the JSON reader alone on one line and hands back its complaint, so that the expected errors
// below follow the reader's wording and pin only the "file:line: " put before it.
std::string json_reader_message(std::string_view text) {
  try {
    (void)Json::parse(text);
  } catch (const formats::FormatError& e) {
    // Copied into the returned string, since the text of what() goes away with the exception.
    return e.what();
  }
  // Reached when the text parses after all; the expected error built from it then matches no real
  // message and the case fails.
  return "(no error)";
}

// One script and its outcome: with an error set, lines is not looked at; with an empty error,
// lines must match in full.
struct ParseCase {
  const char* label;
  std::string text;
  std::vector<std::uint64_t> lines;  // of the steps, when the parse succeeds
  std::string error;                 // non-empty: the parse fails with it
};

TEST(GameScriptParse, ReadsStepsAndReportsTheFirstBadLine) {
  const std::vector<ParseCase> cases = {
      {"empty file", "", {}, ""},
      {"blank and comment lines", "\n   \n# a comment\n \t # indented\n\t\n", {}, ""},
      {"LF lines, last without LF", "{\"do\":\"mark\"}\n\n# note\n  {\"do\":\"frames\",\"n\":1}  ", {1, 4}, ""},
      {"CR LF lines", "{\"do\":\"mark\"}\r\n\r\n# note\r\n{\"do\":\"mark\"}\r\n", {1, 4}, ""},
      {"unknown kind is kept", "{\"do\":\"jump\"}", {1}, ""},
      {"comment after a step", "{\"do\":\"mark\"} # note", {},
       "s.jsonl:1: " + json_reader_message("{\"do\":\"mark\"} # note")},
      {"JSON error after good lines", "{\"do\":\"mark\"}\n\n{\"do\":", {}, "s.jsonl:3: " + json_reader_message("{\"do\":")},
      {"do is a number", "{\"do\":5}", {}, "s.jsonl:1: an object with a \"do\" string is expected"},
      {"repeated member", "{\"do\":\"mark\"}\n{\"do\":\"frames\",\"n\":5,\"n\":7}", {},
       "s.jsonl:2: JSON 1:22: member \"n\" is repeated"},
      {"no do member", "# c\r\n{\"x\":1}", {}, "s.jsonl:2: an object with a \"do\" string is expected"},
      {"not an object", "\n\n[\"do\"]", {}, "s.jsonl:3: an object with a \"do\" string is expected"},
      {"do string nested only", "{\"a\":{\"do\":\"mark\"}}", {}, "s.jsonl:1: an object with a \"do\" string is expected"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A marker text: a successful parse has to leave the caller's error string alone, not clear
    // it.
    std::string error = "untouched";
    const std::optional<GameScript> script = parse_game_script(c.text, "s.jsonl", error);
    if (!c.error.empty()) {
      EXPECT_FALSE(script.has_value());
      EXPECT_EQ(error, c.error);
      // Without a script there are no steps to compare, and reading through the empty optional
      // would be undefined.
      continue;
    }
    ASSERT_TRUE(script.has_value()) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(script->name, "s.jsonl");
    std::vector<std::uint64_t> lines;
    for (const GameScriptStep& step : script->steps) {
      lines.push_back(step.line);
      // The "do" member stays in the step's JSON, where a later reader finds the kind, an unknown
      // one such as "jump" included.
      ASSERT_NE(step.json.find("do"), nullptr);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

// The compact dump equals the line without its CR LF, so the members keep their written order and
// nothing is dropped or added.
TEST(GameScriptParse, KeepsEachLineAsItsWholeObject) {
  std::string error;
  const auto script = parse_game_script("{\"do\":\"key\",\"name\":\"F5\",\"mods\":[\"ctrl\"]}\r\n", "a.jsonl", error);
  ASSERT_TRUE(script.has_value()) << error;
  ASSERT_EQ(script->steps.size(), 1u);
  EXPECT_EQ(script->steps[0].json.dump(false), "{\"do\":\"key\",\"name\":\"F5\",\"mods\":[\"ctrl\"]}");
}

// A KeyCode pairs a scancode with a keycode. Keys without a character have the scancode with bit
// 30 set as keycode: F5 is 62, or 0x3e, hence 0x4000003e. Letters give the lower-case character,
// so "Z" is 122. Case does not matter, and one leading zero is accepted ("f05") but not two.
// "equals" and "plus" share scancode 46 and differ in the keycode alone. The digit 0 follows 9 in
// scancodes, 39 after 38.
TEST(GameScriptKeys, NamesMapToPlatformCodes) {
  const KeyCode f5{62, 0x4000003e};
  const struct {
    const char* name;
    std::optional<KeyCode> key;
  } cases[] = {
      {"F5", f5},
      {"f5", f5},
      {"f05", f5},
      {"f1", KeyCode{58, 0x4000003a}},
      {"F12", KeyCode{69, 0x40000045}},
      {"f13", std::nullopt},
      {"f0", std::nullopt},
      {"f005", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"a", KeyCode{4, 97}},
      {"Z", KeyCode{29, 122}},
      {"1", KeyCode{30, 49}},
      {"9", KeyCode{38, 57}},
      {"0", KeyCode{39, 48}},
      {"Enter", KeyCode{40, 0x0d}},
      {"ESC", KeyCode{41, 0x1b}},
      {"equals", KeyCode{46, 0x3d}},
      {"plus", KeyCode{46, 0x2b}},
      {"pagedown", KeyCode{78, 0x4000004e}},
      {"LCtrl", KeyCode{224, 0x400000e0}},
      {"ralt", KeyCode{230, 0x400000e6}},
      {"page up", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(game_script::key_code(c.name), c.key);
  }
}

// Unknown names are left out of the result while the good ones after them are still read, and the
// first failure is what finish() reports: [5,"Alt","alt"] yields the one bit 4 and the error for
// 5, shown as an empty name because it is no string. Unlike key names, modifier names are
// case-sensitive.
TEST(GameScriptModifiers, KeepOrderAndRecordTheFirstUnknownName) {
  const struct {
    const char* step;
    std::vector<std::uint16_t> bits;
    std::uint16_t mask;
    std::string error;
  } cases[] = {
      {R"({"do":"key"})", {}, 0, ""},
      {R"({"do":"key","mods":["ctrl","shift"]})", {2, 1}, 3, ""},
      {R"({"do":"key","mods":["alt","alt"]})", {4, 4}, 4, ""},
      {R"({"do":"key","mods":["Ctrl","shift"]})", {1}, 1, "unknown modifier \"Ctrl\" (ctrl, shift, alt)"},
      {R"({"do":"key","mods":[5,"Alt","alt"]})", {4}, 4, "unknown modifier \"\" (ctrl, shift, alt)"},
      {R"({"do":"key","mods":"ctrl"})", {}, 0, "field \"mods\" has the wrong type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const Json step = Json::parse(c.step);
    Fields fields(step);
    const std::vector<game_script::Modifier> mods = game_script::modifiers(fields);
    std::vector<std::uint16_t> bits;
    for (const auto& m : mods) bits.push_back(m.bit);
    EXPECT_EQ(bits, c.bits);
    // The mask joins the bits with OR, not by adding: ctrl and shift give 2|1 = 3, and alt named
    // twice stays 4 although the list holds it twice.
    EXPECT_EQ(game_script::mask_of(mods), c.mask);
    EXPECT_EQ(fields.finish(), c.error);
  }
  const Json step = Json::parse(R"({"do":"key","mods":["shift"]})");
  Fields fields(step);
  const auto mods = game_script::modifiers(fields);
  ASSERT_EQ(mods.size(), 1u);
  // A modifier also carries the key to press for it; for shift that is the left one, 225 or 0xe1.
  EXPECT_EQ(mods[0].key, (KeyCode{225, 0x400000e1}));
}

// A step with no position member gives neither a position nor an error, which leaves it to the
// caller whether one is needed. The prefix applies to the coordinates but not to "level" and
// "view"; a missing level stays empty and a missing view is 0. With "to_", the start's "x" is not
// considered, so a drag may mix a pixel start with a cell end. Pixels span the full 32-bit range,
// both ends included.
TEST(GameScriptPositions, ReadPixelsCellsAndTheirErrors) {
  using game_script::Position;
  const struct {
    const char* step;
    const char* prefix;
    std::optional<Position> position;
    std::string error;
  } cases[] = {
      {R"({"do":"wheel"})", "", std::nullopt, ""},
      {R"({"do":"click","x":1,"y":2})", "", Position{false, 1, 2, std::nullopt, 0}, ""},
      {R"({"do":"click","x":-2147483648,"y":2147483647})", "", Position{false, INT32_MIN, INT32_MAX, std::nullopt, 0},
       ""},
      // A pixel beyond 32 bits once wrapped onto the canvas (4294967401 clicked at x = 105).
      {R"({"do":"click","x":4294967401,"y":1})", "", std::nullopt, R"(field "x" is out of range: 4294967401)"},
      {R"({"do":"click","x":1,"y":-2147483649})", "", std::nullopt, R"(field "y" is out of range: -2147483649)"},
      {R"({"do":"click","x":2.5,"y":3})", "", std::nullopt, R"(field "x" must be a whole number, not 2.5)"},
      {R"({"do":"click","cell_x":1e1,"cell_y":3})", "", std::nullopt,
       R"(field "cell_x" must be a whole number, not 1e1)"},
      {R"({"do":"click","cell_x":3,"cell_y":4,"level":2,"view":1})", "", Position{true, 3, 4, 2, 1}, ""},
      {R"({"do":"click","x":10})", "", std::nullopt, R"(give "x" and "y", or "cell_x" and "cell_y")"},
      {R"({"do":"click","cell_x":3})", "", std::nullopt, R"(give both "cell_x" and "cell_y")"},
      {R"({"do":"click","x":1,"y":2,"cell_x":3,"cell_y":4})", "", std::nullopt,
       R"(give "x" and "y", or "cell_x" and "cell_y")"},
      {R"({"do":"click","x":"1","y":2})", "", std::nullopt, R"(field "x" has the wrong type)"},
      {R"({"do":"click","x":1,"y":2,"view":true})", "", std::nullopt, R"(field "view" has the wrong type)"},
      {R"({"do":"drag","to_y":5})", "to_", std::nullopt, R"(give "to_x" and "to_y", or "to_cell_x" and "to_cell_y")"},
      {R"({"do":"drag","to_cell_y":5})", "to_", std::nullopt, R"(give both "to_cell_x" and "to_cell_y")"},
      {R"({"do":"drag","x":1,"to_cell_x":5,"to_cell_y":6,"view":2})", "to_", Position{true, 5, 6, std::nullopt, 2}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const Json step = Json::parse(c.step);
    Fields fields(step);
    const game_script::PositionRead read = game_script::read_position(fields, c.prefix);
    EXPECT_EQ(read.error, c.error);
    // An ASSERT, since the lines below read through both optionals and need them to agree first.
    ASSERT_EQ(read.position.has_value(), c.position.has_value());
    if (!c.position) continue;
    EXPECT_EQ(read.position->cell, c.position->cell);
    EXPECT_EQ(read.position->x, c.position->x);
    EXPECT_EQ(read.position->y, c.position->y);
    EXPECT_EQ(read.position->level, c.position->level);
    EXPECT_EQ(read.position->view, c.position->view);
  }
}

// Both ends are read from one Fields, so "level" and "view" are read twice; the empty finish()
// shows that this is no error and that no member is left over as unknown.
TEST(GameScriptPositions, DragStartAndEndShareLevelAndView) {
  const Json step = Json::parse(R"({"do":"drag","x":1,"y":2,"to_x":3,"to_y":4,"level":1,"view":0})");
  Fields fields(step);
  EXPECT_TRUE(game_script::read_position(fields, "").position.has_value());
  EXPECT_TRUE(game_script::read_position(fields, "to_").position.has_value());
  EXPECT_EQ(fields.finish(), "");
}

// The check takes the bare JSON, not a Fields, so pixels are named ahead of the bad button and the
// unknown "bogus". The prefix picks the end that is judged: with "to_y" alone, the start passes
// and the end is refused.
TEST(GameScriptCellsOnly, PixelMembersAreRefusedBeforeAnyField) {
  const Json bad = Json::parse(R"({"do":"click_cell","x":1,"y":2,"button":7,"bogus":1})");
  EXPECT_EQ(game_script::cells_only_error(bad, ""),
            R"(this step takes map cells ("cell_x", "cell_y"), not canvas pixels)");
  const Json end = Json::parse(R"({"do":"drag_cells","cell_x":1,"cell_y":2,"to_y":3})");
  EXPECT_EQ(game_script::cells_only_error(end, ""), "");
  EXPECT_EQ(game_script::cells_only_error(end, "to_"),
            R"(this step takes map cells ("to_cell_x", "to_cell_y"), not canvas pixels)");
}

// A failed read returns the fallback and reading goes on: a mistyped "steps" gives 4, a mistyped
// "cash" gives none. finish() then reports the first failed read, ahead of unknown members, so a
// bad "action" wins over a stray "x". Among unknown members the first as written counts, "b"
// before "a". Whole numbers are judged by their spelling, so 3.0 and 1e3 are refused, and the
// limits are those of 64 signed bits.
TEST(GameScriptFields, ReportTheFirstErrorOrUnknownField) {
  // Each case reads a step the way its kind does and shows the value read.
  using Read = std::function<std::string(Fields&)>;
  const Read nothing = [](Fields&) { return std::string(); };
  const Read key = [](Fields& f) {
    // Read into a local first: inside one + expression the order of the two calls would be
    // unspecified, and with "name" and "action" both wrong the order decides which error is
    // reported.
    const std::string name = f.text("name", "", true);
    return name + "/" + f.text("action", "tap", false);
  };
  // No range is applied here, so -3 reads without an error; integer() checks the type, the
  // spelling and the 64-bit limits.
  const Read frames = [](Fields& f) { return std::to_string(f.integer("n", 0, true)); };
  const Read steps = [](Fields& f) { return std::to_string(f.integer("steps", 4, false)); };
  const Read shot = [](Fields& f) {
    const std::string file = f.text("file", "", true);
    const std::optional<bool> window = f.opt_flag("window");
    return file + "/" + (window ? (*window ? "true" : "false") : "none");
  };
  const Read expect = [](Fields& f) {
    // raw() hands over the member unconverted, whatever its type, and marks it as read; null means
    // it is absent.
    const Json* delta = f.raw("cash_delta");
    const std::optional<std::int64_t> cash = f.opt_int("cash");
    return (delta != nullptr ? delta->dump(false) : "none") + "/" + (cash ? std::to_string(*cash) : "none");
  };
  const struct {
    const char* step;
    // Refers to the readers declared above, which therefore have to outlive the table.
    const Read& read;
    std::string value;
    std::string error;
  } cases[] = {
      {R"({"do":"mark"})", nothing, "", ""},
      {R"({"do":"mark","n":1})", nothing, "", R"(unknown field "n")"},
      {R"({"do":"mark","b":1,"a":2})", nothing, "", R"(unknown field "b")"},
      {R"({"do":"key","name":"a"})", key, "a/tap", ""},
      {R"({"do":"key"})", key, "/tap", R"(field "name" is missing)"},
      {R"({"do":"key","name":7,"action":3})", key, "/tap", R"(field "name" has the wrong type)"},
      {R"({"do":"key","name":"a","action":3,"x":1})", key, "a/tap", R"(field "action" has the wrong type)"},
      {R"({"do":"frames","n":2.5})", frames, "0", R"(field "n" must be a whole number, not 2.5)"},
      {R"({"do":"frames","n":-3})", frames, "-3", ""},
      {R"({"do":"frames","n":1e3})", frames, "0", R"(field "n" must be a whole number, not 1e3)"},
      {R"({"do":"frames","n":3.0})", frames, "0", R"(field "n" must be a whole number, not 3.0)"},
      {R"({"do":"frames","n":99999999999999999999})", frames, "0",
       R"(field "n" is out of range: 99999999999999999999)"},
      {R"({"do":"frames","n":-9223372036854775808})", frames, "-9223372036854775808", ""},
      {R"({"do":"frames","n":-9223372036854775809})", frames, "0",
       R"(field "n" is out of range: -9223372036854775809)"},
      {R"({"do":"frames","n":"3"})", frames, "0", R"(field "n" has the wrong type)"},
      {R"({"do":"drag","steps":2.5})", steps, "4", R"(field "steps" must be a whole number, not 2.5)"},
      {R"({"do":"expect","cash":-1.5})", expect, "none/none", R"(field "cash" must be a whole number, not -1.5)"},
      {R"({"do":"shot","file":"a.png","window":true})", shot, "a.png/true", ""},
      {R"({"do":"shot","file":"a.png","window":1})", shot, "a.png/none", R"(field "window" has the wrong type)"},
      {R"({"do":"expect","cash_delta":{"min":5},"cash":-2})", expect, R"({"min":5}/-2)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const Json step = Json::parse(c.step);
    Fields fields(step);
    // The read has to run before finish(), which would otherwise report the members not yet read
    // as unknown.
    EXPECT_EQ(c.read(fields), c.value);
    EXPECT_EQ(fields.finish(), c.error);
  }
}

// These texts are pinned in full: a new step kind has to be added to the list here too, at its
// place in the order.
TEST(GameScriptTexts, NameTheValueAsWritten) {
  EXPECT_EQ(game_script::unknown_step_text("jump"),
            "unknown step \"jump\" (key, type, click, drag, move, click_cell, drag_cells, move_cell, wheel, frames, "
            "wait_days, wait_log, speed, press, open_window, shot, save, load, mark, query, expect)");
  EXPECT_EQ(game_script::unknown_key_text("f13"), "unknown key \"f13\"");
  EXPECT_EQ(game_script::frames_range_text(), "\"n\" must be 0..10000000");
}

}  // namespace
}  // namespace vlk::app
