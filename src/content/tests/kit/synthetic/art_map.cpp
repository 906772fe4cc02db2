// The synthetic edition's map graphics: terrain masks that tile as diamonds and follow the
// slopes, and 512 sprites drawn as flat shapes with outlines: ground kinds, water, fields and
// forests, track, road and monorail pieces along the sides they join, stations, bus stops, town
// buildings, tower storeys and vehicles. The map-drawing tables of the program file are set to
// match: terrain geometry, slope shading, the ids drawn over terrain, tower storeys and roofs,
// vehicle colours and satellite colours.
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>

#include <vlk/core/format.hpp>
#include <vlk/formats/sprites.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/slope_tool.hpp>
#include <vlk/world/game_tables.hpp>

#include "art.hpp"
#include "draw.hpp"

namespace vlk::content::fixtures::art {

namespace {

namespace c = colour;

constexpr unsigned kNothing = 255;

// ---- geometry of one cell in a 32 x 32 sprite: the diamond of its level fills rows 16..31 ----

constexpr Pt kCentre{16, 24};
// Where a piece leaves the cell towards each of the eight neighbour directions, anticlockwise from
// the top as the program file counts them: corners for the even directions, side middles for the
// odd ones (direction 3 runs down to the left on the map, 5 down to the right).
constexpr std::array<Pt, 8> kExit{{{16, 16}, {8, 20}, {0, 24}, {8, 28}, {16, 32}, {24, 28}, {32, 24}, {24, 20}}};

std::vector<Pt> diamond(double shrink = 0, double lift = 0) {
  return {{16, 16 + shrink / 2 - lift}, {32 - shrink, 24 - lift}, {16, 32 - shrink / 2 - lift}, {shrink, 24 - lift}};
}

void ground(Canvas& s, std::uint8_t fill, std::uint8_t edge) {
  s.fill_poly(diamond(), fill);
  s.outline_poly({{16, 16}, {31, 23.5}, {16, 31}, {0.5, 23.5}}, edge);
}

// The distance of p from the segment a..b, or from the ray from a through b when `ray` is set.
double dist_to_segment(Pt p, Pt a, Pt b, double* t_out, bool ray = false) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  t = std::clamp(t, 0.0, ray ? 2.0 : 1.0);
  if (t_out != nullptr) *t_out = t * std::sqrt(len2);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

enum class Way : std::uint8_t { rail, road, monorail, project };

// The point of the ground plane (screen rows count twice) under the screen point (x, y) of a
// surface `lift` pixels above the ground.
Pt on_ground(double x, double y, double lift) { return {x, (y - 24 + lift) * 2 + 24}; }

Pt exit_on_ground(int e) {
  const Pt& p = kExit[static_cast<std::size_t>(e)];
  return on_ground(p.x, p.y, 0);
}

// The colour of a piece that joins the centre to each of its exits at the ground point p, if the
// piece covers it. Distances are measured on the ground plane, so bands keep their width in every
// direction.
std::optional<std::uint8_t> way_colour(Way w, const std::vector<int>& exits, Pt p) {
  double best = 1e9, along = 0;
  for (const int e : exits) {
    double t = 0;
    const double d = dist_to_segment(p, kCentre, exit_on_ground(e), &t, true);
    if (d < best) {
      best = d;
      along = t;
    }
  }
  std::optional<std::uint8_t> v;
  switch (w) {
    case Way::rail:
    case Way::project:
      if (best < 7.5) v = c::kTrackGrey;
      if (best < 6.5 && std::fmod(along, 5.0) < 2.0) v = c::kSleeper;
      if (std::abs(best - 3.8) < 1.0) v = w == Way::rail ? c::kRailDark : std::uint8_t{229};
      break;
    case Way::road:
      if (best < 7.0) v = 24;
      if (best >= 6.0 && best < 7.0) v = 38;
      if (best < 0.8 && std::fmod(along, 6.0) < 3.0) v = 230;
      break;
    case Way::monorail:
      if (best < 3.5) v = 42;
      if (best >= 2.5 && best < 3.5) v = 33;
      break;
  }
  return v;
}

// Pieces stay inside their cell's diamond, where they meet the pieces of the neighbours.
bool in_diamond(double x, double y, double lift) { return std::abs(x - 16) / 16 + std::abs(y + lift - 24) / 8 <= 1.0; }

// A piece that joins the centre to each of its exits, `lift` pixels above the ground.
void way(Canvas& s, Way w, const std::vector<int>& exits, double lift = 0) {
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (!in_diamond(x + 0.5, y + 0.5, lift)) continue;
      if (const auto v = way_colour(w, exits, on_ground(x + 0.5, y + 0.5, lift))) s.put(x, y, *v);
    }
  }
}

// ---- slope pieces ----

// The slope tool lays rail slope pieces 112..115 and road slope pieces 116..119; the two low bits
// give the direction the piece climbs in. Each of a slope's four cells is drawn a quarter level
// (4 pixels) higher than the one below it, so a piece is a ramp that climbs 4 pixels across its
// cell, on an embankment whose sides reach down to the ground; the embankment hangs below the
// cell into the rows of the cells in front, which are drawn later and cover what lies on them.
constexpr int kRampRise = 4;
constexpr int kRampSprite = 48;  // 32 rows of the cell and 16 of embankment below it

