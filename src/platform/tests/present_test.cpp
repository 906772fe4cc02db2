#include <vlk/platform/window.hpp>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/render/edge_fill.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::platform {
namespace {

using render::Presentation;
using render::Rect;
using render::Rgba32Image;
using render::Size;

using Pixel = std::array<std::uint8_t, 4>;

Rgba32Image solid(Size size, Pixel colour) {
  Rgba32Image img{size, {}, size.w * 4};
  for (std::int64_t i = 0; i < std::int64_t{size.w} * size.h; ++i) img.bytes.insert(img.bytes.end(), colour.begin(), colour.end());
  return img;
}

// Red follows x, green y, blue both: every pixel of a 640x480 canvas differs from its neighbours.
Rgba32Image pattern(Size size) {
  Rgba32Image img{size, {}, size.w * 4};
  for (int y = 0; y < size.h; ++y) {
    for (int x = 0; x < size.w; ++x) {
      img.bytes.insert(img.bytes.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                         static_cast<std::uint8_t>((x * 7) ^ (y * 3)), 255});
    }
  }
  return img;
}

// Bars of one colour around the canvas placed by `p` in a window of `output` pixels.
render::Backdrop solid_bars(Size output, const Presentation& p, Pixel colour) {
  const formats::IndexedImage picture{static_cast<std::uint32_t>(p.logical.w), static_cast<std::uint32_t>(p.logical.h),
                                      std::vector<std::uint8_t>(std::size_t(p.logical.w) * std::size_t(p.logical.h), 0)};
  formats::Palette palette;
  palette.colors[0] = {colour[0], colour[1], colour[2]};
  render::Backdrop bars;
  EXPECT_TRUE(render::draw_edge_fill(picture, palette, output, p, {1, 1}, bars));
  return bars;
}

Pixel at(const Rgba32Image& img, int x, int y) {
  const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.size.w) + static_cast<std::size_t>(x)) * 4;
  return {img.bytes[i], img.bytes[i + 1], img.bytes[i + 2], img.bytes[i + 3]};
}

// Pixels of `area` that differ between two pictures.
int differing(const Rgba32Image& a, const Rgba32Image& b, const Rect& area) {
  int n = 0;
  for (int y = area.y; y < area.y + area.h; ++y)
    for (int x = area.x; x < area.x + area.w; ++x) n += at(a, x, y) == at(b, x, y) ? 0 : 1;
  return n;
}

class PresentTest : public ::testing::Test {
 protected:
  Window& open(Size size, bool imgui = false) {
    WindowOptions o;
    o.title = "present";
    o.size = size;
    o.vsync = false;
    o.imgui = imgui;
    window_.emplace(o);
    return *window_;
  }

  Rgba32Image shown(const Rgba32Image& canvas, const Presentation& p, const std::vector<Rect>* dirty = nullptr) {
    Rgba32Image frame;
    window_->grab_next_frame([&frame](const Rgba32Image& img) { frame = img; });
    window_->present(canvas, p, dirty);
    return frame;
  }

  Platform platform_{InitOptions{"velkor-test", true}};
  std::optional<Window> window_;
};

TEST_F(PresentTest, ScaledCanvasGrabEqualsDoubledPatternPng) {
  open({1280, 960});
  const Rgba32Image canvas = pattern({640, 480});
  const Presentation p = render::compute_presentation({1280, 960}, render::ScalingSettings{render::AspectMode::fixed});
  ASSERT_EQ(p.dest, (Rect{0, 0, 1280, 960}));
  const Rgba32Image frame = shown(canvas, p);
  ASSERT_EQ(frame.size, (Size{1280, 960}));
  EXPECT_EQ(at(frame, 3, 5), at(canvas, 1, 2));

  const testing::TempDir dir;
  formats::write_png_rgba(dir / "grab.png", 1280, 960, frame.bytes);
  const std::string script =
      "import struct, sys, zlib\n"
      "w, h = 1280, 960\n"
      "rows = bytearray()\n"
      "for y in range(h):\n"
      "    rows.append(0)\n"
      "    for x in range(w):\n"
      "        cx, cy = x // 2, y // 2\n"
      "        rows += bytes((cx & 255, cy & 255, ((cx * 7) ^ (cy * 3)) & 255, 255))\n"
      "def chunk(t, d):\n"
      "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)\n"
      "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))\n"
      "png += chunk(b'IDAT', zlib.compress(bytes(rows))) + chunk(b'IEND', b'')\n"
      "open(sys.argv[1], 'wb').write(png)\n";
  dir.write("make.py", script);
  ASSERT_EQ(testing::run("python3 " + testing::shell_quote((dir / "make.py").string()) + " " +
                         testing::shell_quote((dir / "want.png").string()))
                .exit_code,
            0);
  if (!testing::have_tool("compare")) GTEST_SKIP() << "ImageMagick's compare is not installed";
  const testing::CommandResult ae = testing::run("compare -metric AE " + testing::shell_quote((dir / "grab.png").string()) +
                                                 " " + testing::shell_quote((dir / "want.png").string()) +
                                                 " null: 2>&1");
  EXPECT_EQ(ae.exit_code, 0) << ae.out;
  EXPECT_EQ(ae.out.substr(0, 1), "0") << ae.out;
}

