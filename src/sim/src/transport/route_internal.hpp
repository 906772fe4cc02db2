#pragma once
// The route-following step the movement code shares with `follow`, with its occupancy tests
// answered through a move index.
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::transport::detail {

// `follow`, testing whether a car blocks the next cell through the index when one is given: the
// full scan of every vehicle runs only where the index counts a car.
int follow_with(const Network& net, unsigned slot, Position& pos, FollowMode mode, const MoveIndex* index);

}  // namespace vlk::sim::transport::detail
