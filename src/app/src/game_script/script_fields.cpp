/*
 * Reads the members of one script step through Fields and turns key names, modifier names and
 * positions into values or into a message. The typed reads note each name they ask for and keep
 * the first error instead of stopping, so a caller makes its reads in a row and then calls finish,
 * which also reports members that no read named. read_position and modifiers work on the caller's
 * Fields and share its error, while the key lookup and the message builders need no state.
 */
#include "game_script/script_fields.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

#include <vlk/core/format.hpp>

namespace vlk::app::game_script {

using save::Json;

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

const Json* Fields::get(std::string_view name, Json::Kind kind, bool required) {
  // Noted before the lookup, so a member that is absent or has the wrong kind is not reported by
  // finish as unknown as well.
  used_.emplace_back(name);
  const Json* member = j_.find(name);
  if (member == nullptr) {
    if (required) record(fmt::format("field \"{}\" is missing", name));
    return nullptr;
  }
  if (member->kind() != kind) {
    record(fmt::format("field \"{}\" has the wrong type", name));
    return nullptr;
  }
  return member;
}

// Records nothing, so the caller has to handle null and a wrong kind itself and pass its own
// message to record.
const Json* Fields::raw(std::string_view name) {
  used_.emplace_back(name);
  return j_.find(name);
}

std::string Fields::text(std::string_view name, std::string fallback, bool required) {
  const Json* member = get(name, Json::Kind::string, required);
  return member != nullptr ? member->as_string() : std::move(fallback);
}

std::optional<std::int64_t> Fields::whole(std::string_view name, const Json& member) {
  const std::string& text = member.as_string();
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  const bool plain = !digits.empty() && std::all_of(digits.begin(), digits.end(), is_digit);
  // The number's text decides: "45.0" or "4.5e1" is no whole number as written, and a plain
  // number that 64 bits cannot hold is out of range; neither is read as something else.
  if (!plain) {
    record(fmt::format("field \"{}\" must be a whole number, not {}", name, text));
    return std::nullopt;
  }
  // The fallback gets the sign that the text does not have, so no number that fits can equal it:
  // "-1" is read against 1 and "7" against -1. Getting the fallback back therefore means that the
  // number did not fit.
  const std::int64_t sentinel = text.front() == '-' ? 1 : -1;
  const std::int64_t value = member.as_int(sentinel);
  if (value == sentinel) {
    record(fmt::format("field \"{}\" is out of range: {}", name, text));
    return std::nullopt;
  }
  return value;
}

std::int64_t Fields::integer(std::string_view name, std::int64_t fallback, bool required) {
  const Json* member = get(name, Json::Kind::number, required);
  if (member == nullptr) return fallback;
  return whole(name, *member).value_or(fallback);
}

std::optional<std::int64_t> Fields::opt_int(std::string_view name) {
  const Json* member = get(name, Json::Kind::number, false);
  if (member == nullptr) return std::nullopt;
  return whole(name, *member);
}

std::optional<bool> Fields::opt_flag(std::string_view name) {
  const Json* member = get(name, Json::Kind::boolean, false);
  if (member == nullptr) return std::nullopt;
  return member->as_bool(false);
}

void Fields::record(std::string message) {
  if (error_.empty()) error_ = std::move(message);
}

// Call it after the last read of the step: a member that is read later would still count as
// unknown here.
std::string Fields::finish() const {
  if (!error_.empty()) return error_;
  for (const std::string& key : j_.keys()) {
    if (std::find(used_.begin(), used_.end(), key) == used_.end()) return fmt::format("unknown field \"{}\"", key);
  }
  return {};
}

namespace {

// Keys without a character of their own use their scancode with this bit set as keycode: "up" is
// scancode 82 (0x52) and keycode 0x40000052.
constexpr platform::Keycode kScancodeMask = 0x40000000;

struct NamedKey {
  std::string_view name;
  KeyCode key;
};

// Several names may share a key ("esc" and "escape"), and "plus" and "equals" share scancode 46
// but differ in keycode. Keep the array size equal to the number of rows: a spare element would
// have an empty name and match an empty key name.
constexpr std::array<NamedKey, 28> kNamed{{
    {"enter", {40, 0x0d}},
    {"escape", {41, 0x1b}},
    {"esc", {41, 0x1b}},
    {"backspace", {42, 0x08}},
    {"tab", {43, 0x09}},
    {"space", {44, 0x20}},
    {"minus", {45, 0x2d}},
    {"equals", {46, 0x3d}},
    {"plus", {46, 0x2b}},
    {"delete", {76, 0x7f}},
    {"insert", {73, 0x40000049}},
    {"home", {74, 0x4000004a}},
    {"pageup", {75, 0x4000004b}},
    {"end", {77, 0x4000004d}},
    {"pagedown", {78, 0x4000004e}},
    {"right", {79, 0x4000004f}},
    {"left", {80, 0x40000050}},
    {"down", {81, 0x40000051}},
    {"up", {82, 0x40000052}},
    {"ctrl", {224, 0x400000e0}},
    {"lctrl", {224, 0x400000e0}},
    {"shift", {225, 0x400000e1}},
    {"lshift", {225, 0x400000e1}},
    {"alt", {226, 0x400000e2}},
    {"lalt", {226, 0x400000e2}},
    {"rctrl", {228, 0x400000e4}},
    {"rshift", {229, 0x400000e5}},
    {"ralt", {230, 0x400000e6}},
}};

struct NamedModifier {
  std::string_view name;
  Modifier modifier;
};

// These names are matched in exact case, without the "lctrl" style aliases of the key table. A
// spare element would have an empty name, which modifiers uses for items that are not strings, so
// the size must match the rows.
constexpr std::array<NamedModifier, 3> kModifiers{{
    {"ctrl", {{224, 0x400000e0}, 2}},
    {"shift", {{225, 0x400000e1}, 1}},
    {"alt", {{226, 0x400000e2}, 4}},
}};

}  // namespace

std::optional<KeyCode> key_code(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.size() == 1) {
    const char c = lower[0];
    const auto code = static_cast<platform::Keycode>(static_cast<unsigned char>(c));
    // Letters run from scancode 4, so "C" is lowered to 'c' and gives 6 with keycode 'c'. Digits
    // run from 30 for '1' to 38 for '9', and '0' follows at 39, which is why it has its own case.
    if (c >= 'a' && c <= 'z') return KeyCode{4u + static_cast<platform::Scancode>(c - 'a'), code};
    if (c == '0') return KeyCode{39, code};
    if (c >= '1' && c <= '9') return KeyCode{30u + static_cast<platform::Scancode>(c - '1'), code};
  }
  if ((lower.size() == 2 || lower.size() == 3) && lower[0] == 'f' && is_digit(lower[1]) &&
      (lower.size() == 2 || is_digit(lower[2]))) {
    // "f5" gives 5 and scancode 62, "f12" gives 12 and scancode 69. "f05" also reads as 5, while
    // "f0" and "f13" are turned away below. A lone "f" was already taken as a letter.
    const int value = lower.size() == 2 ? lower[1] - '0' : (lower[1] - '0') * 10 + (lower[2] - '0');
    if (value < 1 || value > 12) return std::nullopt;
    const auto scancode = static_cast<platform::Scancode>(57 + value);
    return KeyCode{scancode, scancode | kScancodeMask};
  }
  for (const NamedKey& named : kNamed) {
    if (named.name == lower) return named.key;
  }
  return std::nullopt;
}

