// Editor scripts: parsing the JSON lines and running one step through the shell's own input
// operations.
#include <vlk/editor_ui/shell/script.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include <vlk/core/log.hpp>
#include <vlk/editor/commands.hpp>
#include <vlk/editor_ui/choices.hpp>
#include <vlk/editor_ui/shell/shell.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/save/json_unique.hpp>

namespace vlk::editor_ui {
namespace {

using Json = save::Json;

// The rows are searched in both directions: tool_by_name turns a script word into a Tool, and
// tool_name turns a Tool back into the word used in messages.
struct ToolName {
  std::string_view name;
  Tool tool;
};

// The array size has to match the number of rows. A spare row would be zero-filled with an empty
// name, and tool_by_name("") would then find it instead of returning nothing. The script word for
// Tool::tower is "town".
constexpr std::array<ToolName, 12> kToolNames{{
    {"select", Tool::select},
    {"height", Tool::height},
    {"ground", Tool::ground},
    {"building", Tool::building},
    {"town", Tool::tower},
    {"rail", Tool::rail},
    {"road", Tool::road},
    {"station", Tool::station},
    {"demolish", Tool::demolish},
    {"vehicle", Tool::vehicle},
    {"super_project", Tool::super_project},
    {"scenario", Tool::scenario},
}};

std::optional<Tool> tool_by_name(std::string_view name) {
  for (const ToolName& row : kToolNames)
    if (row.name == name) return row.tool;
  return std::nullopt;
}

// The "?" is only reached for a Tool that has no row in the table, so a new tool needs a row
// before scripts can select it or messages can name it.
std::string_view tool_name(Tool tool) {
  for (const ToolName& row : kToolNames)
    if (row.tool == tool) return row.name;
  return "?";
}

// Going through u8string makes the path library read the bytes as UTF-8. A path built directly
// from a std::string would use the platform's narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Reads the members of a step; the first problem found is kept.
struct Fields {
  // Held by reference, so a Fields object must not outlive the step whose JSON it reads.
  const Json& j;
  std::string error;

