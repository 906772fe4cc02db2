#pragma once
// The station and bus-stop tools: two map tools of one class that place and remove train stations
// and bus stops of eight types each. The factory lives with the registry's other factories
// (`factory::station_tools`); what the tools remember between openings is reset here.
#include <cstdint>
#include <optional>
#include <string>

#include <vlk/texts/texts.hpp>

namespace vlk::app::tools {

// The own text that tells the player why the station tool (`bus` false) or the bus-stop tool
// refused a place, by the refusal code of the command's result; none for a code without one.
std::optional<Text> station_refusal_text(std::int32_t code, bool bus);
// The words for the side of a station that lies in `direction` (0 up, counter-clockwise to 7
// up-right) from its cursor cell, as the refusal of a missing track row names it: "UPPER LEFT",
// "OBEREN LINKEN" and so on, in game text.
std::string station_side_words(std::int32_t direction, Language language);

// The chosen type (0..7) of the station tool (`bus` false) or the bus-stop tool; it lasts for the
// program run.
std::int32_t station_tool_type(bool bus);
// Both remembered types back to 0.
void reset_station_tool_memory();

}  // namespace vlk::app::tools