bool slope_piece(unsigned id) { return id >= 112 && id <= 119; }

// The height of the ramp above the ground at the ground point p: 0 at the cell's low side, the
// rise at its high side.
double ramp_height(int climbs, Pt p) {
  const Pt top = exit_on_ground(climbs);
  const double vx = top.x - kCentre.x, vy = top.y - kCentre.y;
  const double u = std::clamp(((p.x - kCentre.x) * vx + (p.y - kCentre.y) * vy) / (vx * vx + vy * vy), -1.0, 1.0);
  return kRampRise * (1 + u) / 2;
}

// The height of the ramp under the screen point (x, y): the surface is a plane, so a few steps of
// looking up the ground point under the height found so far settle it.
double ramp_lift(int climbs, double x, double y) {
  double lift = kRampRise / 2.0;
  for (int i = 0; i < 8; ++i) lift = ramp_height(climbs, on_ground(x, y, lift));
  return lift;
}

Canvas ramp(unsigned id) {
  Canvas s(32, kRampSprite, 0);
  const int climbs = sim::transport::slope_piece_climbs(static_cast<std::uint8_t>(id));
  const Way w = id < 116 ? Way::rail : Way::road;
  const std::vector<int> exits{climbs, (climbs + 4) % 8};
  // The embankment's two front sides: under the diamond's lower edges, from the ramp down.
  for (int x = 0; x < 32; ++x) {
    const double cx = x + 0.5;
    const double edge_y = 32 - std::abs(cx - 16) / 2;  // the diamond's lower edge on the ground
    const double top = edge_y - ramp_height(climbs, on_ground(cx, edge_y, 0));
    const std::uint8_t side = cx < 16 ? std::uint8_t{54} : std::uint8_t{50};
    for (int y = static_cast<int>(std::floor(top)); y < kRampSprite; ++y) s.put(x, y, side);
  }
  // The ramp itself: the embankment's top in a slope shade of grass, the piece on it.
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const double lift = ramp_lift(climbs, x + 0.5, y + 0.5);
      if (!in_diamond(x + 0.5, y + 0.5, lift)) continue;
      const auto v = way_colour(w, exits, on_ground(x + 0.5, y + 0.5, lift));
      s.put(x, y, v ? *v : static_cast<std::uint8_t>(c::kSlopeFirst + 12));
    }
  }
  return s;
}

// An upright box on a diamond footprint of half width `a` around the cell centre, `h` high.
void box(Canvas& s, double a, double h, std::uint8_t left, std::uint8_t right, std::uint8_t top, double cx = 16,
         double cy = 24) {
  const Pt l{cx - a, cy}, r{cx + a, cy}, b{cx, cy + a / 2}, t{cx, cy - a / 2};
  const std::vector<Pt> lf{l, b, {b.x, b.y - h}, {l.x, l.y - h}};
  const std::vector<Pt> rf{b, r, {r.x, r.y - h}, {b.x, b.y - h}};
  const std::vector<Pt> tp{{l.x, l.y - h}, {b.x, b.y - h}, {r.x, r.y - h}, {t.x, t.y - h}};
  s.fill_poly(lf, left);
  s.fill_poly(rf, right);
  s.fill_poly(tp, top);
  s.outline_poly(tp, c::kInk);
  s.line({l.x, l.y - h}, l, c::kInk);
  s.line({b.x, b.y - h}, b, c::kInk);
  s.line({r.x - 0.5, r.y - h}, {r.x - 0.5, r.y}, c::kInk);
  s.line(l, b, c::kInk);
  s.line(b, {r.x - 0.5, r.y}, c::kInk);
}

// A pitched roof over a box of half width a and wall height h.
void roof(Canvas& s, double a, double h, std::uint8_t colour, std::uint8_t dark, double cx = 16, double cy = 24) {
  const double base = cy - h;
  const Pt l{cx - a, base}, r{cx + a, base}, b{cx, base + a / 2}, t{cx, base - a / 2};
  const Pt ridge_l{cx - a / 2, base - a / 4 - a * 0.6}, ridge_r{cx + a / 2, base + a / 4 - a * 0.6 - a / 2};
  s.fill_poly({l, b, {b.x, b.y}, ridge_r, ridge_l}, colour);
  s.fill_poly({ridge_l, ridge_r, r, t}, dark);
  s.fill_poly({b, r, ridge_r}, dark);
  s.outline_poly({l, b, r, t}, c::kInk);
  s.line(ridge_l, ridge_r, c::kInk);
}

void tree(Canvas& s, double x, double y, double r, std::uint8_t leaf) {
  s.fill_rect(static_cast<int>(x), static_cast<int>(y), 1, static_cast<int>(r) + 1, 50);
  s.fill_circle(x + 0.5, y - r * 0.6, r + 0.6, c::kInk);
  s.fill_circle(x + 0.5, y - r * 0.6, r, leaf);
  s.put(static_cast<int>(x - r / 3), static_cast<int>(y - r), static_cast<std::uint8_t>(leaf + 3));
}

