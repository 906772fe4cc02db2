#include <vlk/app/classic_restart.hpp>

#include <algorithm>
#include <array>
#include <string_view>

namespace vlk::app {
namespace {

// Options whose value goes with them. Besides the game's start choices these are the one-time
// actions of a run (screenshots, scripts, views): a restart must not repeat them, or a script
// that asked for the restart would run again.
constexpr std::array<std::string_view, 12> kWithValue{
    "--new-game", "--load",         "--save-slot", "--press", "--shot", "--frames",
    "--replay",   "--replay-at",    "--bench-frames", "--game-script", "--window-shot", "--view"};

bool has_value(std::string_view arg) {
  return std::find(kWithValue.begin(), kWithValue.end(), arg) != kWithValue.end();
}

}  // namespace

std::vector<std::string> classic_restart_arguments(std::span<const std::string> args) {
  std::vector<std::string> out;
  out.reserve(args.size() + 2);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--classic" || arg == "--no-intro" || arg == "--reset-settings") continue;
    if (has_value(arg)) {
      ++i;  // and its value, whatever it is
      continue;
    }
    if (const std::size_t eq = arg.find('='); eq != std::string_view::npos && has_value(arg.substr(0, eq))) continue;
    out.emplace_back(arg);
  }
  out.emplace_back("--classic");
  out.emplace_back("--no-intro");
  return out;
}

}  // namespace vlk::app