  void fail(std::string message) {
    if (error.empty()) error = std::move(message);
  }
  // Returns nullptr both for an absent member and for one of the wrong kind. An absent optional
  // member is no error, but an optional member of the wrong kind still sets the error, so callers
  // can read several fields in a row and test error once.
  const Json* get(std::string_view key, Json::Kind kind, bool required) {
    const Json* v = j.find(key);
    if (v == nullptr) {
      if (required) fail(fmt::format("field \"{}\" is missing", key));
      return nullptr;
    }
    if (v->kind() != kind) {
      fail(fmt::format("field \"{}\" has the wrong type", key));
      return nullptr;
    }
    return v;
  }
  // An absent field and an empty string give the same result. Callers that must tell them apart
  // have to look at error, which is set for an absent field only when it is required.
  std::string text(std::string_view key, bool required) {
    const Json* v = get(key, Json::Kind::string, required);
    return v != nullptr ? v->as_string() : std::string();
  }
  bool flag(std::string_view key) {
    const Json* v = get(key, Json::Kind::boolean, false);
    return v != nullptr && v->as_bool(false);
  }
  std::int64_t integer(std::string_view key, std::int64_t fallback, bool required) {
    const Json* v = get(key, Json::Kind::number, required);
    return v != nullptr ? v->as_int(fallback) : fallback;
  }
  // Whenever this returns nothing, error is set. run_step relies on that: it tests error and then
  // dereferences the cell without a further check. An error left by an earlier field also gives
  // nothing here, even when both coordinates are good.
  std::optional<render::Point> cell(std::string_view kx, std::string_view ky) {
    const Json* x = get(kx, Json::Kind::number, true);
    const Json* y = get(ky, Json::Kind::number, true);
    if (x == nullptr || y == nullptr || !error.empty()) return std::nullopt;
    // The -1 handed to as_int lies outside the accepted range 0 to 127, so if it comes back the
    // cell is refused by the test below instead of being taken for a real coordinate.
    const std::int64_t vx = x->as_int(-1);
    const std::int64_t vy = y->as_int(-1);
    if (vx < 0 || vx > 127 || vy < 0 || vy > 127) {
      fail(fmt::format("cell ({}, {}) is outside the map", x->as_string(), y->as_string()));
      return std::nullopt;
    }
    return render::Point{static_cast<std::int32_t>(vx), static_cast<std::int32_t>(vy)};
  }
};

struct ClickFields {
  bool remove = false;
  bool over = false;
  std::string error;
};

// Translates the script's mouse fields through click_intent, the same mapping of button and
// modifiers to an intent that keeps "remove" and "over" in one place. A bad button name is
// returned in out.error. A flag of the wrong type lands in f.error instead, which run_step checks
// before it clicks.
ClickFields click_fields(Fields& f) {
  ClickFields out;
  const std::string button = f.text("button", false);
  if (!button.empty() && button != "left" && button != "right") {
    out.error = fmt::format("button must be left or right, got \"{}\"", button);
    return out;
  }
  const bool ctrl = f.flag("ctrl");
  // "remove" is another spelling of holding Ctrl: either one sets the first modifier. A step with
  // "remove": true and a step with "ctrl": true therefore ask for the same intent.
  const bool secondary = ctrl || f.flag("remove");
  const Modifiers mods{secondary, f.flag("shift"), f.flag("alt")};
  const ClickIntent intent = click_intent(button == "right" ? Button::right : Button::left, mods);
  if (intent.legacy)
    VLK_LOG_DEBUG("editor.script", "old key used: the right button removes; the game's key is Ctrl + click");
  out.remove = intent.secondary;
  out.over = intent.over;
  return out;
}

// One click on a cell with the current tool; the refusal text, empty when accepted.
std::string click(EditorShell& shell, render::Point cell, bool remove, bool over) {
  shell.set_cursor(cell);
  // The status is read only after the operation has returned false, because the arguments of the
  // call are evaluated first. That way it is the text left by this click and not by an earlier
  // one.
  const auto refused = [&](bool ok) { return ok ? std::string() : shell.status(); };
  switch (shell.tool()) {
    case Tool::select:
      VLK_LOG_INFO("editor.script", "select ({}, {}): {}", cell.x, cell.y, log::untrusted(shell.cell_text(cell), 200));
      return {};
    case Tool::height: shell.stroke_terrain(cell, remove); return {};
    case Tool::ground:
    case Tool::building:
      // With the ground tool the secondary click removes nothing: it picks the ground of the cell
      // through pick_ground. Only the building tool demolishes here.
      if (remove) {
        if (shell.tool() == Tool::ground)
          shell.pick_ground(cell);
        else
          shell.demolish(cell);
      } else {
        shell.begin_stroke(shell.tool() == Tool::ground ? "paint ground" : "place building");
        shell.paint(cell, over);
        shell.end_stroke();
      }
      return {};
    case Tool::tower:
      // The tower tool has two behaviours. While town_surface() holds, it paints or clears like a
      // brush and needs the stroke around paint. Otherwise the click goes to tower_click, which
      // can refuse.
      if (shell.tower_tool().town_surface()) {
        if (remove) {
          shell.clear_town(cell);
        } else {
          shell.begin_stroke("paint town");
          shell.paint(cell, false);
          shell.end_stroke();
        }
        return {};
      }
      return refused(shell.tower_click(cell, remove));
    case Tool::rail:
    case Tool::road:
    case Tool::station:
    case Tool::demolish: return refused(shell.transport_click(cell, remove));
    case Tool::vehicle: return refused(shell.vehicle_click(cell, remove));
    case Tool::super_project: return refused(shell.super_project_click(cell, remove));
    case Tool::scenario: return "the scenario tool has no map click";
  }
  return {};
}

// The cells of the straight line from a to b, both included, in order from a.
std::vector<render::Point> line_cells(render::Point a, render::Point b) {
  std::vector<render::Point> out;
  const int dx = std::abs(b.x - a.x);
  const int dy = std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1;
  const int sy = a.y < b.y ? 1 : -1;
  int err = dx - dy;
  render::Point p = a;
  for (;;) {
    out.push_back(p);
    if (p == b) break;
    // Both tests below must use the value from before this round's changes, since the first one
    // alters err. When both pass, the step is diagonal, so neighbouring cells in the result may
    // touch only at a corner.
    const int e2 = 2 * err;
    if (e2 >= -dy) {
      err -= dy;
      p.x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      p.y += sy;
    }
  }
  return out;
}

// Transport tools that support dragging get both ends in one call. The brush tools visit every
// cell of line_cells inside one stroke. The remaining tools fall back to a plain click on the
// start cell, which also moves the cursor from the end back to the start.
std::string drag(EditorShell& shell, render::Point start, render::Point end, bool remove) {
  shell.set_cursor(end);
  switch (shell.tool()) {
    case Tool::rail:
    case Tool::road:
    case Tool::station:
    case Tool::demolish:
      if (shell.transport_tool().drags(shell.tool()))
        return shell.transport_drag(start, end, remove) ? std::string() : shell.status();
      return click(shell, start, remove, false);
    case Tool::height:
    case Tool::ground:
    case Tool::building:
    // Checked before begin_stroke, so a refused drag leaves no stroke open.
    case Tool::tower: {
      if (remove || (shell.tool() == Tool::tower && !shell.tower_tool().town_surface()))
        return "a drag with this tool needs a brush choice and the left button";
      const bool terrain = shell.tool() == Tool::height;
      // Begin and end enclose the whole line, not each cell, so the drag counts as one stroke. No
      // return may be added between them without calling end_stroke, because the autosave tick
      // does nothing while a stroke is open.
      shell.begin_stroke(terrain ? "terrain" : "paint");
      for (const render::Point c : line_cells(start, end)) {
        if (terrain)
          shell.stroke_terrain(c, false);
        else
          shell.paint(c, false);
      }
      shell.end_stroke();
      return {};
    }
    default: return click(shell, start, remove, false);
  }
}

// The key code of a script key name; nothing for a name outside the list.
std::optional<std::uint16_t> key_code(const std::string& name) {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= '0' && c <= '9') return static_cast<std::uint16_t>(c);
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint16_t>(c);
    if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(c - 'a' + 'A');
    if (c == '[') return Chord::left_bracket;
    if (c == ']') return Chord::right_bracket;
    return std::nullopt;
  }
  // The digit is the distance from F1, so "F5" becomes f1 + 4. The length test keeps longer names
  // such as "F10" out, and they end as unknown keys.
  if (name.size() == 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9')
    return static_cast<std::uint16_t>(Chord::f1 + (name[1] - '1'));
  if (name == "PageUp") return Chord::page_up;
  if (name == "PageDown") return Chord::page_down;
  if (name == "Escape") return Chord::escape;
  return std::nullopt;
}

// Value is written only when the entry exists and is enabled. Callers pass references straight
// into the tool settings and rely on a refused pick leaving those unchanged.
std::string pick_from(const std::vector<Choice>& list, const std::string& label, std::int64_t index,
                      std::int32_t& value) {
  // The sign is tested before the cast, since a negative index would turn into a huge unsigned
  // number. A list of 3 entries accepts 0, 1 and 2, and an empty list accepts nothing.
  if (index < 0 || static_cast<std::uint64_t>(index) >= list.size())
    return fmt::format("{}: the list has {} entries", label, list.size());
  const Choice& c = list[static_cast<std::size_t>(index)];
  if (!c.enabled) return fmt::format("{} ('{}') is not available", label, c.name);
  value = c.value;
  VLK_LOG_INFO("editor.script", "picked {} = '{}' (value {})", label, c.name, c.value);
  return {};
}

// Offers the lists by name and by zero-based index. Most lists are built from the current
// language, tool, mode or document, so the step depends on the steps before it: "slope", for
// instance, gives the road choices only while the road tool is current.
std::string pick(EditorShell& shell, const std::string& list, std::int64_t index, std::int64_t group) {
  const editor::Document* doc = shell.document();
  if (doc == nullptr) return "no map is open";
  const std::string label = fmt::format("list \"{}\" index {}", list, index);
  const Lang lang = shell.language();
  // The catalogue takes an int, so the 64-bit index is limited before the cast. An index of
  // 5000000000 becomes 1048576 instead of wrapping round to some small, possibly valid number. The
  // label above keeps the number as written.
  const int i = static_cast<int>(std::clamp<std::int64_t>(index, -1, 1 << 20));
  if (list == "ground" || list == "stage") {
    return shell.catalogue().pick_ground(i, list == "stage", lang) ? std::string()
                                                                   : fmt::format("{}: no such entry", label);
  }
  if (list == "building") {
    // The groups depend on the city and on the current strictness, so group and index have to be
    // read against the list as it stands at this moment, not as it stood under another setting.
    const std::vector<ChoiceGroup> groups =
        building_groups(doc->city(), shell.transport_tool().settings().strictness, lang);
    const int g = static_cast<int>(std::clamp<std::int64_t>(group, -1, 1 << 20));
    return shell.catalogue().pick_building(groups, g, i)
               ? std::string()
               : fmt::format("{} group {}: no such entry ({} groups)", label, group, groups.size());
  }
  TransportSettings& ts = shell.transport_tool().settings();
  if (list == "town") {
    // Unlike the other lists, the town choice goes through choose() and not into a settings field,
    // so it is held in a local first and passed on only when the pick succeeded.
    std::int32_t value = 0;
    std::string why =
        pick_from(town_choices(lang, shell.expert(), shell.tower_tool().settings().target + 1), label, index, value);
    if (why.empty()) shell.tower_tool().choose(value);
    return why;
  }
  if (list == "station" || list == "stop") {
    const bool bus = list == "stop";
    return pick_from(station_choices(doc->network().tables, bus, lang), label, index,
                     bus ? ts.stop_type : ts.station_type);
  }
  if (list == "slope") return pick_from(slope_choices(shell.tool() == Tool::road, lang), label, index, ts.slope_variant);
  if (list == "piece") return pick_from(piece_choices(lang), label, index, ts.piece);
  if (list == "project")
    return pick_from(super_project_choices(doc->network().tables, lang), label, index,
                     shell.super_project_tool().settings().project);
  if (list == "direction")
    return pick_from(super_direction_choices(lang), label, index, shell.super_project_tool().settings().flag);
  return fmt::format("unknown list \"{}\" (ground, stage, building, town, station, stop, slope, piece, project, "
                     "direction)",
                     list);
}

std::string level_text(std::optional<std::int32_t> level) {
  return level ? std::to_string(*level) : std::string("surface");
}

// Checks the members present in the step one after another and returns the first mismatch. Absent
// members are not checked. A member of the wrong type skips its own check, and its error is
// returned at the end unless a mismatch was found first.
std::string expect(EditorShell& shell, Fields& f) {
  if (const Json* v = f.get("tool", Json::Kind::string, false)) {
    const std::optional<Tool> want = tool_by_name(v->as_string());
    if (!want || *want != shell.tool())
      return fmt::format("expected tool {}, the current tool is {}", v->as_string(), tool_name(shell.tool()));
  }
  if (const Json* v = f.get("brush", Json::Kind::number, false)) {
    if (v->as_int(-1) != shell.brush()) return fmt::format("expected brush {}, it is {}", v->as_string(), shell.brush());
  }
  if (const Json* v = f.get("dirty", Json::Kind::boolean, false)) {
    // With no open document the map counts as not dirty, so "dirty": false holds in that state as
    // well.
    const bool dirty = shell.document() != nullptr && shell.document()->dirty();
    if (v->as_bool(false) != dirty) return fmt::format("expected dirty={}, it is {}", v->as_bool(false), dirty);
  }
  if (const Json* v = f.get("zoom", Json::Kind::number, false)) {
    if (v->as_int(-1) != shell.view().zoom())
      return fmt::format("expected zoom {}, it is {}", v->as_string(), shell.view().zoom());
  }
  // Looked up without get() because two kinds are valid here: a number is a level and null is the
  // surface. An absent member means no check at all, which is different from null.
  if (const Json* v = f.j.find("level")) {
    std::optional<std::int32_t> want;
    bool typed = true;
    if (v->kind() == Json::Kind::number)
      want = static_cast<std::int32_t>(v->as_int(0));
    else if (v->kind() != Json::Kind::null) {
      f.fail("field \"level\" has the wrong type");
      typed = false;
    }
    if (typed && want != shell.working_level())
      return fmt::format("expected working level {}, it is {}", level_text(want), level_text(shell.working_level()));
  }
  if (const Json* v = f.get("help", Json::Kind::boolean, false)) {
    if (v->as_bool(false) != shell.help_open())
      return fmt::format("expected help open={}, it is {}", v->as_bool(false), shell.help_open());
  }
  if (const Json* v = f.get("tooltip", Json::Kind::string, false)) {
    const std::optional<Tool> tool = tool_by_name(v->as_string());
    if (!tool) return fmt::format("unknown tool \"{}\" for the tooltip", v->as_string());
    const std::string tip = shell.tool_tooltip(*tool);
    const std::string contains = f.text("contains", false);
    // Searching for an empty text succeeds at position 0, so without "contains" the step only
    // demands that the tooltip is not empty.
    if (tip.empty() || tip.find(contains) == std::string::npos)
      return fmt::format("the tooltip of {} is \"{}\", expected it to contain \"{}\"", v->as_string(), tip, contains);
  }
  if (const Json* v = f.get("status", Json::Kind::string, false)) {
    if (!v->as_string().empty() && shell.status().find(v->as_string()) == std::string::npos)
      return fmt::format("expected status containing \"{}\", it is \"{}\"", v->as_string(), shell.status());
  }
  return f.error;
}

}  // namespace

