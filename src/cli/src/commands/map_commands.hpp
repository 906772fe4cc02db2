#pragma once
// What the sub-commands of `map` share. The `map` command hands its words unchanged to the
// handler of its sub-command (the first word is the sub-command's own).
#include <string>
#include <string_view>

#include <vlk/cli/command.hpp>
#include <vlk/core/format.hpp>

namespace vlk::cli {

// `map render`: draws a map folder (or the map a memory snapshot of the running game holds) into
// a PNG file as the game's map window shows it, or the whole map with --full. Returns the exit
// code.
int run_map_render(const Context& context);

// `map validate`: the validator on a map folder or the maps of a mod package, with an optional
// smoke run; `map rules`: the validator's rule catalogue as Markdown.
int run_map_validate(const Context& context);
int run_map_rules(const Context& context);

// `map edit`: a map folder (or a blank map) changed by a script of editor commands and tool uses,
// saved as a new folder.
int run_map_edit(const Context& context);

// `map export`: a map folder or package map written as a map folder, scenario save or mod
// package; `map dosbox`: a map folder copied into a slot of a DOSBox drive C.
int run_map_export(const Context& context);
int run_map_dosbox(const Context& context);

// Text from a file or the command line for the terminal: control bytes as \xNN, every other byte
// as it is.
inline std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vlk::cli
