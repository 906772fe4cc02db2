/*
 * Checks HdComposer against small, slow models that work out every pixel from the definitions.
 * Scene builds a repeatable random screen (canvas, tag plane, HD map, HD picture, palettes), and
 * its frame() and palettes() hand that data to compose(). Where HD art shows, compose() leaves
 * alpha 0 in the output, and flatten() then fills those holes from the picture and map layers at
 * the window scale. shows_hd() predicts the holes and reference_flat() predicts the flattened
 * result. Many tests call compose() and flatten() in pairs on one composer, because it keeps state
 * between frames and the update counts and changed rectangles depend on that history.
 */
#include <vlk/app/hd_composer.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include <vlk/testing/support.hpp>

namespace vlk::app {
namespace {

// Casts a signed coordinate for use in index arithmetic. A negative value would wrap to a huge
// index, so callers must have checked the range first.
constexpr std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

using render::Framebuffer8;
using render::Point;
using render::Rect;
using render::Rgba32Image;
using render::Size;

// Builds a palette whose entry i is {i, i ^ salt, 255 - i}. With salt 0x5A, entry 1 is {1, 0x5B,
// 254}. Two different salts give a different green at each index, so a pixel coloured through the
// wrong palette is always noticeable, while red still reveals the index.
formats::Palette ramp(std::uint8_t salt) {
  formats::Palette p;
  for (std::size_t i = 0; i < formats::Palette::kColors; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    p.colors[i] = {v, static_cast<std::uint8_t>(v ^ salt), static_cast<std::uint8_t>(255 - v)};
  }
  return p;
}

// Art with HD pictures for chosen 8-bit pictures; counts its look-ups.
class PictureArt final : public ArtSource {
 public:
  // Ignores its argument; each call just moves the generation on from its starting value of 1.
  void apply_mods(const GameMods*) override { ++generation_; }
  std::uint64_t generation() const override { return generation_; }
  std::vector<std::int32_t> sprite_scales() const override { return {2}; }
  std::vector<std::int32_t> picture_scales() const override { return {2}; }
  const render::HdSpriteSet* hd_sprites(std::int32_t) override { return nullptr; }
  HdPicture hd_picture(const formats::IndexedImage* picture, std::int32_t scale) override {
    ++lookups;
    const auto found = pictures.find(picture);
    // A picture that isn't registered and one registered at another scale both give an empty
    // HdPicture. The end() test must come first, since the scale is read through the found entry.
    if (found == pictures.end() || found->second.image->scale != scale) return {};
    return found->second;
  }

  // Keyed by the address of the 8-bit picture, not by its content, so a registered picture must
  // stay where it is for as long as the map is used.
  std::map<const formats::IndexedImage*, HdPicture> pictures;
  int lookups = 0;

 private:
  std::uint64_t generation_ = 1;
};

formats::IndexedImage random_picture(std::mt19937& rng, std::uint32_t w, std::uint32_t h) {
  formats::IndexedImage image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
  // Values stay within 0 to 5, the range the canvas also uses, so a random canvas pixel equals the
  // picture pixel beneath it about once in six. With the full byte range matches would be too rare
  // to exercise the HD path. Taking the remainder of mt19937 output directly also keeps a seed's
  // data the same with every standard library, which the standard distributions don't promise.
  for (auto& p : image.pixels) p = static_cast<std::uint8_t>(rng() % 6);
  return image;
}

// Makes an HD version of the picture, k times as wide and high, so a 9x7 picture at k = 2 becomes
// 18x14. The true-colour branch draws extra numbers from rng, so the same seed yields different
// later data with and without it.
formats::HdImage random_hd(std::mt19937& rng, const formats::IndexedImage& picture, int k, bool true_colour) {
  formats::HdImage hd;
  hd.scale = k;
  hd.width = picture.width * static_cast<std::uint32_t>(k);
  hd.height = picture.height * static_cast<std::uint32_t>(k);
  hd.indices.resize(static_cast<std::size_t>(hd.width) * hd.height);
  for (auto& i : hd.indices) i = static_cast<std::uint8_t>(rng() % 256);
  if (true_colour) {
    hd.colours.resize(hd.indices.size());
    for (auto& c : hd.colours) {
      // A colour of 0 marks a pixel without a true colour, which falls back to its palette index.
      // About a third are forced to 0 so that both kinds occur side by side in one picture.
      c = rng() % 3 == 0 ? 0u : formats::pack_true_colour({static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                                                           static_cast<std::uint8_t>(rng())});
    }
  }
  return hd;
}

// Reads the fourth byte of the RGBA pixel. at() throws when the row-major offset passes the end of
// the buffer, whereas pixel() below does no check.
std::uint8_t alpha(const Rgba32Image& image, Point p) {
  return image.bytes.at((uz(p.y) * uz(image.size.w) + uz(p.x)) * 4 + 3);
}

// Points into the image's own buffer, so the result is only good until that buffer is resized or
// replaced.
const std::uint8_t* pixel(const Rgba32Image& image, Point p) {
  return image.bytes.data() + (uz(p.y) * uz(image.size.w) + uz(p.x)) * 4;
}

// A screen with a map view (tag 1) drawn with an HD canvas, two picture placements (the first with
// an HD picture, the second without) and plain pixels.
struct Scene {
  Size size{};
  Framebuffer8 canvas;
  ui::LayerPlane plane;
  formats::Palette base = ramp(0x5A);
  formats::Palette window = ramp(0x33);
  formats::Palette reference = ramp(0x0F);
  formats::IndexedImage with_hd;
  formats::IndexedImage without_hd;
  formats::HdImage hd_picture;
  render::HdCanvas hd_map;
  Framebuffer8 snapshot;
  render::Magnifier magnifier{};
  // Holds the addresses of with_hd, hd_picture and reference from this same object, and the plane
  // is given picture addresses too. A copied Scene would still refer to the members of the one it
  // came from, so each test builds its scene in place.
  PictureArt art;
  std::uint16_t tag_hd = 0;
  std::uint16_t tag_plain = 0;

