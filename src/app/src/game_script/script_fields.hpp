#pragma once
// Reading the members of one game-script step: typed field access that records the step's first
// field error, key and modifier names, positions, and the texts of every format error. Nothing
// here needs a running game; the step runner converts positions and acts on the values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/platform/window.hpp>
#include <vlk/save/json.hpp>

namespace vlk::app::game_script {

// The longest "frames" wait.
inline constexpr std::int64_t kMaxWaitFrames = 10000000;

// The reader of one step's members. Every read marks the member name as used; `finish` then
// reports the first field error or the first member that no read asked for.
class Fields {
 public:
  explicit Fields(const save::Json& j) : j_(j), used_{"do"} {}

  // The member when it has the wanted kind. Another kind records "field ... has the wrong type",
  // a missing member with `required` set records "field ... is missing"; both return nothing.
  const save::Json* get(std::string_view name, save::Json::Kind kind, bool required);
  // A member of any kind, marked as used (the caller tells wrong forms apart).
  const save::Json* raw(std::string_view name);
  std::string text(std::string_view name, std::string fallback, bool required);
  // A whole number (optional minus and decimal digits within 64 bits). A number written with a
  // fraction or an exponent records "field ... must be a whole number", one beyond 64 bits
  // "field ... is out of range"; both return the fallback.
  std::int64_t integer(std::string_view name, std::int64_t fallback, bool required);
  // A number member, absent: nothing; a number that is no whole number within 64 bits records the
  // error of `integer` and gives nothing.
  std::optional<std::int64_t> opt_int(std::string_view name);
  std::optional<bool> opt_flag(std::string_view name);

  // Records a field error unless one is recorded already (the first one wins).
  void record(std::string message);
  const std::string& error() const noexcept { return error_; }
  // The recorded error, else "unknown field ..." for the first unread member in line order, else
  // an empty text.
  std::string finish() const;

  const save::Json& json() const noexcept { return j_; }

 private:
  std::optional<std::int64_t> whole(std::string_view name, const save::Json& member);

  const save::Json& j_;
  std::string error_;
  std::vector<std::string> used_;
};

struct KeyCode {
  platform::Scancode scancode = 0;
  platform::Keycode keycode = 0;
  bool operator==(const KeyCode&) const = default;
};

struct Modifier {
  KeyCode key;           // the left-hand modifier key
  std::uint16_t bit = 0;  // its bit in platform::KeyEvent::mods
  bool operator==(const Modifier&) const = default;
};

// The key of a key name, case-insensitive: "a".."z", "0".."9", "f1".."f12" (one or two digits)
// and the named keys ("enter", "esc", "pageup", "lctrl", ...). Nothing for an unknown name.
std::optional<KeyCode> key_code(std::string_view name);

// The optional "mods" array, in order and with repetitions. An element other than "ctrl",
// "shift" or "alt" (exact case) is left out and recorded as the step's field error.
std::vector<Modifier> modifiers(Fields& fields);
std::uint16_t mask_of(const std::vector<Modifier>& mods) noexcept;
// The modifier of that name ("ctrl", "shift", "alt"); nothing for another name.
std::optional<Modifier> modifier(std::string_view name);

// A position as written in a step, not yet converted: a canvas pixel (within 32 bits) or a map
// cell with its optional level; `view` (default 0) and `level` are shared by start and end.
struct Position {
  bool cell = false;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::optional<std::int64_t> level;
  std::int64_t view = 0;
};

struct PositionRead {
  std::optional<Position> position;  // nothing when the step gives none
  std::string error;                 // non-empty: the step fails with it at once
};

// Reads P"x", P"y", P"cell_x", P"cell_y", then "level" and "view" (P = `prefix`, "" for the
// start of a mouse step, "to_" for the end of a drag).
PositionRead read_position(Fields& fields, std::string_view prefix);

// For the steps that take map cells only: the message when the step has a canvas-pixel member
// ("x"/"y" with an empty prefix, "to_x"/"to_y" with "to_"), else an empty text.
std::string cells_only_error(const save::Json& step, std::string_view prefix);

// The error of a step's "canvas" member that is not a size "WxH" (parse_size, sides 1 .. 16384).
inline constexpr std::string_view kCanvasFormatText = "field \"canvas\" must be a size such as \"1280x800\"";

// The texts of the format errors that the steps check after `finish`.
std::string unknown_step_text(std::string_view kind);
std::string unknown_key_text(std::string_view name);
std::string unknown_action_text(std::string_view action);
std::string unknown_button_text(std::string_view button);
std::string unknown_query_text(std::string_view of);
std::string frames_range_text();
inline constexpr std::string_view kPositionMissingText = "a position is missing (\"x\"/\"y\" or \"cell_x\"/\"cell_y\")";
inline constexpr std::string_view kDragEndMissingText =
    "the drag end is missing (\"to_x\"/\"to_y\" or \"to_cell_x\"/\"to_cell_y\")";
inline constexpr std::string_view kStepsRangeText = "\"steps\" must be 1..1000";
// Frames between the press and the release of a click or a key tap (0: both in one frame).
inline constexpr std::int64_t kMaxHeldFrames = 600;
inline constexpr std::string_view kHeldRangeText = "\"held\" must be 0..600";
inline constexpr std::string_view kDaysRangeText = "\"n\" must be 0..100000";
inline constexpr std::string_view kSpeedRangeText = "\"value\" must be 0..99";
inline constexpr std::string_view kCodeRangeText = "\"code\" must be an event code 1..65535";
inline constexpr std::string_view kSlotRangeText = "\"slot\" must be 1..40";
inline constexpr std::string_view kAreaRangeText = "\"w\" and \"h\" must be 1..128";

}  // namespace vlk::app::game_script
