/*
 * Checks the 8-bit BMP export from the bottom up: file names, the encoder's bytes, writing to
 * disk, then the windows that drive it. The encoder turns a rectangle of an indexed frame buffer
 * and a palette into 1078 bytes of headers and colours, followed by padded rows. A window gets its
 * job from request_bmp_export(), whose pending request is shared state, so the request must be
 * made before the window is created. Renaming runs through a separate text input window, and the
 * export window shows the new name once it resumes.
 */
#include <vlk/app/windows/bmp_export.hpp>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/text_input.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "info_kit.hpp"

namespace vlk::app {
namespace {

// Puts four bytes together with the lowest first, so the result does not depend on the machine's
// byte order. The caller must keep at + 3 inside the vector, as [] does not check.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

// A frame buffer whose pixel (x, y) is (x + 3 y) mod 256.
render::Framebuffer8 numbered(render::Size size) {
  render::Framebuffer8 fb(size, 0);
  for (std::int32_t y = 0; y < size.h; ++y) {
    for (std::int32_t x = 0; x < size.w; ++x) fb.put({x, y}, static_cast<std::uint8_t>(x + 3 * y));
  }
  return fb;
}

TEST(BmpFileStem, ReplacesPointsSlashesAndBlanksAndKeepsNine) {
  // Characters are replaced one for one and the result is cut to nine, so eleven points become
  // nine @ signs. The byte 0xE4, the hyphen and the underscore pass unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"AB CDE.FG", "AB@CDE@FG"},   {"ABCDEFGHIJK", "ABCDEFGHI"}, {"", ""}, {"A/B", "A@B"},
      {"\x66\xE4-_", "\x66\xE4-_"}, {"...........", "@@@@@@@@@"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(bmp_file_stem(in), out) << in;
}

TEST(BmpEncode, HeaderRowsAndPadding) {
  const render::Framebuffer8 fb = numbered({640, 480});
  const auto page = encode_bmp(fb, {32, 96, 560, 352}, formats::greyscale_palette());
  // 14 bytes of file header, 40 of info header and 256 * 4 of palette make 1078; 560 * 352 =
  // 197120 pixels bring the sum to 198198.
  ASSERT_EQ(page.size(), 198198u);
  EXPECT_EQ(page[0], 'B');
  EXPECT_EQ(page[1], 'M');
  // The value at offset 26 covers two 16-bit fields in one read: 1 plane in the low half and 8
  // bits per pixel in the high half.
  const std::vector<std::pair<std::size_t, std::uint32_t>> fields{
      {2, 198198}, {6, 0},          {10, 1078}, {14, 40}, {18, 560}, {22, 352}, {26, 1 | 8 << 16},
      {30, 0},     {34, 560 * 352}, {38, 0},    {42, 0},  {46, 0},   {50, 0}};
  for (const auto& [at, value] : fields) EXPECT_EQ(le32(page, at), value) << at;
  // Bottom-up: the first stored row is the rectangle's last.
  EXPECT_EQ(page[1078], static_cast<std::uint8_t>(32 + 3 * (96 + 351)));
  EXPECT_EQ(page[1078 + 559], static_cast<std::uint8_t>(32 + 559 + 3 * (96 + 351)));
  // The last 560 bytes of the file are the rectangle's top row, y = 96.
  EXPECT_EQ(page[page.size() - 560], static_cast<std::uint8_t>(32 + 3 * 96));

  // Width 5 pads every row to 8 bytes; a rectangle partly outside writes 0 there.
  const auto padded = encode_bmp(fb, {637, 478, 5, 3}, formats::greyscale_palette());
  ASSERT_EQ(padded.size(), 1078u + 8 * 3);
  EXPECT_EQ(le32(padded, 34), 24u);
  const std::vector<std::uint8_t> bottom(padded.begin() + 1078, padded.begin() + 1086);
  EXPECT_EQ(bottom, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));  // row 480 is outside
  const std::vector<std::uint8_t> top(padded.end() - 8, padded.end());
  // Repeats the formula of numbered() so that the expected bytes can be written by position.
  const auto p = [](int x, int y) { return static_cast<std::uint8_t>(x + 3 * y); };
  EXPECT_EQ(top, (std::vector<std::uint8_t>{p(637, 478), p(638, 478), p(639, 478), 0, 0, 0, 0, 0}));

  // A rectangle without area still gives headers and palette. Negative sides are stored as 0,
  // while a positive one is kept: 7 by -3 is written as width 7, height 0.
  for (const render::Rect empty : {render::Rect{0, 0, 0, 10}, render::Rect{5, 5, 7, -3}, render::Rect{0, 0, -4, 2}}) {
    const auto bytes = encode_bmp(fb, empty, formats::greyscale_palette());
    ASSERT_EQ(bytes.size(), 1078u);
    EXPECT_EQ(le32(bytes, 18), static_cast<std::uint32_t>(std::max(empty.w, 0)));
    EXPECT_EQ(le32(bytes, 22), static_cast<std::uint32_t>(std::max(empty.h, 0)));
  }
}

TEST(BmpEncode, PaletteKeepsSixBitsAndEndsInBinaryTen) {
  formats::Palette palette;
  // The fixed seed gives the same palette on every run, so a failure can be repeated.
  std::mt19937 random(66);
  for (formats::Rgb& c : palette.colors) {
    c = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
  }
  // Each component loses its two lowest bits and gets 2 in their place: 63 becomes 60 + 2 = 62, 64
  // becomes 66, and 255 becomes 252 + 2 = 254.
  palette.colors[1] = {63, 64, 255};
  palette.colors[2] = {0, 255, 128};
  const render::Framebuffer8 fb({4, 4}, 1);
  const auto bytes = encode_bmp(fb, {0, 0, 4, 4}, palette);
  // Entry 1 begins at 54 + 4, behind both headers and entry 0. The file stores blue, green, red
  // and a zero byte, the reverse of the Rgb order.
  EXPECT_EQ(bytes[54 + 4], 255 - 1);  // blue 255
  EXPECT_EQ(bytes[54 + 5], 66);       // green 64
  EXPECT_EQ(bytes[54 + 6], 62);       // red 63
  EXPECT_EQ(bytes[54 + 7], 0);
  EXPECT_EQ(bytes[54 + 8 + 2], 2);  // black 0

  // Every component of the random palette, checked by python against the file.
  testing::require_tools({"python3"});
  const testing::TempDir dir;
  testing::write_file(dir / "P.BMP", bytes);
  // Written as decimal numbers separated by blanks, in the order red, green, blue, which is how
  // the script reads them back.
  std::string expected;
  for (const formats::Rgb& c : palette.colors) {
    for (const std::uint8_t v : {c.r, c.g, c.b}) expected += std::to_string(v) + " ";
  }
  testing::write_file(dir / "expected.txt", std::vector<std::uint8_t>(expected.begin(), expected.end()));
  // Unpacks the palette on its own, without the C++ code under test, and counts each wrong
  // component and each fourth byte that is not zero.
  const std::string script = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
want = [int(v) for v in open(sys.argv[2]).read().split()]
bad = 0
for i in range(256):
    b, g, r, zero = struct.unpack_from('4B', data, 54 + 4 * i)
    for got, c in ((r, want[3 * i]), (g, want[3 * i + 1]), (b, want[3 * i + 2])):
        if got != (c & 0xFC) + 2:
            bad += 1
    bad += zero != 0
print(bad)
)";
  // print() ends its output with a line feed, so a run without mismatches gives exactly this text.
  EXPECT_EQ(
      testing::sh("python3 -c " + testing::shell_quote(script) + " " + testing::shell_quote((dir / "P.BMP").string()) +
                  " " + testing::shell_quote((dir / "expected.txt").string())),
      "0\n");
}

TEST(BmpWrite, CreatesFoldersReplacesFilesAndReportsFailures) {
  const test::AppLogLevel levels("info");
  const testing::TempDir dir;
  const render::Framebuffer8 fb = numbered({16, 8});
  // Neither of the two folders exists yet, so writing has to create both.
  const auto path = dir / "a" / "b" / "X.BMP";
  {
    const testing::LogCapture log;
    ASSERT_TRUE(write_bmp(path, fb, {0, 0, 16, 8}, formats::greyscale_palette()));
    EXPECT_EQ(log.count("BMP export: " + path.string() + " written, 16x8 at (0, 0)"), 1u);
  }
  EXPECT_EQ(testing::read_file(path), encode_bmp(fb, {0, 0, 16, 8}, formats::greyscale_palette()));
  ASSERT_TRUE(write_bmp(path, fb, {2, 2, 4, 4}, formats::greyscale_palette()));
  // The first file had 1078 + 128 bytes. The smaller size shows that the old content was replaced,
  // with no tail of it left behind.
  EXPECT_EQ(testing::read_file(path).size(), 1078u + 16);

  // A folder that cannot be made: false with the warning, nothing thrown.
  dir.write("file", "x");
  const testing::LogCapture log;
  EXPECT_FALSE(write_bmp(dir / "file" / "Y.BMP", fb, {0, 0, 3, 1}, formats::greyscale_palette()));
  // The size counts padding: one row of 3 pixels takes 4 bytes, and 1078 + 4 = 1082.
  EXPECT_EQ(log.count("BMP export: cannot write " + (dir / "file" / "Y.BMP").string() + " (1082 bytes, 3x1 at (0, 0))"),
            1u);
}

// The export window over a request, on a desktop with the information windows' table.
struct Export {
  test::InfoScreen screen;
  // Holds a pointer to the screen's desktop, so screen must be declared first.
  test::InfoContext ctx{&screen.desktop};
  std::vector<std::string> written;
  bool write_ok = true;
  std::unique_ptr<GameWindow> window;