  // The order of the rng draws is part of the test data: adding, removing or moving a draw changes
  // everything generated after it for every seed.
  Scene(Size s, Rect view, std::int32_t factor, std::uint32_t seed, bool true_colour = false)
      : size(s), canvas(s, 0), magnifier{view, factor} {
    std::mt19937 rng(seed);
    plane.reset(s);
    with_hd = random_picture(rng, 9, 7);
    without_hd = random_picture(rng, 5, 4);
    hd_picture = random_hd(rng, with_hd, 2, true_colour);
    art.pictures[&with_hd] = {&hd_picture, &reference};
    // The 9x7 picture is placed at (3, 2) and so covers columns 3 to 11 and rows 2 to 8. Several
    // tests pick their coordinates to fall inside that rectangle.
    tag_hd = plane.tag_for({&with_hd, {3, 2}, {0, 0}, {}, {}});
    // The 5x4 picture ends one pixel short of the right and bottom edges. It is never registered
    // in art, so its pixels must remain 8-bit.
    tag_plain = plane.tag_for({&without_hd, {s.w - 6, s.h - 5}, {}, {}, {}});
    const Size source = magnifier.source_size();
    snapshot = Framebuffer8(source, 0);
    for (auto& p : snapshot.pixels()) p = static_cast<std::uint8_t>(rng() % 6);
    // The HD map covers the unmagnified source area at scale 2. Its pixels use the full byte
    // range, independent of the snapshot, because only the snapshot is compared with the canvas.
    hd_map.reset({0, 0, source.w, source.h}, 2, 0);
    for (std::int32_t y = 0; y < source.h; ++y) {
      for (std::int32_t x = 0; x < source.w; ++x) hd_map.put({x, y}, static_cast<std::uint8_t>(rng() % 256));
    }
    // Tags in mixed runs: plain, map, both pictures and tags past the placements.
    for (std::int32_t y = 0; y < s.h; ++y) {
      for (std::int32_t x = 0; x < s.w; ++x) {
        const auto r = rng() % 10;
        std::uint16_t t = ui::LayerPlane::kMapTag;
        if (r == 0) t = 0;
        if (r == 1) t = 9;
        // Tags are scattered over the whole screen, so the picture's tag also lands outside its
        // rectangle, where source_pixel() has nothing to return and no HD art may show.
        if (r == 2 || r == 3) t = tag_hd;
        if (r == 4) t = tag_plain;
        // Values of 7 and up already left the map tag in place, so with this line columns 0 to 4
        // of every eleven hold nothing but map tags. A run of eight then needs just three more map
        // tags beside such a block, while the other columns stay mixed.
        if (r < 7 && (x % 11 < 5)) t = ui::LayerPlane::kMapTag;  // long map runs for the eight-pixel test
        plane.set({x, y}, t);
      }
    }
    // Canvas pixels equal to what lies beneath about half of the time.
    for (std::int32_t y = 0; y < s.h; ++y) {
      for (std::int32_t x = 0; x < s.w; ++x) canvas.put({x, y}, static_cast<std::uint8_t>(rng() % 6));
    }
  }

