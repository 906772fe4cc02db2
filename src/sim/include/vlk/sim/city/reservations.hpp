#pragma once
// Building reservations and sketches. A reservation holds a site of own land for a later building
// without paying; the building tool refuses other buildings over it and consumes it when exactly
// the planned building is built there. Sketches draw buildings that do not exist yet: they write
// the map for real, so they take a trial (a private copy of the network, city and game state from
// `make_trial`) and never the live game.
#include <vector>

#include <vlk/sim/city/building_tool.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::city {

// Reserves the site of a request: the building tool's checks on a copy, then the reserved cells
// must be own land and free of other reservations of that level. With `apply` the reservation is
// appended. Prices of a successful result are 0.
BuildingResult reserve_building(City& city, GameState& state, const BuildingRequest& req, bool apply);
// The index of the first reservation holding the map cell (x, ys + 2 x its level); -1 when none.
int find_reservation(const City& city, int x, int ys);
// Removes the reservation `find_reservation` names; false when there is none.
bool unreserve_at(City& city, int x, int ys);
// The index of the first reservation of `level` sharing a cell with `cells`; -1 when none.
int overlapping_reservation(const City& city, const std::vector<transport::Cell>& cells, int level);

// Builds every reserved building (free) on the trial's map; the trial's reservation list stays as
// it was.
void sketch_reservations(Trial& trial);
// Builds the request (free) on the trial's map after clearing the town buildings in its way.
BuildingResult building_sketch(Trial& trial, const BuildingRequest& req);
// The same on copies the caller made: the city must point at a network and a generator of its
// own, never at the live game's.
BuildingResult building_sketch(City& city, GameState& state, const BuildingRequest& req);

}  // namespace vlk::sim::city
