#pragma once
// Map-edge portals: the track piece 0x08 through which trains leave and enter the map. With the
// player-portals tweak (modern construction only) the player builds and removes them on straight
// rail at the edge of the map or of the view, for a fee that grows with the town size.
#include <cstdint>
#include <optional>
#include <string_view>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/trackwork.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::transport {

inline constexpr std::uint8_t kPortalPiece = 0x08;

enum class PortalCheck : std::uint8_t {
  ok = 0,
  disabled = 1,
  outside = 2,
  not_straight = 3,
  no_exit = 4,
  station = 5,
  vehicle = 6,
  no_portal = 7,
};
std::string_view portal_check_name(PortalCheck check) noexcept;

struct PortalResult {
  PortalCheck check = PortalCheck::ok;
  Message refusal;
  bool refused_cash = false;
  bool catalogue_full = false;
  std::int32_t price = 0;
  std::int32_t booked = 0;
};

struct PortalSite {
  int x = 0;
  int y = 0;
  int level = 0;
  bool operator==(const PortalSite&) const = default;
};

bool player_portals_on(const RuleOptions& rules) noexcept;
bool in_edge_band(int x, int y) noexcept;
bool screen_visible(int x, int y, int level) noexcept;
bool in_portal_band(int x, int y, int level) noexcept;

std::int32_t portal_fee(const RuleOptions& rules, unsigned size_class) noexcept;
std::int32_t portal_removal_fee(const RuleOptions& rules, unsigned size_class) noexcept;
// The straight-rail axis (0..3) a removed portal leaves behind, -1 for none.
int portal_axis(const Network& net, int x, int y, int level);

PortalCheck check_portal_build(const Network& net, int x, int y, int level);
PortalCheck check_portal_remove(const Network& net, int x, int y, int level);
PortalResult portal_build(Network& net, GameState& state, int x, int y, int level, bool remove, bool free);
std::optional<PortalSite> drag_portal_site(const Network& net, Cell start, Cell end, int level);

}  // namespace vlk::sim::transport