  // The frame only points into the scene, so the scene must outlive its use. The caller must pass
  // a higher version after changing the snapshot, as that is how the composer is told of a new
  // map.
  HdFrame frame(std::uint64_t version = 1) {
    HdFrame f;
    f.plane = &plane;
    f.map = {&hd_map, &snapshot, magnifier, &reference, version, nullptr};
    f.picture_scale = 2;
    return f;
  }
  FramePalettes palettes() const { return {&base, nullptr, {}}; }
};

// Whether HD art shows at a canvas pixel, straight from the definitions.
bool shows_hd(const Scene& s, Point p) {
  // HD art shows only where the canvas still holds the 8-bit pixel that the map or picture put
  // there. Any other value means something was drawn on top, and that must stay visible.
  const std::uint16_t t = s.plane.tag_at(p);
  const std::uint8_t c = s.canvas.at(p);
  if (t == ui::LayerPlane::kMapTag) {
    if (!s.magnifier.view.contains(p)) return false;
    // Without magnification the source pixel is the offset from the view's corner: with a view at
    // (4, 3), canvas pixel (10, 8) reads snapshot pixel (6, 5).
    const Point src = s.magnifier.factor > 1 ? s.magnifier.to_source(p) : Point{p.x - s.magnifier.view.x, p.y - s.magnifier.view.y};
    return src.x >= 0 && src.y >= 0 && src.x < s.snapshot.width() && src.y < s.snapshot.height() && s.snapshot.at(src) == c;
  }
  if (t == s.tag_hd) {
    const auto src = s.plane.source_pixel(t, p);
    return src && s.with_hd.pixels[uz(src->y) * s.with_hd.width + uz(src->x)] == c;
  }
  return false;
}

TEST(HdComposer, ComposeMarksExactlyWhereHdArtShows) {
  struct Case {
    Size size;
    Rect view;
    std::int32_t factor;
  };
  const Case cases[] = {
      {{37, 23}, {4, 3, 29, 17}, 1},   // width not a multiple of 8, view inside
      {{45, 19}, {-3, 2, 50, 30}, 1},  // view over the edges
      {{41, 26}, {5, 4, 31, 19}, 2},   // magnified
  };
  for (const Case& c : cases) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      // Mixing the factor into the seed gives the plain and the magnified cases different random
      // data.
      Scene s(c.size, c.view, c.factor, seed * 7 + static_cast<std::uint32_t>(c.factor));
      HdComposer composer(&s.art);
      Rgba32Image out;
      composer.compose(s.canvas, s.frame(), s.palettes(), out);
      Rgba32Image plain;
      render::to_rgba32(s.canvas, s.base, plain);
      ASSERT_EQ(out.size, c.size);
      std::size_t expected_hd = 0;
      for (std::int32_t y = 0; y < c.size.h; ++y) {
        for (std::int32_t x = 0; x < c.size.w; ++x) {
          const bool hd = shows_hd(s, {x, y});
          expected_hd += hd ? 1 : 0;
          ASSERT_EQ(alpha(out, {x, y}), hd ? 0 : 255) << "pixel " << x << "," << y << " seed " << seed;
          // The colour bytes must equal the plain frame even where alpha is 0, so marking a pixel
          // as HD may touch nothing but its alpha.
          for (int i = 0; i < 3; ++i) ASSERT_EQ(pixel(out, {x, y})[i], pixel(plain, {x, y})[i]);
        }
      }
      // Guards against a scene in which no HD pixel exists, where the comparisons above would pass
      // without testing the marking.
      EXPECT_GT(expected_hd, 0u);
      EXPECT_EQ(composer.hd_pixels(), expected_hd);
      EXPECT_TRUE(composer.has_map());
      EXPECT_TRUE(composer.has_pictures());
    }
  }
}