// Parses everything before anything runs: the first bad line gives nothing back and puts its
// number into error, so a script never starts with only some of its steps. An empty text gives a
// script without steps.
std::optional<Script> parse_script(std::string_view text, std::string& error) {
  Script script;
  std::uint32_t number = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    // The last line needs no newline: find then returns npos, which min turns into the end of the
    // text. For "a\nb" the ends are 1 and 3.
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Blank lines and comments are counted too, so the number in a message is the line's position
    // in the script text.
    ++number;
    // Removes the carriage return of Windows line ends along with blanks, so a line holding only
    // "\r" counts as blank and does not reach the JSON parser.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
      line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') {
      if (end == text.size()) break;
      continue;
    }
    Json value;
    try {
      value = save::parse_unique_members(line);
    } catch (const formats::FormatError& e) {
      error = fmt::format("line {}: {}", number, e.what());
      return std::nullopt;
    }
    if (!value.is_object() || (value.find("do") == nullptr && value.find("cmd") == nullptr)) {
      error = fmt::format("line {}: an object with \"do\" or \"cmd\" is expected", number);
      return std::nullopt;
    }
    // The step keeps its line number beside the JSON.
    script.steps.push_back(ScriptStep{number, std::move(value)});
    if (end == text.size()) break;
  }
  return script;
}