TEST_F(PresentTest, DirtyListUploadsOnlyClippedRectangles) {
  open({640, 480});
  const Presentation p{{640, 480}, {0, 0, 640, 480}, 1, false};
  Rgba32Image canvas = solid({640, 480}, {10, 10, 10, 255});
  window_->present(canvas, p);
  canvas = solid({640, 480}, {50, 50, 50, 255});
  const std::vector<Rect> none;
  EXPECT_EQ(at(shown(canvas, p, &none), 300, 300), (Pixel{50, 50, 50, 255}))
      << "the first dirty present after a whole one uploads the whole canvas";

  canvas = solid({640, 480}, {200, 0, 0, 255});
  const std::vector<Rect> dirty{{-10, -10, 30, 30}, {700, 0, 10, 10}};
  const Rgba32Image frame = shown(canvas, p, &dirty);
  EXPECT_EQ(at(frame, 0, 0), (Pixel{200, 0, 0, 255}));
  EXPECT_EQ(at(frame, 19, 19), (Pixel{200, 0, 0, 255}));
  EXPECT_EQ(at(frame, 20, 0), (Pixel{50, 50, 50, 255}));
  EXPECT_EQ(at(frame, 0, 20), (Pixel{50, 50, 50, 255}));
  EXPECT_EQ(at(frame, 639, 5), (Pixel{50, 50, 50, 255}));

  // A new canvas size re-creates the texture and uploads it whole despite the dirty list.
  const Rgba32Image small = solid({320, 240}, {0, 90, 0, 255});
  const std::vector<Rect> tiny{{0, 0, 1, 1}};
  EXPECT_EQ(at(shown(small, p, &tiny), 600, 400), (Pixel{0, 90, 0, 255}));
}

TEST_F(PresentTest, SmoothChangeKeepsTextureAndSizeChangeRecreatesIt) {
  log::set_levels("platform=debug", nullptr);
  open({640, 480});
  testing::LogCapture log;
  const Rgba32Image canvas = pattern({64, 48});
  // A stretch by no whole number, sharp and then smooth.
  window_->present(canvas, Presentation{{64, 48}, {0, 0, 640, 480}, 0, false});
  window_->present(canvas, Presentation{{64, 48}, {0, 0, 640, 480}, 0, true});
  EXPECT_EQ(log.count("canvas texture 64x48 created"), 1U);
  window_->present(pattern({32, 24}), Presentation{{32, 24}, {0, 0, 640, 480}, 0, true});
  EXPECT_EQ(log.count("canvas texture 32x24 created"), 1U);
  log::set_levels("info", nullptr);
}