TEST(HdComposer, ComposeWithoutPlaneOrArtGivesThePlainFrame) {
  Scene s({24, 16}, {0, 0, 24, 16}, 1, 3);
  Rgba32Image plain;
  render::to_rgba32(s.canvas, s.base, plain);
  // Without art, the plane and map are supplied but must go unused. With art, the first compose
  // sets up both layers and the second, lacking a plane, must drop them again and return every
  // pixel to opaque.
  for (const bool with_art : {false, true}) {
    HdComposer composer(with_art ? &s.art : nullptr);
    Rgba32Image out;
    composer.compose(s.canvas, s.frame(), s.palettes(), out);  // establishes both layers when possible
    HdFrame frame = s.frame();
    if (with_art) frame.plane = nullptr;
    composer.compose(s.canvas, frame, s.palettes(), out);
    EXPECT_EQ(out.bytes, plain.bytes);
    EXPECT_FALSE(composer.has_map());
    EXPECT_FALSE(composer.has_pictures());
    EXPECT_EQ(composer.hd_pixels(), 0u);
  }
  // A plane of another size is not used either.
  ui::LayerPlane small;
  small.reset({8, 8});
  HdComposer composer(&s.art);
  Rgba32Image out;
  HdFrame frame = s.frame();
  frame.plane = &small;
  composer.compose(s.canvas, frame, s.palettes(), out);
  EXPECT_EQ(out.bytes, plain.bytes);
  // Without a base palette the output is left alone.
  Rgba32Image untouched;
  // Three marker bytes, not a valid picture size, show that compose() neither clears nor resizes
  // the output when it returns early.
  untouched.bytes = {1, 2, 3};
  composer.compose(s.canvas, s.frame(), FramePalettes{}, untouched);
  EXPECT_EQ(untouched.bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(HdComposer, PictureLayerHoldsHdPictureByTagAndIsClearElsewhere) {
  for (const bool true_colour : {false, true}) {
    // The view is empty, so no canvas pixel can belong to the map and only the picture layer is in
    // play.
    Scene s({30, 20}, {0, 0, 0, 0}, 1, 11, true_colour);
    FramePalettes palettes{&s.base, &s.window, {{0, 0, 8, 20}}};  // window palette over the left columns
    HdComposer composer(&s.art);
    Rgba32Image out;
    composer.compose(s.canvas, s.frame(), palettes, out);
    const Rgba32Image& ui = composer.picture_image();
    ASSERT_EQ(ui.size, (Size{60, 40}));
    for (std::int32_t y = 0; y < 20; ++y) {
      for (std::int32_t x = 0; x < 30; ++x) {
        const std::uint16_t t = s.plane.tag_at({x, y});
        // The canvas isn't consulted here: the layer holds the HD picture wherever the tag has a
        // source pixel, even if something covers it. Covering is decided by the alpha of the
        // composed canvas.
        const auto src = t == s.tag_hd ? s.plane.source_pixel(t, {x, y}) : std::nullopt;
        const formats::Palette& pal = x < 8 ? s.window : s.base;
        render::TrueColourLookup lookup(pal, s.reference);
        for (std::int32_t v = 0; v < 2; ++v) {
          for (std::int32_t u = 0; u < 2; ++u) {
            const std::uint8_t* got = pixel(ui, {2 * x + u, 2 * y + v});
            if (!src) {
              ASSERT_EQ(got[3], 0) << x << "," << y;
              continue;
            }
            // Each 8-bit source pixel owns a 2x2 block of the HD picture. For source (2, 1) with u
            // = 1 and v = 0, the offset in the 18-wide picture is 2 * 18 + 5 = 41.
            const std::size_t i = uz(2 * src->y + v) * s.hd_picture.width + uz(2 * src->x + u);
            const std::uint8_t index = s.hd_picture.indices[i];
            formats::Rgb want = pal.colors[index];
            // A true colour goes through the lookup built from the palette in force and the
            // reference palette, so it follows palette changes too. A stored 0 keeps the plain
            // palette colour.
            if (true_colour && s.hd_picture.colours[i] != 0) {
              want = lookup.colour(index, formats::unpack_true_colour(s.hd_picture.colours[i]));
            }
            ASSERT_EQ(got[3], 255);
            ASSERT_EQ((formats::Rgb{got[0], got[1], got[2]}), want) << x << "," << y;
          }
        }
        // Pixels of the placement without an HD picture keep the 8-bit pixel.
        if (t == s.tag_plain) {
          ASSERT_EQ(alpha(out, {x, y}), 255);
        }
      }
    }
  }
}

// The flat image per output pixel: the opaque canvas, else an opaque HD picture pixel, else the HD
// map, else black.
Rgba32Image reference_flat(const Rgba32Image& canvas, const HdComposer& c, const render::Magnifier& m, int s,
                           int map_scale, int ui_scale) {
  Rgba32Image flat;
  flat.size = {canvas.size.w * s, canvas.size.h * s};
  flat.bytes.resize(uz(flat.size.w) * uz(flat.size.h) * 4);
  // Output pixels per HD map pixel. At window scale 4, factor 2 and map scale 2 this is 4 * 2 / 2
  // = 4; at scale 2 and factor 1 it is 1. The lower bound of 1 prevents a division by zero when
  // the window scale is below the layer's scale.
  const int map_px = std::max(1, s * m.factor / map_scale);
  const int pic_px = std::max(1, s / ui_scale);
  for (int Y = 0; Y < flat.size.h; ++Y) {
    for (int X = 0; X < flat.size.w; ++X) {
      std::uint8_t* o = flat.bytes.data() + (uz(Y) * uz(flat.size.w) + uz(X)) * 4;
      const std::uint8_t* cp = pixel(canvas, {X / s, Y / s});
      const Rgba32Image& ui = c.picture_image();
      const Rgba32Image& map = c.map_image();
      const int mx = X - s * m.view.x;
      const int my = Y - s * m.view.y;
      // The tests for negative offsets are needed before dividing: integer division rounds towards
      // zero, so -1 / 2 would land on map column 0. The map size is checked as well as the view,
      // so a smaller map is never read past its edge.
      const bool in_map = c.has_map() && mx >= 0 && my >= 0 && mx < s * m.view.w && my < s * m.view.h &&
                          mx / map_px < map.size.w && my / map_px < map.size.h;
      if (cp[3] != 0) {
        std::copy(cp, cp + 4, o);
      } else if (c.has_pictures() && X / pic_px < ui.size.w && Y / pic_px < ui.size.h &&
                 pixel(ui, {X / pic_px, Y / pic_px})[3] != 0) {
        const std::uint8_t* p = pixel(ui, {X / pic_px, Y / pic_px});
        std::copy(p, p + 4, o);
      } else if (in_map) {
        const std::uint8_t* p = pixel(map, {mx / map_px, my / map_px});
        // Only the colour is taken from the map; alpha is set to 255 whatever the map image holds,
        // because the flat image must be opaque.
        std::copy(p, p + 3, o);
        o[3] = 255;
      } else {
        o[0] = o[1] = o[2] = 0;
        o[3] = 255;
      }
    }
  }
  return flat;
}

TEST(HdComposer, FlattenStacksCanvasPicturesMapAndBlack) {
  struct Case {
    Rect view;
    std::int32_t factor;
    std::int32_t scale;
  };
  // Covers both factors at a window scale equal to the layers' scale of 2 and at twice that, where
  // each layer pixel has to be repeated.
  const Case cases[] = {{{4, 3, 29, 17}, 1, 2}, {{2, 5, 30, 16}, 2, 2}, {{4, 3, 29, 17}, 1, 4}, {{2, 5, 30, 16}, 2, 4}};
  for (const Case& c : cases) {
    Scene s({37, 27}, c.view, c.factor, 5);
    HdComposer composer(&s.art);
    Rgba32Image out;
    composer.compose(s.canvas, s.frame(), s.palettes(), out);
    std::vector<Rect> changed;
    const Rgba32Image& flat = composer.flatten(out, c.scale, changed);
    const Rgba32Image want = reference_flat(out, composer, s.magnifier, c.scale, 2, 2);
    ASSERT_EQ(flat.size, want.size);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both byte buffers; the message
    // names the case instead.
    EXPECT_TRUE(flat.bytes == want.bytes) << "view x " << c.view.x << " factor " << c.factor << " scale " << c.scale;
    EXPECT_EQ(&composer.window_picture(), &flat);
  }
}

TEST(HdComposer, FlattenRebuildsOnlyChangedTiles) {
  const formats::Palette base = ramp(1);
  Framebuffer8 canvas({100, 40}, 7);
  HdComposer composer;
  Rgba32Image out;
  std::vector<Rect> changed;
  // The lambda's deduced return type drops the reference, so it returns a copy of the flat image.
  // That lets flat below be compared later without depending on the composer's own buffer.
  const auto frame = [&] {
    composer.compose(canvas, HdFrame{}, {&base, nullptr, {}}, out);
    return composer.flatten(out, 2, changed);
  };
  frame();
  // Everything at first: one run per tile row, the last row 8 pixels high.
  EXPECT_EQ(changed, (std::vector<Rect>{{0, 0, 200, 32}, {0, 32, 200, 32}, {0, 64, 200, 16}}));

  frame();
  EXPECT_TRUE(changed.empty());

  // Tiles are 16 canvas pixels square. Pixel (97, 20) lies in column 6, row 1, which starts at
  // canvas (96, 16) and is cut off at width 100, so at scale 2 the rectangle is {192, 32, 8, 32}.
  canvas.put({97, 20}, 9);  // the seventh tile column is 4 pixels wide
  frame();
  EXPECT_EQ(changed, (std::vector<Rect>{{192, 32, 8, 32}}));

  canvas.put({20, 3}, 9);
  // Pixels 20 and 40 fall in tile columns 1 and 2, both in row 0. Canvas columns 16 to 47 double
  // to output columns 32 to 95, hence x 32 and width 64.
  canvas.put({40, 15}, 9);  // two neighbouring tiles become one rectangle
  const Rgba32Image flat = frame();
  EXPECT_EQ(changed, (std::vector<Rect>{{32, 0, 64, 32}}));

  HdComposer fresh;
  Rgba32Image fresh_out;
  fresh.compose(canvas, HdFrame{}, {&base, nullptr, {}}, fresh_out);
  // Partial updates must add up to the same image as one full flatten by a composer without any
  // history.
  EXPECT_EQ(fresh.flatten(fresh_out, 2, changed).bytes, flat.bytes);

  // A compose without flatten in between forces everything again.
  composer.compose(canvas, HdFrame{}, {&base, nullptr, {}}, out);
  // This compose has nothing new to report, but the result of the one before it was never
  // flattened. Three rectangles, one for each tile row, mean that everything was rebuilt.
  composer.compose(canvas, HdFrame{}, {&base, nullptr, {}}, out);
  composer.flatten(out, 2, changed);
  EXPECT_EQ(changed.size(), 3u);
}

TEST(HdComposer, FlattenAtScaleZeroWorksAtOne) {
  const formats::Palette base = ramp(2);
  Framebuffer8 canvas({20, 10}, 3);
  canvas.put({5, 5}, 200);
  HdComposer composer;
  Rgba32Image out;
  composer.compose(canvas, HdFrame{}, {&base, nullptr, {}}, out);
  std::vector<Rect> changed;
  const Rgba32Image& flat = composer.flatten(out, 0, changed);
  EXPECT_EQ(flat.size, (Size{20, 10}));
  EXPECT_EQ(flat.bytes, out.bytes);
  // At scale 1 the ten rows fit in one tile row, and its two tile columns join into a single
  // rectangle.
  EXPECT_EQ(changed, (std::vector<Rect>{{0, 0, 20, 10}}));
}

TEST(HdComposer, FlattenOfMalformedCanvasLogsAndKeepsTheFlatImage) {
  const formats::Palette base = ramp(2);
  Framebuffer8 canvas({20, 10}, 3);
  HdComposer composer;
  Rgba32Image out;
  composer.compose(canvas, HdFrame{}, {&base, nullptr, {}}, out);
  std::vector<Rect> changed;
  // Copies the bytes, because flatten() returns a reference to an image that the composer keeps
  // and reuses.
  const std::vector<std::uint8_t> before = composer.flatten(out, 2, changed).bytes;
  Rgba32Image bad = out;
  bad.bytes.resize(bad.bytes.size() - 4);
  // A 20x10 canvas needs 800 bytes, so dropping one pixel leaves the 796 named in the log message.
  // The filler value would show up in the flat image if any of the bad canvas were used.
  std::fill(bad.bytes.begin(), bad.bytes.end(), 0x11);
  const testing::LogCapture log;
  const Rgba32Image& flat = composer.flatten(bad, 2, changed);
  EXPECT_EQ(log.count("HD flatten: canvas 20x10 has 796 bytes"), 1u);
  EXPECT_EQ(flat.bytes, before);
  EXPECT_TRUE(changed.empty());
}

TEST(HdComposer, UnchangedFramesUpdateNothing) {
  Scene s({40, 30}, {4, 3, 29, 17}, 1, 9);
  HdComposer composer(&s.art);
  Rgba32Image out;
  std::vector<Rect> changed;
  composer.compose(s.canvas, s.frame(1), s.palettes(), out);
  composer.flatten(out, 2, changed);
  const std::uint64_t map_updates = composer.map_updates();
  const std::uint64_t picture_updates = composer.picture_updates();
  EXPECT_EQ(map_updates, 1u);
  EXPECT_EQ(picture_updates, 1u);

  composer.compose(s.canvas, s.frame(1), s.palettes(), out);
  composer.flatten(out, 2, changed);
  EXPECT_EQ(composer.map_updates(), map_updates);
  EXPECT_EQ(composer.picture_updates(), picture_updates);
  // The changed list is an output that each flatten() replaces, so an empty list here shows that
  // the rectangles of the first frame were removed.
  EXPECT_TRUE(changed.empty());

  // A new map version (no history to say what changed) converts the map again and redraws its view.
  composer.compose(s.canvas, s.frame(2), s.palettes(), out);
  composer.flatten(out, 2, changed);
  EXPECT_EQ(composer.map_updates(), map_updates + 1);
  EXPECT_EQ(composer.picture_updates(), picture_updates);
  EXPECT_FALSE(changed.empty());

  // Tags changed in one spot rebuild the pictures there and flatten only that tile.
  s.plane.fill({33, 22, 2, 1}, 0);
  composer.compose(s.canvas, s.frame(2), s.palettes(), out);
  composer.flatten(out, 2, changed);
  EXPECT_EQ(composer.picture_updates(), picture_updates + 1);
  // The edited tags sit in tile column 2, row 1, cut off by the 40x30 canvas to 8x14 pixels, which
  // gives {64, 32, 16, 28}. The spot lies outside both the map view and the HD picture, so a
  // listed tile means it was rebuilt, not that its pixels differ.
  EXPECT_EQ(changed, (std::vector<Rect>{{64, 32, 16, 28}}));
}

// The composition kept between frames, brought up to date by what changed, against a fresh
// composer that composes and flattens each frame whole: after frames with changes of the canvas,
// the tags, the map snapshot (under an unchanged canvas) and the palettes, and after frames
// without, the picture, its HD pixel count and the flat image are the same, and the listed parts
// hold every pixel that changed.
TEST(HdComposer, KeptComposeEqualsAWholeComposeAndListsWhatChanged) {
  for (const std::int32_t factor : {1, 2}) {
    SCOPED_TRACE(factor);
    Scene s({40, 30}, {4, 3, 29, 17}, factor, 23);
    HdComposer kept(&s.art);
    Rgba32Image out;
    std::vector<Rect> changed;
    FramePalettes palettes = s.palettes();
    std::uint64_t version = 1;
    // A map pixel whose snapshot pixel differs from the canvas (no HD art shows there yet), away
    // from the other steps' changes.
    Point hidden{-1, -1};
    // Both loops stop at the first match, and the assertion below fails if none exists. The
    // searched rows 15 to 19 lie below all the other edits, so only the snapshot step can turn HD
    // art on there.
    for (std::int32_t y = 15; y < 20 && hidden.x < 0; ++y) {
      for (std::int32_t x = 8; x < 18 && hidden.x < 0; ++x) {
        if (s.plane.tag_at({x, y}) == ui::LayerPlane::kMapTag && !shows_hd(s, {x, y})) hidden = {x, y};
      }
    }
    ASSERT_GE(hidden.x, 0);
    struct Step {
      const char* change;
      std::function<void()> apply;
      // Whether compose() must report any changed part for this step.
      bool changes;
    };
    const Step steps[] = {
        {"the first frame", [] {}, true},
        {"nothing", [] {}, false},
        {"canvas pixels in the map and in a picture",
         [&] {
           // Flipping the lowest bit guarantees a different value, whatever the random canvas
           // held.
           s.canvas.put({10, 8}, static_cast<std::uint8_t>(s.canvas.at({10, 8}) ^ 1));
           // Copies the snapshot pixel beneath (5, 4) onto the canvas, making the two equal. With
           // the view at (4, 3) and no magnification that is snapshot pixel (1, 1).
           s.canvas.put({5, 4}, s.snapshot.at(factor > 1 ? s.magnifier.to_source({5, 4}) : Point{1, 1}));
           // 77 lies outside the 0 to 5 range of the pictures and the snapshot, so it can match
           // nothing beneath and must show as a canvas pixel.
           s.canvas.put({6, 3}, 77);
         },
         true},
        {"nothing again", [] {}, false},
        {"tags in one spot", [&] { s.plane.fill({20, 12, 3, 2}, s.tag_hd); }, true},
        {"the map snapshot under an unchanged canvas",
         [&] {
           const Point src = factor > 1 ? s.magnifier.to_source(hidden) : Point{hidden.x - 4, hidden.y - 3};
           s.snapshot.put(src, s.canvas.at(hidden));
           // The canvas and tags are the same as before, so only the new version announces that
           // the snapshot was edited.
           ++version;
         },
         true},
        {"nothing after the map", [] {}, false},
        {"a window palette over a part", [&] { palettes = {&s.base, &s.window, {{0, 0, 12, 10}}}; }, true},
        {"the canvas under the window palette", [&] { s.canvas.fill_rect({2, 2, 3, 3}, 5); }, true},
        {"the last frame, unchanged", [] {}, false},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.change);
      step.apply();
      // Must be copied before compose() updates the image in place. The same out object is passed
      // for every step, as the kept composition relies on its earlier content.
      const Rgba32Image before = out;
      const std::vector<Rect> parts = kept.compose(s.canvas, s.frame(version), palettes, out);
      const Rgba32Image& flat = kept.flatten(out, 2, changed);

      HdComposer whole(&s.art);
      Rgba32Image whole_out;
      whole.compose(s.canvas, s.frame(version), palettes, whole_out);
      std::vector<Rect> whole_changed;
      ASSERT_EQ(out.bytes, whole_out.bytes);
      EXPECT_EQ(kept.hd_pixels(), whole.hd_pixels());
      EXPECT_EQ(flat.bytes, whole.flatten(whole_out, 2, whole_changed).bytes);
      EXPECT_EQ(!parts.empty(), step.changes);
      // On the first frame the earlier image is still empty, so there is nothing to compare pixel
      // by pixel.
      if (before.bytes.size() != out.bytes.size()) continue;
      for (std::int32_t y = 0; y < s.size.h; ++y) {
        for (std::int32_t x = 0; x < s.size.w; ++x) {
          // Compares all four bytes, so a pixel whose alpha alone switched between canvas and HD
          // art counts as changed too.
          if (std::memcmp(pixel(before, {x, y}), pixel(out, {x, y}), 4) == 0) continue;
          EXPECT_TRUE(std::ranges::any_of(parts, [&](const Rect& r) { return r.contains({x, y}); }))
              << x << "," << y << " changed outside the listed parts";
        }
      }
    }
    // Shows HD art now where the snapshot was made equal to the canvas.
    EXPECT_EQ(alpha(out, hidden), 0);
  }
}

// A picture written by something else in between is composed whole again once told.
TEST(HdComposer, ForgottenPictureIsComposedWhole) {
  Scene s({40, 30}, {4, 3, 29, 17}, 1, 29);
  HdComposer composer(&s.art);
  Rgba32Image out;
  composer.compose(s.canvas, s.frame(), s.palettes(), out);
  EXPECT_TRUE(composer.compose(s.canvas, s.frame(), s.palettes(), out).empty());
  const std::vector<std::uint8_t> composed = out.bytes;
  std::fill(out.bytes.begin(), out.bytes.end(), 0x11);
  // The size and the object are the same as before, so the composer has to be told that the
  // content was overwritten; otherwise the filler would remain in parts it takes as unchanged.
  composer.forget_picture();
  EXPECT_EQ(composer.compose(s.canvas, s.frame(), s.palettes(), out), (std::vector<Rect>{{0, 0, 40, 30}}));
  EXPECT_EQ(out.bytes, composed);
  // Another image is written whole without being told.
  Rgba32Image other;
  EXPECT_EQ(composer.compose(s.canvas, s.frame(), s.palettes(), other), (std::vector<Rect>{{0, 0, 40, 30}}));
  EXPECT_EQ(other.bytes, composed);
}

TEST(HdComposer, ChangedWindowAreasForceFullFlattenAndPictureReset) {
  Scene s({40, 30}, {4, 3, 29, 17}, 1, 13);
  // Column 11 always gets the map tag from Scene, so the picture's tag is set by hand. The pixel
  // is in the picture's last column, outside the first window area (columns 0 to 9) but inside the
  // grown one (0 to 11).
  s.plane.set({11, 2}, s.tag_hd);
  HdComposer composer(&s.art);
  Rgba32Image out;
  std::vector<Rect> changed;
  FramePalettes palettes{&s.base, &s.window, {{0, 0, 10, 10}}};
  composer.compose(s.canvas, s.frame(), palettes, out);
  composer.flatten(out, 2, changed);
  composer.compose(s.canvas, s.frame(), palettes, out);
  composer.flatten(out, 2, changed);
  ASSERT_TRUE(changed.empty());
  const std::uint64_t picture_updates = composer.picture_updates();

  palettes.window_areas = {{0, 0, 12, 10}};
  composer.compose(s.canvas, s.frame(), palettes, out);
  composer.flatten(out, 2, changed);
  EXPECT_EQ(composer.picture_updates(), picture_updates + 1);
  // Both tile rows are listed at full width, although the area grew by just two columns. The
  // second covers canvas rows 16 to 29, so it is 28 output pixels high.
  EXPECT_EQ(changed, (std::vector<Rect>{{0, 0, 80, 32}, {0, 32, 80, 28}}));
  // The rebuilt picture layer uses the window palette in the grown area.
  const std::uint8_t* got = pixel(composer.picture_image(), {2 * 11, 2 * 2});
  const auto src = s.plane.source_pixel(s.tag_hd, {11, 2});
  ASSERT_TRUE(src.has_value());
  // Canvas (11, 2) maps to source (8, 0), so this reads HD index 16, the top left pixel of the 2x2
  // block that starts at (22, 4) in the picture layer.
  const std::uint8_t index = s.hd_picture.indices[uz(2 * src->y) * s.hd_picture.width + uz(2 * src->x)];
  EXPECT_EQ((formats::Rgb{got[0], got[1], got[2]}), s.window.colors[index]);
  // Confirms that the two palettes differ at this index; if they were equal, the check above
  // couldn't tell which one was used.
  EXPECT_NE(s.window.colors[index], s.base.colors[index]);
}

TEST(HdComposer, LayersListMapThenPicturesOnlyForIntegerPresentation) {
  Scene s({40, 30}, {4, 3, 29, 17}, 1, 17);
  HdComposer composer(&s.art);
  Rgba32Image out;
  composer.compose(s.canvas, s.frame(), s.palettes(), out);
  render::Presentation where{{40, 30}, {10, 20, 80, 60}, 2, false};
  const auto layers = composer.layers(where);
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0].image, &composer.map_image());
  EXPECT_EQ(layers[0].version, composer.map_updates());
  // The view {4, 3, 29, 17} is scaled by 2 and moved by the window offset (10, 20): x = 10 + 8, y
  // = 20 + 6, size 58x34.
  EXPECT_EQ(layers[0].dest, (Rect{18, 26, 58, 34}));
  EXPECT_EQ(layers[0].clip, (Rect{18, 26, 58, 34}));
  EXPECT_FALSE(layers[0].blend);
  EXPECT_EQ(layers[1].image, &composer.picture_image());
  EXPECT_EQ(layers[1].dest, where.dest);
  // The picture layer spans the whole destination and is transparent wherever it has no picture,
  // so it needs blending to let the map below show through. The map is drawn first and needs none.
  EXPECT_TRUE(layers[1].blend);

  where.smooth = true;
  EXPECT_TRUE(composer.layers(where).empty());
  where.smooth = false;
  where.scale = 0;
  EXPECT_TRUE(composer.layers(where).empty());
}

}  // namespace
}  // namespace vlk::app
