#pragma once
// Small pieces for the statistics tests: a game date and a network with the sim kit's vehicle
// models (capacity figures: train 20, monorail 20, goods 10, bus 6, project 30; model 2 none).
#include <cstdint>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::app::insight_kit {

inline sim::GameState date(unsigned year, unsigned month, unsigned day = 1) {
  sim::GameState s;
  s.year = static_cast<std::uint16_t>(year);
  s.month = static_cast<std::uint16_t>(month);
  s.day = static_cast<std::uint16_t>(day);
  return s;
}

inline sim::transport::Network models_network() {
  sim::transport::Network net;
  net.tables = sim::fixtures::transport_tables();
  return net;
}

}  // namespace vlk::app::insight_kit