// A car on its track: a body `kCarHeight` pixels tall along the axis of its orientation, nearly
// the cell's length, with an outline, a roof and a row of dark windows (a loaded goods wagon shows
// its load instead), in the colours the models recolour (body 16..19, roof 236..239) at their
// light ends, so that cars stand out from track, ground and buildings.
constexpr double kCarHeight = 8;

void vehicle(Canvas& s, unsigned code, const std::array<int, 2>& axis) {
  const unsigned group = code >> 4;
  const Pt a = kExit[static_cast<std::size_t>(axis[0])], b = kExit[static_cast<std::size_t>(axis[1])];
  const double k = 0.85;     // length of the car against the cell
  const double lift = 2;     // the underframe above the track
  const double radius = 4;   // half the car's width on the screen
  const Pt p{kCentre.x + (a.x - kCentre.x) * k, kCentre.y + (a.y - kCentre.y) * k - lift};
  const Pt q{kCentre.x + (b.x - kCentre.x) * k, kCentre.y + (b.y - kCentre.y) * k - lift};
  const std::uint8_t body = 18, roof = 238;
  const bool windows = group != 3;  // loaded goods wagons carry their load instead
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const Pt px{x + 0.5, y + 0.5};
      // The body swept from the underframe up to the roof: the nearest of its slices.
      double side = 1e9, at = 0, height = 0;
      for (double h = 0; h <= kCarHeight; h += 0.5) {
        double t = 0;
        const double d = dist_to_segment(px, {p.x, p.y - h}, {q.x, q.y - h}, &t);
        if (d < side) {
          side = d;
          at = t;
          height = h;
        }
      }
      double along = 0;
      const double top = dist_to_segment(px, {p.x, p.y - kCarHeight}, {q.x, q.y - kCarHeight}, &along);
      if (side >= radius + 1) continue;
      std::uint8_t v = c::kInk;
      if (top < radius - 0.5) {
        v = roof;
        if (!windows && top < radius - 2 && std::fmod(along, 5.0) < 3.5) v = group == 3 ? 124 : 229;
      } else if (side < radius) {
        v = body;
        if (windows && height > 3 && height < 6.5 && std::fmod(at, 4.0) < 2.2) v = 188;
      }
      s.put(x, y, v);
    }
  }
}

// ---- the sprites by id ----

struct Piece {
  std::uint8_t id;
  Way way;
  std::vector<int> exits;
};

// Slope piece 112 is drawn as a ramp (below); it stays in this list for the axis of the car code
// it shares with the switch 0x50, whose trains run 3 <-> 7.
const std::vector<Piece>& pieces() {
  static const std::vector<Piece> kPieces{
      {10, Way::rail, {3, 7}},       {11, Way::rail, {3}},           {12, Way::rail, {0, 4}},
      {13, Way::rail, {3, 7}},       {24, Way::rail, {1, 5}},        {25, Way::rail, {5, 7}},
      {26, Way::rail, {1, 7}},       {27, Way::rail, {1, 3}},        {28, Way::rail, {3, 5}},
      {29, Way::rail, {0, 5}},       {0x41, Way::rail, {3, 7}},      {0x43, Way::rail, {1, 5}},
      {0x50, Way::rail, {3, 4, 7}},  {0x51, Way::rail, {1, 3, 7}},   {82, Way::rail, {3, 5, 7}},
      {0x7C, Way::rail, {3, 7}},     {0x46, Way::project, {3, 7}},   {0x45, Way::project, {1, 5}},
      {0x47, Way::project, {3, 7}},  {112, Way::rail, {3, 7}},       {74, Way::rail, {3, 7}},
      {127, Way::rail, {3, 7}},      {129, Way::rail, {1, 5}},       {104, Way::road, {3, 7}},
      {105, Way::road, {3}},         {106, Way::road, {3, 5, 7}},    {103, Way::road, {1, 5}},
      {108, Way::road, {3, 7}},      {142, Way::road, {1, 3, 5, 7}}, {0x8C, Way::road, {3, 7}},
      {0x8D, Way::road, {1, 5}},     {40, Way::monorail, {3, 7}},    {0x61, Way::monorail, {3, 7}},
      {0x63, Way::monorail, {1, 5}}, {0x64, Way::monorail, {3, 7}},
  };
  return kPieces;
}