namespace {

// Two kinds of failure leave this function. Text returned at once, such as an unknown tool or a
// malformed field, always fails the step. Text put into refusal means the shell turned the action
// down, and "allow_refusal" drops it. A new action has to choose between the two deliberately. A
// step with both "cmd" and "do" is run as a command.
std::string run_step(EditorShell& shell, ScriptHost& host, const ScriptStep& step) {
  const Json& j = step.json;
  Fields f{j, {}};
  if (j.find("cmd") != nullptr) {
    // The script's own members are no fields of the command.
    Json cmd = j;
    // The copy is stripped, not the step, because allow_refusal is still read from the step below.
    // The loop repeats until erase reports that nothing was removed.
    while (cmd.erase("allow_refusal")) {
    }
    while (cmd.erase("do")) {
    }
    std::string error;
    const std::optional<editor::Command> command = editor::from_json(cmd, error);
    if (!command) return error;
    const bool allow = f.flag("allow_refusal");
    const bool ok = shell.run_panel_command(*command, "script " + std::string(editor::name(*command)));
    return ok || allow ? std::string() : shell.status();
  }
  const std::string action = f.text("do", true);
  if (!f.error.empty()) return f.error;
  const bool allow = f.flag("allow_refusal");
  std::string refusal;

  if (action == "tool") {
    const std::string name = f.text("name", true);
    if (!f.error.empty()) return f.error;
    const std::optional<Tool> tool = tool_by_name(name);
    if (!tool) return fmt::format("unknown tool \"{}\"", name);
    shell.set_tool(*tool);
    // The tool is read back because set_tool may leave the old one in place. This text is returned
    // directly, so allow_refusal does not cover it.
    if (shell.tool() != *tool) return fmt::format("tool \"{}\" is not available yet", name);
  } else if (action == "brush") {
    // Limited before the narrowing cast, so a size of 5000000000 arrives as 100 and not as a
    // wrapped number.
    shell.set_brush(static_cast<std::int32_t>(std::clamp<std::int64_t>(f.integer("size", 1, true), -100, 100)));
  } else if (action == "level") {
    const Json* v = j.find("level");
    if (v == nullptr) return "field \"level\" is missing";
    if (v->kind() == Json::Kind::null)
      shell.set_working_level(std::nullopt);
    else
      shell.set_working_level(static_cast<std::int32_t>(
          std::clamp<std::int64_t>(v->kind() == Json::Kind::number ? v->as_int(0) : 0, -100, 100)));
  } else if (action == "mode") {
    shell.set_expert(f.flag("expert"));
  } else if (action == "lang") {
    const std::string lang = f.text("lang", true);
    if (!f.error.empty()) return f.error;
    if (lang == "de")
      shell.set_language(Lang::de);
    else if (lang == "en")
      shell.set_language(Lang::en);
    else
      return fmt::format("lang must be de or en, got \"{}\"", lang);
  } else if (action == "scale") {
    shell.set_ui_scale(static_cast<std::int32_t>(std::clamp<std::int64_t>(f.integer("percent", 0, true), -1000, 1000)));
  } else if (action == "pick") {
    const std::string list = f.text("list", true);
    const std::int64_t index = f.integer("index", 0, true);
    const std::int64_t group = f.integer("group", 0, false);
    if (f.error.empty()) refusal = pick(shell, list, index, group);
  } else if (action == "click" || action == "drag") {
    const ClickFields cf = click_fields(f);
    if (!cf.error.empty()) return cf.error;
    const std::optional<render::Point> a = f.cell("x", "y");
    std::optional<render::Point> b;
    if (action == "drag") b = f.cell("x2", "y2");
    // Both cells may be dereferenced only because an empty f.error proves that cell() returned a
    // value for each one that was asked for.
    if (f.error.empty()) refusal = action == "click" ? click(shell, *a, cf.remove, cf.over) : drag(shell, *a, *b, cf.remove);
  } else if (action == "key") {
    const std::string name = f.text("key", true);
    // The key stays 0 until key_code has found the name. The flags are read first so that a wrong
    // type among them is noticed before any key is pressed.
    const Chord base{0, f.flag("ctrl"), f.flag("shift"), f.flag("alt")};
    if (f.error.empty()) {
      const std::optional<std::uint16_t> code = key_code(name);
      if (!code) {
        refusal = fmt::format("unknown key \"{}\" (a letter or digit, F1..F9, PageUp, PageDown, Escape, [ ])", name);
      } else {
        Chord chord = base;
        chord.key = *code;
        if (!shell.key_press(chord)) refusal = fmt::format("key {} has no binding", name);
      }
    }
  } else if (action == "wheel") {
    const std::int64_t delta = f.integer("delta", 0, true);
    const Modifiers mods{f.flag("ctrl"), f.flag("shift"), f.flag("alt")};
    if (delta == 0 && f.error.empty()) return "\"delta\" must be +1 (up) or -1 (down)";
    // Only the sign of delta counts: 5 turns the wheel one notch up, just as 1 does.
    shell.wheel(delta > 0 ? 1 : -1, mods);
  } else if (action == "undo") {
    if (!shell.undo()) refusal = "nothing to undo";
  } else if (action == "redo") {
    if (!shell.redo()) refusal = "nothing to redo";
  } else if (action == "panel") {
    const std::string name = f.text("name", true);
    if (f.error.empty() && !shell.focus_panel(name))
      return fmt::format("unknown panel \"{}\" (tools, inspector, catalogue, validation, history)", name);
  } else if (action == "frames") {
    const std::int64_t n = f.integer("n", 1, false);
    // A negative count becomes 0, because the cast to unsigned would otherwise ask for an enormous
    // number of frames.
    host.wait_frames(n < 0 ? 0 : static_cast<std::uint64_t>(n));
  } else if (action == "shot") {
    const std::string file = f.text("file", true);
    const bool window = f.flag("window");
    if (f.error.empty() && !host.shot(utf8_path(file), window))
      return fmt::format("screenshot {} cannot be taken here", file);
  } else if (action == "expect") {
    return expect(shell, f);
  } else if (action == "save_as") {
    const std::string folder = f.text("folder", true);
    if (f.error.empty() && folder.empty()) return "field \"folder\" is empty: it names the folder to save into";
    // A save that waits for another program is told once it ends (script_step_saves).
    if (f.error.empty() && !shell.save_as(utf8_path(folder)) && !shell.save_pending())
      refusal = fmt::format("save as {} failed: {}", folder, shell.status());
  } else {
    return fmt::format("unknown step \"{}\"", action);
  }
  // A malformed field comes before any refusal and is not forgiven by allow_refusal.
  if (!f.error.empty()) return f.error;
  if (allow) return {};
  return refusal;
}

}  // namespace

