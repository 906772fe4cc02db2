#include <gtest/gtest.h>

#include <vlk/sim/game_state.hpp>

namespace vlk::sim {
namespace {

TEST(SimGameState, DefaultValidates) { EXPECT_FALSE(GameState{}.validate().has_value()); }

}  // namespace
}  // namespace vlk::sim
