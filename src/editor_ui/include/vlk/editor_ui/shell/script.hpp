#pragma once
// Editor scripts: JSON lines that drive the map editor without a user. A "cmd" step runs an
// editor command like a panel action; a "do" step names a user action (tool, brush, level, pick,
// click, drag, key, wheel, undo, redo, panel, save as) or a script action (frames, shot, expect).
// Actions go through the same shell operations as the mouse and keyboard.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/save/json.hpp>

namespace vlk::editor_ui {

class EditorShell;

struct ScriptStep {
  std::uint32_t line = 0;  // counting from 1, comment and blank lines included
  save::Json json;
};

struct Script {
  std::vector<ScriptStep> steps;
};

// How steps pace the run loop.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  virtual void wait_frames(std::uint64_t n) = 0;
  // A map picture (or, with `window`, a window picture) taken two frames later; false when this
  // host cannot take it.
  virtual bool shot(const std::filesystem::path& path, bool window) = 0;
};

// The steps of a script text; nothing, with `error` naming the line, when a line is no JSON
// object with "do" or "cmd". Blank lines and lines starting with "#" are skipped.
std::optional<Script> parse_script(std::string_view text, std::string& error);

// Runs one step; empty when it succeeded, else the failure message.
std::string run_script_step(EditorShell& shell, ScriptHost& host, const ScriptStep& step);

// The shell's counts of failed and unnamed saves, taken before a step.
struct ScriptSaves {
  std::uint64_t failed = 0;
  std::uint64_t unnamed = 0;
};
ScriptSaves script_saves(const EditorShell& shell) noexcept;
// An open or a save that the step began still waits for another program: the script goes on
// (or ends) once it is over, and the step fails when that save failed.
bool script_step_waits(const EditorShell& shell) noexcept;
// Empty when no save failed or went unnamed since `before` (or the step allows refusals), else
// the step's failure message.
std::string script_step_saves(const EditorShell& shell, const ScriptStep& step, const ScriptSaves& before);

}  // namespace vlk::editor_ui