// The axis a car of each sprite code lies along. The program works a car's code out of the track
// piece under it through the sprite-code tables of the program file (here the simulation kit's):
// a train's from the piece's low bits, a bus's from the road tables. Each code takes the axis of
// the first straight piece that gives it, else of any piece that gives it; a code that no piece
// gives keeps the axis of the common straight track (3 to 7). Codes repeat for pieces of other
// directions where the tables give them the same code; the first straight piece wins.
std::array<int, 2> car_axis(unsigned code) {
  static const std::array<std::array<int, 2>, 80> kAxes = [] {
    namespace tr = sim::transport;
    const world::fixtures::ExeContent exe = sim::fixtures::city_exe_content();
    std::array<std::optional<std::array<int, 2>>, 80> found{};
    for (const bool straight_only : {true, false}) {
      for (const Piece& p : pieces()) {
        const bool straight = p.exits.size() == 2 && (p.exits[0] + 4) % 8 == p.exits[1];
        if (straight_only && !straight) continue;
        unsigned at = 0;
        unsigned group = 0;
        if (p.way == Way::rail || p.way == Way::project) {
          at = p.id > 119 ? tr::kT40 + (p.id & 6u) + 1 : tr::kT40 + (p.id & 15u);
        } else if (p.way == Way::road) {
          at = p.id > 139 ? tr::kTC4 + p.id : p.id < 132 ? tr::kT58 + (p.id & 3u) : tr::kT5C + (p.id & 3u);
          group = 16;
        } else {
          continue;
        }
        const unsigned c = (exe.u8(at) + group) & 0xFF;
        const std::array<int, 2> axis{p.exits[0], p.exits.size() > 1 ? p.exits[1] : (p.exits[0] + 4) % 8};
        if (c < found.size() && !found[c]) found[c] = axis;
      }
    }
    // The wagons of a goods train after the first take the engine's code with the group of an
    // empty (2) or loaded (3) wagon.
    for (std::size_t o = 0; o < 16; ++o) {
      for (const std::size_t group : {2u, 3u}) {
        if (!found[16 * group + o]) found[16 * group + o] = found[32 + o] ? found[32 + o] : found[48 + o];
      }
    }
    std::array<std::array<int, 2>, 80> axes{};
    for (std::size_t c = 0; c < axes.size(); ++c) axes[c] = found[c].value_or(std::array<int, 2>{3, 7});
    return axes;
  }();
  return kAxes[code % kAxes.size()];
}

// A station's two-part track: the back part (the piece before the station piece in the sprite
// numbering) holds a platform with a canopy on the far side of the track, drawn behind the train;
// the station piece in front holds only a low platform edge on the near side, so that the train
// standing between them stays in view.
void platform_back(Canvas& s, bool along_37) {
  const std::vector<Pt> slab = along_37 ? std::vector<Pt>{{0, 24}, {16, 16}, {18, 17}, {2, 25}}
                                        : std::vector<Pt>{{16, 16}, {32, 24}, {30, 25}, {14, 17}};
  s.fill_poly(slab, 38);
  s.outline_poly(slab, c::kInk);
  const std::vector<Pt> canopy = along_37 ? std::vector<Pt>{{0, 11}, {16, 3}, {20, 5}, {4, 13}}
                                          : std::vector<Pt>{{16, 3}, {32, 11}, {28, 13}, {12, 5}};
  for (const Pt& post : {slab[0], slab[1]}) s.line({post.x + 1, post.y - 1}, {post.x + 1, post.y - 12}, 33);
  s.fill_poly(canopy, 78);
  s.outline_poly(canopy, c::kInk);
}

void platform_front(Canvas& s, bool along_37) {
  const std::vector<Pt> slab = along_37 ? std::vector<Pt>{{14, 31}, {30, 23}, {32, 24}, {16, 32}}
                                        : std::vector<Pt>{{0, 24}, {16, 32}, {18, 31}, {2, 23}};
  s.fill_poly(slab, 38);
  s.outline_poly(slab, c::kInk);
}

std::uint8_t hashed(unsigned id, unsigned mod) { return static_cast<std::uint8_t>((id * 2654435761u >> 7) % mod); }

