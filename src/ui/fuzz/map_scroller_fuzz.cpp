// libFuzzer target: the map camera, cell picking and the map scroller fed with any values, as a
// broken platform layer, settings file or caller might send them. The input is a list of
// operations, each an opcode byte followed by the values it takes (32-bit integers, raw float
// bits, which may be NaN or infinite). After every operation the camera must have an offset
// inside its cell and lie within the bounds it was moved with; a pick must name a map cell whose
// diamond contains the point. Any broken rule, overflow or undefined behaviour is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <vlk/render/camera.hpp>
#include <vlk/render/picking.hpp>
#include <vlk/ui/map_scroller.hpp>

namespace {

using vlk::render::Camera;
using vlk::render::CameraBounds;
using vlk::render::Point;

// Reading past the end yields zero bytes instead of failing, so an operation cut short by the end
// of the input still runs, with zeros for its missing values.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return pos_ < size_; }
  std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Lowest byte first: the bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513. The value is put together
  // unsigned, so the shift into the top bit is well defined, and then copied bit for bit, so four
  // 255 bytes give -1.
  std::int32_t i32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(u8()) << (8 * i);
    std::int32_t out = 0;
    std::memcpy(&out, &v, sizeof out);
    return out;
  }
  // Reaches about 8.8 million million either side of zero, far outside 32 bits, yet the product
  // cannot overflow 64 bits.
  std::int64_t i64() { return std::int64_t{i32()} * 4099 + u8(); }
  float f32() {
    const std::int32_t bits = i32();
    float out = 0;
    std::memcpy(&out, &bits, sizeof out);
    return out;
  }
  // The braces fix the order of the reads: x comes before y in the input.
  Point point() { return {i32(), i32()}; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Aborts rather than asserts, so the rules also hold in a build with NDEBUG.
void check(bool ok) {
  if (!ok) std::abort();
}

// Compares whole pixel positions, with cells 32 wide and 8 high: cell_x 3 with offset 5 is x 101.
// The sums are 64-bit because a cell number from the input times 32 may not fit in 32 bits.
void check_camera(const Camera& c, const CameraBounds& b) {
  check(c.offset.x >= 0 && c.offset.x < 32 && c.offset.y >= 0 && c.offset.y < 8);
  const std::int64_t px = std::int64_t{c.cell_x} * 32 + c.offset.x;
  const std::int64_t py = std::int64_t{c.cell_y} * 8 + c.offset.y;
  // With min above max, min counts as the upper limit too: min.x 10 and max.x 4 leave only x 320.
  // The limit is the start of the last cell, so a camera in that cell must have x offset 0.
  const std::int64_t max_x = std::int64_t{b.min.x > b.max.x ? b.min.x : b.max.x} * 32;
  const std::int64_t max_y = std::int64_t{b.min.y > b.max.y ? b.min.y : b.max.y} * 8;
  check(px >= std::int64_t{b.min.x} * 32 && px <= max_x && py <= max_y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk;
  // Built once and the same in each run, so a finding can be replayed. The bytes cover more than
  // the heights 0 to 63 that a pick may report: entry 1 is 187.
  static const std::vector<std::uint8_t> heights = [] {
    std::vector<std::uint8_t> h(128 * 128);
    for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    return h;
  }();
  Reader in(data, size);
  ui::MapScroller scroller;
  // The camera starts inside its bounds; a call that does not move it leaves it alone.
  CameraBounds bounds = render::camera_bounds({512, 352}, 1);
  Camera cam = render::clamp_camera({}, bounds);
  for (int ops = 0; in.more() && ops < 256; ++ops) {
    // The remainder makes every byte a valid opcode; 14 goes to the default case. Changing the 15
    // gives the bytes of saved inputs other meanings.
    switch (in.u8() % 15) {
      case 0: {
        const std::uint8_t flags = in.u8();
        ui::ScrollOptions o;
        o.smooth = (flags & 1) != 0;
        o.drag = (flags & 2) != 0;
        o.edge = (flags & 4) != 0;
        o.wheel = (flags & 8) != 0;
        o.step = in.i32();
        o.speed = in.i32();
        o.repeat_ms = in.i32();
        o.edge_margin = in.i32();
        scroller.set_options(o);
        // The step comes raw from the input, so set_options itself has to bring it into 1 to 99.
        check(scroller.options().step >= 1 && scroller.options().step <= 99);
        break;
      }
      case 1:
        scroller.set_magnify(in.i32());
        break;
      case 2: {
        const auto code = static_cast<std::uint16_t>(in.i32());
        scroller.scroll_code(cam, code, bounds);
        CameraBounds b = bounds;
        b.even_rows = false;
        check_camera(cam, b);
        break;
      }
      case 3: {
        const auto code = static_cast<std::uint16_t>(in.i32());
        scroller.movement_index_code(code, in.i32());
        break;
      }
      case 4: {
        const std::uint8_t v = in.u8();
        // One byte holds both values: 23 is direction 3 held, 13 is direction 3 released.
        scroller.set_key_held(static_cast<render::ScrollDir>(v % 10), (v & 16) != 0);
        break;
      }
      case 5: {
        const Point dir = in.point();
        scroller.move_smooth(cam, dir, in.i64(), bounds);
        check_camera(cam, bounds);
        break;
      }
      case 6: {
        const float dx = in.f32();
        const float dy = in.f32();
        scroller.wheel(cam, dx, dy, (in.u8() & 1) != 0, bounds);
        check_camera(cam, bounds);
        break;
      }
      case 7:
        // Nothing forces this before a drag_move, so moves without a begun drag are tried as well.
        scroller.drag_begin(in.point());
        break;
      case 8:
        scroller.drag_move(cam, in.point(), bounds);
        check_camera(cam, bounds);
        break;
      case 9: {
        const std::int64_t ms = in.i64();
        const Point mouse = in.point();
        const Point canvas = in.point();
        scroller.update(cam, ms, mouse, (in.u8() & 1) != 0, {canvas.x, canvas.y}, bounds);
        check_camera(cam, bounds);
        break;
      }
      case 10: {
        const render::Rect view{in.i32(), in.i32(), in.i32(), in.i32()};
        const std::uint8_t v = in.u8();
        render::CameraLimitOptions options;
        options.single_window = (v & 1) != 0;
        if ((v & 2) != 0) options.dual_shift = in.i32();
        // Bit 2 picks raw bounds, whose min may exceed max; otherwise the high four bits go to
        // camera_limits, so 0x31 passes 3 with single_window set.
        bounds = (v & 4) != 0 ? CameraBounds{in.point(), in.point(), (v & 8) != 0}
                              : render::camera_limits(view, v >> 4, options);
        // New bounds may exclude the present camera, and later operations that leave it unmoved
        // are still checked against them.
        cam = render::clamp_camera(cam, bounds);
        check_camera(cam, bounds);
        break;
      }
      case 11: {
        const ui::MapZoom from{in.i32(), in.i32()};
        const ui::MapZoom to = ui::step_map_zoom(from, in.i32(), in.i32());
        // Whatever pair it starts from, a step must end on one of four levels: zoom 2 unmagnified,
        // or zoom 1 magnified 1 to 3 times.
        check((to.zoom == 2 && to.magnify == 1) || (to.zoom == 1 && to.magnify >= 1 && to.magnify <= 3));
        float rest = in.f32();
        ui::take_wheel_notches(rest, in.f32());
        cam = ui::zoom_camera(cam, in.point(), from, to, bounds, (in.u8() & 1) != 0);
        check_camera(cam, bounds);
        break;
      }
      case 12: {
        const render::Rect view{in.i32(), in.i32(), in.i32(), in.i32()};
        const int zoom = in.u8() % 3;
        cam = render::rotated_camera(cam, view, zoom, bounds);
        check_camera(cam, bounds);
        cam = render::centre_on(in.point(), {view.w, view.h}, bounds);
        check_camera(cam, bounds);
        cam = render::scroll_cells(cam, static_cast<render::ScrollDir>(in.u8() % 9), in.i32(), bounds);
        check_camera(cam, bounds);
        break;
      }
      case 13: {
        const render::Rect view{in.i32(), in.i32(), in.i32(), in.i32()};
        const std::uint8_t v = in.u8();
        render::MapViewport vp = render::make_viewport(cam, view, in.i32(), 1 + (v & 1), (v & 2) != 0);
        const Point p = in.point();
        std::optional<std::int32_t> level;
        if ((v & 4) != 0) level = in.i32();
        if (const auto pick = render::pick_cell(vp, heights, p, level)) {
          check(pick->cell.x >= 0 && pick->cell.x < 128 && pick->cell.y >= 0 && pick->cell.y < 128);
          for (const std::int32_t c : pick->corners) check(c >= 0 && c <= 63);
          // The diamond is rebuilt with the viewport, heights and level of the pick; another level
          // could give another shape and a false finding.
          check(render::diamond_contains(render::cell_diamond(vp, heights, pick->cell, level), p));
        }
        break;
      }
      default: {
        render::Diamond d;
        for (Point& c : d.corner) c = in.point();
        // The result is ignored: any corners are allowed here, so only a crash or a sanitizer
        // report counts.
        render::diamond_contains(d, in.point());
        break;
      }
    }
  }
  return 0;
}