std::vector<Modifier> modifiers(Fields& fields) {
  std::vector<Modifier> out;
  const Json* mods = fields.get("mods", Json::Kind::array, false);
  if (mods == nullptr) return out;
  for (const Json& item : mods->items()) {
    // An item that is not a string becomes an empty name, which no row has, so it ends in the same
    // error as a misspelt modifier.
    const std::string name = item.kind() == Json::Kind::string ? item.as_string() : std::string();
    const auto found = std::find_if(kModifiers.begin(), kModifiers.end(),
                                    [&](const NamedModifier& m) { return m.name == name; });
    if (found == kModifiers.end()) {
      fields.record(fmt::format("unknown modifier \"{}\" (ctrl, shift, alt)", name));
      continue;
    }
    out.push_back(found->modifier);
  }
  return out;
}

std::optional<Modifier> modifier(std::string_view name) {
  const auto found =
      std::find_if(kModifiers.begin(), kModifiers.end(), [&](const NamedModifier& m) { return m.name == name; });
  if (found == kModifiers.end()) return std::nullopt;
  return found->modifier;
}

// Combines the bits with OR, so order and repetitions do not matter: ctrl, shift, ctrl gives 2 | 1
// | 2 = 3.
std::uint16_t mask_of(const std::vector<Modifier>& mods) noexcept {
  std::uint16_t mask = 0;
  for (const Modifier& m : mods) mask = static_cast<std::uint16_t>(mask | m.bit);
  return mask;
}

