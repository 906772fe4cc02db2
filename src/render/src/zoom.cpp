/*
 * Does the pixel arithmetic for two kinds of enlargement. For a dialog, plan_dialog_zoom chooses
 * the source and destination rectangles, apply_dialog_zoom repeats the pixels inside the image,
 * and dialog_zoom_to_source maps a point back through the same plan. For a focused area,
 * focus_presentation fits it into the output and picks a whole-number prescale, and
 * focus_to_canvas maps points back. crop_scaled cuts out an area at a whole-number scale, and
 * crop_scaled_part refreshes a piece of that crop.
 */
#include <vlk/render/zoom.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include <vlk/render/changed_parts.hpp>

namespace vlk::render {

namespace {

// Rounds towards minus infinity, where plain division rounds towards zero: -5 gives -3, not -2.
std::int64_t floor_div2(std::int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Saturates instead of wrapping, so callers can compute in 64 bits and convert last.
std::int32_t narrow(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

bool well_formed(const Rgba32Image& image) {
  return image.size.w >= 0 && image.size.h >= 0 &&
         image.bytes.size() == static_cast<std::size_t>(image.size.w) * static_cast<std::size_t>(image.size.h) * 4;
}

}  // namespace

// Clips the dialog to the canvas and scales what is left. There is no plan when k is 1 or less,
// when nothing is visible, or when k times the visible part does not fit the canvas.
std::optional<DialogZoom> plan_dialog_zoom(Size canvas, Rect dialog, std::int32_t k) {
  if (k <= 1 || canvas.w <= 0 || canvas.h <= 0) return std::nullopt;
  const std::int64_t x0 = std::max<std::int64_t>(dialog.x, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{dialog.x} + dialog.w, canvas.w);
  const std::int64_t y0 = std::max<std::int64_t>(dialog.y, 0);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{dialog.y} + dialog.h, canvas.h);
  if (x0 >= x1 || y0 >= y1) return std::nullopt;
  const std::int64_t w = x1 - x0;
  const std::int64_t h = y1 - y0;
  const std::int64_t kw = std::int64_t{k} * w;
  const std::int64_t kh = std::int64_t{k} * h;
  if (kw > canvas.w || kh > canvas.h) return std::nullopt;
  // Centres the enlarged dialog on its source, then pushes it back inside the canvas. A 100 wide
  // dialog at x 10 with k 2 would start at 10 - 50 = -40, so it starts at 0.
  const std::int64_t dx = std::min(std::max(x0 + floor_div2(w - kw), std::int64_t{0}), canvas.w - kw);
  const std::int64_t dy = std::min(std::max(y0 + floor_div2(h - kh), std::int64_t{0}), canvas.h - kh);
  return DialogZoom{{narrow(x0), narrow(y0), narrow(w), narrow(h)}, {narrow(dx), narrow(dy), narrow(kw), narrow(kh)}, k};
}

// Relies on dest being k times source, as plan_dialog_zoom makes it, for y / k and x / k to stay
// within the copied rows and columns.
void apply_dialog_zoom(Rgba32Image& image, const DialogZoom& z) {
  const Rect& s = z.source;
  const Rect& d = z.dest;
  const std::int64_t iw = image.size.w;
  const std::int64_t ih = image.size.h;
  if (z.k < 2 || !well_formed(image) || d.x < 0 || d.y < 0 || s.x < 0 || s.y < 0 || s.w <= 0 || s.h <= 0 ||
      std::int64_t{d.x} + d.w > iw || std::int64_t{d.y} + d.h > ih || std::int64_t{s.x} + s.w > iw ||
      std::int64_t{s.y} + s.h > ih) {
    return;
  }
  const auto row_bytes = static_cast<std::size_t>(s.w) * 4;
  // Source and destination can overlap, so pixels are read from a copy; otherwise rows already
  // enlarged would be read again as source.
  std::vector<std::uint8_t> copy(row_bytes * static_cast<std::size_t>(s.h));
  for (std::int32_t y = 0; y < s.h; ++y) {
    const std::size_t from = (static_cast<std::size_t>(s.y + y) * static_cast<std::size_t>(iw) + static_cast<std::size_t>(s.x)) * 4;
    std::memcpy(copy.data() + static_cast<std::size_t>(y) * row_bytes, image.bytes.data() + from, row_bytes);
  }
  for (std::int32_t y = 0; y < d.h; ++y) {
    const std::uint8_t* src_row = copy.data() + static_cast<std::size_t>(y / z.k) * row_bytes;
    std::uint8_t* dst = image.bytes.data() + (static_cast<std::size_t>(d.y + y) * static_cast<std::size_t>(iw) + static_cast<std::size_t>(d.x)) * 4;
    for (std::int32_t x = 0; x < d.w; ++x) std::memcpy(dst + static_cast<std::size_t>(x) * 4, src_row + static_cast<std::size_t>(x / z.k) * 4, 4);
  }
}

// Points outside the enlarged dialog come back unchanged. With source x 10, dest x 0 and k 2, x 7
// maps to 10 + 3 = 13.
Point dialog_zoom_to_source(const DialogZoom& z, Point q) {
  const Rect& d = z.dest;
  if (z.k < 1 || q.x < d.x || q.y < d.y || std::int64_t{q.x} >= std::int64_t{d.x} + d.w ||
      std::int64_t{q.y} >= std::int64_t{d.y} + d.h) {
    return q;
  }
  return {z.source.x + (q.x - d.x) / z.k, z.source.y + (q.y - d.y) / z.k};
}

FocusPresentation focus_presentation(Size output, const FocusView& view) {
  FocusPresentation fp;
  fp.image = {{0, 0}, {0, 0, 0, 0}, 1, false};
  fp.mouse = fp.image;
  const Rect& a = view.area;
  const Size& disp = view.display;
  if (output.w <= 0 || output.h <= 0 || a.w <= 0 || a.h <= 0 || disp.w <= 0 || disp.h <= 0) {
    fp.image.logical = {std::max(a.w, 0), std::max(a.h, 0)};
    fp.mouse = fp.image;
    return fp;
  }
  std::int64_t W = 0;
  std::int64_t H = 0;
  // Compares the aspect ratios by cross-multiplying. For output 1920 x 1080 and display 4 x 3,
  // 4320 < 5760, so the height limits: W is 1440 and dest starts at x 240.
  if (std::int64_t{output.h} * disp.w < std::int64_t{disp.h} * output.w) {
    W = std::int64_t{output.h} * disp.w / disp.h;
    H = output.h;
  } else {
    W = output.w;
    H = std::int64_t{disp.h} * output.w / disp.w;
  }
  W = std::max<std::int64_t>(W, 1);
  H = std::max<std::int64_t>(H, 1);
  // With W 1440 and H 1080, an area of 480 x 360 gets prescale 3 and is exact. An area of 320 x
  // 200 gets min(4, 5) = 4, but 1280 x 800 does not fill the rectangle, so it is not exact.
  const std::int64_t prescale = std::max<std::int64_t>(1, std::min(W / a.w, H / a.h));
  const bool exact = W == std::int64_t{a.w} * prescale && H == std::int64_t{a.h} * prescale;
  const Rect dest{narrow((output.w - W) / 2), narrow((output.h - H) / 2), narrow(W), narrow(H)};
  fp.prescale = narrow(prescale);
  fp.image = {{narrow(std::int64_t{a.w} * prescale), narrow(std::int64_t{a.h} * prescale)}, dest, exact ? 1 : 0, !exact};
  // The mouse mapping has the unscaled area as its logical size, so focus_to_canvas just adds the
  // area's origin.
  fp.mouse = {{a.w, a.h}, dest, 0, !exact};
  return fp;
}

Point focus_to_canvas(const FocusPresentation& fp, const FocusView& view, Point q) {
  const Point p = clamp_to_logical(fp.mouse, window_to_logical(fp.mouse, q));
  return {view.area.x + p.x, view.area.y + p.y};
}

namespace {

// Writes the part `part` of a crop made by crop_scaled (output pixels, inside `out`): opaque black,
// then the source pixels that lie inside the source.
void crop_part(const Rgba32Image& src, std::int64_t s, Rect area, std::int64_t kk, Rect part, Rgba32Image& out) {
  const std::size_t out_row = static_cast<std::size_t>(out.size.w) * 4;
  const bool source_ok = src.size.w >= 0 && src.bytes.size() == static_cast<std::size_t>(std::max(src.size.h, 0)) *
                                                                    static_cast<std::size_t>(src.size.w) * 4;
  std::int64_t previous = -1;
  for (std::int32_t j = part.y; j < part.y + part.h; ++j) {
    std::uint8_t* row = out.bytes.data() + static_cast<std::size_t>(j) * out_row;
    std::uint8_t* first = row + static_cast<std::size_t>(part.x) * 4;
    const auto span = static_cast<std::size_t>(part.w) * 4;
    // With s 2, kk 3 and area.y 10, output rows 0, 1 and 2 read source rows 20, 20 and 21.
    const std::int64_t sy = (kk * s * area.y + std::int64_t{j} * s) / kk;
    // The first row of the part is not copied from above, since that row lies outside the part or
    // the buffer. After a row outside the source previous is -1, so a copy made for sy -1 is black
    // as well.
    if (sy == previous && j > part.y) {
      std::memcpy(first, first - out_row, span);
      continue;
    }
    for (std::size_t i = 0; i < span; i += 4) {
      first[i] = first[i + 1] = first[i + 2] = 0;
      first[i + 3] = 255;
    }
    if (!source_ok || sy < 0 || sy >= src.size.h) {
      previous = -1;
      continue;
    }
    previous = sy;
    const std::uint8_t* src_row = src.bytes.data() + static_cast<std::size_t>(sy) * static_cast<std::size_t>(src.size.w) * 4;
    for (std::int32_t i = part.x; i < part.x + part.w; ++i) {
      const std::int64_t sx = (kk * s * area.x + std::int64_t{i} * s) / kk;
      if (sx < 0 || sx >= src.size.w) continue;
      std::memcpy(row + static_cast<std::size_t>(i) * 4, src_row + static_cast<std::size_t>(sx) * 4, 4);
    }
  }
}

}  // namespace

// Sizes out to the area times k and fills it whole; k and source_scale below 1 count as 1.
void crop_scaled(const Rgba32Image& src, std::int32_t source_scale, Rect area, std::int32_t k, Rgba32Image& out) {
  const std::int64_t kk = std::max(k, 1);
  const std::int64_t s = std::max(source_scale, 1);
  out.size = {narrow(std::int64_t{std::max(area.w, 0)} * kk), narrow(std::int64_t{std::max(area.h, 0)} * kk)};
  out.pitch = out.size.w * 4;
  const std::size_t out_row = static_cast<std::size_t>(std::max(out.size.w, 0)) * 4;
  out.bytes.resize(out_row * static_cast<std::size_t>(std::max(out.size.h, 0)));
  if (out.size.w <= 0 || out.size.h <= 0) return;
  crop_part(src, s, area, kk, {0, 0, out.size.w, out.size.h}, out);
}

// Redraws what depends on the changed canvas pixels in a crop that crop_scaled made with the same
// area and k, and returns the rewritten rectangle in output pixels. The rectangle is empty, and
// out untouched, when the change misses the area or out has another size.
Rect crop_scaled_part(const Rgba32Image& src, std::int32_t source_scale, Rect area, std::int32_t k, Rect changed,
                      Rgba32Image& out) {
  const std::int64_t kk = std::max(k, 1);
  const std::int64_t s = std::max(source_scale, 1);
  // Output pixel i reads canvas pixel area.x + i / k, except left of the canvas, where the
  // division rounds towards zero and the pixels of the first canvas column reach one further.
  Rect grown = changed;
  // With area.x -3, k 2 and scale 1, output pixel 5 lies in canvas column -1, but (-6 + 5) / 2 is
  // 0, so it shows column 0.
  if (area.x < 0 && changed.x <= 0) {
    grown.x -= 1;
    grown.w += 1;
  }
  if (area.y < 0 && changed.y <= 0) {
    grown.y -= 1;
    grown.h += 1;
  }
  const Rect r = intersect(grown, area);
  if (r.empty() || out.size.w != std::int64_t{area.w} * kk || out.size.h != std::int64_t{area.h} * kk ||
      out.bytes.size() != static_cast<std::size_t>(out.size.w) * static_cast<std::size_t>(out.size.h) * 4) {
    return {};
  }
  const Rect part{narrow((std::int64_t{r.x} - area.x) * kk), narrow((std::int64_t{r.y} - area.y) * kk),
                  narrow(std::int64_t{r.w} * kk), narrow(std::int64_t{r.h} * kk)};
  crop_part(src, s, area, kk, part, out);
  return part;
}

}  // namespace vlk::render
