#pragma once
// The name of a station or bus-stop record as the windows show it. The station window itself is
// made by `factory::station_window` (registry.hpp).
#include <cstddef>
#include <string>

#include <vlk/sim/transport/network.hpp>

namespace vlk::app {

// The bytes from offset 16 of the record up to the first control byte (below 0x20), the end of
// the record or offset 32, whichever comes first: at most 17 characters, in the game's code page.
std::string record_name(const sim::transport::StopTable& table, std::size_t index);

}  // namespace vlk::app