PositionRead read_position(Fields& fields, std::string_view prefix) {
  const auto name = [&](std::string_view field) { return fmt::format("{}{}", prefix, field); };
  // Every name is read before any form is chosen, so finish does not call one of them unknown when
  // the step mixes forms. The order also decides which bad field is reported, since the first
  // error is kept.
  const std::optional<std::int64_t> px = fields.opt_int(name("x"));
  const std::optional<std::int64_t> py = fields.opt_int(name("y"));
  const std::optional<std::int64_t> cx = fields.opt_int(name("cell_x"));
  const std::optional<std::int64_t> cy = fields.opt_int(name("cell_y"));
  const std::optional<std::int64_t> level = fields.opt_int("level");
  const std::int64_t view = fields.opt_int("view").value_or(0);
  // A canvas pixel is a 32-bit coordinate; a larger value would otherwise wrap onto the canvas.
  for (const auto& [field, value] : {std::pair{"x", px}, std::pair{"y", py}}) {
    if (value && (*value < INT32_MIN || *value > INT32_MAX)) {
      fields.record(fmt::format("field \"{}\" is out of range: {}", name(field), *value));
    }
  }
  PositionRead read;
  // Tests the error of the whole step, so a bad field read before this call also ends here without
  // a position.
  if (!fields.error().empty()) {
    read.error = fields.error();
  } else if (px || py) {
    // Pixels need both halves and no cell member at all: x and y alone pass, but x, y and cell_x
    // together fail, as does x alone. When none of the four is given, position and error both stay
    // empty and the caller decides whether that is allowed.
    if (px && py && !cx && !cy) {
      read.position = Position{false, *px, *py, level, view};
    } else {
      read.error = fmt::format("give \"{0}x\" and \"{0}y\", or \"{0}cell_x\" and \"{0}cell_y\"", prefix);
    }
  } else if (cx && cy) {
    read.position = Position{true, *cx, *cy, level, view};
  } else if (cx || cy) {
    read.error = fmt::format("give both \"{0}cell_x\" and \"{0}cell_y\"", prefix);
  }
  return read;
}

// Looks at the step directly and not through Fields, so the pixel names are not marked as used and
// the value's kind plays no part.
std::string cells_only_error(const Json& step, std::string_view prefix) {
  const std::string x = fmt::format("{}x", prefix);
  const std::string y = fmt::format("{}y", prefix);
  if (step.find(x) == nullptr && step.find(y) == nullptr) return {};
  return fmt::format("this step takes map cells (\"{0}cell_x\", \"{0}cell_y\"), not canvas pixels", prefix);
}

// The list of steps is written by hand and has to be extended together with the steps that a
// script may use.
std::string unknown_step_text(std::string_view kind) {
  return fmt::format(
      "unknown step \"{}\" (key, type, click, drag, move, click_cell, drag_cells, move_cell, wheel, frames, wait_days, "
      "wait_log, speed, press, open_window, shot, save, load, mark, query, expect)",
      kind);
}

std::string unknown_key_text(std::string_view name) { return fmt::format("unknown key \"{}\"", name); }

std::string unknown_action_text(std::string_view action) {
  return fmt::format("unknown action \"{}\" (tap, down, up)", action);
}

std::string unknown_button_text(std::string_view button) {
  return fmt::format("unknown button \"{}\" (left, right, middle)", button);
}

std::string unknown_query_text(std::string_view of) {
  return fmt::format("\"of\" is camera, cell, vehicle or pieces, not \"{}\"", of);
}

// Takes the limit from kMaxWaitFrames, so the text follows a change of the constant; the other
// range texts repeat their numbers.
std::string frames_range_text() { return fmt::format("\"n\" must be 0..{}", kMaxWaitFrames); }

}  // namespace vlk::app::game_script
