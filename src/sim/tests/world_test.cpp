/*
 * Checks the two ends of a chain of worlds: the shared null world answers zero and leaves the
 * state alone, and a passing world hands a query on until some world answers it itself.
 */
#include <gtest/gtest.h>

#include <vlk/sim/world.hpp>

namespace vlk::sim {
namespace {

// A world that models one operation and passes everything else on.
class PassingWorld : public World {
 public:
  // Keeps only the address, so the next world must outlive this one.
  explicit PassingWorld(World& next) : next_(&next) {}
  std::int32_t land_row_value(unsigned row) override { return next_->land_row_value(row); }
  bool learning_mode() const override { return next_->learning_mode(); }
  void subsidiary_month_results(std::vector<SubsidiaryMonth>& out) override { next_->subsidiary_month_results(out); }

 private:
  World* next_;
};

class LearningWorld : public PassingWorld {
 public:
  using PassingWorld::PassingWorld;
  bool learning_mode() const override { return true; }
};

TEST(SimWorld, NullWorldIsOneObjectWithHarmlessDefaults) {
  World& a = null_world();
  World& b = null_world();
  EXPECT_EQ(&a, &b);
  // Filled beforehand to show that the call empties the list instead of leaving it untouched.
  std::vector<SubsidiaryMonth> months{{5, 1}, {6, 2}};
  a.subsidiary_month_results(months);
  EXPECT_TRUE(months.empty());
  EXPECT_EQ(a.land_row_value(3), 0);
  EXPECT_EQ(a.vehicle_price(7), 0);
  EXPECT_EQ(a.subsidiary_value_total(), 0);
  GameState state;
  const GameState before = state;
  a.on_hour(state);
  a.on_weekly(state);
  a.on_vehicle_step(state, 3);
  a.on_new_game_prices(state);
  EXPECT_EQ(state, before);
}

TEST(SimWorld, ChainAnswersFromTheFirstWorldThatModelsTheQuery) {
  PassingWorld transport(null_world());
  PassingWorld city(transport);
  EXPECT_FALSE(city.learning_mode());
  LearningWorld learning_transport(null_world());
  // The cast selects the constructor taking a World&. Without it the implicit copy constructor
  // would match better, and city2 would copy the pointer to the null world and answer false.
  PassingWorld city2(static_cast<World&>(learning_transport));
  EXPECT_TRUE(city2.learning_mode());
}

}  // namespace
}  // namespace vlk::sim
