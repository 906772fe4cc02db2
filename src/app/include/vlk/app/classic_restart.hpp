#pragma once
// The arguments with which the game program starts itself again in Classic mode.
#include <span>
#include <string>
#include <vector>

namespace vlk::app {

// The program's own arguments (without the program path) with every Classic argument, every
// --reset-settings and every one-time action dropped (--new-game, --load, --save-slot, --press,
// --shot, --window-shot, --view, --game-script, --frames, --bench-frames, --replay, --replay-at,
// with their values or in their "=" form), followed by "--classic" and "--no-intro". Everything
// else keeps its place.
std::vector<std::string> classic_restart_arguments(std::span<const std::string> args);

}  // namespace vlk::app
