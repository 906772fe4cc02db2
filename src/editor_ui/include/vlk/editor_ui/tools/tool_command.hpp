#pragma once
// What a map tool hands the editor shell for a click or a drag: the edit command to run (or why
// there is none), and the dry run of that command that the ghost, the overlays and the pointer's
// reason are drawn from. Tools never change the document; the shell runs what they return.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vlk/editor/commands.hpp>
#include <vlk/editor/result.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::editor_ui {

struct ToolCommand {
  std::optional<editor::Command> command;
  // The name of the undo step; empty means the command's own name.
  std::string label;
  // Why there is no command; empty when there is one.
  std::string refusal;
};

struct TransportPreview {
  // The cells the command would change (for the ghost and the overlay).
  std::vector<render::Point> cells;
  bool ok = false;
  // Technical text: the refusal, or the command's one-line form when it would run.
  std::string message;
  // The game command's result code when it was refused, else 0.
  std::int32_t code = 0;
  // The preview belongs to the station tool.
  bool station = false;
  // The command that was dry-run.
  std::optional<editor::Command> command;
  editor::Result result;
};

}  // namespace vlk::editor_ui
