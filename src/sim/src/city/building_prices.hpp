#pragma once
// How the building tool reads its price words, shared with the code that prices a building it
// did not build (build over, demolish, the super-project buy-out).
#include <cstdint>

#include <vlk/sim/city/buildings.hpp>
#include <vlk/sim/city/city.hpp>

namespace vlk::sim::city::detail {

// An office tower's price and material words scale with its storeys against its height limit:
// (storeys x 4 x value) / (limit x 4), cut to a signed 16-bit word. A request without storeys
// takes the table's default for its group and variant; a limit of 0 gives 0 (logged).
std::int64_t tower_scale(const City& city, const BuildingRequest& req, std::int64_t value);
// The sub-index of the tool's price words: 5 x group + variant for office towers, the variant for
// the tools 10..19, else 0.
int price_sub_index(const BuildingRequest& req) noexcept;

}  // namespace vlk::sim::city::detail
