/*
 * These tests send building, reservation, land, demolition and goods commands through `apply` and
 * compare the returned Result with what happened to cash, map and city. A test starts from a small
 * prepared site, hands out a Target of pointers into it, and passes `free` as the last argument:
 * true stands for the editor, false for the paying player. The action counter separates two sorts
 * of refusal, since bad fields are turned down before it moves and the tool's own refusals come
 * after. Later steps in a test build on what earlier commands left behind, so their order matters.
 * The last test runs a chain of these commands through both `validate` and `apply`.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <vlk/sim/city/build_over.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/goods.hpp>
#include <vlk/sim/city/reservations.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/commands/execute.hpp>

#include <vlk/testing/support.hpp>

#include "command_check.hpp"
#include "scripted_hooks.hpp"

namespace vlk::sim::cmd {
namespace {

namespace cs = fixtures::city_sprite;
using transport::Cell;

constexpr int kLevel = 3;
// A view level shifts the screen by two map rows per level, so screen row 40 at level 3 is map row
// 40 + 2 * 3 = 46, while the column stays the same.
constexpr Cell kAt{40, 40};  // screen cell of the requests; the anchor is (40, 46) at level 3
constexpr Cell kOther{50, 40};

// The building kit's site (own flat land at level 3, building material, plenty of cash) with rules.
struct Site : fixtures::BuildingSite {
  // This is a separate object from net.rules. A test that changes a rule must pick the one the
  // checked code reads, or set both as the hooks test does.
  RuleOptions rules;
  // The Target points into this Site and is valid only as long as the Site lives. The last two
  // pointers are null because these commands need neither game controls nor editable rules.
  Target target() { return Target{&state, &rules, &net, &city, nullptr, nullptr}; }
  // Tests compare this before and after a command: unchanged means the fields were refused early,
  // one more means the command got as far as being tried.
  std::int16_t actions() const { return rng.action_counter(); }
};

// The third and fourth fields stay 0 here; tests that want bad values in them spell the struct
// out.
BuildingPlace place(std::int32_t tool, std::int32_t variant, Cell at = kAt) {
  return BuildingPlace{tool, variant, 0, 0, at.x, at.y, kLevel};
}

TEST(CommandBuildingPlace, ChecksToolGroupStoreysAndCursor) {
  Site s;
  // The pointers left out are null, so this Target has a network but no city, and the command is
  // refused as unavailable.
  const Target no_city{&s.state, &s.rules, &s.net};
  EXPECT_EQ(apply(place(12, 0), no_city, false), refused(Reason::unavailable));
  // The limits are probed just outside their ends: column 128 follows the last column 127, and
  // level 16 follows the highest level 15. Screen row -31 misses the map at any level, because
  // even level 15 only brings it to -31 + 2 * 15 = -1.
  for (const BuildingPlace bad : {place(9, 0), place(19, 0), place(20, 0), place(21, 0), place(24, 0),
                                  BuildingPlace{18, 0, 3, 0, 40, 40, 3}, BuildingPlace{18, 0, 0, 17, 40, 40, 3},
                                  BuildingPlace{12, 0, 0, -1, 40, 40, 3}, BuildingPlace{12, 0, 0, 0, 128, 40, 3},
                                  BuildingPlace{12, 0, 0, 0, 40, -31, 3}, BuildingPlace{12, 0, 0, 0, 40, 40, 16}}) {
    EXPECT_EQ(apply(bad, s.target(), false), refused(Reason::invalid_argument)) << to_string(bad);
  }
  EXPECT_EQ(s.actions(), 0);  // refused before the tool is tried
  // Tools 22 and 23 only have to get past the field check. Whether they can build on this site is
  // left open, so the test excludes one reason instead of expecting success.
  for (const std::int32_t tool : {22, 23}) {
    EXPECT_NE(apply(place(tool, 0, kOther), s.target(), true).reason, Reason::invalid_argument) << tool;
  }
  // A variant the tool does not have counts as an action and is refused.
  const std::int16_t before = s.actions();
  // The tool number 13 is accepted, so the refusal of variant 60 comes from a later stage than the
  // loop above, with the same reason but with the counter moved.
  EXPECT_EQ(apply(place(13, 60), s.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(s.actions(), before + 1);
}

TEST(CommandBuildingPlace, PaidPlacementBooksAndNamesTheSubsidiary) {
  Site s;
  const Result r = apply(place(12, 0), s.target(), false);
  EXPECT_EQ(r.reason, Reason::none);
  // For a building the amount is the price as a positive number and cash falls by it. The land
  // commands further down report a payment as a negative amount instead.
  EXPECT_GT(r.amount, 0);
  EXPECT_EQ(r.index, 0);  // the hotel's subsidiary entry
  EXPECT_EQ(s.state.cash, fixtures::BuildingSite::kCash - r.amount);
  EXPECT_EQ(s.actions(), 1);
  // The site is taken now.
  const Result again = apply(place(12, 0), s.target(), false);
  EXPECT_EQ(again.reason, Reason::building_refused);
  // The code carries the building rules' own reason next to the general building_refused. Only its
  // presence matters here, not which one it is.
  EXPECT_NE(again.code, 0);
}

TEST(CommandBuildingRemove, PlayerGivesUpAReservationTheEditorRemovesTheBuilding) {
  Site s;
  ASSERT_EQ(apply(BuildingReserve{10, 0, 0, 0, kAt.x, kAt.y, kLevel}, s.target(), false).reason, Reason::none);
  ASSERT_EQ(s.city.state.reservations.size(), 1U);
  // Free: the reservation is ignored and the tool finds no building to remove.
  const Result free = apply(BuildingRemove{10, 0, 0, kAt.x, kAt.y, kLevel}, s.target(), true);
  EXPECT_EQ(free.reason, Reason::building_refused);
  // The refusal alone would not show that the reservation survived the free removal, so the list
  // is checked as well.
  EXPECT_EQ(s.city.state.reservations.size(), 1U);
  const std::int64_t cash = s.state.cash;
  // Giving up a reservation equals a default Result: no reason, no amount and no message, and the
  // cash check below confirms that nothing is charged.
  EXPECT_EQ(apply(BuildingRemove{10, 0, 0, kAt.x, kAt.y, kLevel}, s.target(), false), Result{});
  EXPECT_TRUE(s.city.state.reservations.empty());
  EXPECT_EQ(s.state.cash, cash);

  ASSERT_EQ(apply(place(12, 0, kOther), s.target(), true).reason, Reason::none);
  // Entry 4 is the count that the tool 12 hotel raises. It must return to 0 on removal, which
  // shows that the subsidiary entry goes together with the building.
  EXPECT_EQ(s.city.state.subs.count[4], 1);
  EXPECT_EQ(apply(BuildingRemove{12, 0, 0, kOther.x, kOther.y, kLevel}, s.target(), false).reason, Reason::none);
  EXPECT_EQ(s.city.state.subs.count[4], 0);
  // The hotel is already gone at this point, yet the answer is invalid_argument and not
  // building_refused: the out-of-range 3 is noticed before anything is looked up on the map.
  EXPECT_EQ(apply(BuildingRemove{12, 0, 3, kOther.x, kOther.y, kLevel}, s.target(), false),
            refused(Reason::invalid_argument));
}

TEST(CommandBuildingReserve, NeverFreeAndRaisesNoNews) {
  Site s;
  const BuildingReserve plan{10, 0, 0, 0, kAt.x, kAt.y, kLevel};
  // The plan itself is valid, as the paid call below shows, so the free flag alone causes this
  // refusal.
  EXPECT_EQ(apply(plan, s.target(), true), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(BuildingReserve{10, 60, 0, 0, kAt.x, kAt.y, kLevel}, s.target(), false),
            refused(Reason::invalid_argument));
  EXPECT_EQ(apply(BuildingReserve{10, 0, 0, 17, kAt.x, kAt.y, kLevel}, s.target(), false),
            refused(Reason::invalid_argument));
  const Result r = apply(plan, s.target(), false);
  EXPECT_EQ(r.reason, Reason::none);
  EXPECT_EQ(r.amount, 0);
  EXPECT_FALSE(r.news);
  // A reservation costs nothing when it is made, so cash must still be the exact starting sum.
  EXPECT_EQ(s.state.cash, fixtures::BuildingSite::kCash);
  ASSERT_EQ(s.city.state.reservations.size(), 1U);
  EXPECT_EQ(s.city.state.reservations[0].tool, 10);
  const Result twice = apply(plan, s.target(), false);
  EXPECT_EQ(twice.reason, Reason::building_refused);
  // The second identical plan collides with the first one's cells, and the code names the
  // reservation as the obstacle.
  EXPECT_EQ(twice.code, city::kBuildReserved);
}

TEST(CommandDemolish, EmptyCellIsRefusedAndTheOwnBuildingIsRemovedThroughItsTool) {
  Site s;
  // Demolish takes a map cell and not a screen cell, so row -1 is already outside here, while the
  // building commands accept some negative screen rows.
  for (const Demolish bad : {Demolish{128, 46, 3}, Demolish{40, -1, 3}, Demolish{40, 46, 16}}) {
    EXPECT_EQ(apply(bad, s.target(), false), refused(Reason::invalid_argument)) << to_string(bad);
  }
  EXPECT_EQ(s.actions(), 0);
  // The whole Result is spelled out because it is compared as one value, which also requires the
  // amount, index and news fields to keep their defaults.
  Result nothing = refused(Reason::building_refused);
  nothing.message_a = 20;
  nothing.message_b = 40;
  nothing.code = -7;
  EXPECT_EQ(apply(Demolish{40, 46, kLevel}, s.target(), false), nothing);
  // An empty cell is found only once the command is tried, so this refusal counts as an action,
  // unlike the bad fields above.
  EXPECT_EQ(s.actions(), 1);

  ASSERT_EQ(apply(place(12, 0), s.target(), true).reason, Reason::none);
  ASSERT_EQ(s.city.state.subs.count[4], 1);
  const std::int64_t cash = s.state.cash;
  // The hotel was requested at screen cell (40, 40), and this names its anchor directly as map
  // cell (40, 46).
  const Result removed = apply(Demolish{40, 46, kLevel}, s.target(), false);
  EXPECT_EQ(removed.reason, Reason::none);
  EXPECT_EQ(s.city.state.subs.count[4], 0);
  EXPECT_EQ(s.state.cash, cash - removed.amount);  // removing costs
  // Demolishing again gives the same answer as on the untouched site, so the first removal left no
  // remains behind.
  EXPECT_EQ(apply(Demolish{40, 46, kLevel}, s.target(), false), nothing);
}

// Town buildings of the building kit's sprites.
constexpr std::uint8_t kTownHotel = 241;
constexpr std::uint8_t kTownFlats = 248;
constexpr Cell kAnchor{40, 46};  // the map cell under kAt

// An amusement park (tool 11, 3 x 2 cells) over a town hotel at its anchor and apartments two
// rows along.
struct ReplaceSite : Site {
  // The initialiser reads `city` from the Site base, which is complete by then, and the
  // constructor body needs the result to place the flats.
  Cell flats = city::offset(city, kAnchor, 1, 2);  // the park's last cell: 3 rows along 5, 2 cells along 3
  // The town buildings stand on the first and the last cell of the park's footprint, so a
  // replacement that looked only at the anchor would miss the flats.
  ReplaceSite() {
    sprite(kAnchor.x, kAnchor.y, kLevel, kTownHotel);
    sprite(flats.x, flats.y, kLevel, kTownFlats);
  }
};

const BuildingReplace kPark{11, 0, 0, 0, kAt.x, kAt.y, kLevel};

TEST(CommandBuildingReplace, ChecksItsFieldsBeforeTheActionCounts) {
  ReplaceSite s;
  const Target no_city{&s.state, &s.rules, &s.net};
  EXPECT_EQ(apply(kPark, no_city, false), refused(Reason::unavailable));
  // Replacing has no free form: the same command with the same target succeeds for a paying player
  // in the next test.
  EXPECT_EQ(apply(kPark, s.target(), true), refused(Reason::invalid_argument));
  // Variant 60 belongs to the early checks here and leaves the counter at 0, whereas BuildingPlace
  // counts an action before it refuses such a variant.
  for (const BuildingReplace bad : {BuildingReplace{19, 0, 0, 0, 40, 40, 3}, BuildingReplace{11, 0, 3, 0, 40, 40, 3},
                                    BuildingReplace{11, 0, 0, 17, 40, 40, 3}, BuildingReplace{11, 60, 0, 0, 40, 40, 3},
                                    BuildingReplace{11, 0, 0, 0, 40, -31, 3}, BuildingReplace{11, 0, 0, 0, 40, 40, 16}}) {
    EXPECT_EQ(apply(bad, s.target(), false), refused(Reason::invalid_argument)) << to_string(bad);
  }
  EXPECT_EQ(s.actions(), 0);
  EXPECT_EQ(s.at(kAnchor), kTownHotel);
}

// The replacement runs twice (a trial on a copy, then on the game) but its news reach the city and
// the mods once: the copy's hooks are muted, and the copy is gone before the real run.
TEST(CommandBuildingReplace, BuysOutBuildsAndRaisesEachNewsOnce) {
  ReplaceSite s;
  testing::ScriptedHooks hooks;
  // Without this subscription the hooks would have nothing to record, and the count of one at the
  // end could not be reached.
  hooks.subscribe(HookId::news_fired, true);
  // The target's rules and the network's rules are separate objects, so both get the hooks. News
  // raised through either one is then recorded.
  s.rules.hooks = &hooks;
  s.net.rules.hooks = &hooks;

  // A check goes through the trial as well, so an accepted validate must leave no event waiting in
  // the hooks.
  EXPECT_EQ(validate(kPark, s.target(), false).reason, Reason::none);
  EXPECT_FALSE(hooks.pending());
  const std::uint64_t news = s.city.state.counters.news;
  const Result r = apply(kPark, s.target(), false);
  ASSERT_EQ(r.reason, Reason::none) << reason_name(r.reason) << " " << r.code;
  EXPECT_TRUE(r.news);
  EXPECT_GT(r.amount, 0);
  EXPECT_EQ(s.state.cash, fixtures::BuildingSite::kCash - r.amount);
  EXPECT_EQ(s.actions(), 1);
  // Trial and real run both build the park, so a trial that leaked into the game would show up
  // here as news + 2.
  EXPECT_EQ(s.city.state.counters.news, news + 1);
  EXPECT_EQ(s.at(kAnchor), 170);  // the park's sprite
  EXPECT_TRUE(s.city.state.build_over_used);

  // Events wait in the hooks until they are flushed, so `seen` can be read only after this call.
  hooks::flush(hooks, s.state, s.rules, EffectTargets{&s.net, &s.city, nullptr});
  ASSERT_EQ(hooks.seen.size(), 1U);
  EXPECT_EQ(hooks.seen[0].id, HookId::news_fired);
  EXPECT_EQ(hooks.seen[0].args[0], 83);  // the first amusement park
}

// A refused replacement answers from its trial: the game keeps its town buildings, cash and
// generator draws, and only the action counter moves.
TEST(CommandBuildingReplace, RefusalChangesOnlyTheActionCounter) {
  // The price is measured by carrying out the same replacement on a separate site. This works
  // because two fresh ReplaceSite objects start out equal.
  const std::int32_t bill = [] {
    ReplaceSite rich;
    return apply(kPark, rich.target(), false).amount;
  }();
  ASSERT_GT(bill, 0);
  struct Case {
    const char* name;
    // A plain function pointer accepts only lambdas without captures, so a setup can use the site
    // it is given but not the local `bill`.
    void (*setup)(ReplaceSite&);
    Reason reason;
    std::int32_t code;
    // A value of -1 means that the amount is not compared for this case.
    std::int32_t amount;
  };
  // The first two cases put an obstacle on the flats' cell, the far end of the footprint: a
  // subsidiary entry for the flats, then a track across them. The last two leave the cells alone
  // and take away the cash or the building material.
  const Case cases[] = {
      {"protected", [](ReplaceSite& s) { s.city.state.subs.alloc(static_cast<unsigned>(city::building_category(kTownFlats)),
                                                                 static_cast<std::uint8_t>(s.flats.x),
                                                                 static_cast<std::uint8_t>(s.flats.y)); },
       Reason::building_refused, city::kBuildTownProtected, 0},
      {"crossed", [](ReplaceSite& s) { s.track(s.flats.x, s.flats.y, kLevel, 10); }, Reason::building_refused,
       city::kBuildTrackCrosses, 0},
      {"poor", [](ReplaceSite& s) { s.state.cash = 1; }, Reason::cannot_afford, 0, bill},
      {"no material", [](ReplaceSite& s) { s.track(Site::kPile.x, Site::kPile.y, kLevel, transport::kNoSprite); },
       Reason::no_materials, 0, -1},
  };
  for (const Case& c : cases) {
    ReplaceSite s;
    c.setup(s);
    // The setup could not see the bill, so the poor case gets its cash here: one unit less than
    // the price, the closest sum that must still fail.
    if (c.reason == Reason::cannot_afford) s.state.cash = bill - 1;
    // The snapshot is taken after the setup, so that only changes made by the command count as
    // differences.
    const testing::TargetSnapshot before(s.target());
    // The generator state is kept apart from the snapshot, which covers only the parts a Target
    // points to.
    const std::uint32_t draws = s.rng.state();
    const Result r = apply(kPark, s.target(), false);
    EXPECT_EQ(r.reason, c.reason) << c.name << ": " << reason_name(r.reason);
    EXPECT_EQ(r.code, c.code) << c.name;
    if (c.amount >= 0) {
      EXPECT_EQ(r.amount, c.amount) << c.name;
    }
    if (c.reason == Reason::building_refused) {
      EXPECT_EQ((std::pair{r.message_a, r.message_b}), (std::pair{20, 57})) << c.name;
    }
    EXPECT_FALSE(r.news) << c.name;
    EXPECT_EQ(before.differs(s.target()), "") << c.name;
    EXPECT_EQ(s.rng.state(), draws) << c.name;
    EXPECT_EQ(s.actions(), 1) << c.name;
    EXPECT_EQ(s.at(kAnchor), kTownHotel) << c.name;
  }
}

TEST(CommandBuildingDemolish, ChecksTheCursorAndGivesUpAReservationFirst) {
  Site s;
  EXPECT_EQ(apply(BuildingDemolish{40, 40, 3}, Target{&s.state, &s.rules, &s.net}, false),
            refused(Reason::unavailable));
  // Both ends of column, row and level are probed. The row runs from above the map to 127 because
  // it is a screen row that the view level shifts.
  for (const BuildingDemolish bad : {BuildingDemolish{-1, 40, 3}, BuildingDemolish{128, 40, 3},
                                     BuildingDemolish{40, -31, 3}, BuildingDemolish{40, 128, 3},
                                     BuildingDemolish{40, 40, -1}, BuildingDemolish{40, 40, 16}}) {
    EXPECT_EQ(apply(bad, s.target(), false), refused(Reason::invalid_argument)) << to_string(bad);
  }
  EXPECT_EQ(s.actions(), 0);

  // A hotel at kAt and a reservation at kOther exist side by side, so the commands below have to
  // act on the one under their cursor.
  ASSERT_EQ(apply(place(12, 0), s.target(), true).reason, Reason::none);
  ASSERT_EQ(apply(BuildingReserve{10, 0, 0, 0, kOther.x, kOther.y, kLevel}, s.target(), false).reason, Reason::none);
  // Free (the editor) ignores the reservation: nothing stands there.
  EXPECT_EQ(apply(BuildingDemolish{kOther.x, kOther.y, kLevel}, s.target(), true).reason, Reason::building_refused);
  EXPECT_EQ(s.city.state.reservations.size(), 1U);
  const std::int64_t cash = s.state.cash;
  EXPECT_EQ(apply(BuildingDemolish{kOther.x, kOther.y, kLevel}, s.target(), false), Result{});
  EXPECT_TRUE(s.city.state.reservations.empty());
  EXPECT_EQ(s.state.cash, cash);
  // Four commands have run since the counter was 0, yet it stands at 3, so one of them does not
  // count as an action.
  EXPECT_EQ(s.actions(), 3);
}

TEST(CommandBuildingDemolish, OwnTownAndEmptyCells) {
  struct Case {
    const char* name;
    std::uint8_t town;    // a town building at the anchor (0: none)
    bool own;             // the player's hotel at the anchor
    bool track;           // a track over the anchor
    std::int64_t cash;
    Reason reason;
    std::int32_t message_a, message_b, code;
    std::uint8_t left;    // the anchor's sprite afterwards (0: own land)
  };
  // In the poor cases the building must still stand: sprite 240 is the player's hotel cell, and
  // the town hotel keeps its own sprite. Own hotel and town hotel share the message pair 0 and 12
  // when the cash is short.
  const Case cases[] = {
      {"nothing", 0, false, false, Site::kCash, Reason::building_refused, 20, 40, city::kBuildNothing, 0},
      {"own", 0, true, false, Site::kCash, Reason::none, 0, 0, 0, 0},
      {"own, poor", 0, true, false, 0, Reason::cannot_afford, 0, 12, 0, 240},
      {"town", kTownHotel, false, false, Site::kCash, Reason::none, 0, 0, 0, 0},
      {"town, poor", kTownHotel, false, false, 0, Reason::cannot_afford, 0, 12, 0, kTownHotel},
      {"town under track", kTownFlats, false, true, Site::kCash, Reason::building_refused, 20, 57,
       city::kBuildTrackCrosses, kTownFlats},
  };
  for (const Case& c : cases) {
    Site s;
    if (c.town != 0) s.sprite(kAnchor.x, kAnchor.y, kLevel, c.town);
    if (c.own) {
      ASSERT_EQ(apply(place(12, 0), s.target(), true).reason, Reason::none);
    }
    if (c.track) s.track(kAnchor.x, kAnchor.y, kLevel, 10);
    // Cash is set after the hotel has been placed, so the placement does not depend on the case's
    // sum.
    s.state.cash = c.cash;
    // The building rules are asked for the price first, because after `apply` the building may be
    // gone and there would be nothing left to price.
    const city::DemolishResult planned = city::demolish_target(s.city, s.state, kAt.x, kAt.y, kLevel);
    // The counter is read after the setup, since placing the hotel already moved it in the
    // own-building cases.
    const std::int16_t actions = s.actions();
    const Result r = apply(BuildingDemolish{kAt.x, kAt.y, kLevel}, s.target(), false);
    EXPECT_EQ(r.reason, c.reason) << c.name << ": " << reason_name(r.reason);
    EXPECT_EQ((std::pair{r.message_a, r.message_b}), (std::pair{c.message_a, c.message_b})) << c.name;
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(s.actions(), actions + 1) << c.name;
    // The table uses 0 as a marker for cleared ground, which is translated here into the sprite of
    // the player's land.
    EXPECT_EQ(s.at(kAnchor), c.left == 0 ? city::kOwnLand : c.left) << c.name;
    if (c.reason == Reason::none) {
      EXPECT_GT(r.amount, 0) << c.name;
      EXPECT_EQ(r.amount, planned.total) << c.name;
      EXPECT_EQ(s.state.cash, c.cash - r.amount) << c.name;
    } else if (c.reason == Reason::cannot_afford) {
      EXPECT_EQ(r.amount, planned.total) << c.name;  // the bill the player could not pay
      EXPECT_GT(r.amount, 0) << c.name;
      EXPECT_EQ(s.state.cash, 0) << c.name;
    }
  }
}

// Screen cell (40, 40) at view level 3 is map cell (40, 46).
LandBuy land(Cell from, Cell to) { return LandBuy{from.x, from.y, to.x, to.y, kLevel}; }

TEST(CommandLand, BuysAndSellsTheDraggedCells) {
  Site s;
  // The block covers map rows 44 to 50 and columns 38 to 44, which takes in the dragged row 46
  // with a margin around it.
  for (int y = 44; y <= 50; ++y) {
    for (int x = 38; x <= 44; ++x) s.sprite(x, y, kLevel, 0);  // open land, not the player's
  }
  EXPECT_EQ(apply(LandSell{40, 40, 128, 40, kLevel}, s.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(LandBuy{40, 40, 42, -31, kLevel}, s.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(LandBuy{40, 40, 42, 40, 16}, s.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(land({40, 40}, {42, 40}), Target{&s.state, &s.rules, &s.net}, false), refused(Reason::unavailable));
  EXPECT_EQ(s.actions(), 0);

  const Result bought = apply(land({40, 40}, {42, 40}), s.target(), false);
  EXPECT_EQ(bought.reason, Reason::none);
  EXPECT_EQ(bought.code, 9);
  EXPECT_LT(bought.amount, 0);  // the booked amount: money paid
  EXPECT_EQ(bought.index, -1);
  // The amount is negative for a purchase, so it is added: cash ends below the starting sum.
  EXPECT_EQ(s.state.cash, fixtures::BuildingSite::kCash + bought.amount);
  EXPECT_EQ(s.actions(), 1);
  const Result sold = apply(LandSell{40, 40, 42, 40, kLevel}, s.target(), false);
  EXPECT_EQ(sold.reason, Reason::none);
  EXPECT_GT(sold.amount, 0);

  // One hotel cell inside the drag is enough for no_ground. Setting it back to 0 lets the same
  // drag get as far as the cash check, which then fails with empty pockets.
  s.sprite(40, 46, kLevel, 240);  // a hotel cell is no land to buy
  EXPECT_EQ(apply(land({40, 40}, {42, 40}), s.target(), false).reason, Reason::no_ground);
  s.sprite(40, 46, kLevel, 0);
  s.state.cash = 0;
  Result poor = refused(Reason::cannot_afford);
  poor.message_b = 12;
  EXPECT_EQ(apply(land({40, 40}, {42, 40}), s.target(), false), poor);
}

// A town at ground level 3 with Modern construction and a goods pile of three units at (30, 26),
// under screen cell (30, 20) at view level 3.
struct GoodsTown : testing::CommandTown {
  static constexpr Cell kPile{30, 26};
  GoodsTown() : CommandTown(fixtures::flat_map_files(kLevel)) {
    // Moving a pile is refused under Classic rules, and the flag is read from the network's rules,
    // as the test below shows by switching it.
    net.rules.modern_construction = true;
    sprite(kPile.x, kPile.y, kLevel, cs::kPlain);
    track(kPile.x, kPile.y, kLevel, 253);
    // Three cells of plain ground start one step from the pile in direction 1. They match the
    // ground under the pile, which is what makes them possible places to move it to.
    for (const Cell c : fixtures::run(fixtures::step(kPile, 1), 1, 3)) sprite(c.x, c.y, kLevel, cs::kPlain);
  }
};

TEST(CommandDemolishGoods, MovesOrDeletesThePileUnderTheCursor) {
  GoodsTown t;
  // The last field chooses between moving (0) and deleting (1), so 2 is the first value outside
  // its range.
  for (const DemolishGoods bad : {DemolishGoods{30, 20, 3, 2}, DemolishGoods{30, -31, 3, 0},
                                  DemolishGoods{128, 20, 3, 0}, DemolishGoods{30, 20, 16, 0}}) {
    EXPECT_EQ(apply(bad, t.target(), false), refused(Reason::invalid_argument)) << to_string(bad);
  }
  EXPECT_EQ(apply(DemolishGoods{30, 20, 3, 0}, t.target(), true), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(DemolishGoods{30, 20, 3, 0}, Target{&t.state, &t.rules}, false), refused(Reason::unavailable));
  // With Classic rules a bad field still gives invalid_argument and only a well-formed command
  // gives rules_classic, which fixes the order of the two checks.
  t.net.rules.modern_construction = false;
  EXPECT_EQ(apply(DemolishGoods{30, 20, 3, 2}, t.target(), false), refused(Reason::invalid_argument));
  EXPECT_EQ(apply(DemolishGoods{30, 20, 3, 0}, t.target(), false), refused(Reason::rules_classic));
  t.net.rules.modern_construction = true;

  Result nothing = refused(Reason::building_refused);
  nothing.message_a = 20;
  nothing.message_b = 40;
  nothing.code = -7;
  EXPECT_EQ(apply(DemolishGoods{60, 20, 3, 0}, t.target(), false), nothing);

  vlk::testing::LogCapture log;
  Result at_level;
  // A successful move or deletion reports the level of the pile in `index`, here 3, and leaves the
  // rest of the Result at its defaults.
  at_level.index = kLevel;
  EXPECT_EQ(apply(DemolishGoods{30, 20, 3, 0}, t.target(), false), at_level);
  EXPECT_FALSE(city::find_goods(t.net, 30, 20, 3));
  EXPECT_EQ(log.count("goods pile of 3 unit(s) moved (30, 26) -> "), 1U);
  const Cell moved = fixtures::step(GoodsTown::kPile, 1);
  // The new map row is turned back into a screen row by taking off two rows per level, 2 * 3 = 6,
  // since the lookup expects a screen cell.
  ASSERT_TRUE(city::find_goods(t.net, moved.x, moved.y - 2 * kLevel, 3));
  EXPECT_EQ(apply(DemolishGoods{moved.x, moved.y - 2 * kLevel, 3, 1}, t.target(), false), at_level);
  EXPECT_FALSE(city::find_goods(t.net, moved.x, moved.y - 2 * kLevel, 3));
  EXPECT_EQ(log.count("unit(s) at (" + std::to_string(moved.x) + ", " + std::to_string(moved.y) + ") L3 deleted"), 1U);
}

TEST(CommandDemolishGoods, PileWithoutAFreeCellOfItsGroundStays) {
  GoodsTown t;
  // The three plain cells are still free, but they no longer match the ground under the pile, so
  // the search ends without a place and the pile stays.
  t.sprite(GoodsTown::kPile.x, GoodsTown::kPile.y, kLevel, cs::kPileGround);  // the only cell of that ground
  vlk::testing::LogCapture log;
  EXPECT_EQ(apply(DemolishGoods{30, 20, 3, 0}, t.target(), false), refused(Reason::no_goods_room));
  EXPECT_TRUE(city::find_goods(t.net, 30, 20, 3));
  EXPECT_EQ(log.count("goods pile at (30, 26) L3: no free cell within 6 rings"), 1U);
}

TEST(CommandBuildingFamily, ValidateAnswersAsApply) {
  // The commands run in this order on one site, so later ones meet what earlier ones left:
  // Demolish finds the hotel of the first command, and BuildingRemove finds the reservation before
  // it. Refused commands are just as useful, because only the agreement of both answers is
  // compared.
  const Command commands[] = {
      place(12, 0),
      BuildingReserve{10, 0, 0, 0, kOther.x, kOther.y, kLevel},
      BuildingRemove{10, 0, 0, kOther.x, kOther.y, kLevel},
      Demolish{40, 46, kLevel},
      LandBuy{40, 40, 42, 40, kLevel},
      LandSell{40, 40, 42, 40, kLevel},
      DemolishGoods{30, 20, 3, 0},
      BuildingDemolish{40, 40, kLevel},
      BuildingReplace{12, 1, 0, 0, kOther.x, kOther.y, kLevel},
      kPark,
  };
  // A fresh Site for each value of `free` keeps the paid run from shaping the free one.
  for (const bool free : {false, true}) {
    Site s;
    for (const Command& c : commands) EXPECT_TRUE(testing::validate_matches_apply(c, s.target(), free));
  }
}

}  // namespace
}  // namespace vlk::sim::cmd