// The counts mean nothing on their own. They are compared with a later reading, so take them
// before the step whose saves are to be judged.
ScriptSaves script_saves(const EditorShell& shell) noexcept {
  return ScriptSaves{shell.failed_saves(), shell.unnamed_saves()};
}

// While a save is pending the counts of script_saves can still change, so script_step_saves has to
// be asked again afterwards with the same earlier snapshot.
bool script_step_waits(const EditorShell& shell) noexcept { return shell.save_pending() || shell.open_pending(); }

// A save that fails during a step fails the step, whatever asked for it (a key, the menu, a
// command), unless the step allows refusals: a script must not end well after a lost save. So
// does a save that saved nothing because the map has no folder to be saved into: the window
// asks for a name then, which no script answers.
std::string script_step_saves(const EditorShell& shell, const ScriptStep& step, const ScriptSaves& before) {
  // Compared with the snapshot and not with zero, so a failure in an earlier step is not charged
  // to this one. If both counts have moved, the failed save is the one reported.
  const bool failed = shell.failed_saves() != before.failed;
  const bool unnamed = shell.unnamed_saves() != before.unnamed;
  if (!failed && !unnamed) return {};
  const Json* allow = step.json.find("allow_refusal");
  if (allow != nullptr && allow->as_bool(false)) return {};
  if (failed) return fmt::format("the save failed: {}", shell.status());
  if (shell.document() == nullptr) return "the save needs a name: there is no map to save";
  return fmt::format("the save needs a name: {} (a \"save_as\" step with a \"folder\" saves it)",
                     shell.read_only() ? "the map is an original and read-only, Save as asks where to save it"
                                       : "the new map has no folder yet, Save as asks for one");
}

std::string run_script_step(EditorShell& shell, ScriptHost& host, const ScriptStep& step) {
  // Must be taken before run_step, since the step itself may save. With a failed count of 0 here
  // and 1 afterwards, a key step that the shell accepted still ends as "the save failed". A
  // message from the step itself takes precedence over the save check.
  const ScriptSaves before = script_saves(shell);
  std::string message = run_step(shell, host, step);
  if (!message.empty()) return message;
  return script_step_saves(shell, step, before);
}

}  // namespace vlk::editor_ui
