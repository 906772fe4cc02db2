#pragma once
// The checks of one validation run, each adding its findings to the run's collector. The driver
// in validate.cpp calls them in a fixed order: the order decides which findings fill a rule's cap.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/network.hpp>

#include "validation/collector.hpp"

namespace vlk::editor::validation {

// Whether the per-cell layers and the catalogue counts have the sizes every check indexes with.
bool layers_usable(const sim::transport::MapLayers& map) noexcept;

}  // namespace vlk::editor::validation