  // Clears what an earlier test may have left pending, files a new request and only then creates
  // the window, which takes the request over. The writer captures this, so an Export must not be
  // copied or moved while its window is in use.
  explicit Export(std::optional<render::Point> at = render::Point{300, 150}) {
    factory::reset_bmp_export_request();
    request_bmp_export({"AA",
                        [this](const std::string& name) {
                          written.push_back(name);
                          return write_ok;
                        },
                        at});
    window = factory::info(*find_window("bmp_export"));
  }
};

TEST(BmpExportWindow, WritesRenamesAndStaysOpen) {
  Export e;
  ASSERT_EQ(e.window->open(e.ctx), Step::keep);
  EXPECT_EQ(e.window->hit_offset(), (render::Point{300, 150}));
  ASSERT_EQ(e.window->drawn().size(), 1u);
  EXPECT_EQ(e.window->drawn()[0].rect, (render::Rect{300, 150, 153, 80}));
  EXPECT_EQ(e.screen.fb.at({300 + 64, 150 + 13}), 187);  // the "A" of the name
  EXPECT_EQ(e.window->on_event(e.ctx, 1001), Step::keep);
  EXPECT_EQ(e.written, std::vector<std::string>{"AA"});

  // Rename: the edit window opens at (-88, 80) from the export window with at most 8 letters.
  EXPECT_EQ(e.window->on_event(e.ctx, 1000), Step::keep);
  EXPECT_EQ(e.ctx.opened.back(), "text_input");
  // The context has only noted the name of the window to open, so the test creates the edit window
  // and plays its part itself.
  auto input = factory::text_input(*find_window("text_input"));
  ASSERT_EQ(input->open(e.ctx), Step::keep);
  EXPECT_EQ(input->hit_offset(), (render::Point{212, 230}));
  // Two backspaces remove "AA". Of the nine letters typed next the last is refused at the limit of
  // eight, which leaves LONGNAME.
  input->on_event(e.ctx, 8);
  input->on_event(e.ctx, 8);
  for (const char c : std::string("LONGNAMES")) input->on_event(e.ctx, static_cast<std::uint16_t>(c));
  EXPECT_EQ(input->on_event(e.ctx, 1000), Step::close);
  input->close(e.ctx);
  // Wipes the window's area so that the pixel checked below can only come from a redraw in
  // on_resume().
  e.screen.fb.fill_rect({300, 150, 153, 80}, 0);
  EXPECT_EQ(e.window->on_resume(e.ctx), Step::keep);
  EXPECT_EQ(e.screen.fb.at({300 + 64, 150 + 13}), 187);  // redrawn with the new name
  EXPECT_EQ(e.window->on_event(e.ctx, 1001), Step::keep);
  EXPECT_EQ(e.written.back(), "LONGNAME");
  // An unknown code is ignored: the window stays open and nothing is written.
  EXPECT_EQ(e.window->on_event(e.ctx, 1234), Step::keep);
  // Closing does not write either, so the count below stays at the two earlier exports.
  EXPECT_EQ(e.window->on_event(e.ctx, 1002), Step::close);
  EXPECT_EQ(e.written.size(), 2u);
}

TEST(BmpExportWindow, FailedWriteShowsTheBannerThenCloses) {
  const test::AppLogLevel levels("info");
  Export e;
  e.write_ok = false;
  ASSERT_EQ(e.window->open(e.ctx), Step::keep);
  const testing::LogCapture log;
  // After a failed write the window stays open beneath the banner; it closes only when it resumes.
  EXPECT_EQ(e.window->on_event(e.ctx, 1001), Step::keep);
  EXPECT_EQ(log.count("BMP export to 'AA.BMP' failed"), 1u);
  EXPECT_EQ(e.ctx.opened, std::vector<std::string>{"bmp_write_error"});
  EXPECT_EQ(e.window->on_resume(e.ctx), Step::close);

  // Without a banner the window closes at once.
  struct NoBanner : test::InfoContext {
    using InfoContext::InfoContext;
    // Refuses every window, so the export window gets no later resume on which it could close.
    bool open_window(std::string_view) override { return false; }
  };
  Export f;
  f.write_ok = false;
  NoBanner ctx(&f.screen.desktop);
  ASSERT_EQ(f.window->open(ctx), Step::keep);
  EXPECT_EQ(f.window->on_event(ctx, 1001), Step::close);
}

TEST(BmpExportWindow, PlacesItselfBySystemServicesOrFallback) {
  Export plain(std::nullopt);
  ASSERT_EQ(plain.window->open(plain.ctx), Step::keep);
  EXPECT_EQ(plain.window->hit_offset(), (render::Point{244, 200}));
  plain.window->on_event(plain.ctx, 1000);
  auto input = factory::text_input(*find_window("text_input"));
  input->open(plain.ctx);
  // Without a requested position the edit window is centred on 640x480: (640 - 240) / 2 = 200 and
  // (480 - 136) / 2 = 172. The offset (-88, 80) from the export window would have given (156,
  // 280).
  EXPECT_EQ(input->hit_offset(), (render::Point{200, 172}));

  Export centred(std::nullopt);
  test::InfoServices services;
  // The services must be in place before open(), which works out the position.
  centred.ctx.services = &services;
  ASSERT_EQ(centred.window->open(centred.ctx), Step::keep);
  EXPECT_EQ(centred.window->hit_offset(), services.menu_window_position(0, {153, 80}));
  centred.window->on_event(centred.ctx, 1000);
  input = factory::text_input(*find_window("text_input"));
  input->open(centred.ctx);
  EXPECT_EQ(input->hit_offset(), services.menu_window_position(0, {240, 136}));
  // The text input request is shared between tests too, so it is cleared before the next one runs.
  factory::reset_text_input_request();
}

TEST(BmpExportWindow, WithoutARequestWarnsAndCloses) {
  factory::reset_bmp_export_request();
  test::InfoScreen screen;
  test::InfoContext ctx(&screen.desktop);
  request_bmp_export({"X", {}, std::nullopt});
  // Creating the first window uses up the request, so the second one finds nothing, logs the
  // warning and closes on opening.
  auto first = factory::bmp_export(*find_window("bmp_export"));
  const testing::LogCapture log;
  auto second = factory::bmp_export(*find_window("bmp_export"));
  EXPECT_EQ(log.count("window 'bmp_export' opened without a request_bmp_export(); nothing to write"), 1u);
  EXPECT_EQ(second->open(ctx), Step::close);
  // The first window holds the request: a write without a writer fails.
  ASSERT_EQ(first->open(ctx), Step::keep);
  EXPECT_EQ(first->on_event(ctx, 1001), Step::keep);
  EXPECT_EQ(ctx.opened, std::vector<std::string>{"bmp_write_error"});
  // A request replaced before the window opens is dropped without being called.
  int calls = 0;
  // Captures calls by reference, so a call of the replaced writer would show in the count. Only
  // the latest pending request reaches the third window.
  request_bmp_export({"A", [&](const std::string&) { return ++calls > 0; }, std::nullopt});
  request_bmp_export({"B", {}, std::nullopt});
  auto third = factory::bmp_export(*find_window("bmp_export"));
  third->open(ctx);
  third->on_event(ctx, 1001);
  EXPECT_EQ(calls, 0);
}

TEST(BmpExportBanner, AnyInputClosesItWhereverItStands) {
  test::InfoScreen screen;
  test::InfoContext ctx(&screen.desktop);
  for (const char* name : {"bmp_write_error", "disk_error"}) {
    auto banner = factory::info(*find_window(name));
    ASSERT_EQ(banner->open(ctx), Step::keep) << name;
    EXPECT_EQ(banner->close_rule(), CloseRule::any_event);
    // Without services the banner stands at a fixed place; with them, as checked further down, the
    // position is asked for by its size of 520x40.
    EXPECT_EQ(banner->hit_offset(), (render::Point{0, 220}));
    ASSERT_EQ(banner->hit_tables().size(), 2u);
    // The second table reaches column 639, the right edge of a 640-pixel screen, so it extends
    // beyond the 520-pixel banner.
    EXPECT_EQ(banner->hit_tables()[1][0].x2, 639);
    banner->close(ctx);
  }
  test::InfoServices services;
  ctx.services = &services;
  auto banner = factory::info(*find_window("disk_error"));
  ASSERT_EQ(banner->open(ctx), Step::keep);
  EXPECT_EQ(banner->hit_offset(), services.menu_window_position(0, {520, 40}));
  EXPECT_EQ(banner->drawn()[0].rect.w, 520);
}

}  // namespace
}  // namespace vlk::app