// On the software renderer a whole-number scale writes the canvas widened straight into the
// window's surface, through no texture: every window pixel is its canvas pixel, and with a dirty
// list only those parts change.
TEST_F(PresentTest, WholeNumberScaleShowsEveryCanvasPixelAndOnlyDirtyPartsChange) {
  log::set_levels("platform=debug", nullptr);
  testing::LogCapture log;
  open({960, 720});
  if (window_->renderer_info().name != "software") GTEST_SKIP() << "renderer " << window_->renderer_info().name;
  EXPECT_EQ(log.count("canvas written directly"), 1U);
  // Each scale has a road of its own; the odd widths and the place one pixel in start rows off
  // the 16-byte boundaries.
  const Presentation places[] = {
      {{957, 720}, {1, 0, 957, 720}, 1, false},
      {{479, 360}, {1, 0, 958, 720}, 2, false},
      {{320, 240}, {0, 0, 960, 720}, 3, false},
  };
  for (const Presentation& place : places) {
    SCOPED_TRACE(place.scale);
    const Rgba32Image picture = pattern(place.logical);
    const Rgba32Image frame = shown(picture, place);
    ASSERT_EQ(frame.size, (Size{960, 720}));
    int wrong = 0;
    for (int y = 0; y < 720; ++y) {
      for (int x = place.dest.x; x < place.dest.x + place.dest.w; ++x) {
        wrong += at(frame, x, y) == at(picture, (x - place.dest.x) / place.scale, y / place.scale) ? 0 : 1;
      }
    }
    EXPECT_EQ(wrong, 0);
    if (place.dest.x > 0) {
      EXPECT_EQ(at(frame, 0, 0), (Pixel{0, 0, 0, 255})) << "the column left of the canvas";
    }
  }
  EXPECT_EQ(log.count("canvas texture"), 0U);

  Rgba32Image canvas = pattern({320, 240});
  const Presentation p = places[2];
  (void)shown(canvas, p);

  const std::vector<Rect> none;
  (void)shown(canvas, p, &none);
  canvas = solid({320, 240}, {200, 0, 0, 255});
  const std::vector<Rect> dirty{{-5, 10, 20, 4}, {310, 230, 40, 40}};
  const Rgba32Image after = shown(canvas, p, &dirty);
  EXPECT_EQ(at(after, 0, 30), (Pixel{200, 0, 0, 255}));
  EXPECT_EQ(at(after, 44, 41), (Pixel{200, 0, 0, 255}));
  EXPECT_EQ(at(after, 959, 719), (Pixel{200, 0, 0, 255}));
  EXPECT_EQ(at(after, 45, 41), at(pattern({320, 240}), 15, 13));
  EXPECT_EQ(at(after, 0, 42), at(pattern({320, 240}), 0, 14));
  EXPECT_EQ(at(after, 500, 300), at(pattern({320, 240}), 166, 100));
  EXPECT_EQ(log.count("canvas texture"), 0U);
  log::set_levels("info", nullptr);
}

