/*
 * Decides whether a player may place or remove a map-edge portal, prices the work and carries it
 * out on the track map. Building swaps a straight track piece for the portal piece; removing puts
 * back a straight piece whose direction is worked out from the neighbouring cells. portal_build
 * runs the matching check first, then the cash test, then the map change, and books the money
 * last, so a refusal at one step leaves the later ones undone. The checks only read the network,
 * which lets drag_portal_site probe both ends of a drag.
 */
#include <vlk/sim/transport/portals.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/vehicles.hpp>

namespace vlk::sim::transport {
namespace {

// Columns count half cells because odd rows are shifted by one half: (60, 4) gives 120 and (60, 5)
// gives 121.
int screen_column(int x, int y) noexcept { return 2 * x + (y & 1); }
int screen_row(int y, int level) noexcept { return y - 2 * level; }

// Takes two steps in direction d and tells whether either one lands off the map or outside the
// visible screen area.
bool leaves_view(const Network& net, int x, int y, int level, int d) {
  Cell c{x, y};
  for (int i = 0; i < 2; ++i) {
    c = neighbour(net.tables, c.x, c.y, d);
    if (!MapLayers::inside(c.x, c.y) || !screen_visible(c.x, c.y, level)) return true;
  }
  return false;
}

PortalCheck common_checks(const Network& net, int x, int y, int level) {
  if (!player_portals_on(net.rules)) return PortalCheck::disabled;
  // The unsigned cast turns a negative level into a huge number, so one comparison rejects
  // everything outside 0 to 11.
  if (static_cast<unsigned>(level) > 11u || !in_portal_band(x, y, level)) return PortalCheck::outside;
  if (platform_lookup(net, x, y, level).station >= 0) return PortalCheck::station;
  // kVehicleSlots is no real slot, so passing it as the slot to skip makes vehicle_at look at
  // every vehicle.
  if (vehicle_at(net, x, y, level, static_cast<unsigned>(kVehicleSlots)) >= 0) return PortalCheck::vehicle;
  return PortalCheck::ok;
}

std::int64_t fee_of(const RuleOptions& rules, unsigned size_class) noexcept {
  // Summed in 64 bits and clamped below, so the casts to int32 in the two callers lose nothing.
  // Classes above 4 pay as class 4.
  const std::int64_t fee = std::int64_t{rules.tweak.portal_class_fee} * std::min(size_class, 4u) +
                           rules.tweak.portal_base_fee;
  return std::clamp<std::int64_t>(fee, 0, 2147483647);
}

}  // namespace

std::string_view portal_check_name(PortalCheck check) noexcept {
  switch (check) {
    case PortalCheck::ok: return "ok";
    case PortalCheck::disabled: return "disabled";
    case PortalCheck::outside: return "outside";
    case PortalCheck::not_straight: return "not_straight";
    case PortalCheck::no_exit: return "no_exit";
    case PortalCheck::station: return "station";
    case PortalCheck::vehicle: return "vehicle";
    case PortalCheck::no_portal: return "no_portal";
  }
  return "?";
}

bool player_portals_on(const RuleOptions& rules) noexcept {
  return rules.modern_construction && rules.tweak.player_portals;
}

bool in_edge_band(int x, int y) noexcept {
  return MapLayers::inside(x, y) && (x < 2 || y < 2 || x > 125 || y > 125);
}

bool screen_visible(int x, int y, int level) noexcept {
  const int col = screen_column(x, y);
  const int row = screen_row(y, level);
  return col >= 2 && col <= 250 && row >= 0 && row <= 114;
}

bool in_portal_band(int x, int y, int level) noexcept {
  if (!MapLayers::inside(x, y)) return false;
  const int col = screen_column(x, y);
  const int row = screen_row(y, level);
  // These screen limits lie two units inside those of screen_visible: rows 0 and 1 are still
  // visible but already in the band.
  return in_edge_band(x, y) || row < 2 || row > 112 || col < 4 || col > 248;
}

std::int32_t portal_fee(const RuleOptions& rules, unsigned size_class) noexcept {
  return static_cast<std::int32_t>(fee_of(rules, size_class));
}

std::int32_t portal_removal_fee(const RuleOptions& rules, unsigned size_class) noexcept {
  return static_cast<std::int32_t>(fee_of(rules, size_class) / std::max(rules.params.remove_divisor, 1));
}

int portal_axis(const Network& net, int x, int y, int level) {
  auto piece_toward = [&](int d) -> std::uint8_t {
    const Cell n = neighbour(net.tables, x, y, d);
    return MapLayers::inside(n.x, n.y) ? net.map.track_sprite(n.x, n.y, level) : kNoSprite;
  };
  // A straight piece that points at this cell decides first: 0x41 found towards 1 or 5 gives axis
  // 1.
  for (int i = 0; i < 8; ++i)
    if (piece_toward(i) == 0x40 + (i & 3)) return i & 3;
  // Failing that, other track with a positive kind decides, and neighbouring portals come last,
  // because the portal piece is the same for every axis. Directions 1 and 5 give 1, 3 and 7 give
  // 3.
  for (const bool portals : {false, true}) {
    for (const int d : {1, 3, 5, 7}) {
      const std::uint8_t p = piece_toward(d);
      const bool counts = portals ? p == kPortalPiece : (p != kNoSprite && track_kind(net.tables, p) > 0);
      if (counts) return d == 1 || d == 5 ? 1 : 3;
    }
  }
  return -1;
}

PortalCheck check_portal_build(const Network& net, int x, int y, int level) {
  const PortalCheck common = common_checks(net, x, y, level);
  if (common != PortalCheck::ok) return common;
  const std::uint8_t piece = net.map.track_sprite(x, y, level);
  if (piece < 0x40 || piece > 0x43) return PortalCheck::not_straight;
  const int d = piece - 0x40;
  // The piece number holds the axis, and d + 4 is the opposite end. One end that leaves the view
  // is enough.
  if (!leaves_view(net, x, y, level, d) && !leaves_view(net, x, y, level, d + 4)) return PortalCheck::no_exit;
  return PortalCheck::ok;
}

PortalCheck check_portal_remove(const Network& net, int x, int y, int level) {
  const PortalCheck common = common_checks(net, x, y, level);
  if (common != PortalCheck::ok) return common;
  return net.map.track_sprite(x, y, level) == kPortalPiece ? PortalCheck::ok : PortalCheck::no_portal;
}

PortalResult portal_build(Network& net, GameState& state, int x, int y, int level, bool remove, bool free) {
  PortalResult r;
  const char* what = remove ? "remove" : "build";
  r.check = remove ? check_portal_remove(net, x, y, level) : check_portal_build(net, x, y, level);
  if (r.check != PortalCheck::ok) {
    // A disabled check sets no message here; r.check carries the reason.
    if (r.check == PortalCheck::vehicle) r.refusal = Message{20, 99};
    else if (r.check == PortalCheck::no_portal) r.refusal = Message{20, 40};
    else if (r.check != PortalCheck::disabled) r.refusal = remove ? Message{20, 40} : Message{20, 79};
    VLK_LOG_DEBUG("transport", "portal {} ({}, {}) L{}: refused, {}", what, x, y, level, portal_check_name(r.check));
    return r;
  }
  const unsigned size_class = net.city.size_class;
  r.price = remove ? portal_removal_fee(net.rules, size_class) : portal_fee(net.rules, size_class);
  // With `free` set, both this test and the booking are skipped, but r.price still reports the
  // fee.
  if (!free && !can_afford(state, r.price)) {
    r.refused_cash = true;
    VLK_LOG_DEBUG("transport", "portal ({}, {}) L{}: {} units not affordable (cash {})", x, y, level, r.price,
                  state.cash);
    return r;
  }
  std::uint8_t piece = kPortalPiece;
  if (remove) {
    const int axis = portal_axis(net, x, y, level);
    // With no axis to be found, the cell is left without track.
    piece = axis < 0 ? kNoSprite : static_cast<std::uint8_t>(0x40 + axis);
  }
  // This can fail, so it comes before the booking: a full catalogue then costs the player nothing.
  if (!net.map.set_track_sprite(x, y, level, piece)) {
    VLK_LOG_WARN("transport", "portal ({}, {}) L{}: the track catalogue is full", x, y, level);
    r.refusal = Message{35, 209};
    r.catalogue_full = true;
    return r;
  }
  if (!free) {
    economy::book_expense(state, Category::trains, r.price);
    r.booked = r.price;
    net.player_portals_used = true;
  }
  VLK_LOG_INFO("transport", "portal {} at ({}, {}) L{}: piece {:#04x}, {} units booked (size class {})",
               remove ? "removed" : "built", x, y, level, piece, r.booked, size_class);
  return r;
}

std::optional<PortalSite> drag_portal_site(const Network& net, Cell start, Cell end, int level) {
  // The end of the drag wins when both ends would do.
  if (check_portal_build(net, end.x, end.y, level) == PortalCheck::ok) return PortalSite{end.x, end.y, level};
  if (check_portal_build(net, start.x, start.y, level) == PortalCheck::ok) return PortalSite{start.x, start.y, level};
  return std::nullopt;
}

}  // namespace vlk::sim::transport