Canvas sprite_canvas(unsigned id) {
  if (slope_piece(id)) return ramp(id);
  Canvas s(32, 32, 0);
  for (const Piece& p : pieces()) {
    if (p.id == id) {
      if (p.id == 74 || p.id == 127) platform_back(s, true);
      if (p.id == 129) platform_back(s, false);
      way(s, p.way, p.exits, p.id == 0x64 || p.id == 0x7C ? 4 : 0);
      if (p.id == 11 || p.id == 105) box(s, 3, 6, 78, 64, 79, kExit[3].x + 3, kExit[3].y - 1);  // buffer stop
      if (p.id == 0x7C) {
        s.line({0, 22}, {16, 14}, 33);
        s.line({16, 30}, {32, 22}, 33);
      }
      return s;
    }
  }
  if (id >= 320 && id <= 395) {
    vehicle(s, id - 320, car_axis(id - 320));
    return s;
  }
  switch (id) {
    // Open land and the player's own land (fenced), each without and with the grid lines of the
    // mesh option (the map view adds the mesh, 4, to sprites 0 and 1).
    case 0: ground(s, c::kGrass, c::kGrass); return s;
    case 1: ground(s, c::kGrass, 58); return s;
    case 2:
    case 4: ground(s, c::kGrass, c::kGrassGrid); return s;
    case 5: ground(s, c::kGrass, 58); return s;
    case 3:
    case 7:
    case 54:
    case 57:
    case 58: ground(s, c::kRock, c::kRockGrid); return s;
    case 6: ground(s, 54, 50); return s;    // earth
    case 9:                                 // rock
      ground(s, 34, 32);
      s.fill_circle(12, 24, 2.5, 38);
      s.fill_circle(20, 27, 2, 37);
      return s;
    case 8: ground(s, 44, 40); return s;
    case 14:
    case 16:
    case 17:
    case 18:
    case 19: ground(s, static_cast<std::uint8_t>(110 + id % 4), 108); return s;
    case 11:  // concrete yard
      ground(s, 38, 34);
      s.line({8, 24}, {16, 20}, 34);
      s.line({16, 28}, {24, 24}, 34);
      return s;
    case 15:
    case 55:
    case 60:
    case 61:
    case 62:
    case 63:  // pillars and supports: from the ground up to the level above
      box(s, 3, 16, 40, 42, 44);
      return s;
    case 52:
    case 53:
      ground(s, c::kWater, c::kWaterGrid);
      s.line({10, 23}, {14, 23}, 94);
      s.line({18, 27}, {23, 27}, 94);
      return s;
    case 132:
    case 136: {  // level crossings: road across the rail
      way(s, Way::road, {1, 5});
      way(s, Way::rail, {3, 7});
      return s;
    }
    case 133:
    case 137: {  // their barriers, open or closed
      const bool closed = id == 137;
      for (const Pt& post : {Pt{6, 18}, Pt{26, 30}}) {
        s.fill_rect(static_cast<int>(post.x), static_cast<int>(post.y) - 6, 2, 7, 33);
        if (closed) {
          s.line({post.x, post.y - 6}, {post.x + 8, post.y - 2}, 78);
        } else {
          s.line({post.x, post.y - 6}, {post.x, post.y - 14}, 78);
        }
      }
      return s;
    }
    case 75:
    case 128: platform_front(s, true); return s;
    case 130: platform_front(s, false); return s;
    case 48:
    case 49:
    case 50:  // bushes
      tree(s, 10 + 4.0 * (id - 48), 25, 2.5, 153);
      tree(s, 20, 28, 2, 155);
      return s;
    case 20:  // house
      box(s, 10, 8, 130, 133, 132);
      roof(s, 10, 8, 68, 66);
      return s;
    case 21:  // shop with an awning
      box(s, 12, 9, 145, 148, 147);
      s.fill_poly({{4, 22}, {16, 28}, {16, 25}, {4, 19}}, 140);
      return s;
    case 22: box(s, 11, 20, 144, 147, 149); return s;  // office
    case 23:
    case 56:
    case 59:  // factory
      box(s, 13, 10, 66, 69, 36);
      box(s, 2, 20, 36, 38, 34, 24, 22);
      return s;
    case 30:
    case 31:
    case 32: box(s, 9, 6, static_cast<std::uint8_t>(128 + id % 3), 134, 140); return s;
    default: break;
  }
  if (id >= 150 && id <= 167) {  // a tower seen from above the cut: a tall block
    box(s, 11, 14, 146, 149, 150);
    return s;
  }
  if (id >= 200 && id <= 208) {  // station buildings: low halls, so that trains show past them
    box(s, 11, 5, 130, 134, 135);
    roof(s, 11, 5, 76, 72);
    s.fill_rect(13, 21, 6, 2, 79);
    return s;
  }
  if (id >= 220 && id <= 223) {  // bus stops: a shelter and a yellow sign
    box(s, 6, 7, 88, 91, 36, 12, 22);
    s.fill_rect(22, 14, 1, 12, 33);
    s.fill_rect(20, 11, 5, 5, 228);
    s.frame_rect(20, 11, 5, 5, c::kInk);
    return s;
  }
  if (id >= 240 && id <= 254) {  // goods piles
    ground(s, 40, 36);
    for (int k = 0; k < 3; ++k) box(s, 3, 5, 60, 58, 61, 10 + 6.0 * k, 25 + (k % 2) * 3);
    return s;
  }
  if (id >= 256 && id <= 271) {  // tower storeys: slabs of windows
    const auto wall = static_cast<std::uint8_t>(144 + (id - 256) % 4);
    box(s, 11, 16, wall, static_cast<std::uint8_t>(wall + 3), 150);
    for (int r = 12; r < 28; r += 5) {
      for (int x = 7; x < 15; x += 3) s.put(x, r + (x - 5) / 2 - 6, 94);
      for (int x = 18; x < 26; x += 3) s.put(x, r + (30 - x) / 2 - 6, 93);
    }
    return s;
  }
  if (id >= 272 && id <= 279) {  // roofs: a crane while growing, a flat roof when done
    if (id < 276 && id != 272) {
      s.fill_rect(15, 6, 1, 18, 229);
      s.line({8, 6}, {26, 6}, 229);
    } else {
      box(s, 11, 3, 34, 36, 38);
      box(s, 3, 5, 38, 40, 42, 12, 22);
    }
    return s;
  }
  if (id >= 396 && id <= 407) {  // fields
    ground(s, static_cast<std::uint8_t>(121 + id % 4), 56);
    for (int k = 0; k < 4; ++k) {
      const double off = 4.0 * k - 6;
      if (id % 2 == 0) {
        s.line({6 + off, 22 + off / 2 + 4}, {16 + off, 17 + off / 2 + 4}, 56);
      } else {
        s.line({6 + off, 26 - off / 2}, {16 + off, 31 - off / 2}, 56);
      }
    }
    return s;
  }
  if (id >= 408 && id <= 421) {  // forest: young to grown
    const unsigned stage = std::min(id - 408, 3u);
    ground(s, 153, 152);
    const double r = 1.5 + stage;
    for (const Pt& t : {Pt{10, 24}, Pt{22, 24}, Pt{16, 21}, Pt{16, 28}})
      tree(s, t.x, t.y, r, static_cast<std::uint8_t>(154 + id % 3));
    return s;
  }
  if (id >= 422 && id <= 431) {  // houses
    const auto wall = static_cast<std::uint8_t>(129 + id % 5);
    box(s, 9, 7, wall, static_cast<std::uint8_t>(wall + 2), 135);
    roof(s, 9, 7, static_cast<std::uint8_t>(66 + id % 3), 64);
    return s;
  }
  if (id >= 432 && id <= 439) {  // apartment blocks
    box(s, 12, 15, static_cast<std::uint8_t>(128 + id % 4), static_cast<std::uint8_t>(131 + id % 4), 36);
    for (int r = 12; r < 26; r += 4) s.line({6, static_cast<double>(r)}, {14, r + 4.0}, 90);
    return s;
  }
  // Anything else: a small building of its own size and colour.
  const double a = 6 + hashed(id, 6);
  const double h = 4 + hashed(id + 7, 10);
  const auto wall = static_cast<std::uint8_t>(128 + hashed(id, 24));
  box(s, a, h, wall, static_cast<std::uint8_t>(wall + 1), static_cast<std::uint8_t>(64 + hashed(id, 14)));
  return s;
}

