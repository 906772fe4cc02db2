/*
 * Checks the picture button of the map screen: the right click that steps through the picture
 * modes, the label drawn on the button, the files written, and the map window the button acts for.
 * The tests run on a Game that has already drawn a frame, or call the file writer directly. An
 * export goes in two steps: export_screen_bmp takes the snapshot and opens a window, and
 * press_write then makes that window write into the export folder. Expected values come from a
 * second source: expected_box redraws the label on a copy of the canvas, and PIL, file or identify
 * read the finished files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/screen_picture.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/canvas.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using content::ImageFormat;
using game_kit::GameDriver;
using render::Point;

Settings with_mode(PictureMode mode, bool classic = false) {
  Settings s = game_kit::quiet_settings(classic);
  set_picture_mode(s.extras, mode);
  return s;
}

// A game on the drawn map screen.
struct Game : GameDriver {
  // The default setup has maps but is not the persisting one; a test that reads the stored
  // settings file back has to pass that itself.
  explicit Game(const Settings& s, fixtures::AppDriver::Setup setup = game_kit::with_maps())
      : GameDriver(s, std::move(setup)) {
    // One frame is run here so that the canvas holds the map screen before a test reads its pixels
    // or panel columns.
    d.frame();
  }
  ui::InputRouter& input() { return GameAppAccess::desktop(app())->input(); }
  std::int32_t column(int window) { return app().panel_geometry(window).column; }
  std::filesystem::path export_dir() { return app().window_context().export_dir(); }
  // The export window's "write" button with the name it offers.
  void press_write() {
    // The event goes straight to the last window of the list, so the export window has to be the
    // newest one open. A failed assertion leaves only this method, not the calling test; the test
    // then fails on the file it looks for.
    WindowManager& windows = GameAppAccess::game_windows(app());
    ASSERT_TRUE(windows.contains("bmp_export"));
    GameWindow* w = windows.window_at(windows.size() - 1);
    ASSERT_NE(w, nullptr);
    w->on_event(app().window_context(), 1001);
  }
};

// A frame buffer whose pixel (x, y) is (x + 3 y) mod 256.
render::Framebuffer8 numbered(render::Size size) {
  render::Framebuffer8 fb(size, 0);
  // The cast does the wrapping: (100, 60) gives 280, stored as 24. Neighbours differ by 1 across
  // and by 3 down, so shifted or flipped rows show up as wrong pixels.
  for (std::int32_t y = 0; y < size.h; ++y) {
    for (std::int32_t x = 0; x < size.w; ++x) fb.put({x, y}, static_cast<std::uint8_t>(x + 3 * y));
  }
  return fb;
}

// The python that has PIL: the one on the path, else the system's.
std::string pil_python() {
  testing::require_tools({"python3"});
  // Only the python on the path is tried; when its import of PIL fails, the system's is returned
  // without a trial of its own.
  return testing::run("python3 -c 'import PIL' 2>/dev/null").exit_code == 0 ? "python3" : "/usr/bin/python3";
}

// Reads an 8-bit BMP with PIL: its size, then how many pixels differ from `indices` (raw bytes, row
// by row) and how many palette components lie more than 3 away from `palette` (768 bytes).
std::string pil_compare(const std::filesystem::path& bmp, const std::filesystem::path& indices,
                        const std::filesystem::path& palette) {
  // zip stops at the shorter input, so the difference in length is added to the count of bad
  // pixels: one wrong byte in a file two bytes short gives 3. A match of a 640 x 480 picture
  // prints "P 640 480 0 0", P being PIL's mode for palette images.
  const std::string script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
want = open(sys.argv[2], 'rb').read()
pal = open(sys.argv[3], 'rb').read()
got = im.tobytes()
bad = sum(1 for a, b in zip(got, want) if a != b) + abs(len(got) - len(want))
filepal = im.getpalette()[:768]
palbad = sum(1 for a, b in zip(filepal, pal) if abs(a - b) > 3)
print(im.mode, im.size[0], im.size[1], bad, palbad)
)";
  return testing::sh(pil_python() + " -c " + testing::shell_quote(script) + " " + testing::shell_quote(bmp.string()) + " " +
                     testing::shell_quote(indices.string()) + " " + testing::shell_quote(palette.string()));
}

void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  testing::write_file(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::vector<std::uint8_t> palette_bytes(const formats::Palette& palette) {
  std::vector<std::uint8_t> out;
  // Three bytes per colour in the order red, green, blue, the flat layout PIL's getpalette
  // returns: colour i starts at byte 3 i.
  for (const formats::Rgb& c : palette.colors) out.insert(out.end(), {c.r, c.g, c.b});
  return out;
}

TEST(PictureButtonRightClick, FourClicksComeBackToTheFirstMode) {
  // The persisting setup is needed because the loop reads the settings file back after each click.
  Game g(with_mode(PictureMode::classic_bmp), game_kit::persisting());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  std::vector<PictureMode> modes;
  std::vector<PictureMode> stored;
  for (int i = 0; i < 4; ++i) {
    // 20 from the column and row 336 lie well inside the button, which takes columns 6 to 40 and
    // rows 329 to 343.
    g.d.move(static_cast<float>(g.column(0) + 20), 336);
    g.d.button(ui::Button::right, true);
    // The press gets a frame of its own before the release, so the game sees the button down and
    // each round counts as one click.
    g.d.frame();
    g.d.button(ui::Button::right, false);
    g.d.frame();
    modes.push_back(picture_mode(app.settings().extras));
    // Each click saves the settings.
    const std::optional<Settings> file = game_kit::stored_settings(app);
    ASSERT_TRUE(file.has_value());
    stored.push_back(picture_mode(file->extras));
  }
  // The mode is noted after each click, so the list begins with the successor of classic_bmp and
  // ends with classic_bmp itself.
  EXPECT_EQ(modes, (std::vector<PictureMode>{PictureMode::bmp, PictureMode::png, PictureMode::jpg,
                                             PictureMode::classic_bmp}));
  EXPECT_EQ(stored, modes);
}

TEST(PictureButtonRightClick, OnlyARightPressOnTheButtonIsTaken) {
  struct Case {
    std::int32_t dx;  // from the panel's column
    std::int32_t y;
    bool classic;
    bool left_down;
    bool taken;
  };
  // The first two cases are opposite corners, both still on the button; the next four lie one
  // pixel outside its right, bottom, left and top edges. The last two hit the button but are
  // refused, one for the classic canvas and one for the held left button.
  const Case cases[] = {
      {6, 329, false, false, true},   {40, 343, false, false, true},  {41, 336, false, false, false},
      {20, 344, false, false, false}, {5, 336, false, false, false},  {20, 328, false, false, false},
      {20, 336, true, false, false},  {20, 336, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.y << " classic " << c.classic << " left " << c.left_down);
    Game g(with_mode(PictureMode::png, c.classic));
    ASSERT_TRUE(g.started);
    ui::InputRouter& in = g.input();
    in.set_position({g.column(0) + c.dx, c.y});
    // The left button goes down first, so that it is already held when the right press arrives.
    if (c.left_down) in.mouse_button(ui::Button::left, true);
    in.mouse_button(ui::Button::right, true);
    EXPECT_EQ(GameAppAccess::right_click_on_picture_button(g.app()), c.taken);
    // A press that is taken is used up: its count returns to 0 and the button no longer reads as
    // down. A refused press stays in the router for others to handle.
    EXPECT_EQ(in.right_presses(), c.taken ? 0u : 1u);
    EXPECT_EQ(in.right_down(), !c.taken);
    // The query only takes the press; changing the mode is left to its caller, so the setting is
    // the same in both outcomes.
    EXPECT_EQ(picture_mode(g.app().settings().extras), PictureMode::png);
  }
}

TEST(PictureButtonRightClick, SecondViewsButtonIsTakenToo) {
  Game g(with_mode(PictureMode::png));
  ASSERT_TRUE(g.started);
  ui::InputRouter& in = g.input();
  GameAppAccess::dual(g.app()) = true;
  // The layout has to be redone after the flag changes, since the second panel's column is read
  // from it just below.
  g.app().relayout_map_windows();
  in.set_position({g.column(1) + 20, 336});
  in.mouse_button(ui::Button::right, true);
  EXPECT_TRUE(GameAppAccess::right_click_on_picture_button(g.app()));
  // The pointer stays where it was. With the second view gone there is no button under it, so the
  // same press is now refused.
  GameAppAccess::dual(g.app()) = false;
  g.app().relayout_map_windows();
  in.mouse_button(ui::Button::right, true);
  EXPECT_FALSE(GameAppAccess::right_click_on_picture_button(g.app()));
}

// The label box of window 0 as the canvas holds it.
std::vector<std::uint8_t> label_box(const render::Framebuffer8& fb, std::int32_t column) {
  std::vector<std::uint8_t> out;
  // Both ends are included: 9 rows of 31 pixels, 279 bytes, row by row.
  for (std::int32_t y = 332; y <= 340; ++y) {
    for (std::int32_t x = column + 9; x <= column + 39; ++x) out.push_back(fb.at({x, y}));
  }
  return out;
}

// The label box drawn by hand: the ground of (column + 9, 336), the text centred in 29 pixels at
// row 333 in colour 187, and the little "C" for the game's own BMP.
std::vector<std::uint8_t> expected_box(render::Framebuffer8 fb, const formats::BitmapFont& font, std::int32_t column,
                                       const std::string& text, std::int32_t width, bool mark) {
  // The frame buffer was passed by value, so the drawing stays in this copy and the caller's
  // canvas keeps its pixels.
  ui::Canvas canvas(fb);
  const std::int32_t c = column + 9;
  // The ground colour is read before the box is filled, from the left edge of the middle row. The
  // format texts start one pixel further right, so that pixel is still ground even on a canvas
  // that already has a label.
  canvas.box(c, 332, column + 39, 340, fb.at({c, 336}));
  // A width of 27 gives x = c + 1, and "0%" with 18 gives c + 5. A text wider than 29 starts left
  // of c: "100%" with 36 gives c - 3, as the division rounds toward zero.
  const std::int32_t x = c + (29 - width) / 2;
  ui::draw_text8(canvas, font, to_small_text(text), x, 333, 187, false);
  if (mark) {
    const char* rows[] = {".XX", "X..", "X..", ".XX"};
    // The mark starts right after the text: with width 27 it covers columns c + 28 to c + 30, the
    // last three of the box, and rows 336 to 339.
    for (std::int32_t r = 0; r < 4; ++r) {
      for (std::int32_t k = 0; k < 3; ++k) {
        if (rows[r][k] == 'X') fb.put({x + width + k, 336 + r}, 187);
      }
    }
  }
  return label_box(fb, column);
}

TEST(PictureLabel, ShowsTheFormatWithAMarkForTheGamesOwnBmp) {
  struct Case {
    PictureMode mode;
    const char* text;
  };
  const Case cases[] = {{PictureMode::classic_bmp, "BMP"},
                        {PictureMode::bmp, "BMP"},
                        {PictureMode::png, "PNG"},
                        {PictureMode::jpg, "JPG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Game g(with_mode(c.mode));
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    const formats::BitmapFont* font = GameAppAccess::ui(app).fonts.asc08l;
    ASSERT_NE(font, nullptr);
    // A copy from before the forced drawing, from which the expected box is built.
    const render::Framebuffer8 before = GameAppAccess::canvas(app);
    GameAppAccess::draw_picture_label(app, true, -1);
    const std::vector<std::uint8_t> box = label_box(GameAppAccess::canvas(app), g.column(0));
    EXPECT_EQ(box, expected_box(before, *font, g.column(0), c.text, 27, c.mode == PictureMode::classic_bmp));
    // Equal boxes alone would also pass if the font drew nothing in either; more than 10 pixels in
    // the text colour show that there is lettering.
    EXPECT_GT(std::count(box.begin(), box.end(), 187), 10);
  }
}

TEST(PictureLabel, ShowsTheProgressOfAMapPictureThenTheFormatAgain) {
  Game g(with_mode(PictureMode::png));
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  const formats::BitmapFont* font = GameAppAccess::ui(app).fonts.asc08l;
  ASSERT_NE(font, nullptr);
  GameAppAccess::draw_picture_label(app, true, -1);
  const render::Framebuffer8 with_format = GameAppAccess::canvas(app);

  // A job without a map renderer ends at once; until it is polled its percent is shown.
  std::unique_ptr<PictureJob>& job = GameAppAccess::picture_job(app);
  // The reference is to the app's own job pointer, so the label code sees this job as the one in
  // progress.
  job = std::make_unique<PictureJob>(PictureInput(g.session().map_data()));
  // Waits at most 20 seconds, 2000 times 10 ms. The job must have finished, or its percent could
  // change between being read here and being drawn.
  for (int i = 0; i < 2000 && !job->finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(job->finished());
  const std::string percent = std::to_string(job->percent()) + "%";
  GameAppAccess::draw_picture_label(app, false, -1);
  // The width is counted as 9 pixels per character, the same measure that makes 27 for the three
  // letters of a format.
  EXPECT_EQ(label_box(GameAppAccess::canvas(app), g.column(0)),
            expected_box(with_format, *font, g.column(0), percent, static_cast<std::int32_t>(percent.size()) * 9,
                         false));

  // Unchanged, nothing is drawn unless forced.
  render::Framebuffer8& canvas = GameAppAccess::canvas(app);
  // Colour 5 fills exactly the label box, 31 by 9 pixels, so that a needless redraw would be
  // noticed.
  canvas.fill_rect({g.column(0) + 9, 332, 31, 9}, 5);
  GameAppAccess::draw_picture_label(app, false, -1);
  EXPECT_EQ(canvas.at({g.column(0) + 9, 336}), 5);

  job.reset();
  // Without the job the text changes from the percent back to the format, so this unforced call
  // does draw.
  GameAppAccess::draw_picture_label(app, false, -1);
  const std::vector<std::uint8_t> box = label_box(canvas, g.column(0));
  // Just two colours may be left in the box, the 5 picked up as ground and the 187 of the text; a
  // remnant of the percent's old ground would break the sum.
  EXPECT_EQ(std::count(box.begin(), box.end(), 5), static_cast<std::ptrdiff_t>(box.size()) -
                                                        std::count(box.begin(), box.end(), 187));
  EXPECT_EQ(box, expected_box(canvas, *font, g.column(0), "PNG", 27, false));
}

TEST(PictureLabel, ClassicCanvasHasNoLabel) {
  Game g(with_mode(PictureMode::png, true));
  ASSERT_TRUE(g.started);
  const render::Framebuffer8 before = GameAppAccess::canvas(g.app());
  // Even a forced drawing must leave the classic canvas untouched.
  GameAppAccess::draw_picture_label(g.app(), true, -1);
  EXPECT_TRUE(std::ranges::equal(GameAppAccess::canvas(g.app()).pixels(), before.pixels()));
}

TEST(ScreenPictureFile, TypedNamesGiveTheStemAndTheFormatsExtension) {
  struct Case {
    const char* typed;
    ImageFormat format;
    const char* file;
  };
  // The stem keeps the first 9 characters, and the space, dots and slashes among them become "@":
  // "my map.v2/x" is cut to "my map.v2" and gives "my@map@v2". An empty name falls back to T6. As
  // slashes are replaced, "../.." stays a plain file name inside the folder.
  const Case cases[] = {
      {"my map.v2/x", ImageFormat::bmp, "my@map@v2.BMP"},
      {"", ImageFormat::png, "T6.PNG"},
      {"ABCDEFGHIJKL", ImageFormat::jpg, "ABCDEFGHI.JPG"},
      {"../..", ImageFormat::bmp, "@@@@@.BMP"},
  };
  const render::Framebuffer8 fb = numbered({32, 16});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const testing::TempDir dir;
    // The export folder does not exist yet; the write has to create it.
    ASSERT_TRUE(write_screen_picture(dir.path() / "export", c.typed, fb, formats::greyscale_palette(), c.format));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "export")) {
      names.push_back(e.path().filename().string());
    }
    // The whole listing is compared, so a second or left-over file fails the test as well as a
    // wrong name.
    EXPECT_EQ(names, std::vector<std::string>{c.file});
  }
}

TEST(ScreenPictureFile, RealToolsReadEachFormat) {
  testing::require_tools({"file", "identify"});
  const testing::TempDir dir;
  const render::Framebuffer8 fb = numbered({640, 480});
  formats::Palette palette;
  // The three components run differently, so swapped channels are noticed: colour 100 is (100,
  // 155, 188), as 700 mod 256 is 188.
  for (std::size_t i = 0; i < palette.colors.size(); ++i) {
    palette.colors[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>((i * 7) % 256)};
  }
  ASSERT_TRUE(write_screen_picture(dir.path(), "shot", fb, palette, ImageFormat::bmp));
  EXPECT_NE(testing::sh("file -b " + testing::shell_quote((dir.path() / "shot.BMP").string()))
                .find("PC bitmap, Windows 3.x format, 640 x 480 x 8"),
            std::string::npos);
  write_bytes(dir.path() / "indices", fb.pixels());
  write_bytes(dir.path() / "palette", palette_bytes(palette));
  EXPECT_EQ(pil_compare(dir.path() / "shot.BMP", dir.path() / "indices", dir.path() / "palette"), "P 640 480 0 0\n");

  // JPEG is lossy and would not give the same pixels back, so for these two formats only the type
  // and size are checked.
  for (const ImageFormat format : {ImageFormat::png, ImageFormat::jpg}) {
    ASSERT_TRUE(write_screen_picture(dir.path(), "shot", fb, palette, format));
    const std::string file = (dir.path() / (format == ImageFormat::png ? "shot.PNG" : "shot.JPG")).string();
    EXPECT_EQ(testing::sh("identify -format '%m %w %h' " + testing::shell_quote(file)),
              format == ImageFormat::png ? "PNG 640 480" : "JPEG 640 480");
  }
}

TEST(ScreenPictureFile, FailedWriteIsReported) {
  const testing::TempDir dir;
  // A plain file stands where the folder should be, so no folder can be made there and no picture
  // written into it.
  dir.write("blocked", "x");
  const render::Framebuffer8 fb = numbered({8, 8});
  for (const ImageFormat format : {ImageFormat::bmp, ImageFormat::png}) {
    EXPECT_FALSE(write_screen_picture(dir.path() / "blocked", "A", fb, formats::greyscale_palette(), format));
  }
}

TEST(ScreenPictureExport, ExportWindowWritesTheCleanSnapshotWithTheScreenPalette) {
  Game g(with_mode(PictureMode::classic_bmp));
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  ui::Desktop& desk = *GameAppAccess::desktop(app);
  // The pointer is shown (over the map, where the desktop puts it first) and a box is
  // highlighted: the snapshot must leave both out.
  desk.show_cursor();
  desk.hover().update(desk.canvas(), ui::HitResult{66, 1, {100, 100, 40, 20}}, true);
  ASSERT_TRUE(desk.hover().active());
  render::Framebuffer8 clean;
  {
    // Builds the expected picture by hand: the pointer is hidden for this scope and the highlight
    // lifted, the canvas copied, then the highlight put back as suspend reported it.
    const ui::CursorPause pause(desk);
    const bool highlight = desk.hover().suspend(desk.canvas());
    clean = GameAppAccess::canvas(app);
    desk.hover().resume(desk.canvas(), highlight);
  }
  // Proves that the live canvas differs from the clean copy, here at a point inside the
  // highlighted box; otherwise the test could pass without the export leaving anything out.
  ASSERT_NE(clean.at({110, 110}), GameAppAccess::canvas(app).at({110, 110}));
  ASSERT_FALSE(std::ranges::equal(clean.pixels(), GameAppAccess::canvas(app).pixels()));

  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  app.export_screen_bmp(0);
  // The window sits 152 pixels left of the panel's column but never beyond the canvas edge: a
  // column below 152 gives 0.
  EXPECT_EQ(log.count("BMP button: window 29 at (" + std::to_string(std::max(0, g.column(0) - 152)) +
                      ", 232), picture 640x480"),
            1u);
  // Changes after the press do not reach the file.
  GameAppAccess::canvas(app).fill(9);
  g.press_write();
  const std::filesystem::path file = g.export_dir() / "T6.BMP";
  ASSERT_TRUE(std::filesystem::exists(file));
  write_bytes(g.export_dir() / "indices", clean.pixels());
  write_bytes(g.export_dir() / "palette", palette_bytes(g.d.kit().palette));
  EXPECT_EQ(pil_compare(file, g.export_dir() / "indices", g.export_dir() / "palette"), "P 640 480 0 0\n");
  EXPECT_EQ(log.count("the file gets a grey ramp"), 0u);
}

TEST(ScreenPictureExport, ModernFormatsFollowTheSetting) {
  testing::require_tools({"identify"});
  // identify names the Windows 3 kind of BMP "BMP3", which is why this name differs from the
  // file's extension.
  const std::pair<PictureMode, const char*> cases[] = {{PictureMode::bmp, "BMP3 640 480"},
                                                       {PictureMode::png, "PNG 640 480"},
                                                       {PictureMode::jpg, "JPEG 640 480"}};
  for (const auto& [mode, expected] : cases) {
    SCOPED_TRACE(expected);
    Game g(with_mode(mode));
    ASSERT_TRUE(g.started);
    g.app().export_screen_bmp(0);
    g.press_write();
    const char* ext = mode == PictureMode::bmp ? "BMP" : (mode == PictureMode::png ? "PNG" : "JPG");
    const std::filesystem::path file = g.export_dir() / (std::string("T6.") + ext);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(testing::sh("identify -format '%m %w %h' " + testing::shell_quote(file.string())), expected);
  }
}

TEST(ScreenPictureExport, WithoutAScreenPaletteTheFileGetsAGreyRamp) {
  const fixtures::AppDriver::Setup no_palettes = [base = game_kit::with_maps()](AppResources& r, AppConfig& c) {
    // The base setup runs first, so that palettes it provides are removed afterwards and not put
    // back.
    base(r, c);
    r.palettes = nullptr;
  };
  Game g(with_mode(PictureMode::classic_bmp), no_palettes);
  ASSERT_TRUE(g.started);
  const testing::LogCapture log;
  render::Framebuffer8 snapshot;
  {
    const ui::CursorPause pause(*GameAppAccess::desktop(g.app()));
    snapshot = GameAppAccess::canvas(g.app());
  }
  g.app().export_screen_bmp(0);
  // The message is already logged at the button's press, before the file is written.
  EXPECT_EQ(log.count("the file gets a grey ramp"), 1u);
  g.press_write();
  write_bytes(g.export_dir() / "indices", snapshot.pixels());
  write_bytes(g.export_dir() / "palette", palette_bytes(formats::greyscale_palette()));
  EXPECT_EQ(pil_compare(g.export_dir() / "T6.BMP", g.export_dir() / "indices", g.export_dir() / "palette"),
            "P 640 480 0 0\n");
}

TEST(ScreenPictureExport, PictureButtonWindowFollowsThePointersPanelColumn) {
  struct Case {
    int views;
    bool classic;
    int pointer_window;  // the panel column the pointer is in; -1: above the panels
    int expected;
  };
  // The pointer's column picks the window when several views are open. Above the panels the choice
  // falls back to window 0, and the classic canvas stays with window 0 even with the pointer in
  // the second column.
  const Case cases[] = {{1, false, 0, 0}, {2, false, 1, 1}, {2, false, 0, 0}, {3, false, 2, 2},
                        {3, false, 1, 1}, {2, false, -1, 0}, {2, true, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.views << " views, pointer " << c.pointer_window);
    Game g(with_mode(PictureMode::classic_bmp, c.classic));
    ASSERT_TRUE(g.started);
    g.d.set_canvas_size({1600, 900});
    g.d.frame();
    GameApp& app = g.app();
    GameAppAccess::dual(app) = c.views >= 2;
    GameAppAccess::triple(app) = c.views >= 3;
    app.relayout_map_windows();
    // Makes sure that the flags and the canvas size really gave the wanted number of views before
    // the choice is judged.
    ASSERT_EQ(app.map_views(), c.views);
    // -1 has no panel of its own, so window 0's column is used and only the height, row 10 instead
    // of 300, puts the pointer above the panels.
    const PanelGeometry p = app.panel_geometry(std::max(c.pointer_window, 0));
    g.input().set_position({p.x_sat + 5, c.pointer_window < 0 ? 10 : 300});
    EXPECT_EQ(app.bmp_window(), c.expected);
  }
}

}  // namespace
}  // namespace vlk::app