// On the software renderer, whose window keeps its picture, a present that changes only canvas
// parts draws just those parts (and the pointer again where they cover it) over the kept picture,
// at every whole-number scale, between bars and under a pointer; the picture equals a whole drawing.
TEST_F(PresentTest, ChangedPartsDrawnOverTheKeptPictureEqualAWholeDrawing) {
  open({960, 720});
  if (window_->renderer_info().name != "software") GTEST_SKIP() << "renderer " << window_->renderer_info().name;
  Rgba32Image sprite = solid({12, 12}, {250, 0, 0, 128});
  sprite.bytes[3] = 0;
  struct Row {
    const char* name;
    Presentation p;
    bool bars;
    bool pointer;
  };
  const Row rows[] = {
      {"scale 1", {{960, 720}, {0, 0, 960, 720}, 1, false}, false, true},
      {"scale 2 between bars", {{400, 300}, {80, 60, 800, 600}, 2, false}, true, true},
      {"scale 3", {{320, 240}, {0, 0, 960, 720}, 3, false}, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<render::Backdrop> bars;
    if (row.bars) bars = solid_bars({960, 720}, row.p, {7, 7, 7, 255});
    window_->set_backdrop(bars ? &*bars : nullptr, 1);
    window_->set_pointer_overlay(row.pointer ? &sprite : nullptr, 1, {row.p.dest.x + 40, row.p.dest.y + 40});
    Rgba32Image canvas = pattern(row.p.logical);
    const std::vector<Rect> none;
    window_->present(canvas, row.p);
    window_->present(canvas, row.p, &none);
    // One part under half of the pointer, one over the canvas's right edge.
    const std::int32_t k = row.p.scale;
    const std::vector<Rect> dirty{{40 / k, 40 / k + 2, 30, 3}, {row.p.logical.w - 5, 7, 20, 4}};
    std::uint64_t want_pixels = 0;
    for (const Rect& r : dirty) {
      const Rect part = render::intersect(r, {0, 0, row.p.logical.w, row.p.logical.h});
      want_pixels += static_cast<std::uint64_t>(std::int64_t{part.w} * part.h * k * k);
      for (int y = part.y; y < part.y + part.h; ++y) {
        for (int x = part.x; x < part.x + part.w; ++x) {
          canvas.bytes[static_cast<std::size_t>((std::int64_t{y} * row.p.logical.w + x) * 4 + 2)] ^= 0x5a;
        }
      }
    }
    const Rgba32Image after = shown(canvas, row.p, &dirty);
    EXPECT_TRUE(window_->last_present_drawn());
    EXPECT_EQ(window_->last_drawn_pixels(), want_pixels);
    const Rgba32Image whole = shown(canvas, row.p);
    EXPECT_EQ(window_->last_drawn_pixels(), static_cast<std::uint64_t>(std::int64_t{row.p.dest.w} * row.p.dest.h));
    ASSERT_EQ(after.size, whole.size);
    EXPECT_EQ(differing(after, whole, {0, 0, whole.size.w, whole.size.h}), 0);
  }
  window_->set_pointer_overlay(nullptr, 0, {});
  window_->set_backdrop(nullptr, 0);
}

// A resized window shows the new size whole at the next present, with the ImGui layer drawn as
// before (on the software renderer its surface, renderer and textures are all made again), and
// draws the same frame whole again at the presents after it that the system may still show at
// the old size.
TEST_F(PresentTest, ResizedWindowShowsCanvasAndImguiLayerAtItsNewSize) {
  open({640, 480}, true);
  const std::vector<Rect> none;
  const auto frame_with_ui = [&](const Rgba32Image& canvas, bool grab) {
    window_->begin_ui_frame();
    ImGui::SetNextWindowPos({10, 10});
    ImGui::SetNextWindowSize({200, 100});
    ImGui::Begin("probe", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted("Resized 0123");
    ImGui::End();
    const Presentation p{canvas.size, {0, 0, canvas.size.w, canvas.size.h}, 1, false};
    if (grab) return shown(canvas, p, &none);
    window_->present(canvas, p, &none);
    return Rgba32Image{};
  };
  // The layer's first frame differs from the later ones (the window not yet focused).
  const Rgba32Image small = solid({640, 480}, {0, 40, 80, 255});
  (void)frame_with_ui(small, true);
  const Rgba32Image before = frame_with_ui(small, true);
  window_->set_pixel_size({800, 600});
  // The resize may come as an event or at once, depending on the video driver.
  for (int i = 0; i < 200 && window_->pixel_size() != Size{800, 600}; ++i) {
    while (window_->poll_event()) {
    }
    SDL_Delay(10);
  }
  while (window_->poll_event()) {
  }
  ASSERT_EQ(window_->pixel_size(), (Size{800, 600}));
  const Rgba32Image large = solid({800, 600}, {0, 40, 80, 255});
  const Rgba32Image after = frame_with_ui(large, true);
  EXPECT_TRUE(window_->last_present_drawn());
  for (int i = 1; i < kWholePresentsAfterResize; ++i) {
    (void)frame_with_ui(large, false);
    EXPECT_TRUE(window_->last_present_drawn()) << "present " << i + 1 << " after the resize";
    EXPECT_EQ(window_->last_drawn_pixels(), std::uint64_t{800} * 600) << "present " << i + 1 << " after the resize";
  }
  // Once drawn that often at the new size, the same frame again leaves the window as it is.
  (void)frame_with_ui(large, false);
  EXPECT_FALSE(window_->last_present_drawn());
  ASSERT_EQ(after.size, (Size{800, 600}));
  EXPECT_EQ(at(after, 799, 599), (Pixel{0, 40, 80, 255}));
  EXPECT_EQ(at(after, 400, 300), (Pixel{0, 40, 80, 255}));
  const Rect ui_window{10, 10, 200, 100};
  EXPECT_EQ(differing(after, before, ui_window), 0) << "the ImGui window looks as before the resize";
  EXPECT_GT(differing(before, small, ui_window), 10000) << "the ImGui window was drawn";
}

TEST_F(PresentTest, BackdropFillsBarsOnlyAtOutputSizeAndByGeneration) {
  open({1280, 800});
  const Rgba32Image canvas = solid({640, 480}, {1, 2, 3, 255});
  const Presentation p{{640, 480}, {320, 160, 640, 480}, 1, false};

  const render::Backdrop wrong = solid_bars({1280, 720}, {{640, 480}, {320, 120, 640, 480}, 1, false}, {77, 77, 77, 255});
  window_->set_backdrop(&wrong, 1);
  Rgba32Image frame = shown(canvas, p);
  EXPECT_EQ(at(frame, 0, 0), (Pixel{0, 0, 0, 255})) << "a backdrop of another size gives black";
  EXPECT_EQ(at(frame, 320, 160), (Pixel{1, 2, 3, 255}));
  const render::Backdrop elsewhere = solid_bars({1280, 800}, {{640, 480}, {0, 0, 640, 480}, 1, false}, {77, 77, 77, 255});
  window_->set_backdrop(&elsewhere, 2);
  EXPECT_EQ(at(shown(canvas, p), 0, 0), (Pixel{0, 0, 0, 255})) << "bars around another place give black";

  render::Backdrop backdrop = solid_bars({1280, 800}, p, {77, 77, 77, 255});
  window_->set_backdrop(&backdrop, 3);
  frame = shown(canvas, p);
  EXPECT_EQ(at(frame, 0, 0), (Pixel{77, 77, 77, 255}));
  EXPECT_EQ(at(frame, 1279, 799), (Pixel{77, 77, 77, 255}));
  EXPECT_EQ(at(frame, 640, 400), (Pixel{1, 2, 3, 255}));

  backdrop = solid_bars({1280, 800}, p, {99, 99, 99, 255});
  EXPECT_EQ(at(shown(canvas, p), 0, 0), (Pixel{77, 77, 77, 255})) << "same generation: no upload";
  window_->set_backdrop(&backdrop, 4);
  EXPECT_EQ(at(shown(canvas, p), 0, 0), (Pixel{99, 99, 99, 255}));

  window_->set_backdrop(nullptr, 0);
  EXPECT_EQ(at(shown(canvas, p), 0, 0), (Pixel{0, 0, 0, 255}));
}

// Also a canvas that the window holds already, with nothing listed as changed: the byte count is
// checked before the window finds that it has nothing to draw.
TEST_F(PresentTest, ShortCanvasThrows) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "new");
    open({640, 480});
    Rgba32Image canvas = solid({640, 480}, {1, 1, 1, 255});
    const Presentation p{{640, 480}, {0, 0, 640, 480}, 1, false};
    const std::vector<Rect> none;
    if (held) {
      window_->present(canvas, p, &none);
      window_->present(canvas, p, &none);
      ASSERT_FALSE(window_->last_present_drawn());
    }
    canvas.bytes.pop_back();
    try {
      window_->present(canvas, p, &none);
      FAIL() << "a short canvas was presented";
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.call(), "present");
      EXPECT_STREQ(e.what(), "canvas byte count does not match its size");
    }
  }
}