// The palette index a satellite picture shows for a cell sprite.
std::uint8_t satellite_colour(unsigned id) {
  if (slope_piece(id)) return id < 116 ? std::uint8_t{c::kRailDark} : std::uint8_t{24};
  for (const Piece& p : pieces()) {
    if (p.id == id) return p.way == Way::road ? std::uint8_t{24} : std::uint8_t{c::kRailDark};
  }
  if (id <= 2 || id == 4 || id == 5) return c::kGrass;
  if (id == 52 || id == 53) return c::kWater;
  if (id == 3 || id == 7 || id == 9 || id == 54 || id == 57 || id == 58) return c::kRock;
  if (id == 6) return 54;                                         // earth
  if (id == 8 || id == 11) return 40;                             // yards
  if (id == 14 || (id >= 16 && id <= 19)) return 112;             // sand
  if (id >= 48 && id <= 50) return 153;                           // bushes
  if (id == 179 || (id >= 396 && id <= 407)) return 123;          // fields
  if (id == 184) return 154;                                      // forest
  if (id == 188 || id == 189 || (id >= 20 && id <= 23) || (id >= 30 && id <= 32)) return 66;  // town
  if (id >= 150 && id <= 167) return 147;                         // towers
  if (id >= 200 && id <= 223) return 78;                          // stations and stops
  return 0;
}

// ---- terrain masks ----

// The mask of slope shape s (the side corner s - 4 quarter levels above the top corner): the
// surface of the left half under the edge from the side corner to the top corner, value 2 on the
// first pixel under that edge (the grid); the right half is its mirror image. A shape cannot know
// how low the cell's bottom corner lies (it follows the top and side corners only), so it reaches
// down to its last row, where the wall under the surface begins: no hole opens between the
// surface and the wall of a cell whose front sinks. What it paints beyond the cell's own lower
// edges, the cells in front of it cover, since they are drawn after it.
constexpr int shape_top(int s) { return std::max(0, 4 * (s - 4) - 8); }
constexpr int shape_rows(int s) { return shape_top(s) + 16 + 4 * std::max(0, 4 - s); }

std::uint8_t mask_at(int s, int col, int row) {
  const int delta = s - 4;
  const double o = shape_top(s);
  const double sy = o + 8 - 4 * delta, ty = o;
  const int c16 = col < 16 ? col : 31 - col;
  const double x = c16 + 0.5, y = row + 0.5;
  const double upper = sy + (ty - sy) * x / 16;
  if (y < upper || y >= shape_rows(s)) return 0;
  return y - upper < 1.0 ? 2 : 1;
}

}  // namespace

