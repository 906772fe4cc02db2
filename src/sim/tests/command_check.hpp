#pragma once
// Checks that the command tests share: a command checked with `validate` answers what `apply`
// answers, and the check leaves the game exactly as it was.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::sim::testing {

// A snapshot of everything a command may change through a target.
struct TargetSnapshot {
  GameState state;
  std::optional<transport::Network> net;
  std::optional<city::CityState> city;
  std::optional<cmd::Controls> controls;
  std::optional<RuleOptions> edit_rules;

  explicit TargetSnapshot(const cmd::Target& t) : state(*t.state) {
    if (t.net != nullptr) net.emplace(*t.net);
    if (t.city != nullptr) city = t.city->state;
    if (t.controls != nullptr) controls = *t.controls;
    if (t.edit_rules != nullptr) edit_rules = *t.edit_rules;
  }

  // The first part of the target that differs from the snapshot, or empty.
  std::string differs(const cmd::Target& t) const {
    if (!(*t.state == state)) return "state";
    if (net && !fixtures::same_network(*t.net, *net)) return "network";
    if (city && !(t.city->state == *city)) return "city";
    if (controls && !(*t.controls == *controls)) return "controls";
    if (edit_rules && !(*t.edit_rules == *edit_rules)) return "edit rules";
    return {};
  }
};

// `validate` of the command leaves the target as it was and returns the Result that `apply`
// then returns on the same target (which `apply` changes).
inline ::testing::AssertionResult validate_matches_apply(const cmd::Command& command, const cmd::Target& target,
                                                         bool free) {
  const TargetSnapshot before(target);
  const cmd::Result checked = cmd::validate(command, target, free);
  if (const std::string part = before.differs(target); !part.empty()) {
    return ::testing::AssertionFailure() << cmd::to_string(command) << ": validate changed the " << part;
  }
  const cmd::Result applied = cmd::apply(command, target, free);
  if (!(checked == applied)) {
    return ::testing::AssertionFailure() << cmd::to_string(command) << ": validate gave "
                                         << cmd::reason_name(checked.reason) << ", apply "
                                         << cmd::reason_name(applied.reason);
  }
  return ::testing::AssertionSuccess();
}

// A town wired as the simulation wires a game: its rules in force are also the rules a rule change
// writes, and it has game controls. The stock market and the bank are open (a working day in
// office hours).
struct CommandTown : fixtures::Town {
  RuleOptions rules;
  cmd::Controls controls;

  explicit CommandTown(const world::MapFiles& files = world::fixtures::blank_map_files()) : Town(files) {
    state.office_hours = 0;
    state.day_type = 0;
  }
  cmd::Target target() { return cmd::Target{&state, &rules, &net, &city, &controls, &rules}; }
};

}  // namespace vlk::sim::testing