TEST_F(PresentTest, OnlyLatestGrabRunsOnce) {
  open({64, 64});
  const Rgba32Image canvas = solid({64, 64}, {5, 5, 5, 255});
  const Presentation p{{64, 64}, {0, 0, 64, 64}, 1, false};
  int first = 0;
  int second = 0;
  window_->grab_next_frame([&first](const Rgba32Image&) { ++first; });
  window_->grab_next_frame([&second](const Rgba32Image&) { ++second; });
  window_->present(canvas, p);
  window_->present(canvas, p);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(PresentTest, PointerOverlayBlendsAtItsPosition) {
  open({64, 64});
  const Rgba32Image canvas = solid({64, 64}, {5, 5, 5, 255});
  const Presentation p{{64, 64}, {0, 0, 64, 64}, 1, false};
  Rgba32Image sprite = solid({4, 4}, {250, 0, 0, 255});
  sprite.bytes[3] = 0;  // top-left pixel transparent
  window_->set_pointer_overlay(&sprite, 1, {10, 20});
  Rgba32Image frame = shown(canvas, p);
  EXPECT_EQ(at(frame, 10, 20), (Pixel{5, 5, 5, 255}));
  EXPECT_EQ(at(frame, 11, 21), (Pixel{250, 0, 0, 255}));
  EXPECT_EQ(at(frame, 14, 21), (Pixel{5, 5, 5, 255}));
  window_->set_pointer_overlay(nullptr, 0, {});
  frame = shown(canvas, p);
  EXPECT_EQ(at(frame, 11, 21), (Pixel{5, 5, 5, 255}));
}

// A present that would show what the window shows already leaves it as it is; any change of the
// canvas parts, placement, bars, pointer or a frame to grab draws again, and the next picture is
// right. Each row changes one thing after a kept, unchanged present.
TEST_F(PresentTest, UnchangedFrameLeavesTheWindowAsItIs) {
  open({640, 480});
  Rgba32Image canvas = solid({320, 240}, {10, 20, 30, 255});
  const Presentation p{{320, 240}, {0, 0, 640, 480}, 2, false};
  const Presentation left{{320, 240}, {0, 0, 320, 240}, 1, false};
  const render::Backdrop backdrop = solid_bars({640, 480}, left, {7, 7, 7, 255});
  const Rgba32Image sprite = solid({4, 4}, {250, 0, 0, 255});
  const std::vector<Rect> none;
  const std::vector<Rect> outside{{400, 300, 10, 10}};
  const std::vector<Rect> corner{{0, 0, 1, 1}};
  struct Row {
    const char* change;
    std::function<void()> apply;
    const Presentation* before;
    const Presentation* where;
    const std::vector<Rect>* dirty;
    bool drawn;
  };
  std::uint64_t generation = 1;
  const auto pointer_at = [&](std::int32_t x) {
    return [&, x] { window_->set_pointer_overlay(&sprite, 1, {x, 3}); };
  };
  const Row rows[] = {
      {"nothing", [] {}, &p, &p, &none, false},
      {"a dirty part outside the canvas", [] {}, &p, &p, &outside, false},
      {"no dirty list", [] {}, &p, &p, nullptr, true},
      {"a dirty pixel", [&] { canvas.bytes[0] = 200; }, &p, &p, &corner, true},
      {"the placement", [] {}, &p, &left, &none, true},
      {"the bars", [&] { window_->set_backdrop(&backdrop, ++generation); }, &left, &left, &none, true},
      {"the pointer", pointer_at(3), &left, &left, &none, true},
      {"the pointer's place", pointer_at(4), &left, &left, &none, true},
      // The software renderer's window keeps its picture: a grab reads it without drawing.
      {"a frame to grab", [&] { window_->grab_next_frame([](const Rgba32Image&) {}); }, &left, &left, &none,
       window_->renderer_info().name != "software"},
  };
  for (const Row& row : rows) {
    // Twice unchanged first: the first dirty present after a whole one uploads the whole canvas.
    window_->present(canvas, *row.before, &none);
    window_->present(canvas, *row.before, &none);
    EXPECT_FALSE(window_->last_present_drawn()) << row.change;
    EXPECT_EQ(window_->last_upload_pixels(), 0U) << row.change;
    row.apply();
    window_->present(canvas, *row.where, row.dirty);
    EXPECT_EQ(window_->last_present_drawn(), row.drawn) << row.change;
  }
  // A window of the ImGui layer alone (the import screen's) is not drawn again either.
  const Presentation nowhere{{1, 1}, {0, 0, 0, 0}, 1, false};
  window_->present(canvas, nowhere, &none);
  EXPECT_TRUE(window_->last_present_drawn());
  window_->present(canvas, nowhere, &none);
  EXPECT_FALSE(window_->last_present_drawn());
  EXPECT_EQ(at(shown(canvas, left, &none), 0, 0), (Pixel{200, 20, 30, 255}));
  EXPECT_EQ(at(shown(canvas, left, &none), 319, 239), (Pixel{10, 20, 30, 255}));
  EXPECT_EQ(at(shown(canvas, left, &none), 400, 300), (Pixel{7, 7, 7, 255}));
}

}  // namespace
}  // namespace vlk::platform