namespace {

std::map<std::string, Bytes> make_map_graphics() {
  std::map<std::string, Bytes> files;
  Bytes tile(formats::TileDirectory::kFileSize, 0);
  const auto put16 = [&](std::size_t at, std::uint16_t v) {
    tile[at] = static_cast<std::uint8_t>(v & 0xFF);
    tile[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  for (unsigned sheet = 0; sheet < 8; ++sheet) {
    Bytes bytes;
    for (unsigned id = sheet * 64; id < sheet * 64 + 64; ++id) {
      const auto offset = static_cast<std::uint32_t>(bytes.size());
      for (int i = 0; i < 4; ++i)
        tile[4 * id + static_cast<unsigned>(i)] = static_cast<std::uint8_t>(offset >> (8 * i));
      put16(2048 + 2 * id, 0);
      // 255 stands for "nothing" in the cell and track catalogues: it has no picture.
      if (id == kNothing) continue;
      const Canvas s = sprite_canvas(id);
      put16(3072 + 2 * id, static_cast<std::uint16_t>(s.h()));
      bytes.insert(bytes.end(), s.pixels().begin(), s.pixels().end());
    }
    files[fmt::format("T0{}.X32", sheet + 1)] = std::move(bytes);
  }
  files["TILE.DAT"] = std::move(tile);
  Bytes masks(18 * 1024), masks16(18 * 256);
  for (int m = 0; m < 18; ++m) {
    const int s = m < 9 ? m : 4;
    for (int r = 0; r < 32; ++r) {
      for (int col = 0; col < 32; ++col) masks[static_cast<std::size_t>(m * 1024 + r * 32 + col)] = mask_at(s, col, r);
    }
    for (int r = 0; r < 16; ++r) {
      for (int col = 0; col < 16; ++col) {
        std::uint8_t v = 0;
        for (int k = 0; k < 4; ++k) {
          const std::uint8_t u = mask_at(s, 2 * col + k % 2, 2 * r + k / 2);
          v = u == 2 || v == 2 ? std::uint8_t{2} : std::max(v, u);
        }
        masks16[static_cast<std::size_t>(m * 256 + r * 16 + col)] = v;
      }
    }
  }
  files["MT.X32"] = std::move(masks);
  files["MT.X16"] = std::move(masks16);
  files["TV.DAT"] = Bytes(512, 255);
  files["WIDE.DAT"] = Bytes(512, 0);
  return files;
}

}  // namespace

const std::map<std::string, Bytes>& map_graphics_files() {
  static const std::map<std::string, Bytes> files = make_map_graphics();
  return files;
}

namespace {

constexpr std::uint32_t kSatelliteColours = 0x499E;
// The overview's stage tables: for stages 1..3 the thumb's reach left of its anchor column, then
// its reach right of it, then the step (scroll values per two pixels of the bar), rows of four
// bytes of which the first three are used.
constexpr std::uint32_t kSatelliteThumbLeft = 0x4891;
constexpr std::uint32_t kSatelliteThumbRight = 0x4895;
constexpr std::uint32_t kSatelliteThumbStep = 0x4899;

bool satellite_stage_byte(std::uint32_t offset) {
  for (const std::uint32_t row : {kSatelliteThumbLeft, kSatelliteThumbRight, kSatelliteThumbStep}) {
    if (offset >= row && offset < row + 3) return true;
  }
  return false;
}

// Whether a data-segment byte lies in a range that the simulation or the windows read: the
// map-drawing tables share the data segment with them, and their bytes stay as the kit set them.
bool shared_with_simulation(std::uint32_t offset) {
  const auto inside = [offset](const auto& ranges) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [offset](const world::DsRange& r) { return offset >= r.begin && offset < r.end; });
  };
  // The overview's colours by sprite and its stage tables lie inside a transport window of the
  // data segment, but only the overview reads them.
  if (offset >= kSatelliteColours && offset < kSatelliteColours + 256) return false;
  if (satellite_stage_byte(offset)) return false;
  return inside(world::kTransportRanges) || inside(world::kCityRanges) || inside(world::kPictureRanges) ||
         inside(world::kTextRanges);
}

// Writes of the drawing tables, which leave the bytes of the simulation's ranges alone.
struct ViewWriter {
  world::fixtures::ExeContent& content;
  void u8(std::uint32_t offset, std::uint8_t value) const {
    if (!shared_with_simulation(offset)) content.set_u8(offset, value);
  }
  void u16(std::uint32_t offset, std::uint16_t value) const {
    u8(offset, static_cast<std::uint8_t>(value & 0xFF));
    u8(offset + 1, static_cast<std::uint8_t>(value >> 8));
  }
};

}  // namespace

void apply_view_tables(world::fixtures::ExeContent& exe) {
  const ViewWriter content{exe};
  // Terrain geometry: shape s for a side corner s - 4 quarter levels above the top corner.
  for (std::uint32_t side = 0; side < 5; ++side) {
    for (std::uint32_t d0 = 0; d0 < 5; ++d0)
      content.u16(0x4524 + 2 * (5 * side + d0), static_cast<std::uint16_t>(side - d0 + 4));
  }
  for (std::uint32_t s = 0; s < 9; ++s) {
    const int si = static_cast<int>(s);
    content.u16(0x44DC + 2 * s, static_cast<std::uint16_t>(shape_top(si)));
    content.u16(0x441E + 2 * s, static_cast<std::uint16_t>(shape_rows(si)));
    content.u16(0x4500 + 2 * s, static_cast<std::uint16_t>(shape_top(si) / 2));
  }
  for (std::uint32_t i = 0; i < 5; ++i) {
    for (const std::uint32_t table : {0x444Cu, 0x4456u, 0x4460u}) content.u16(table + 2 * i, 32);
  }
  // Slope shading: lit from the front left, so that the slopes facing the viewer are light;
  // rock high up, grass below.
  for (std::uint32_t i = 0; i < 81; ++i) {
    const int v = static_cast<int>(i) - 40;
    const int gy = (v + 40 + 4) / 9 - 4;
    const int gx = v - 9 * gy;
    content.u16(0x45DE + 2 * i, static_cast<std::uint16_t>(std::clamp(8 + gx - gy, 0, 16)));
  }
  const std::array<std::uint16_t, 4> shade_first{c::kRockFirst, c::kSlopeFirst, c::kSlopeFirst, c::kSlopeFirst};
  for (std::uint32_t shade = 0; shade < 4; ++shade) {
    for (std::uint32_t j = 0; j < 17; ++j)
      content.u16(0x4556 + 2 * (17 * shade + j), static_cast<std::uint16_t>(shade_first[shade] + j));
  }
  // Which track kinds let the level's sprites be drawn over sloped terrain. The table is read at
  // kind + 128 for the kinds up to 13 only; the bytes after them belong to the roof and terrain
  // tables below, so they are left alone.
  for (std::uint32_t k = 0; k <= 128 + 13; ++k) content.u8(0x32F4 + k, 0);
  for (const int kind : {1, 4, 6}) content.u8(static_cast<std::uint32_t>(0x32F4 + 128 + kind), 1);
  // The ids whose level ground is drawn with the terrain: nothing, rock and water (whose sprite
  // the terrain path draws over the lower bed). Open land (0) and own land (1) on a level cell are
  // drawn as their sprites, with the track on them.
  const std::array<std::uint16_t, 14> terrain_ids{kNothing, 2, 3, 7, 52, 53, 54, 57, 58, 2, 2, 2, 2, 2};
  for (std::uint32_t i = 0; i < terrain_ids.size(); ++i) content.u16(0x3382 + 2 * i, terrain_ids[i]);
  // The rows of sprite 63 (the rail support) that the map view draws under a slope piece, by
  // piece and position: none, since these slope pieces carry their own embankment.
  for (std::uint32_t i = 0; i < 32; ++i) content.u16(0x3414 + 2 * i, 32);
  // Towers: a ground storey and upper storeys of the tower's own colour, roofs after them. The
  // first byte of each row (the tower's height base) stays as it is.
  for (std::uint32_t k = 0; k < 18; ++k) {
    for (std::uint32_t i = 0; i < 8; ++i)
      content.u8(0x01FE + 9 * k + 1 + i, static_cast<std::uint8_t>(i == 0 ? 8 + k % 8 : k % 8));
    content.u16(0x3328 + 2 * k, static_cast<std::uint16_t>(273 + k % 3));
    content.u16(0x334C + 2 * k, static_cast<std::uint16_t>(276 + k % 4));
  }
  // Vehicle colours: the models take the twelve colour codes in turn, each a ramp of its own.
  static constexpr std::array<std::uint8_t, 12> kCodes{219, 206, 227, 174, 221, 196, 228, 189, 212, 217, 156, 211};
  // Vivid ramps only, none of them the greys and browns of track, roofs and ground: red, blue,
  // green, yellow, orange and purple twice; a model's roof takes the ramp five places on, always
  // of another hue than its body.
  static constexpr std::array<std::uint8_t, 12> kRamps{70, 90, 225, 121, 136, 232, 16, 236, 225, 124, 140, 232};
  for (std::uint32_t m = 0; m < 54; ++m) content.u8(0x0042 + m, kCodes[m % 12]);
  for (std::uint32_t j = 0; j < 12; ++j) {
    for (std::uint32_t i = 0; i < 4; ++i) {
      content.u8(0x4680 + 4 * j + i, static_cast<std::uint8_t>(kRamps[j] + i));
      content.u8(0x46B0 + 4 * j + i, static_cast<std::uint8_t>(kRamps[(j + 5) % 12] + i));
    }
  }
  for (std::uint32_t i = 0; i < 244; ++i) content.u8(0x3454 + i, static_cast<std::uint8_t>(i));
  for (std::uint32_t id = 0; id < 256; ++id) content.u8(kSatelliteColours + id, satellite_colour(id));
  // The overview's scroll bar: a thumb about as wide as the part of the map's 128 columns the box
  // shows, and a step that takes it from column 0 at the bar's left end to column 127 at its right
  // end. Stage 1 (18 pixels, 12 columns): a thumb of 3 pixels, 16 scroll values per two pixels,
  // up to 120; stage 2 (58 pixels, 28 columns): 8 pixels, step 4, up to 100; stage 3 (121
  // pixels, 60 columns): 53 pixels, step 2, up to 68 (the widened stage 3, 127 pixels and 63
  // columns, up to 74).
  static constexpr std::array<std::uint8_t, 3> kThumbLeft{1, 4, 26};
  static constexpr std::array<std::uint8_t, 3> kThumbRight{1, 3, 26};
  static constexpr std::array<std::uint8_t, 3> kThumbStep{16, 4, 2};
  for (std::uint32_t s = 0; s < 3; ++s) {
    content.u8(kSatelliteThumbLeft + s, kThumbLeft[s]);
    content.u8(kSatelliteThumbRight + s, kThumbRight[s]);
    content.u8(kSatelliteThumbStep + s, kThumbStep[s]);
  }
  // The mesh option the map editor starts with: the grid lines, 4, which the map view adds to the
  // sprites of open and own land (0 and 1), drawing sprites 4 and 5.
  content.u16(0x0EE2, 4);
}

}  // namespace vlk::content::fixtures::art
